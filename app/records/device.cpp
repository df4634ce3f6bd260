/*
 * Sorts its own copy of the list stably, so devices with equal or missing times keep their
 * incoming order.
 */
#include "app/records/device.h"

#include <algorithm>

namespace qrd {

QList<Device> sortedBySeen(QList<Device> devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        return a.lastSeenAt.value_or(Instant()) > b.lastSeenAt.value_or(Instant());
    });
    return devices;
}

}  // namespace qrd
