#pragma once
// The small line-based markup of release-note bodies: "# ", "## " and "### "
// headings, "- " and "* " bullets, paragraphs, blank lines as gaps, and
// "**" toggling bold inside a line. Nothing else is markup.
#include <QList>
#include <QString>

namespace qrd::release_note_markup {

enum class LineKind { gap, heading1, heading2, heading3, bullet, paragraph };

struct Span {
    QString text;
    bool bold = false;
    bool operator==(const Span&) const = default;
};

struct Line {
    LineKind kind = LineKind::paragraph;
    QList<Span> spans;  // empty for a gap
    bool operator==(const Line&) const = default;
    // The line's text without its bold markers.
    QString plainText() const;
};

// The pieces of a line between "**" markers; the second, fourth ... are
// bold. An odd number of markers leaves the last piece bold. Empty pieces
// are dropped.
QList<Span> spansOf(const QString& text);

// The body, line by line from the top.
QList<Line> parse(const QString& body);

}  // namespace qrd::release_note_markup
