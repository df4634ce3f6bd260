#pragma once
// Holds one part (a figure, a variance cell) on a single line: the part is
// laid out at its natural width, and drawn scaled down, anchored left, when
// it is given less room than that. It never wraps, cuts or clips the part.
//
//   column->addWidget(new FitWidth(new VarianceCell(v, {}, true)));
#include <QWidget>

namespace qrd {

class FitWidth : public QWidget {
    Q_OBJECT
public:
    explicit FitWidth(QWidget* part, QWidget* parent = nullptr);

    QWidget* part() const { return part_; }
    // The scale the part is drawn at: 1 while it fits, below 1 when narrowed.
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QWidget* part_;
    class ScaleEffect* effect_;
};

}  // namespace qrd
