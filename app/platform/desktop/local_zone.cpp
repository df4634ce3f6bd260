/*
 * Names the system's zone file in TZ, then has the C library load it.
 */
#include "app/platform/desktop/local_zone.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace qrd {

void readLocalZoneOnce() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

}  // namespace qrd
