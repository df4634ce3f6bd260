#pragma once
// The page of "/splash": the brand mark while the boot runs, a thin loader
// after a short delay, "Still starting…" after a long one, and the boot's
// error panel with "Try again" and "Close".
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace qrd {

class LogoMark;
class SplashController;

namespace splash_layout {
// 96 when the shorter side is 600 or more, else 64.
int heroSize(QSize window);
// The hero square centred at (width / 2, height x 0.44), both rounded.
QRect heroRect(QSize window);
// The loader track: 120 wide on a window whose shorter side is 600 or more, else 96.
int loaderWidth(QSize window);
// Where the error area starts: 28 below the hero mark.
int errorTop(QSize window);
}  // namespace splash_layout

// The moving loader: a 2-high track with a 36-wide segment sweeping across
// every 1100 ms.
class SplashLoader : public QWidget {
public:
    explicit SplashLoader(QWidget* parent = nullptr);
    void setTrackWidth(int width);
    // 0..1 of the sweep.
    void setPhase(double t);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double phase_ = 0;
    QVariantAnimation* sweep_;
};

class SplashView : public QWidget {
public:
    explicit SplashView(SplashController& controller, QWidget* parent = nullptr);

    LogoMark* mark() const { return mark_; }
    QWidget* loaderArea() const { return loaderArea_; }
    QWidget* errorPanel() const { return errorPanel_; }
    QPushButton* tryAgain() const { return tryAgain_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void render();
    void place();
    void startEntrance();
    void closeWindow();

    SplashController& controller_;
    LogoMark* mark_;
    QWidget* loaderArea_;
    SplashLoader* loader_;
    QWidget* stallRow_;
    QWidget* errorPanel_;
    QLabel* errorText_;
    QPushButton* tryAgain_;
    QVariantAnimation* entrance_ = nullptr;
};

}  // namespace qrd
