#pragma once
// A small indeterminate progress ring: an arc that turns while the ring is
// on screen.
#include <QColor>
#include <QWidget>

class QTimer;

namespace qrd {

class ProgressRing : public QWidget {
public:
    ProgressRing(int size, double stroke, QColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    double stroke() const { return stroke_; }
    const QColor& color() const { return color_; }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int size_;
    double stroke_;
    QColor color_;
    int angle_ = 0;
    QTimer* timer_;
};

}  // namespace qrd
