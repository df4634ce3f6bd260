#pragma once
// Children laid out in rows at their size hints, wrapping at the width,
// `gap` apart both ways (chip rows, legends, control rows), or `gap` across
// and another gap between lines; optionally each line's items centred on it.
// Hidden items take no room; with the layout aligned right (setAlignment),
// each line ends at the right edge.
//
//   auto* wrap = new WrapLayout(8, chips);
//   wrap->addWidget(new DowntimeClassChip(...));
#include <QLayout>
#include <QList>

namespace qrd {

class WrapLayout : public QLayout {
public:
    explicit WrapLayout(int gap, QWidget* parent = nullptr);
    void setRowGap(int gap) { rowGap_ = gap; }
    void setCentred(bool centred) { centred_ = centred; }
    ~WrapLayout() override;
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int arrange(const QRect& rect, bool place) const;
    QList<QLayoutItem*> items_;
    int gap_;
    int rowGap_;
    bool centred_ = false;
};

}  // namespace qrd
