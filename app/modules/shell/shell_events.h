#pragma once
// The shell's one-off notices to its surroundings (as opposed to its state,
// which lives in observables).
#include <QObject>

namespace qrd {

class ShellEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // A back request found nothing left to go back to (the first tab, no
    // page handler, no open detail). The tray decides, with its quit
    // guards, what closing the window means; the shell never leaves the
    // program by itself.
    void closeRequested();
};

}  // namespace qrd
