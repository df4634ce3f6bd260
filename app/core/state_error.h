#pragma once
// Misuse and misconfiguration: the program was asked to do something it cannot
// do in its present state. The message is a whole sentence for the person
// reading the log or the start-up screen.
#include <stdexcept>

namespace qrd {

class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace qrd
