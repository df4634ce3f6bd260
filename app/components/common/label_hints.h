#pragma once
// The size hints of a text label, worked out once for each shape of label
// in a run and shared by every label of that shape. Qt lays a label's text
// out three to five times for its hints, and again for each width a layout
// asks its height at; a form opened again, or a row of a list made again,
// shows the same words in the same font, so its labels find their sizes
// here. What a hint depends on is all in the shape, so a label given a new
// text, font or margins is measured afresh. A plain text label (no markup,
// mnemonic, tab, line break or right-to-left text) is measured as Qt's label
// measures it but lays its text out only at the widths where the answer can
// differ; the others are measured by Qt's label itself.
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>
#include <optional>

namespace qrd::label_hints {

struct Shape {
    QString text;
    QFont font;
    QMargins margins;
    int frame = 0;
    int margin = 0;
    int indent = 0;
    int alignment = 0;
    bool wordWrap = false;
    int format = 0;
    int maxWidth = 0;  // a wrapping label's hint tries widths up to it
    int dpi = 0;
    bool buddy = false;  // a buddy shows the text's mnemonic
    bool operator==(const Shape&) const = default;
};
Shape shapeOf(const QLabel& label);

struct Hints {
    QSize hint;
    QSize minimum;
};

// The label's hints, as Qt's own label works them out (the label polished
// first): a text label without a pixmap, picture or movie is looked up by
// its shape and worked out the first time.
Hints of(const QLabel& label);
// The height of a wrapping label at a width, the same way (`measure` for a
// label that is not measured here).
int heightFor(const QLabel& label, int width, int (*measure)(const QLabel&, int));

// Whether the label's text is measured here: plain text without markup, a
// buddy (which shows the mnemonic), a tab, a line break or right-to-left
// text, whose size hint is at least the advance of its one line.
bool plainLine(const QLabel& label);

// How many shapes are known, and forgetting them all (tests).
int known();
void forget();

}  // namespace qrd::label_hints
