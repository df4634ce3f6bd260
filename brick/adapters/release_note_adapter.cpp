/*
 * Describes ReleaseNote to the RecordAdapter base, as release_notes keyed by id.
 */
#include "brick/adapters/release_note_adapter.h"

namespace qrd::brick {

using Record = ReleaseNote;

// NeverSent is set for the record as a whole, so none of the eight fields, the timestamps
// included, has a marker of its own.
ReleaseNoteAdapter::ReleaseNoteAdapter()
    : RecordAdapter(QStringLiteral("ReleaseNote"), QStringLiteral("release_notes"), QStringLiteral("id"),
                    BackendWrites::NeverSent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(version),
                        QRD_FIELD(title),
                        QRD_FIELD(bodyMd),
                        QRD_FIELD(publishedAt),
                        QRD_FIELD(mandatory),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
