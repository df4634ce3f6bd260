#pragma once
// The materials page's controller: every site and every material row of the
// organisation, read from the mirror at once and then from the server, shown
// as streams (one per name across the sites), and the save that writes a
// stream's row at every site.
//
// A save checks everything it can before its first write: the
// super-administrator grant, masterdata.manage at every site (the backend's
// rule for material rows), the name rule and the figure. It then writes one
// row per site in the order of `sites`; a write kept by the offline queue
// counts as done. A site that refuses stops the run, and the error names the
// sites that took the change and those that did not; saving the same name
// again reuses the rows already written and completes the rest.
//
//   auto& materials = registry.find<MaterialsController>();
//   whenFinished(this, materials.save("2#L", {}, MaterialKind::coal, 14, true, std::nullopt), ...);
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/modules/materials/materials_controller.h"
#include "app/records/material.h"
#include "app/records/site.h"

namespace qrd {

class AuthService;
class Registry;

class MaterialsController : public QObject {
public:
    // The current time; tests pin it.
    using Clock = std::function<QDateTime()>;

    static inline const QString kNoName = QStringLiteral("Give the material a name.");
    static inline const QString kNameTaken = QStringLiteral("There is already a material called that. Edit it instead.");
    static inline const QString kBadFactor = QStringLiteral("BCM per load is a number above 0, such as 14.");
    static inline const QString kNotSuperAdmin = QStringLiteral("Materials are managed by a super admin.");
    static inline const QString kSiteHasName = QStringLiteral("A site already has a material called that.");
    static inline const QString kCouldNotSave = QStringLiteral("Could not save the material. ");
    static inline const QString kCouldNotRead = QStringLiteral("Could not read the materials. ");
    static inline const QString kNeedsRightAt = QStringLiteral("Changing materials needs masterdata.manage at ");
    static inline const QString kManageRight = QStringLiteral("masterdata.manage");
    static inline const QString kNoRepository = QStringLiteral(
        "AppRepository.configure() has not run, or this is a web build where the offline mirror is unavailable.");
    // The BCM per load of a site's new row when none is given.
    static constexpr double kDefaultFactor = 14;

    // registry: where the auth service is found (none: the program's).
    explicit MaterialsController(Registry* registry = nullptr, Clock clock = {});
    ~MaterialsController() override;

    // ---- state ---------------------------------------------------------------------
    // The session, found in the registry when the controller is built.
    AuthService* auth() const;
    Observable<QList<Material>> materials;  // every row, all sites, active or not
    Observable<QList<Site>> sites;
    Observable<bool> busy{true};
    Observable<bool> saving{false};
    Observable<std::optional<QString>> error;

    // The streams of `materials`, computed on each read.
    QList<MaterialStream> streams() const;
    // A super-administrator grant held.
    bool mayManage() const;

    // ---- life cycle ------------------------------------------------------------------
    // Starts the load once.
    void onInit();
    // Sites and materials from the mirror (busy ends once materials show),
    // then each table refreshed from the server, and both lists read back
    // from the mirror, which also holds the rows whose writes still wait in
    // the queue.
    QFuture<void> load();
    // The load's mirror step: sites, then materials, replaced by the
    // mirror's rows (a failure part-way keeps what was read and throws).
    void readMirror();
    // Re-reads the materials from the mirror; throws StateError without a
    // repository.
    void reload();

    // ---- the name rule and the save --------------------------------------------------
    // "Give the material a name." for a blank name; "There is already a
    // material called that. Edit it instead." when another stream holds the
    // name's key. A stream may change the case or blanks of its own name, and
    // rows already written by an unfinished save of the same name are its own.
    std::optional<QString> nameProblem(const QString& typed, const std::optional<MaterialStream>& editing) const;

    // Writes the stream (a new material when `editing` is none) at every site.
    // True when every site took it or the queue kept it; false otherwise,
    // with the sentence in `error` (none only when a save was running).
    QFuture<bool> save(const QString& name, const std::optional<QString>& description, MaterialKind kind,
                       std::optional<double> factor, bool active, const std::optional<MaterialStream>& editing);

    Registry& registry() const;

private:
    struct Run;
    // What an unfinished save left: the name's key and the rows it wrote.
    struct Unfinished {
        QString key;
        QSet<QString> ids;
    };
    QSet<QString> ownIds(const QString& key, const std::optional<MaterialStream>& editing) const;
    std::optional<QString> refusedBeforeWriting(const QString& name, std::optional<double> factor,
                                                const std::optional<MaterialStream>& editing) const;
    void writeNext(std::shared_ptr<Run> run);
    void finish(std::shared_ptr<Run> run, std::optional<QString> failure);
    void reloadQuietly();

    Registry* registry_;
    Clock clock_;
    AuthService* auth_ = nullptr;
    bool initialised_ = false;
    std::optional<Unfinished> unfinished_;
};

}  // namespace qrd
