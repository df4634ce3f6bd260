#include "app/components/cards/line_limited_text.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace qrd {

namespace {

// The lines of every text laid out in this run, by what they depend on.
struct LinesKey {
    QString text;
    QFont font;
    int lines = 0;
    int width = 0;
    bool operator==(const LinesKey&) const = default;
};
size_t qHash(const LinesKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.lines, k.width); }

// Bounded: a run that meets more than this starts again rather than
// holding them all.
constexpr qsizetype kMostLines = 2048;

QHash<LinesKey, QStringList>& sharedLines() {
    static QHash<LinesKey, QStringList> all;
    return all;
}

int laidOutCount = 0;

}  // namespace

int LineLimitedText::laidOut() { return laidOutCount; }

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
    if (natural_ < 0) natural_ = QFontMetrics(font()).horizontalAdvance(text_) + 1;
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
    LinesKey key{text_, laidFont_, lines_, width};
    QHash<LinesKey, QStringList>& shared = sharedLines();
    QStringList out;
    if (const auto it = shared.constFind(key); it != shared.cend()) {
        out = *it;
    } else {
        out = layOut(width);
        ++laidOutCount;
        if (shared.size() >= kMostLines) shared.clear();
        shared.insert(std::move(key), out);
    }
    shown_[size_t(next_)] = {width, out};
    next_ = (next_ + 1) % int(shown_.size());
    return out;
}

QStringList LineLimitedText::layOut(int width) const {
    QStringList out;
    if (text_.isEmpty() || width <= 0) return out;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == lines_ - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text_.mid(line.textStart()).trimmed();
            out.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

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
    if (w == naturalWidth() && !text_.contains(u'\n') && !text_.contains(QChar::LineSeparator))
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
