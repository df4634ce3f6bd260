/*
 * Turns a release-note body into a flat list of typed lines, with the text of a line held as plain
 * and bold spans. parse cuts the body at newlines, picks a kind from the prefix and hands the
 * remaining text to spansOf. No state passes from one line to the next, so bold left open ends
 * with its own line.
 */
#include "app/core/release_note_markup.h"

namespace qrd::release_note_markup {
namespace {

QString withoutTrailingSpace(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace()) --end;
    return s.left(end);
}

QString withoutLeadingSpace(const QString& s) {
    qsizetype start = 0;
    while (start < s.size() && s.at(start).isSpace()) ++start;
    return s.mid(start);
}

Line lineOf(LineKind kind, const QString& text) { return Line{kind, spansOf(text)}; }

}  // namespace

QString Line::plainText() const {
    QString text;
    for (const Span& s : spans) text += s.text;
    return text;
}

QList<Span> spansOf(const QString& text) {
    QList<Span> spans;
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The index still counts a skipped empty piece, which keeps the odd pieces bold: "**a** b"
        // splits into "", "a" and " b", and "a" sits at index 1.
        if (pieces[i].isEmpty()) continue;
        spans.append(Span{pieces[i], i % 2 == 1});
    }
    return spans;
}

QList<Line> parse(const QString& body) {
    QList<Line> lines;
    for (const QString& raw : body.split(QLatin1Char('\n'))) {
        // Trailing space goes before the prefix test, so a line holding just "# " shrinks to "#"
        // and becomes a paragraph, not an empty heading.
        const QString trimmedEnd = withoutTrailingSpace(raw);
        if (trimmedEnd.trimmed().isEmpty()) {
            lines.append(Line{LineKind::gap, {}});
            continue;
        }
        const QString line = withoutLeadingSpace(trimmedEnd);
        if (line.startsWith(QStringLiteral("### "))) {
            lines.append(lineOf(LineKind::heading3, line.mid(4).trimmed()));
        } else if (line.startsWith(QStringLiteral("## "))) {
            lines.append(lineOf(LineKind::heading2, line.mid(3).trimmed()));
        } else if (line.startsWith(QStringLiteral("# "))) {
            lines.append(lineOf(LineKind::heading1, line.mid(2).trimmed()));
        } else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))) {
            lines.append(lineOf(LineKind::bullet, line.mid(2)));
        } else {
            lines.append(lineOf(LineKind::paragraph, line));
        }
    }
    return lines;
}

}  // namespace qrd::release_note_markup
