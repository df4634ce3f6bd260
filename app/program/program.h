#pragma once
// The running program: the desktop services (window bounds, window, tray,
// theme), the routes and the first one, "/splash", whose boot does the rest.
// main() selects the environment, makes the application and a Program, and
// runs the event loop; the end-to-end tests make one in their own process.
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/core/env.h"

namespace qrd {

class DesktopWindow;
class PageRouter;

class Program {
public:
    // The application must exist and the environment must be selected.
    // `arguments`: the program's arguments (a sign-in link among them).
    // `clock`: the local time the shell and the pages read; none: the
    // system clock (the end-to-end tests pin it to the demo mine's instant).
    explicit Program(QStringList arguments, std::function<QDateTime()> clock = {});
    ~Program();  // the routes, then the services, then the repository
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DesktopWindow& window();
    PageRouter& router();

    // The application's name, version and locale (before the first window).
    static void prepareApplication();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The whole start for main(): `select` chooses the environment record before
// anything reads it; then the updater, the environment gate, the
// application and the program. Returns the event loop's exit code.
int runProgram(int argc, char** argv, const std::function<const EnvValues&()>& select);

}  // namespace qrd
