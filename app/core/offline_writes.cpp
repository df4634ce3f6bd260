/*
 * Reads a taken write's answer as JSON and sorts errors into queued or failed by their dynamic
 * type.
 */
#include "app/core/offline_writes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qrd {

QJsonValue WriteOutcome::answerJson() const {
    if (!wasTaken() || answer.trimmed().isEmpty()) return QJsonValue::Null;
    // Wrapped in an array, so that a bare number, text or null parses too.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + answer + ']');
    // A body that does not parse leaves the array empty and so also gives null.
    return doc.array().isEmpty() ? QJsonValue::Null : doc.array().first();
}

namespace offline_writes {

bool writeWasQueued(const std::exception& error) {
    if (const auto* b = dynamic_cast<const BackendError*>(&error)) {
        // Both must match; a 501 with another message counts as a failure.
        return b->code() == QLatin1String("501") && b->message().contains(QLatin1String(kQueuedAnswer));
    }
    return dynamic_cast<const TransportError*>(&error) != nullptr;
}

bool writeWasQueued(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        // Rethrowing gives access to the held exception's type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return writeWasQueued(e);
    } catch (...) {
        return false;
    }
}

}  // namespace offline_writes
}  // namespace qrd
