/*
 * Shows queued messages one at a time at the foot of a window. A message enters by show() or
 * replace(), present() takes the head of the queue, places the bar and starts its timer, and
 * dismiss(), called by the timer or from outside, moves on to the next. current_ is set exactly
 * while a message is up, and timer_ is 0 when no timer is pending. The first host created also
 * serves as the main one and as the guard's reporter.
 */
#include "app/components/common/snackbar_host.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/reactive/guard.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {
// Clears itself when the host is destroyed, so callers of main() get null rather than a dangling
// pointer.
QPointer<SnackbarHost>& mainHost() {
    static QPointer<SnackbarHost> host;
    return host;
}
Guard::Reporter& previousReporter() {
    static Guard::Reporter reporter;
    return reporter;
}
constexpr int kMaxWidth = 560;
constexpr int kMargin = 16;
}  // namespace

SnackbarHost::SnackbarHost(QWidget* window, Scheduler& scheduler)
    : QFrame(window), scheduler_(scheduler), title_(new QLabel(this)), text_(new QLabel(this)) {
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    title_->setObjectName(QStringLiteral("snackbar.title"));
    text_->setObjectName(QStringLiteral("snackbar.text"));
    text_->setWordWrap(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(2);
    box->addWidget(title_);
    box->addWidget(text_);
    hide();
    restyle();
    // The bar is not in a layout, so it has to watch the window's resizes to stay placed.
    if (window) window->installEventFilter(this);
    // Only the first living host takes over the reporter; later hosts leave it alone, and the
    // destructor undoes this only for the main one.
    if (!mainHost()) {
        mainHost() = this;
        previousReporter() = Guard::setReporter(
            [](const QString& title, const QString& sentence) { Snackbar::show(title, sentence); });
    }
}

SnackbarHost::~SnackbarHost() {
    // The timer's callback captures this, so it must not outlive the host.
    if (timer_) scheduler_.cancel(timer_);
    if (mainHost() == this) {
        Guard::setReporter(std::exchange(previousReporter(), {}));
        mainHost() = nullptr;
    }
}

SnackbarHost* SnackbarHost::main() { return mainHost(); }

// Searches the direct children of the widget's window, so a host is found only if it was built on
// that top-level window.
SnackbarHost* SnackbarHost::of(const QWidget* widget) {
    if (widget) {
        if (QWidget* window = widget->window())
            for (QObject* child : window->children())
                if (auto* host = dynamic_cast<SnackbarHost*>(child)) return host;
    }
    return main();
}

void SnackbarHost::show(SnackbarMessage message) {
    if (message.replace) {
        replace(std::move(message));
        return;
    }
    queue_.enqueue(std::move(message));
    if (!current_) present();
}

// The message on screen is dropped, not queued again. Prepending puts the new one ahead of those
// waiting, so present() picks it next.
void SnackbarHost::replace(SnackbarMessage message) {
    if (timer_) scheduler_.cancel(timer_);
    timer_ = 0;
    current_.reset();
    queue_.prepend(std::move(message));
    present();
}

void SnackbarHost::show(const QString& title, const QString& text, std::chrono::milliseconds duration) {
    show(SnackbarMessage{title, text, duration});
}

// Expects any earlier timer to be cancelled and timer_ cleared, as its callers see to. With an
// empty queue it hides the bar and resets the object name.
void SnackbarHost::present() {
    if (queue_.isEmpty()) {
        current_.reset();
        setObjectName(QStringLiteral("snackbar"));
        QFrame::hide();
        return;
    }
    current_ = queue_.dequeue();
    setObjectName(current_->key.isEmpty() ? QStringLiteral("snackbar") : current_->key);
    title_->setText(current_->title);
    title_->setVisible(!current_->title.isEmpty());
    text_->setText(current_->text);
    place();
    // Qualified because this class's own show() overloads hide the base's.
    QFrame::show();
    raise();
    timer_ = scheduler_.singleShot(current_->duration, [this] {
        // The timer has already fired, so its id is cleared before dismiss() could try to cancel
        // it.
        timer_ = 0;
        dismiss();
    });
}

void SnackbarHost::dismiss() {
    if (timer_) scheduler_.cancel(timer_);
    timer_ = 0;
    current_.reset();
    present();
}

// The width is fixed before adjustSize(), since the wrapped text's height depends on it. Unlifted,
// a 1000 px window gives a 560 px bar at x = 220, and a 400 px one gives 368 at x = 16. Neither
// form goes below 120 px.
void SnackbarHost::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    if (current_ && current_->lift) {
        const SnackbarLift& lift = *current_->lift;
        setFixedWidth(std::max(window->width() - 2 * lift.sides, 120));
        adjustSize();
        move(lift.sides, window->height() - height() - lift.bottom);
        return;
    }
    const int width = std::min(kMaxWidth, window->width() - 2 * kMargin);
    setFixedWidth(std::max(width, 120));
    adjustSize();
    move((window->width() - this->width()) / 2, window->height() - height() - kMargin);
}

void SnackbarHost::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(title_, TextStyle{700, 12.5, 20, 0, false, {}}, t.scheme.onInverseSurface);
    AppTheme::styleText(text_, TextStyle{500, 12.5, 20, 0, false, {}}, t.scheme.onInverseSurface);
}

void SnackbarHost::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) restyle();
    QFrame::changeEvent(event);
}

bool SnackbarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && current_) place();
    return QFrame::eventFilter(watched, event);
}

void SnackbarHost::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.inverseSurface);
    p.drawPath(Paint::roundedRect(QRectF(rect()), t.metrics.snackRadius));
}

namespace Snackbar {
// Before a main host exists, or after it has gone, the message goes to the log, with the title in
// front if there is one.
void show(const QString& title, const QString& text, std::chrono::milliseconds duration) {
    if (auto* host = SnackbarHost::main()) {
        host->show(title, text, duration);
    } else {
        logLine(QStringLiteral("snackbar"), title.isEmpty() ? text : title + QStringLiteral(" - ") + text);
    }
}
}  // namespace Snackbar

}  // namespace qrd
