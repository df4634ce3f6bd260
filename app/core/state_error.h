#pragma once
// Raised on misuse or misconfiguration: a call the program should never make,
// or a set-up it cannot work with. The message is a whole sentence.
#include <stdexcept>

namespace qrd {

class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace qrd
