#pragma once
// The snackbar host: a floating note at the foot of a window with a title,
// a text and a duration. One host serves the main window; it also becomes
// the guard's reporter, so a failure meant for the user shows here.
//
//   Snackbar::show(QStringLiteral("That did not go through"), reason);
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QQueue>
#include <chrono>
#include <optional>

#include "app/core/reactive/scheduler.h"

namespace qrd {

// Where a bar floats: this far from the window's sides and bottom, as wide
// as the window leaves it (a page with a bar of its own along its foot
// lifts its messages clear of it).
struct SnackbarLift {
    int sides = 12;
    int bottom = 73;
    bool operator==(const SnackbarLift&) const = default;
};

struct SnackbarMessage {
    QString title;
    QString text;
    std::chrono::milliseconds duration{4000};
    // The bar's object name while it shows (empty: "snackbar").
    QString key{};
    // Replaces the bar on screen at once rather than waiting behind it.
    bool replace = false;
    // None: centred at the foot, as the theme places every bar.
    std::optional<SnackbarLift> lift{};
};

class SnackbarHost : public QFrame {
public:
    // Overlays the window; takes over the guard's reporter while it lives.
    explicit SnackbarHost(QWidget* window, Scheduler& scheduler = Scheduler::system());
    ~SnackbarHost() override;

    // Shows a message now, or after the one on screen has gone.
    void show(SnackbarMessage message);
    void show(const QString& title, const QString& text,
              std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
    // Hides the current message and shows the next one, if any.
    void dismiss();
    // Hides the bar on screen and shows this one in its place at once; what
    // waits behind stays waiting.
    void replace(SnackbarMessage message);

    bool isShowing() const { return current_.has_value(); }
    const std::optional<SnackbarMessage>& current() const { return current_; }
    int queued() const { return int(queue_.size()); }

    // The host of the main window, if one lives.
    static SnackbarHost* main();
    // The host that overlays the widget's window, else the main one.
    static SnackbarHost* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void present();
    void place();
    void restyle();

    Scheduler& scheduler_;
    QLabel* title_;
    QLabel* text_;
    std::optional<SnackbarMessage> current_;
    QQueue<SnackbarMessage> queue_;
    Scheduler::TimerId timer_ = 0;
};

namespace Snackbar {
// Shows on the main host; without one the message is logged.
void show(const QString& title, const QString& text,
          std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
}  // namespace Snackbar

}  // namespace qrd
