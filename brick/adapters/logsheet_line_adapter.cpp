/*
 * Maps LogsheetLine records to the logsheet_lines table, keyed by id, with writes sent to the
 * backend except for the fields about a line's end.
 */
#include "brick/adapters/logsheet_line_adapter.h"

namespace qrd::brick {

using Record = LogsheetLine;

// The marks are the reverse of those in DieselMovementAdapter: endDate, endReason and endMachineId
// are notSent(), so ending a line does not travel in this write, while createdAt and updatedAt do.
LogsheetLineAdapter::LogsheetLineAdapter()
    : RecordAdapter(QStringLiteral("LogsheetLine"), QStringLiteral("logsheet_lines"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(shiftId),
                        QRD_FIELD(hourSlot),
                        QRD_FIELD(excavatorId),
                        QRD_FIELD(truckId),
                        QRD_FIELD(materialId),
                        QRD_FIELD(block),
                        QRD_FIELD(factor),
                        QRD_FIELD(createdBy),
                        QRD_FIELD(endDate).notSent(),
                        QRD_FIELD(endReason).notSent(),
                        QRD_FIELD(endMachineId).notSent(),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
