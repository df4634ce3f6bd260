#pragma once
// A thin progress bar: a rounded track and, over it, a rounded fill for
// `value` (0..1) of the width. The callers pick its height, corners and
// colours; a fill above nothing is drawn at least `minFill` wide, so a small
// share still shows.
#include <QColor>
#include <QWidget>

namespace qrd {

struct ThinBarOptions {
    double value = 0;
    QColor fill{};
    QColor track{};
    int height = 6;
    double radius = 3;
    double minFill = 0;
};

class ThinBar : public QWidget {
    Q_OBJECT
public:
    using Options = ThinBarOptions;
    // The value is kept between 0 and 1; it is also the "value" property.
    explicit ThinBar(Options o, QWidget* parent = nullptr);
    double value() const { return o_.value; }
    // A new value (kept between 0 and 1), repainted when it moved.
    void setValue(double value);
    // A new fill colour, repainted when it changed.
    void setFill(const QColor& fill);
    const Options& options() const { return o_; }
    // The fill's width at a bar `width` wide.
    static double fillWidth(const Options& o, double width);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options o_;
};

}  // namespace qrd
