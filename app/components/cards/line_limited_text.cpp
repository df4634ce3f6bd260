#include "app/components/cards/line_limited_text.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace qrd {

namespace {

// The lines of a text at a width (or, at width -1 and no cap, its natural
// width), shared by every text of the same words, font and cap in a run: a page
// stepped back and forth, or a list made again, shows the same texts again.
struct Key {
    QString text;
    QFont font;
    int lines = 0;
    int width = 0;
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.lines, k.width); }

struct Known {
    QStringList lines;
    int natural = -1;
};

// Bounded: a run that meets more texts than this starts again.
constexpr qsizetype kMost = 2048;

QHash<Key, Known>& knownTexts() {
    static QHash<Key, Known> all;
    return all;
}

void keep(Key key, Known value) {
    QHash<Key, Known>& all = knownTexts();
    if (all.size() >= kMost) all.clear();
    all.insert(std::move(key), std::move(value));
}

int passCount = 0;

bool oneParagraph(const QString& text) { return !text.contains(u'\n') && !text.contains(QChar::LineSeparator); }

}  // namespace

LineLimitedText::LineLimitedText(const QString& text, int lines, QWidget* parent)
    : QWidget(parent), text_(text), lines_(std::max(1, lines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    forget();
    updateGeometry();
    update();
}

void LineLimitedText::forget() const {
    shown_.fill({});
    next_ = 0;
    natural_ = -1;
}

int LineLimitedText::naturalWidth() const {
    if (!(laidFont_ == font())) {
        forget();
        laidFont_ = font();
    }
    if (natural_ >= 0) return natural_;
    Key key{text_, font(), 0, -1};
    if (const auto it = knownTexts().constFind(key); it != knownTexts().cend()) return natural_ = it->natural;
    natural_ = QFontMetrics(font()).horizontalAdvance(text_) + 1;
    keep(std::move(key), {{}, natural_});
    return natural_;
}

QStringList LineLimitedText::shownLines(int width) const {
    if (!(laidFont_ == font())) {
        forget();
        laidFont_ = font();
    }
    const auto known = std::find_if(shown_.begin(), shown_.end(), [width](const Shown& s) { return s.width == width; });
    if (known != shown_.end()) return known->lines;
    ++layouts_;
    Key key{text_, font(), lines_, width};
    QStringList out;
    if (const auto it = knownTexts().constFind(key); it != knownTexts().cend()) {
        out = it->lines;
    } else {
        out = layOut(width);
        keep(std::move(key), {out, -1});
    }
    shown_[size_t(next_)] = {width, out};
    next_ = (next_ + 1) % int(shown_.size());
    return out;
}

QStringList LineLimitedText::layOut(int width) const {
    if (text_.isEmpty() || width <= 0) return {};
    // A paragraph that fits stands on one line as written, without a layout.
    // A line takes its last glyph's overhang too: the font's largest is
    // room enough.
    if (oneParagraph(text_) && !text_.contains(u'\t') &&
        width >= naturalWidth() + std::max(0, -QFontMetrics(font()).minRightBearing()))
        return {text_.trimmed()};
    return laidOut(text_, font(), lines_, width);
}

QStringList LineLimitedText::laidOut(const QString& text, const QFont& font, int lines, int width) {
    QStringList out;
    if (text.isEmpty() || width <= 0) return out;
    ++passCount;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == lines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).trimmed();
            out.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

int LineLimitedText::passes() { return passCount; }

void LineLimitedText::forgetShared() { knownTexts().clear(); }

int LineLimitedText::heightForWidth(int width) const {
    const int lines = std::max<qsizetype>(1, shownLines(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize LineLimitedText::sizeHint() const {
    // The natural width holds the text on one line; its bare advance may
    // wrap the last word onto a line the height does not count.
    const int w = std::min(naturalWidth(), 400);
    // At its natural width a text of one paragraph stands on one line: no
    // need to lay it out at a width it is seldom shown at.
    if (w == naturalWidth() && oneParagraph(text_))
        return {w, QFontMetrics(font()).lineSpacing()};
    return {w, heightForWidth(std::max(1, w))};
}

QSize LineLimitedText::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void LineLimitedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void LineLimitedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    int y = 0;
    for (const auto& line : shownLines(width())) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += fm.lineSpacing();
    }
}

}  // namespace qrd
