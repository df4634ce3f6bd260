#pragma once
// Misuse and misconfiguration: a programming or set-up fault, raised with a
// whole sentence that says what is wrong and what to do.
#include <QString>
#include <stdexcept>

namespace qrd {

class StateError : public std::logic_error {
public:
    explicit StateError(const QString& sentence) : std::logic_error(sentence.toStdString()) {}
    explicit StateError(const char* sentence) : std::logic_error(sentence) {}
    QString sentence() const { return QString::fromUtf8(what()); }
};

}  // namespace qrd
