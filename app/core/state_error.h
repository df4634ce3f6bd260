#pragma once
// Misuse or misconfiguration: the program asked for something that it must
// never ask for. The message is a whole sentence.
#include <stdexcept>

#include <QString>

namespace qrd {

class StateError : public std::logic_error {
public:
    explicit StateError(const QString& message) : std::logic_error(message.toStdString()) {}
    explicit StateError(const char* message) : std::logic_error(message) {}
};

}  // namespace qrd
