#pragma once
// The shift administration controller: every shift of the organisation with
// its roster, and the sites, people and role tables that show and edit them,
// read from the mirror at once and then from the server. It decides who may
// change a shift (the right at the shift's own pit), saves a shift with its
// roster changes, moves a shift one status forward, and opens the shift
// editor and a shift's logsheet through the shell. The shifts page, the
// shift editor and the tracker's shifts section read everything here.
//
// A save writes the shift, then deletes the removed roster entries, then
// writes the roster; taken by the server or kept by the offline queue counts
// as done. The lists change only through load, save and setStatus: there is
// no realtime watch and no timer.
//
//   auto& shifts = registry.find<ShiftsController>();
//   shifts.openEditor(shift);
//   whenFinished(this, shifts.save(edited, roster, removed), [](QFuture<bool> f) { ... });
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/data/grid_widths.h"
#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/records/app_user.h"
#include "app/records/enums.h"
#include "app/records/role.h"
#include "app/records/role_permission.h"
#include "app/records/shift.h"
#include "app/records/shift_assignment.h"
#include "app/records/site.h"
#include "app/records/user_role.h"

namespace qrd {

class AuthService;
class Registry;

class ShiftsController : public QObject {
public:
    // The current local time; tests pin it.
    using Clock = std::function<QDateTime()>;

    static inline const QString kLoadFailed =
        QStringLiteral("Showing the last synced shifts; could not reach the server.");
    static inline const QString kNeedsRights = QStringLiteral("Changing a shift needs shift rights at this site.");
    static inline const QString kPersonTwice = QStringLiteral("That person is already on this shift.");
    static inline const QString kClerkHasOpenShift = QStringLiteral(
        "That Tally Clerk already has an open shift. Close it first, or allow multi-crew capture on the site.");
    static inline const QString kShiftExists = QStringLiteral("A shift already exists for that site, date and type.");
    static inline const QString kRosterNotSaved = QStringLiteral("The shift was saved, but its crew list was not: ");
    static inline const QString kNoRepository = QStringLiteral(
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");

    // registry: where the auth service and the shell are found (none: the
    // program's). clock: none reads the shell's clock, else the system's.
    explicit ShiftsController(Registry* registry = nullptr, Clock clock = {});
    ~ShiftsController() override;

    // ---- state, in this order -------------------------------------------------
    // The signed-in user and the permission checks; found in the registry.
    AuthService* auth() const;
    Observable<QList<Shift>> shifts;
    Observable<QList<ShiftAssignment>> assignments;  // every roster entry of every shift
    Observable<QList<Site>> sites;
    Observable<QList<AppUser>> users;
    Observable<QList<RoleDef>> roles;
    Observable<QList<RolePermission>> rolePermissions;
    Observable<QList<UserRoleGrant>> roleGrants;
    Observable<bool> busy{true};  // until the first load's mirror read ends
    Observable<std::optional<QString>> error;
    Observable<QString> search;
    Observable<bool> saving{false};
    Observable<std::optional<Shift>> editing;  // none: the editor opens a new shift
    GridWidths widths;                         // the shifts grid's dragged column widths

    // ---- life cycle -------------------------------------------------------------
    // Starts the first load (once), without waiting for it.
    void onInit();
    bool initialised() const { return initialised_; }

    // Every list from the mirror (busy ends), then each table from the
    // server, each list read back from the mirror after its refresh so that
    // rows whose writes wait in the queue stay.
    QFuture<void> load();
    // The load's mirror step: every list replaced by the mirror's rows, in
    // the load's order; a failure part-way keeps what was read and throws.
    void readMirror();

    // ---- rights -------------------------------------------------------------------
    // shift.open at any pit (the "Open shift" action; the logsheet's rule).
    bool canOpen() const;
    // logsheet.approve at any pit.
    bool canApprove() const;
    // Whether the signed-in user may change the shift as it is stored: a new
    // one (none) or an open or in-progress one needs shift.open, a shift sent
    // up or signed needs logsheet.approve; asked at `siteId` when given, else
    // at the shift's own site. A new shift without a site yet asks at any pit.
    bool mayWrite(const std::optional<Shift>& shift, const std::optional<QString>& siteId = std::nullopt) const;

    // ---- writes ---------------------------------------------------------------------
    // Writes the shift, then deletes `removed`, then writes `roster`. True
    // when every write was taken or kept by the queue; false with the reason
    // in `error` otherwise (nothing written when the checks refuse it).
    QFuture<bool> save(const Shift& shift, const QList<ShiftAssignment>& roster = {},
                       const QList<ShiftAssignment>& removed = {});
    // Moves the shift one step forward with that move's right at its site,
    // stamping approvedAt or closedAt, and saves it. Any other target writes
    // nothing and says which move the shift has. False when not moved.
    QFuture<bool> setStatus(const Shift& shift, ShiftStatus status);

    // ---- openers ----------------------------------------------------------------------
    void openEditor(const std::optional<Shift>& shift);
    void closeEditor();
    void openLogsheet(const Shift& shift);

    // ---- lookups ----------------------------------------------------------------------
    std::optional<Shift> byId(const QString& id) const;
    // The shift's roster entries, in list order.
    QList<ShiftAssignment> rosterFor(const QString& shiftId) const;
    // The names on the shift's roster, in plain text order.
    QStringList rosterNames(const QString& shiftId) const;
    // "" for no id, "--" for a person not held, else the trimmed full name,
    // or the e-mail address when the name is blank.
    QString personName(const std::optional<QString>& userId) const;
    // The site's code, "--" when the site is not held.
    QString siteCode(const QString& siteId) const;
    // The date in local time as 2026-03-07.
    static QString isoDate(const Instant& date);
    // Active people, by name in any case.
    QList<AppUser> activeUsers() const;
    // Active people who hold a role that carries the permission (at any site
    // or org-wide), by name in any case. Personal grants do not count.
    QList<AppUser> canDo(const QString& permission) const;
    // The shifts that match `search` (site code, date, clerk or supervisor),
    // newest first, then by site code, day before night.
    QList<Shift> visible() const;

    Registry& registry() const;
    // The local time now, by the controller's clock (the editor's today and
    // the stamps of new rows read it too).
    QDateTime now() const;

private:
    struct Saving;
    void reloadShiftsFromMirror();
    void failLoad(const QString& detail);
    std::optional<QString> duplicateOf(const Shift& shift) const;
    void runSave(std::shared_ptr<Saving> saving);
    void finishSave(std::shared_ptr<Saving> saving, std::optional<QString> failure);

    Registry* registry_;
    Clock clock_;
    AuthService* auth_ = nullptr;
    bool initialised_ = false;
};

}  // namespace qrd
