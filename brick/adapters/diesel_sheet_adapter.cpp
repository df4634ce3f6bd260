/*
 * Maps DieselSheet records to the diesel_sheets table, keyed by id, with writes sent to the
 * backend except for the marked fields.
 */
#include "brick/adapters/diesel_sheet_adapter.h"

namespace qrd::brick {

using Record = DieselSheet;

// requisitionNo is held back with notSent() just as the two row times are, so a value set locally
// does not go out with the sheet; refNo beside it does.
DieselSheetAdapter::DieselSheetAdapter()
    : RecordAdapter(QStringLiteral("DieselSheet"), QStringLiteral("diesel_sheets"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(tankId),
                        QRD_FIELD(bowserId),
                        QRD_FIELD(requisitionNo).notSent(),
                        QRD_FIELD(refNo),
                        QRD_FIELD(pumpOpen),
                        QRD_FIELD(pumpClose),
                        QRD_FIELD(dipL),
                        QRD_FIELD(dipAt),
                        QRD_FIELD(notes),
                        QRD_FIELD(capturedBy),
                        QRD_FIELD(signedBy),
                        QRD_FIELD(signedAt),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
