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

#include "app/core/reactive/scheduler.h"

namespace qrd {

struct SnackbarMessage {
    QString title;
    QString text;
    std::chrono::milliseconds duration{4000};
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

    bool isShowing() const { return current_.has_value(); }
    const std::optional<SnackbarMessage>& current() const { return current_; }
    int queued() const { return int(queue_.size()); }

    // The host of the main window, if one lives.
    static SnackbarHost* main();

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
