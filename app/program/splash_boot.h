#pragma once
// The splash boot wired to the program: the single-instance lock, the
// repository over the backend, the long-lived services in their order
// (device, sync, session, update, notifications), the tray, sign-in links
// and the router.
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/modules/splash/controllers/splash_controller.h"

namespace qrd {

class InstanceLock;
class PageRouter;
class Preferences;
class Registry;
class WindowPort;

// What the program hands the boot once, at start.
struct ProgramSetup {
    Registry* registry = nullptr;
    PageRouter* router = nullptr;
    QWidget* window = nullptr;          // the top-level window
    WindowPort* windowPort = nullptr;   // the same window as the desktop services drive it
    Preferences* preferences = nullptr;
    QStringList arguments;              // the program's arguments (a sign-in link among them)
};

// The lock this process holds on its mirror, once claimed (null before).
InstanceLock* heldInstanceLock();

// Claims the lock on the application-support folder for the selected
// environment. The lock is kept for the rest of the process; the owner
// listens for the arguments of later copies. A copy that is refused hands a
// sign-in link among `arguments` to the owner.
bool claimMirror(const QStringList& arguments = {});

// Sets the repository up over the backend of the selected environment, its
// request queue reading the session through the program's session relay. A
// set-up that fails part-way is closed again, so the next attempt starts it
// afresh instead of finding a half-made repository counted as configured.
void configureRepository(const ProgramSetup& setup);

// The long-lived services the boot starts, in their order: device, sync,
// session, update, notifications.
std::vector<BootService> bootServices(const ProgramSetup& setup);

// Everything the splash controller needs in the running program.
SplashPorts programPorts(const ProgramSetup& setup);

}  // namespace qrd
