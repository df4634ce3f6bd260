/*
 * Lays out and animates the splash page: the mark, a loader strip near the bottom and an error
 * panel below the mark. The constructor builds the widgets, watches the controller's observables,
 * and starts the entrance before it queues onReady(), so the boot runs from the event loop. A
 * change in a watched observable goes through render(), which sets visibility and text and then
 * calls place(). When the entrance ends, or straight away in a hidden start, markSettled() is
 * queued and a waiting boot may leave the page. The mark's place comes from splash_layout, which
 * the flight layer also uses, so the hand-over starts where the mark stands.
 */
#include "app/modules/splash/views/splash_view.h"

#include <QDebug>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app/components/common/logo_mark.h"
#include "app/platform/desktop/desktop_window.h"
#include "app/core/reactive/guard.h"
#include "app/modules/splash/controllers/splash_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace splash_layout {

// The shorter side decides: 1280 x 720 gives 96, while 800 x 599 gives 64.
int heroSize(QSize s) { return std::min(s.width(), s.height()) >= 600 ? 96 : 64; }

// The centre sits at 44% of the height. A 1000 x 700 window puts it at (500, 308), so the 96 px
// square starts at (452, 260).
QRect heroRect(QSize s) {
    const int side = heroSize(s);
    const int cx = int(std::lround(s.width() / 2.0));
    const int cy = int(std::lround(s.height() * 0.44));
    return {cx - side / 2, cy - side / 2, side, side};
}

int loaderWidth(QSize s) { return std::min(s.width(), s.height()) >= 600 ? 120 : 96; }

// Leaves 28 px below the mark; in a 1000 x 700 window that is 260 + 96 + 28 = 384.
int errorTop(QSize s) { return heroRect(s).y() + heroRect(s).height() + 28; }

}  // namespace splash_layout

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

// A curve over the interval [a, b] of the progress.
double interval(const QEasingCurve& c, double a, double b, double t) {
    // Progress outside [a, b] is clamped, so a part rests before its turn and holds its end value
    // afterwards. For [0.098, 0.78], t = 0.439 reads the curve at 0.5.
    if (t <= a) return 0;
    if (t >= b) return 1;
    return c.valueForProgress((t - a) / (b - a));
}

bool startHidden() { return qEnvironmentVariable("QRD_START_HIDDEN") == QStringLiteral("1"); }

}  // namespace

SplashLoader::SplashLoader(QWidget* parent) : QWidget(parent), sweep_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("splash.loader"));
    setAccessibleName(QStringLiteral("Starting"));
    setFixedSize(120, 2);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(1100);
    // A count of -1 repeats the sweep until the widget, which owns the animation, is destroyed.
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPhase(v.toDouble()); });
    sweep_->start();
}

void SplashLoader::setTrackWidth(int width) { setFixedSize(width, 2); }

void SplashLoader::setPhase(double t) {
    phase_ = t;
    update();
}

void SplashLoader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& cs = AppThemeContext::scheme(this);
    p.fillRect(rect(), cs.outlineVariant);
    static const QEasingCurve easeInOutCubic = bezier(0.645, 0.045, 0.355, 1.0);
    // The 36 px segment enters from beyond the left edge and leaves past the right one: on a 120
    // px track, left runs from -36 to 120.
    const double left = (width() + 36) * easeInOutCubic.valueForProgress(phase_) - 36;
    p.fillRect(QRectF(left, 0, 36, 2), AppThemeContext::appColors(this).brand);
}

SplashView::SplashView(SplashController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("splash"));
    AppTheme::Surface fill;
    fill.fill = AppThemeContext::scheme(this).surface;
    AppTheme::setSurface(this, fill);

    // The size here is only a start; place() sets the one that fits the window.
    mark_ = new LogoMark(96, this);
    mark_->setObjectName(QStringLiteral("splash.mark"));

    loaderArea_ = new QWidget(this);
    auto* loaderColumn = new QVBoxLayout(loaderArea_);
    loaderColumn->setContentsMargins(0, 0, 0, 0);
    loaderColumn->setSpacing(12);
    loader_ = new SplashLoader(loaderArea_);
    loaderColumn->addWidget(loader_, 0, Qt::AlignHCenter);
    stallRow_ = new QWidget(loaderArea_);
    auto* stall = new QHBoxLayout(stallRow_);
    stall->setContentsMargins(0, 0, 0, 0);
    stall->setSpacing(8);
    auto* still = new QLabel(QStringLiteral("Still starting…"), stallRow_);
    AppTheme::styleText(still, AppThemeContext::of(this).textTheme.bodySmall, AppThemeContext::scheme(this).onSurfaceVariant);
    auto* stallClose = new QPushButton(QStringLiteral("Close"), stallRow_);
    stallClose->setFlat(true);
    stallClose->setObjectName(QStringLiteral("splash.stallClose"));
    connect(stallClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    stall->addWidget(still);
    stall->addWidget(stallClose);
    loaderColumn->addWidget(stallRow_, 0, Qt::AlignHCenter);

    errorPanel_ = new QWidget(this);
    errorPanel_->setObjectName(QStringLiteral("splash.error"));
    errorPanel_->setMaximumWidth(360);
    auto* column = new QVBoxLayout(errorPanel_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("The app could not start."), errorPanel_);
    AppTheme::styleText(heading, AppThemeContext::of(this).textTheme.bodyLarge, AppThemeContext::scheme(this).onSurface);
    errorText_ = new QLabel(errorPanel_);
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTheme::styleText(errorText_, AppThemeContext::of(this).textTheme.bodyMedium,
                        AppThemeContext::scheme(this).onSurfaceVariant);
    tryAgain_ = new QPushButton(QStringLiteral("Try again"), errorPanel_);
    tryAgain_->setObjectName(QStringLiteral("splash.tryAgain"));
    auto* close = new QPushButton(QStringLiteral("Close"), errorPanel_);
    close->setFlat(true);
    close->setObjectName(QStringLiteral("splash.close"));
    column->addWidget(heading);
    column->addSpacing(8);
    column->addWidget(errorText_);
    column->addSpacing(16);
    column->addWidget(tryAgain_);
    column->addSpacing(10);
    column->addWidget(close);
    connect(tryAgain_, &QPushButton::clicked, this, [this] {
        guard(QStringLiteral("splash retry"), [this] { controller_.boot(); });
    });
    connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });

    // One generic callback serves observables of different types, because render() reads the
    // values from the controller itself.
    auto refresh = [this](const auto&) { render(); };
    controller_.error.watch(this, refresh, QStringLiteral("splash"));
    controller_.busy.watch(this, refresh, QStringLiteral("splash"));
    controller_.settled.watch(this, refresh, QStringLiteral("splash"));
    controller_.loaderShown.watch(this, refresh, QStringLiteral("splash"));
    controller_.stalled.watch(this, refresh, QStringLiteral("splash"));
    render();
    startEntrance();
    // The boot starts once the page is in place, also in a window that
    // starts hidden.
    QPointer<SplashView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) guard(QStringLiteral("splash boot"), [&] { self->controller_.onReady(); });
    });
}

void SplashView::render() {
    const bool failed = controller_.error.get().has_value();
    loaderArea_->setVisible(controller_.loaderShown.get() && !failed);
    // The row lies inside loaderArea_, so it is seen only while the loader is.
    stallRow_->setVisible(controller_.stalled.get());
    // The loader goes as soon as a boot fails, but the panel waits until the mark has settled. A
    // retry clears the error first, which hides the panel again.
    errorPanel_->setVisible(failed && controller_.settled.get());
    errorText_->setText(controller_.error.get().value_or(QString()));
    tryAgain_->setEnabled(!controller_.busy.get());
    tryAgain_->setText(controller_.busy.get() ? QStringLiteral("Starting…") : QStringLiteral("Try again"));
    // New text and visibility change the size hints, so the geometry is worked out again.
    place();
}

void SplashView::place() {
    const QSize s = size();
    const QRect hero = splash_layout::heroRect(s);
    mark_->setFixedSize(hero.size());
    mark_->move(hero.topLeft());
    loader_->setTrackWidth(splash_layout::loaderWidth(s));
    loaderArea_->adjustSize();
    // The hint leaves out a hidden stall row, so the area grows upwards when that row appears; its
    // bottom stays 24 px above the window's lower edge.
    const int loaderHeight = loaderArea_->sizeHint().height();
    loaderArea_->setGeometry(0, s.height() - 24 - loaderHeight, s.width(), loaderHeight);
    const int top = splash_layout::errorTop(s);
    const int panelWidth = std::min(360, s.width());
    // Limited to the room below the mark. A 1000 x 500 window has top = 280, which leaves at most
    // 220 px; a window shorter than top gives 0, not a negative height.
    const int panelHeight = std::min(errorPanel_->sizeHint().height(), std::max(0, s.height() - top));
    errorPanel_->setGeometry((s.width() - panelWidth) / 2, top, panelWidth, panelHeight);
}

void SplashView::startEntrance() {
    // The mark draws itself in over 820 ms: the tile fades up, the blades
    // sweep out, and a last small turn settles it.
    MarkPainter rest = LogoMark::atRest(this);
    // Queued, so that a boot resumed by markSettled() does not run inside the animation's finished
    // signal or, in a hidden start, inside the constructor.
    auto settle = [this] {
        QPointer<SplashView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) guard(QStringLiteral("splash settle"), [&] { self->controller_.markSettled(); });
        });
    };
    // In a hidden start the mark goes straight to its rest state, so the boot does not wait 820 ms
    // for an entrance.
    if (startHidden()) {
        mark_->setPainter(rest);
        settle();
        return;
    }
    entrance_ = new QVariantAnimation(this);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    entrance_->setDuration(820);
    connect(entrance_, &QVariantAnimation::valueChanged, this, [this, rest](const QVariant& v) {
        static const QEasingCurve cubic = bezier(0.215, 0.61, 0.355, 1.0);
        static const QEasingCurve quart = bezier(0.165, 0.84, 0.44, 1.0);
        static const QEasingCurve back = bezier(0.175, 0.885, 0.32, 1.275);
        const double t = v.toDouble();
        // The tile takes the first 19.5% of the 820 ms, about 160 ms, while its scale grows from
        // 0.92 to 1.
        const double tile = interval(cubic, 0, 0.195, t);
        MarkPainter p = rest;
        p.tileOpacity = tile;
        p.tileScale = 0.92 + 0.08 * tile;
        // The two sweeps overlap: the second starts about 60 ms after the first (0.171 against
        // 0.098) and ends about as much later.
        p.daySweep = interval(quart, 0.098, 0.78, t);
        p.nightSweep = interval(quart, 0.171, 0.854, t);
        // Turns from -15 degrees to 0. The curve rises above 1 before its end, so the mark swings
        // slightly past its rest position and comes back.
        p.turnDegrees = 15 * interval(back, 0.683, 1.0, t) - 15;
        mark_->setPainter(p);
    });
    connect(entrance_, &QVariantAnimation::finished, this, [this, rest, settle] {
        // Replaces the last computed frame with the exact rest state.
        mark_->setPainter(rest);
        settle();
    });
    entrance_->start();
}

void SplashView::resizeEvent(QResizeEvent*) { place(); }

void SplashView::showEvent(QShowEvent*) { place(); }

void SplashView::mousePressEvent(QMouseEvent* e) {
    // A left press that reaches the page itself drags the window; the buttons handle their own
    // presses.
    if (e->button() == Qt::LeftButton) DesktopWindow::startMove(this);
}

void SplashView::closeWindow() {
    try {
        if (QWidget* w = window()) w->close();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("splash close: ") + QString::fromUtf8(e.what());
    }
}

}  // namespace qrd
