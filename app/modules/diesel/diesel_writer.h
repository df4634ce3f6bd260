#pragma once
// The diesel page's two seams to the platform: the writer that stores fills
// and sheets through the offline-first repository, and the reader of the
// local mirror (with the server refreshes that bring the mirror up to date
// and the ids of rows whose writes still wait in the queue).
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/records/app_user.h"
#include "app/records/device.h"
#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/machine.h"
#include "app/records/shift.h"
#include "app/records/site.h"
#include "app/records/user_site.h"

namespace qrd {

// Stores fills and sheets. Each operation completes with the record once it
// is in the mirror and the server took it or the queue kept it (a queued
// write counts as written); any other failure fails the future.
class DieselWriter {
public:
    virtual ~DieselWriter() = default;
    // A new fill is a plain insert (an id the server already holds is
    // refused, never overwritten); a voided one replaces its row.
    virtual QFuture<DieselMovement> movement(const DieselMovement& movement) = 0;
    // Inserted or replaced by id: two devices that make the same shift's sheet
    // for a holder make one row.
    virtual QFuture<DieselSheet> sheet(const DieselSheet& sheet) = 0;
};

class BrickDieselWriter final : public DieselWriter {
public:
    QFuture<DieselMovement> movement(const DieselMovement& movement) override;
    QFuture<DieselSheet> sheet(const DieselSheet& sheet) override;
};

// One site's diesel rows in the mirror.
struct DieselSiteRows {
    QList<DieselTank> tanks;
    QList<Machine> machines;
    QList<Shift> shifts;
    QList<DieselSheet> sheets;
    QList<DieselMovement> movements;
};

// Both defaults fail with the repository's own state error while no
// repository is configured.

// Reads the local mirror (synchronously: the mirror is on this computer) and
// asks the server for fresh copies. Reads throw on failure.
class DieselReader {
public:
    virtual ~DieselReader() = default;
    // Whether there is a mirror to read at all.
    virtual bool available() const = 0;
    virtual QList<Site> sites() = 0;
    virtual QList<AppUser> users() = 0;
    virtual QList<UserSite> userSites() = 0;
    virtual DieselSiteRows siteRows(const QString& siteId) = 0;
    virtual std::optional<Device> deviceByUuid(const QString& deviceUuid) = 0;
    // Ids of the table's rows still waiting in the request queue.
    virtual QSet<QString> queued(const QString& table) = 0;
    // The server's sites, users and postings, mirrored.
    virtual QFuture<void> refreshShared() = 0;
    // The server's tanks, sheets and movements (bounded by the site), then its
    // machines and shifts, mirrored. Rows with queued writes are kept as they
    // are here.
    virtual QFuture<void> refreshSite(const QString& siteId) = 0;
};

class BrickDieselReader final : public DieselReader {
public:
    bool available() const override;
    QList<Site> sites() override;
    QList<AppUser> users() override;
    QList<UserSite> userSites() override;
    DieselSiteRows siteRows(const QString& siteId) override;
    std::optional<Device> deviceByUuid(const QString& deviceUuid) override;
    QSet<QString> queued(const QString& table) override;
    QFuture<void> refreshShared() override;
    QFuture<void> refreshSite(const QString& siteId) override;
};

}  // namespace qrd
