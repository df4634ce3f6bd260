#pragma once
// Quit guards: what must agree before the program ends, such as a page with
// unsaved plan edits. A page adds its guard to the tray's list while it is
// open; the tray's quit and the update's restart both walk the list.
#include <QFuture>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace qrd {

// Holds back a quit while quitting would lose something (unsaved edits).
struct QuitGuard {
    std::function<int()> pending;               // what quitting now would lose; 0 when nothing
    std::function<QFuture<bool>(int)> confirm;  // true when the user agrees to lose it
};

using QuitGuardList = QList<std::shared_ptr<QuitGuard>>;

// Asks the guards in turn, each only when it has something to lose, and
// stops at the first that refuses. The future gives true when every guard
// let the quit go on. A guard that fails to answer (its pending count or its
// question throws) holds the quit back; the failure is logged as
// "quit guard: ". The continuations run on context's thread.
QFuture<bool> askQuitGuards(QuitGuardList guards, QObject* context);

}  // namespace qrd
