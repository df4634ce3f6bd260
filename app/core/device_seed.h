#pragma once
// The device id derived from the machine: the same machine and program give
// the same id again after the id file was lost.
#include <QString>
#include <optional>

namespace qrd {

// The first 32 hexadecimal digits of SHA-256("<package>:<machine id>") in
// the 8-4-4-4-12 shape, no version digit forced; none when the machine id is
// empty after trimming. The machine id is used untrimmed.
std::optional<QString> deviceSeed(const QString& packageName, const QString& machineId);

}  // namespace qrd
