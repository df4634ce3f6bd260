#pragma once
// A report's message text as the messaging group will see it: a text
// between two "*" is bold, between two "_" italic, between two "~" struck
// through; the marks themselves are not drawn. whatsAppSpans cuts the text
// into styled runs, and intoDocument puts runs into a QTextDocument as plain
// text with character formats, so that a record text holding markup shows
// every character as it was typed.
//
//   const QList<TextRun> runs = whatsAppSpans(body, AppTextStyles::forBrightness(b).detail);
//   whatsapp_spans::intoDocument(runs, *view->document());
//   AppTheme::styleText(view, base, scheme.onSurface);  // the text's colour, kept by its token
//
// Marks do not nest or combine, an emphasis never crosses a line feed, and
// a mark without a partner later on its line is an ordinary character.
// Positions are UTF-16 code units; a character outside the basic plane is
// two of them, neither a mark, so it comes out whole.
#include <QList>
#include <QString>
#include <optional>

#include "app/theme/app_tokens.h"

class QTextDocument;

namespace qrd {

// A text drawn in one style.
struct TextRun {
    QString text{};
    TextStyle style{};
    bool operator==(const TextRun&) const = default;
};

// The message's runs in text order: plain text in the base style, each
// marked text in the base style made bold, italic or struck through. No run
// is empty; an empty text gives none.
QList<TextRun> whatsAppSpans(const QString& text, const TextStyle& base);

namespace whatsapp_spans {

// Replaces the document's content with the runs, one paragraph per line,
// each run inserted as plain text in its style's font (weight, size,
// italic, line-through, letter spacing, figures). A "\r\n" ends a line as
// "\n" does. No colour is written: the text takes the colour of the widget
// that draws the document, so a theme change recolours it in place and the
// runs, the document and a selection in it stay as they are.
void intoDocument(const QList<TextRun>& runs, QTextDocument& document);

namespace detail {
// The style a one-character mark gives its run; none for any other string.
std::optional<TextStyle> _styleFor(const QString& mark, const TextStyle& base);
// The position of the mark that closes the one at `open`: the first same
// mark after it on its line, unless that stands right after it; none when
// the line or the text ends first.
std::optional<qsizetype> _closingIndex(const QString& text, qsizetype open);
}  // namespace detail

}  // namespace whatsapp_spans

}  // namespace qrd
