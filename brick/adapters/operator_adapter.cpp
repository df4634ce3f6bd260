/*
 * Maps Operator records to the operators table, keyed by id, with writes sent to the backend.
 */
#include "brick/adapters/operator_adapter.h"

namespace qrd::brick {

using Record = Operator;

// createdAt and updatedAt are notSent(), so a write carries just the identity, name, active flag
// and notes.
OperatorAdapter::OperatorAdapter()
    : RecordAdapter(QStringLiteral("Operator"), QStringLiteral("operators"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(name),
                        QRD_FIELD(active),
                        QRD_FIELD(notes),
                        QRD_FIELD(createdAt).notSent(),
                        QRD_FIELD(updatedAt).notSent(),
                    }) {}

}  // namespace qrd::brick
