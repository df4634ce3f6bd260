#pragma once
// Identifiers in the 36-character UUID text form (lower-case hexadecimal).
#include <QString>

namespace qrd::uuid {

// Name-based (SHA-1, version 5) UUID of the name's UTF-8 bytes, in the
// program's own namespace 31adaebb-0f3a-4a0a-a452-9bc88327bab1, so every
// device derives the same identifier from the same name.
QString uuidV5(const QString& name);

}  // namespace qrd::uuid
