#pragma once
// Record identifiers in the 8-4-4-4-12 lower-case form. Every new record gets
// a random version-4 identifier; where several devices must arrive at the same
// identifier (a shift's diesel sheet for a holder) a name-based version-5 one.
#include <QString>

namespace qrd::uuid {

// The program's own namespace for name-based identifiers.
inline constexpr const char* kProgramNamespace = "31adaebb-0f3a-4a0a-a452-9bc88327bab1";

// A new random identifier, drawn from the system's secure random source.
QString uuidV4();

// The name-based identifier (SHA-1) of a text in the program's namespace.
QString uuidV5(const QString& name);

// The name-based identifier of a text in the given namespace. Throws
// ArgumentError when the namespace does not hold 32 hexadecimal digits.
QString uuidV5In(const QString& nameSpace, const QString& name);

}  // namespace qrd::uuid
