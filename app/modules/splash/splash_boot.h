#pragma once
// The splash boot wired to the program: the single-instance lock, the
// repository over the backend, the services of the registry and the router.
//
// Services that are not part of the program yet are simply absent; each
// lands by adding its row to bootServices() (and, for the session service,
// answering signedIn / mustChangePassword).
#include <QWidget>
#include <vector>

#include "app/modules/splash/controllers/splash_controller.h"

namespace qrd {

class InstanceLock;
class PageRouter;
class Registry;

// The lock this process holds on its mirror, once claimed (null before).
InstanceLock* heldInstanceLock();

// Claims the lock on the application-support folder for the selected
// environment. The lock is kept for the rest of the process; the owner
// listens for the arguments of later copies.
bool claimMirror();

// Sets the repository up over the backend of the selected environment. A
// set-up that fails part-way is closed again, so the next attempt starts it
// afresh instead of finding a half-made repository counted as configured.
void configureRepository();

// The long-lived services the boot starts, in their order: device, sync,
// session, update, notifications.
std::vector<BootService> bootServices(Registry& registry);

// Everything the splash controller needs in the running program.
SplashPorts programPorts(PageRouter& router, QWidget* window, Registry& registry);

}  // namespace qrd
