#include "app/components/common/fit_width.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <algorithm>

namespace qrd {

// Draws its widget's picture scaled about the widget's top-left corner.
class ScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    double scale() const { return scale_; }
    void setScale(double scale) {
        if (scale == scale_) return;
        scale_ = scale;
        setEnabled(scale_ < 1.0);
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (scale_ >= 1.0) return drawSource(painter);
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(offset);
        painter->scale(scale_, scale_);
        painter->drawPixmap(0, 0, picture);
        painter->restore();
    }

private:
    double scale_ = 1.0;
};

FitWidth::FitWidth(QWidget* part, QWidget* parent) : QWidget(parent), part_(part) {
    part_->setParent(this);
    effect_ = new ScaleEffect(part_);
    effect_->setEnabled(false);
    part_->setGraphicsEffect(effect_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    part_->show();
    fit();
}

double FitWidth::scale() const { return effect_->scale(); }

QSize FitWidth::sizeHint() const { return part_->sizeHint(); }

QSize FitWidth::minimumSizeHint() const { return {0, part_->sizeHint().height()}; }

bool FitWidth::event(QEvent* event) {
    // The part asked for another size (a new text): lay it out again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fit();
    }
    return QWidget::event(event);
}

void FitWidth::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void FitWidth::fit() {
    // Always at its natural width, anchored left: a part made of pieces (a
    // figure and its unit) keeps them together whatever the room.
    const QSize natural = part_->sizeHint();
    part_->setGeometry(0, 0, natural.width(), std::max(natural.height(), height()));
    effect_->setScale(natural.width() > width() && natural.width() > 0 ? double(width()) / natural.width() : 1.0);
}

}  // namespace qrd
