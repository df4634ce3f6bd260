/*
 * Decides which key and mouse events count as a back request and connects them to the shell. A
 * SystemBack puts itself on the back stack under its own address when built and takes itself off
 * when destroyed; the filter turns a matching event into requestBack and stops it there. Both hold
 * the shell through a QPointer, so either may outlive it.
 */
#include "app/modules/shell/views/system_back.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/core/reactive/guard.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

bool isSystemBackRequest(const QEvent* event) {
    if (!event) return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Arrow keys on the keypad carry KeypadModifier, so it is masked out; otherwise Alt+Left
        // would not compare equal to AltModifier alone.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Back) return true;
        if (key->key() == Qt::Key_Left && mods == Qt::AltModifier) return true;
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) return true;
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    return false;
}

SystemBack::SystemBack(std::function<void()> onBack, QObject* parent, Registry& registry)
    : QObject(parent), onBack_(std::move(onBack)) {
    if (!registry.isRegistered<ShellController>()) return;
    if (ShellController* shell = registry.tryFind<ShellController>()) {
        shell_ = shell;
        // The stack entry goes through run(), so an action swapped in later by setOnBack is the
        // one called.
        shell->pushBack(this, [this] { run(); });
    }
}

SystemBack::~SystemBack() {
    if (shell_) shell_->removeBack(this);
}

void SystemBack::run() {
    if (onBack_) onBack_();
}

SystemBackFilter::SystemBackFilter(ShellController& shell, QObject* parent) : QObject(parent), shell_(&shell) {}

bool SystemBackFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!shell_ || !isSystemBackRequest(event)) return QObject::eventFilter(watched, event);
    guard(QStringLiteral("system back"), [&] { shell_->requestBack(); });
    event->accept();
    return true;
}

}  // namespace qrd
