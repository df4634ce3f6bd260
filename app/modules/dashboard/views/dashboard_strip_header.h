#pragma once
// The header that keeps the dashboard's filter strip pinned above the
// scrolling board: as high as it was given whatever the scroll, an opaque
// box in the page's background closed by a one-pixel outline-variant line,
// the strip inset left and right and centred in it. The page hands it a new
// delegate on every build of its own; the header lays the strip out again
// only when the height or the inset differ (a different strip alone does
// not count: the page keeps one strip for its life).
//
//   header->setDelegate({.height = DashboardFilterBar::extentOf(page),
//                        .inset = BoardSpacing::of(Breakpoints::of(page)).margin, .strip = bar});
#include <QPointer>
#include <QWidget>

namespace qrd {

struct StripDelegate {
    int height = 61;
    double inset = 20;
    QWidget* strip = nullptr;

    // The header builds again for a delegate of another height or inset.
    bool shouldRebuild(const StripDelegate& old) const { return height != old.height || inset != old.inset; }
};

class PinnedStripHeader : public QWidget {
    Q_OBJECT
public:
    explicit PinnedStripHeader(StripDelegate delegate, QWidget* parent = nullptr);

    void setDelegate(const StripDelegate& delegate);
    const StripDelegate& delegate() const { return d_; }
    // How often the header laid its strip out anew (tests, bench).
    int builds() const { return builds_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, d_.height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void build();
    void place();

    StripDelegate d_;
    QPointer<QWidget> strip_;
    int builds_ = 0;
};

}  // namespace qrd
