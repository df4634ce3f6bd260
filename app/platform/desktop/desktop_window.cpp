/*
 * Runs the frameless main window and turns its Qt events into the signals of its WindowPort.
 * Commands come in through Port, which acts on the widget, and the event handlers report the
 * outcome back through the same port. Presses on the grips and the drag area are passed to the
 * window system, which then carries out the resize or move. The grips are created once and
 * afterwards only placed, shown or hidden. Closing depends on two shared flags: preventClose_
 * turns a close into a request, and destroying_ overrules it.
 */
#include "app/platform/desktop/desktop_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "app/platform/resize/resize_grips.h"
#include "app/core/window_placement.h"

namespace qrd {

namespace {

// Corners are tested before sides, since a corner also contains a top or bottom edge: top with
// left gives the falling diagonal, top alone the vertical arrow. Anything else, including no edge,
// gets the horizontal arrow.
Qt::CursorShape cursorFor(Qt::Edges e) {
    const bool top = e & Qt::TopEdge, bottom = e & Qt::BottomEdge, left = e & Qt::LeftEdge, right = e & Qt::RightEdge;
    if ((top && left) || (bottom && right)) return Qt::SizeFDiagCursor;
    if ((top && right) || (bottom && left)) return Qt::SizeBDiagCursor;
    if (top || bottom) return Qt::SizeVerCursor;
    return Qt::SizeHorCursor;
}

// A null child still leaves an empty layout on the host; the window relies on this, because
// setContent() uses layout() unchecked.
QWidget* fill(QWidget* host, QWidget* child) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    return host;
}

}  // namespace

ResizeGrip::ResizeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
    setCursor(cursorFor(edges));
    setAttribute(Qt::WA_NoSystemBackground);
}

void ResizeGrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // windowHandle() is null until the native window exists, and then the press does nothing.
    // Accepting the event keeps it from travelling on to the parent widget.
    if (QWindow* w = window()->windowHandle()) w->startSystemResize(edges_);
    e->accept();
}

DragToResizeShim::DragToResizeShim(QWidget* child, int rightInset, QWidget* parent)
    : QWidget(parent), rightInset_(rightInset) {
    fill(this, child);
    // The size here is a placeholder that only yields the number of grips and their edges;
    // resizeEvent() sets the real rectangles. Grips and rectangles are matched by index, so
    // alongTop() must list the edges in the same order for every size.
    for (const auto& g : resize_grips::alongTop(QSize(1000, 100), depth, 0)) grips_ << new ResizeGrip(g.edges, this);
}

void DragToResizeShim::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    auto layout = resize_grips::alongTop(size(), depth, rightInset_);
    for (int i = 0; i < grips_.size(); ++i) {
        // Grips beyond the end of the layout are hidden, and the others are raised so the child
        // does not cover them.
        grips_[i]->setVisible(i < layout.size());
        if (i < layout.size()) {
            grips_[i]->setGeometry(layout[i].rect);
            grips_[i]->raise();
        }
    }
}

DragToMoveArea::DragToMoveArea(QWidget* child, QWidget* parent) : QWidget(parent) { fill(this, child); }

void DragToMoveArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    DesktopWindow::startMove(this);
    e->accept();
}

// The window as the services see it.
class DesktopWindow::Port final : public WindowPort {
public:
    explicit Port(DesktopWindow& w) : w_(w) {}

    QRectF bounds() const override { return QRectF(w_.geometry()); }
    // The window system takes whole logical pixels; a value converted from
    // physical pixels carries half a pixel, so cutting toward zero lands on
    // the intended pixel.
    void setBounds(const QRectF& b) override {
        w_.setGeometry(int(b.x()), int(b.y()), int(b.width()), int(b.height()));
    }
    void setPosition(const QPointF& p) override { w_.move(int(p.x()), int(p.y())); }
    // Uses the display under the cursor, then the primary one, and throws when there is neither.
    // The available area leaves out space reserved by the system. For an area of 1920 x 1040 at
    // the origin, a window of 1440 x 900 moves to 240, 70.
    void centre() override {
        QScreen* s = QGuiApplication::screenAt(QCursor::pos());
        if (!s) s = QGuiApplication::primaryScreen();
        if (!s) throw std::runtime_error("no screen to centre on");
        QRect r = w_.geometry();
        r.moveCenter(s->availableGeometry().center());
        w_.move(r.topLeft());
    }
    double devicePixelRatio() const override { return w_.devicePixelRatioF(); }
    // The minimised flag is cleared as well, otherwise the window would be maximised yet stay
    // minimised.
    void maximise() override { w_.setWindowState((w_.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); }
    void restore() override { w_.setWindowState(w_.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized)); }
    void minimise() override { w_.setWindowState(w_.windowState() | Qt::WindowMinimized); }
    bool isMaximised() const override { return w_.isMaximized(); }
    bool isMinimised() const override { return w_.isMinimized(); }
    bool isFullScreen() const override { return w_.isFullScreen(); }
    void setFullScreen(bool on) override {
        if (on == w_.isFullScreen()) return;
        if (on) {
            // Must be read before showFullScreen(), which replaces the maximised state; leaving
            // full screen uses it to choose between maximised and normal.
            wasMaximised_ = w_.isMaximized();
            w_.showFullScreen();
        } else if (wasMaximised_) {
            w_.showMaximized();
        } else {
            w_.showNormal();
        }
    }
    bool isVisible() const override { return w_.isVisible(); }
    void show() override {
        w_.show();
        if (w_.isMinimized()) restore();
    }
    void hide() override { w_.hide(); }
    void focus() override {
        w_.raise();
        w_.activateWindow();
    }
    void requestClose() override { w_.close(); }
    void setPreventClose(bool prevent) override { w_.preventClose_ = prevent; }
    // The end of the run: a hidden window's close would not end the event
    // loop by itself.
    void destroy() override {
        // Set before close(), so closeEvent() lets this close through even while closing is
        // prevented.
        w_.destroying_ = true;
        w_.close();
        QCoreApplication::exit(0);
    }

private:
    DesktopWindow& w_;
    bool wasMaximised_ = false;  // before it went full screen
};

// The port exists before any handler can emit through it, and its constructor only stores the
// reference to the window, which is still being built.
DesktopWindow::DesktopWindow(QWidget* parent) : QWidget(parent), port_(std::make_unique<Port>(*this)) {
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(minimumWidth, minimumHeight);
    setWindowTitle(QStringLiteral("QRD"));
    fill(this, nullptr);
    for (const auto& g : resize_grips::around(QSize(100, 100), gripDepth)) grips_ << new ResizeGrip(g.edges, this);
}

// Defined here because unique_ptr needs the complete Port type to delete it.
DesktopWindow::~DesktopWindow() = default;

WindowPort& DesktopWindow::port() { return *port_; }

// The window owns its content: the previous widget is deleted once control returns to the event
// loop. Null leaves the window empty. The grips are laid out again because a newly added widget
// would otherwise lie above them.
void DesktopWindow::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) layout()->addWidget(content_);
    layoutGrips();
}

void DesktopWindow::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void DesktopWindow::startMove(QWidget* widget) {
    if (!widget) return;
    if (QWindow* w = widget->window()->windowHandle()) w->startSystemMove();
}

void DesktopWindow::placeByDefault() {
    // The size comes first, since centre() works from the current geometry.
    resize(int(window_placement::defaultWidth), int(window_placement::defaultHeight));
    try {
        port_->centre();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("window placement: ") + QString::fromUtf8(e.what());
    }
}

void DesktopWindow::ensureInitialized(const std::function<void()>& restore, std::optional<bool> startHidden) {
    // An explicit argument wins over the environment, where only the exact value 1 starts the
    // window hidden.
    const bool hidden = startHidden.value_or(qEnvironmentVariable("QRD_START_HIDDEN") == QLatin1String("1"));
    // Done before restore() so that the bounds are applied to a normal window.
    setWindowState(Qt::WindowNoState);  // leaves full screen, maximised and minimised without showing
    try {
        if (restore) restore();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("window placement: ") + QString::fromUtf8(e.what());
        placeByDefault();
    }
    if (!hidden) {
        port_->show();
        port_->focus();
    }
}

void DesktopWindow::closeEvent(QCloseEvent* e) {
    // The close is refused and handed on as a signal; whoever receives it decides whether to call
    // destroy().
    if (preventClose_ && !destroying_) {
        e->ignore();
        emit port_->closeRequested();
        return;
    }
    QWidget::closeEvent(e);
}

void DesktopWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const bool now = isMaximized();
    // State events also arrive for changes such as minimising, so the last maximised value is
    // compared and a signal goes out only when it flips.
    if (now != wasMaximised_) {
        wasMaximised_ = now;
        layoutGrips();
        if (now) {
            emit port_->maximised();
        } else {
            emit port_->unmaximised();
        }
    }
}

void DesktopWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The native window may not exist before the first show, and the flag keeps later shows from
    // connecting a second time.
    if (!screenHooked_ && windowHandle()) {
        screenHooked_ = true;
        connect(windowHandle(), &QWindow::screenChanged, port_.get(), &WindowPort::metricsChanged);
    }
    // Spontaneous events come from the window system, for example on minimising and restoring, and
    // are not reported as shown or hidden.
    if (!e->spontaneous()) emit port_->shown();
}

void DesktopWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous()) emit port_->hidden();
}

void DesktopWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutGrips();
    emit port_->metricsChanged();
}

void DesktopWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
}

void DesktopWindow::layoutGrips() {
    // A maximised or full-screen window offers no edges to drag, so every grip is hidden then.
    const bool resizable = !isMaximized() && !isFullScreen();
    auto layout = resize_grips::around(size(), gripDepth);
    for (int i = 0; i < grips_.size(); ++i) {
        const bool on = resizable && i < layout.size();
        grips_[i]->setVisible(on);
        if (on) {
            grips_[i]->setGeometry(layout[i].rect);
            grips_[i]->raise();
        }
    }
}

}  // namespace qrd
