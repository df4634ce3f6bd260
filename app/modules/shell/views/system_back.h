#pragma once
// Back requests on the desktop. A page that wants the first say on "back"
// (an opened report returning to its catalogue) keeps a SystemBack while it
// is on screen; the shell's window maps the desktop's back gestures (Alt+Left,
// the mouse's back button, Escape, the Back key) to the shell's back rule
// through a SystemBackFilter.
//
//   new SystemBack([this] { closeReport(); }, this);   // owned by the page widget
//   shellView->installEventFilter(new SystemBackFilter(shell, shellView));
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/core/reactive/registry.h"

class QEvent;

namespace qrd {

class ShellController;

// True for the events that mean "go back": Alt+Left, the Back key, Escape
// without modifiers, and a press of the mouse's back button.
bool isSystemBackRequest(const QEvent* event);

// Keeps onBack on the shell's back stack for as long as it lives. Without a
// registered shell controller it does nothing.
class SystemBack : public QObject {
public:
    explicit SystemBack(std::function<void()> onBack, QObject* parent = nullptr,
                        Registry& registry = Registry::instance());
    ~SystemBack() override;

    // Replaces the action; the place on the back stack is kept.
    void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }
    bool isRegistered() const { return !shell_.isNull(); }

private:
    void run();

    std::function<void()> onBack_;
    QPointer<ShellController> shell_;
};

// Installed on the shell's window: answers each back request with the
// shell's back rule (ShellController::requestBack) and swallows it. What the
// shell cannot go back to becomes the shell's close request.
class SystemBackFilter : public QObject {
public:
    SystemBackFilter(ShellController& shell, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ShellController> shell_;
};

}  // namespace qrd
