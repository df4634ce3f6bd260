#pragma once
// The mirror's migrations, oldest first. Each is a type of its own named after
// its version; `migrations()` lists one of each in version order.
#include <vector>

#include "brick/db/migration.h"

namespace qrd {

// clang-format off
#define QRD_MIGRATION_VERSIONS(X) \
    X(20260901134856) \
    X(20260901143049) \
    X(20260901165938) \
    X(20260901195729) \
    X(20260901204256) \
    X(20260901212609) \
    X(20260901213606) \
    X(20260903030251) \
    X(20260903101759) \
    X(20260903205149) \
    X(20260903235311) \
    X(20260904163101) \
    X(20260905105601) \
    X(20260905113618) \
    X(20260905115259) \
    X(20260905121733) \
    X(20260905123747) \
    X(20260905203121) \
    X(20260906181512) \
    X(20260906231418) \
    X(20260907005800) \
    X(20260907121001) \
    X(20260907133947) \
    X(20260907193511) \
    X(20260907194801) \
    X(20260909185555) \
    X(20260910065335) \
    X(20260910213708) \
    X(20260915120000) \
    X(20260916195721) \
    X(20260917224750) \
    X(20260917233539) \
    X(20260921142538) \
    X(20260921181001) \
    X(20260921190234) \
    X(20260922130424) \
    X(20260922160916) \
    X(20260922164457) \
    X(20260922184949) \
    X(20260923172647) \
    X(20260923182845) \
    X(20260923184109) \
    X(20260924010709) \
    X(20260929101019) \
    X(20261001201825) \
    X(20261005153853) \
    X(20261217102000)
// clang-format on

#define QRD_DECLARE_MIGRATION(v) \
    class Migration##v final : public Migration { \
    public: \
        Migration##v(); \
    };
QRD_MIGRATION_VERSIONS(QRD_DECLARE_MIGRATION)
#undef QRD_DECLARE_MIGRATION

// Built on first use and kept for the run.
const std::vector<Migration>& migrations();

}  // namespace qrd
