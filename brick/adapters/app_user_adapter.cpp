/*
 * Maps AppUser records to the users table, with id as the key, by handing the base RecordAdapter a
 * name, a table, a write setting and a field list; the class adds no other behaviour of its own.
 */
#include "brick/adapters/app_user_adapter.h"

namespace qrd::brick {

using Record = AppUser;

// No field carries a mark of its own, so lastSeenAt and updatedAt fall under Sent like the rest.
AppUserAdapter::AppUserAdapter()
    : RecordAdapter(QStringLiteral("AppUser"), QStringLiteral("users"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(email),
                        QRD_FIELD(fullName),
                        QRD_FIELD(firstName),
                        QRD_FIELD(middleName),
                        QRD_FIELD(lastName),
                        QRD_FIELD(dateOfBirth),
                        QRD_FIELD(employeeNo),
                        QRD_FIELD(phone),
                        QRD_FIELD(orgId),
                        QRD_FIELD(defaultSiteId),
                        QRD_FIELD(status),
                        QRD_FIELD(mustChangePassword),
                        QRD_FIELD(lastSeenAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
