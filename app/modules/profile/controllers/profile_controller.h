#pragma once
// The signed-in user's own page: their three editable details (full name,
// employee number, phone) and whether the form differs from the stored
// user, the organisation, sites and postings of the mirror, the devices
// where they are signed in, and the operations of the page: save, sign a
// device out, change the password, sign out.
//
//   ProfileController profile({.registry = &registry, .store = &store, .devices = &devices});
//   profile.onInit();                    // fills the form, starts load()
//   profile.fullName.setText("Ann Body ");
//   profile.saveProfile();               // trimmed, through the request queue
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/core/reactive/observable.h"
#include "app/modules/profile/controllers/profile_ports.h"
#include "app/modules/profile/profile_rules.h"

namespace qrd {

class AuthService;
class Registry;

struct ProfileSeams {
    Registry* registry = nullptr;          // the auth and device services; none: the program's
    ProfileStore* store = nullptr;         // none: over the repository
    ProfileDevices* devices = nullptr;     // none: over the registry's device service
    // Opens a route: over the page, or (replacing) in place of the whole
    // history; none: the registry's page router.
    std::function<void(const QString& route, bool replacing)> navigate{};
    std::function<QDateTime()> clock{};    // none: the system clock
};

class ProfileController : public QObject {
public:
    static inline const QString kLoadFailed =
        QStringLiteral("Could not refresh from the server. Showing the last synced copy.");
    static inline const QString kSaveFailed = QStringLiteral("Could not save your details. ");
    static inline const QString kRevokeFailed =
        QStringLiteral("Could not sign that device out. It may already be offline.");

    explicit ProfileController(ProfileSeams seams = {}, QObject* parent = nullptr);
    ~ProfileController() override;

    Observable<QList<Device>> devices;
    Observable<QList<Site>> sites;
    Observable<std::optional<Org>> org;
    Observable<QList<UserSite>> postings;
    Observable<bool> busy{true};
    Observable<std::optional<QString>> error;
    Observable<std::optional<QString>> revoking;  // the id of the device being signed out
    Observable<bool> saving{false};
    Observable<bool> dirty{false};

    TextController fullName;
    TextController employeeNo;
    TextController phone;

    // The session's signed-in user.
    const Observable<std::optional<AppUser>>& user() const;
    AuthService& auth() const { return *auth_; }

    void onInit();
    // The mirror, then its three refreshes together, then the server's devices.
    QFuture<void> load();
    // Sends the trimmed details; nothing without a user, a change, or while a save runs.
    QFuture<void> saveProfile();
    QString crewLabel() const;
    // Signs another device out; one at a time.
    QFuture<void> revoke(const Device& device);
    // Signs out of this device and goes to the sign-in screen, also when the
    // sign-out fails (the failure then reaches the caller).
    QFuture<void> signOut();
    // The password change screen, over the page.
    void changePassword();
    void onClose();

    bool isThisDevice(const Device& device) const;
    QDateTime now() const;

private:
    void fill();
    void recomputeDirty();
    profile_rules::DetailTexts form() const;
    void readMirror();
    void navigate(const QString& route, bool replacing);

    ProfileSeams seams_;
    AuthService* auth_ = nullptr;
    std::unique_ptr<ProfileStore> ownStore_;
    std::unique_ptr<ProfileDevices> ownDevices_;
    ProfileStore* store_ = nullptr;
    ProfileDevices* devices_ = nullptr;
};

}  // namespace qrd
