#include "app/components/common/label_hints.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPicture>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <optional>

namespace qrd::label_hints {

namespace {

size_t hashOf(const Shape& s, size_t seed) {
    return qHashMulti(seed, s.text, s.font, s.margins.left(), s.margins.top(), s.margins.right(), s.margins.bottom(),
                      s.frame, s.margin, s.indent, s.alignment, s.wordWrap, s.format, s.maxWidth, s.dpi, s.buddy);
}

struct Key {
    Shape shape;
    int width = -1;  // -1: the hints, else a height at this width
    bool operator==(const Key&) const = default;
};
size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, hashOf(k.shape, seed), k.width); }

// Bounded: a run that meets more shapes than this (a long list of names)
// starts again rather than holding them all.
constexpr qsizetype kMost = 2048;

QHash<Key, Hints>& table() {
    static QHash<Key, Hints> all;
    return all;
}

bool plainText(const QLabel& label) {
    return label.pixmap().isNull() && !label.movie() && label.picture().isNull();
}

void keep(const Key& key, const Hints& hints) {
    QHash<Key, Hints>& all = table();
    if (all.size() >= kMost) all.clear();
    all.insert(key, hints);
}

// ---- fewer layouts of a label's text ----
// Qt's label measures a plain text with QFontMetrics::boundingRect: three
// to five times for its hints and once more for each width a layout asks
// its height at, and each time the text is shaped anew (the most of a
// page's first layout). A label with no markup, mnemonic, tab, line break or
// right-to-left text is measured here the way Qt measures it, and lays its
// text out only where the answer can differ: a text that does not wrap has
// one size at every width; a wrapping text that fits on one line at a width
// has that line's size at every width as wide or wider; and the height of
// the text on one line is the tallest of its lines at any width.

bool leftToRight(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c.isSurrogate())
            return false;
        switch (c.direction()) {
            case QChar::DirL:
            case QChar::DirEN:
            case QChar::DirES:
            case QChar::DirET:
            case QChar::DirCS:
            case QChar::DirWS:
            case QChar::DirON: break;
            default: return false;
        }
    }
    return true;
}

bool measuredHere(const QLabel& label) {
    if (!plainText(label) || label.buddy()) return false;
    const QString text = label.text();
    if (text.isEmpty() || !leftToRight(text)) return false;
    const Qt::TextFormat format = label.textFormat();
    if (format == Qt::RichText || format == Qt::MarkdownText) return false;
    if (format == Qt::AutoText && Qt::mightBeRichText(text)) return false;
    if (label.textInteractionFlags() & ~Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse)) return false;
    if (label.alignment() & Qt::AlignJustify) return false;
    return true;
}

// The label's text, and its bounds at a width as
// QFontMetrics::boundingRect(0, 0, width, 2000, flags, text) gives them.
class Laid {
public:
    explicit Laid(const QLabel& label) : layout_(label.text(), label.font()), wraps_(label.wordWrap()) {
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(Qt::AlignLeft);
        if (!wraps_) option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        leading_ = QFontMetricsF(label.font()).leading();
    }

    QRect bounds(int width, int flags) {
        // The text on one line at a width where it fits, or at any width
        // when it does not wrap.
        if (oneLine_ && (!(flags & Qt::TextWordWrap) || width >= oneLine_->width()))
            return placed(width, flags, oneLine_->width(), oneLine_->height());
        const qreal lineWidth = (flags & Qt::TextWordWrap) ? qMax<qreal>(0, width) : qreal(0x01000000);
        qreal height = -leading_, wide = 0;
        int lines = 0;
        // The text is shaped once, at the first width: the lines of a
        // later width are laid anew over the glyphs already made (a new
        // beginLayout() would shape the text again), so the layout is
        // left open between widths.
        if (laidOut_) layout_.clearLayout();
        else layout_.beginLayout();
        for (;;) {
            QTextLine line = layout_.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(lineWidth);
            height += leading_;
            height = std::ceil(height);
            line.setPosition(QPointF(0, height));
            const qreal tall = line.ascent() + line.descent();
            height += tall;
            tallest_ = qMax(tallest_, tall);
            wide = qMax(wide, line.naturalTextWidth());
            ++lines;
        }
        laidOut_ = true;
        if (lines == 1 && !oneLine_) oneLine_ = QSizeF(wide, height);
        return placed(width, flags, wide, height);
    }

    // The height of the text on one line at the flags (after any bounds).
    int oneLineHeight(int flags) {
        if (!laidOut_) bounds(0x00FFFFFF, flags);
        return placed(0, flags, 0, tallest_).height();
    }

private:
    static QRect placed(int width, int flags, qreal wide, qreal height) {
        const qreal x = (flags & Qt::AlignRight) ? width - wide : 0;
        const qreal y = (flags & Qt::AlignBottom) ? 2000 - height : 0;
        return QRectF(x, y, wide, height).toAlignedRect();
    }

    QTextLayout layout_;
    bool wraps_;
    qreal leading_ = 0;
    bool laidOut_ = false;
    qreal tallest_ = 0;
    std::optional<QSizeF> oneLine_;
};

// What QLabel adds around its text's bounds: its margin, indent and
// contents margins, and the flags it measures the text with.
struct Around {
    int hextra = 0, vextra = 0;
    QSize contents;
    int flags = 0;
};

Around aroundOf(const QLabel& label, const QFontMetrics& fm) {
    Around a;
    const QMargins m = label.contentsMargins();
    a.contents = QSize(m.left() + m.right(), m.top() + m.bottom());
    const int margin = label.margin();
    a.hextra = a.vextra = 2 * margin;
    const int wrap = label.wordWrap() ? int(Qt::TextWordWrap) : 0;
    const int align = int(QStyle::visualAlignment(Qt::LeftToRight, Qt::Alignment(int(label.alignment()) | wrap)));
    int indent = label.indent();
    if (indent < 0 && label.frameWidth()) indent = fm.horizontalAdvance(u'x') - margin * 2;
    if (indent > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) a.hextra += indent;
        if (align & (Qt::AlignTop | Qt::AlignBottom)) a.vextra += indent;
    }
    a.flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    return a;
}

// QLabel's size for a width (-1: its size hint's) over the laid text.
QSize sizeForWidth(const QLabel& label, Laid& laid, int w) {
    if (label.minimumWidth() > 0) w = qMax(w, label.minimumWidth());
    const QFontMetrics fm = label.fontMetrics();
    const Around a = aroundOf(label, fm);
    const bool tryWidth = w < 0 && (a.flags & Qt::TextWordWrap);
    if (tryWidth) w = qMin(fm.averageCharWidth() * 80, label.maximumSize().width());
    else if (w < 0) w = 2000;
    w -= a.hextra + a.contents.width();
    QRect br = laid.bounds(w, a.flags);
    if (tryWidth && br.height() < 4 * fm.lineSpacing() && br.width() > w / 2) br = laid.bounds(w / 2, a.flags);
    if (tryWidth && br.height() < 2 * fm.lineSpacing() && br.width() > w / 4) br = laid.bounds(w / 4, a.flags);
    return (QSize(br.width() + a.hextra, br.height() + a.vextra) + a.contents).expandedTo(label.minimumSize());
}

// QLabel's height for the widest width: its text on one line.
int oneLineHeight(const QLabel& label, Laid& laid) {
    const Around a = aroundOf(label, label.fontMetrics());
    return qMax(laid.oneLineHeight(a.flags) + a.vextra + a.contents.height(), label.minimumHeight());
}

// The laid texts of the wrapping labels, kept for the heights asked later.
constexpr qsizetype kMostLaid = 256;

QHash<Key, std::shared_ptr<Laid>>& laidTable() {
    static QHash<Key, std::shared_ptr<Laid>> all;
    return all;
}

std::shared_ptr<Laid> laidFor(const QLabel& label, const Shape& shape) {
    QHash<Key, std::shared_ptr<Laid>>& all = laidTable();
    const Key key{shape, -1};
    if (const auto it = all.constFind(key); it != all.cend()) return *it;
    auto laid = std::make_shared<Laid>(label);
    if (shape.wordWrap) {
        if (all.size() >= kMostLaid) all.clear();
        all.insert(key, laid);
    }
    return laid;
}

// Qt's label keeps the hints it worked out until its text, font, format,
// alignment, margins, frame, indent, buddy or size policy changes: a label
// given only a new most width answers its hints from before. A label
// measured here keeps the same: each label's last hints and what they
// followed, dropped with the label.
struct Followed {
    Shape shape;  // its most width left out
    QSizePolicy policy;
    Hints hints;
};

QHash<const QLabel*, Followed>& followed() {
    static QHash<const QLabel*, Followed> all;
    return all;
}

Shape followedShape(Shape shape) {
    shape.maxWidth = 0;
    return shape;
}

// The hints the label's last ones still stand for, if they do.
std::optional<Hints> stillStanding(const QLabel& label, const Shape& shape) {
    const auto it = followed().constFind(&label);
    if (it == followed().cend() || !(it->shape == followedShape(shape)) || !(it->policy == label.sizePolicy()))
        return std::nullopt;
    return it->hints;
}

void follow(const QLabel& label, const Shape& shape, const Hints& hints) {
    QHash<const QLabel*, Followed>& all = followed();
    if (!all.contains(&label)) {
        QObject::connect(&label, &QObject::destroyed, [key = &label] { followed().remove(key); });
    }
    all.insert(&label, {followedShape(shape), label.sizePolicy(), hints});
}

Hints measureHere(const QLabel& label, const Shape& shape) {
    const std::shared_ptr<Laid> laid = laidFor(label, shape);
    Hints h;
    h.hint = sizeForWidth(label, *laid, -1);
    h.minimum = QSize(sizeForWidth(label, *laid, 0).width(), oneLineHeight(label, *laid));
    if (h.hint.height() < h.minimum.height()) h.minimum.setHeight(h.hint.height());
    return h;
}

}  // namespace

Shape shapeOf(const QLabel& label) {
    return {label.text(),
            label.font(),
            label.contentsMargins(),
            label.frameWidth(),
            label.margin(),
            label.indent(),
            int(label.alignment()),
            label.wordWrap(),
            int(label.textFormat()),
            label.maximumWidth(),
            label.logicalDpiY(),
            label.buddy() != nullptr};
}

Hints of(const QLabel& label) {
    label.ensurePolished();
    const auto measure = [](const QLabel& l) { return Hints{l.QLabel::sizeHint(), l.QLabel::minimumSizeHint()}; };
    if (!plainText(label)) return measure(label);
    const Key key{shapeOf(label), -1};
    if (const auto it = table().constFind(key); it != table().cend()) return *it;
    Hints hints;
    if (!measuredHere(label)) hints = measure(label);
    else if (const std::optional<Hints> standing = stillStanding(label, key.shape)) hints = *standing;
    else hints = measureHere(label, key.shape);
    follow(label, key.shape, hints);
    keep(key, hints);
    return hints;
}

int heightFor(const QLabel& label, int width, int (*measure)(const QLabel&, int)) {
    if (!plainText(label)) return measure(label, width);
    const Key key{shapeOf(label), width};
    if (const auto it = table().constFind(key); it != table().cend()) return it->hint.height();
    const int height = measuredHere(label) ? sizeForWidth(label, *laidFor(label, key.shape), width).height()
                                           : measure(label, width);
    keep(key, {QSize(width, height), QSize()});
    return height;
}

bool plainLine(const QLabel& label) { return measuredHere(label); }

int known() { return int(table().size()); }
void forget() {
    table().clear();
    laidTable().clear();
}

}  // namespace qrd::label_hints
