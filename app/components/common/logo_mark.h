#pragma once
// The brand mark at rest in a size x size box (32 in the title bar's slot,
// 34 in the narrow-screen drawer, 64 or 96 on the splash).
#include "app/components/common/mark_painter.h"

#include <QWidget>

namespace qrd {

class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(int size, QWidget* parent = nullptr);
    // The painter at rest: the theme's primary tile, brand-coloured blades.
    static MarkPainter atRest(const QWidget* w);
    // Replaces the painter (the splash's entrance); repaints only on a change.
    void setPainter(const MarkPainter& p);
    const MarkPainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MarkPainter painter_;
};

}  // namespace qrd
