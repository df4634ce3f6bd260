#pragma once
// One holder's diesel sheet for one shift.
#include <optional>

#include <QString>

#include "app/core/instant.h"
#include "app/records/enums.h"

namespace qrd {

struct DieselSheet {
    QString id{};
    QString orgId{};
    QString siteId{};
    QString shiftId{};
    std::optional<QString> tankId{};
    std::optional<QString> bowserId{};
    std::optional<qint64> requisitionNo{};
    std::optional<QString> refNo{};
    std::optional<double> pumpOpen{};
    std::optional<double> pumpClose{};
    std::optional<double> dipL{};
    std::optional<Instant> dipAt{};
    std::optional<QString> notes{};
    QString capturedBy{};
    std::optional<QString> signedBy{};
    std::optional<Instant> signedAt{};
    std::optional<Instant> createdAt{};
    std::optional<Instant> updatedAt{};

    // The mirror row number; set only on records read from the mirror.
    std::optional<qint64> primaryKey{};

    // "tank:" and the tank id, else "machine:" and the bowser id.
    QString holderKey() const;
    static QString tankHolderKey(const QString& tankId) { return QStringLiteral("tank:") + tankId; }
    static QString machineHolderKey(const QString& machineId) {
        return QStringLiteral("machine:") + machineId;
    }
    // The one sheet id of a holder in a shift, the same on every device.
    static QString idFor(const QString& shiftId, const QString& holderKey);

    struct Changes {
        std::optional<double> pumpOpen{};
        std::optional<double> pumpClose{};
        std::optional<double> dipL{};
        std::optional<Instant> dipAt{};
        std::optional<QString> notes{};
        std::optional<QString> refNo{};
        std::optional<QString> signedBy{};
        std::optional<Instant> signedAt{};
        bool clearRef = false;  // refNo is absent whatever refNo says
    };
    // A copy: given values replace, absent ones keep; only the reference can
    // be emptied. No mirror key.
    DieselSheet copyWith(const Changes& c) const;

    // Field-by-field equality, for tests; lists are searched by id.
    bool operator==(const DieselSheet&) const = default;
};

}  // namespace qrd
