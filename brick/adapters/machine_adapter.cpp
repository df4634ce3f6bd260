/*
 * Maps Machine records to the machines table, keyed by id, with writes sent to the backend. One
 * field goes by another name there, and the rest keep the name they have in the record.
 */
#include "brick/adapters/machine_adapter.h"

namespace qrd::brick {

using Record = Machine;

// class is a C++ keyword, so the record's member has to be called machineClass, and backend()
// gives the name class for the other side. Without that call the field would go by its member
// name. No field is marked notSent(), so createdAt and updatedAt are treated like the others,
// unlike in the diesel adapters.
MachineAdapter::MachineAdapter()
    : RecordAdapter(QStringLiteral("Machine"), QStringLiteral("machines"), QStringLiteral("id"),
                    BackendWrites::Sent,
                    {
                        QRD_FIELD(id),
                        QRD_FIELD(orgId),
                        QRD_FIELD(siteId),
                        QRD_FIELD(fleetNo),
                        QRD_FIELD(machineClass).backend(QStringLiteral("class")),
                        QRD_FIELD(make),
                        QRD_FIELD(model),
                        QRD_FIELD(bucketSizeM3),
                        QRD_FIELD(bucketFactor),
                        QRD_FIELD(capacityM3),
                        QRD_FIELD(loadFactor),
                        QRD_FIELD(bcmMethod),
                        QRD_FIELD(hourlyCubeRate),
                        QRD_FIELD(contractor),
                        QRD_FIELD(status),
                        QRD_FIELD(active),
                        QRD_FIELD(yearBuilt),
                        QRD_FIELD(serialNo),
                        QRD_FIELD(engineMake),
                        QRD_FIELD(engineModel),
                        QRD_FIELD(registrationNo),
                        QRD_FIELD(tankCapacityL),
                        QRD_FIELD(speedLoadedKmh),
                        QRD_FIELD(speedEmptyKmh),
                        QRD_FIELD(inServiceOn),
                        QRD_FIELD(hoursAtAcquisition),
                        QRD_FIELD(otherType),
                        QRD_FIELD(identitySource),
                        QRD_FIELD(sourceRef),
                        QRD_FIELD(notes),
                        QRD_FIELD(createdAt),
                        QRD_FIELD(updatedAt),
                    }) {}

}  // namespace qrd::brick
