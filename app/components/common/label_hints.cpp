#include "app/components/common/label_hints.h"

#include <QHash>
#include <QPicture>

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
    const Hints hints = measure(label);
    keep(key, hints);
    return hints;
}

int heightFor(const QLabel& label, int width, int (*measure)(const QLabel&, int)) {
    if (!plainText(label)) return measure(label, width);
    const Key key{shapeOf(label), width};
    if (const auto it = table().constFind(key); it != table().cend()) return it->hint.height();
    const int height = measure(label, width);
    keep(key, {QSize(width, height), QSize()});
    return height;
}

int known() { return int(table().size()); }
void forget() { table().clear(); }

}  // namespace qrd::label_hints
