#pragma once
// What the backend answers about moving a running shift's loads onto a new
// per-load figure: the lines of its preview (one per material and old
// figure) and the outcome of the restatement, read from the procedures'
// JSON, with the totals the confirmation shows.
//
//   auto lines = restatement::linesOf(answer);        // throws on a bad row
//   restatement::totalLoads(lines);                   // 4
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include "app/core/instant.h"

namespace qrd {

// A row of an answer that holds a value of the wrong type for its key.
class RestateAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of the preview; every field is set, a missing key reads as ""
// or 0.
struct RestateLine {
    QString shiftId;
    QString materialId;
    qint64 loads = 0;
    double factorFrom = 0;
    double factorTo = 0;
    double bcmBefore = 0;
    double bcmAfter = 0;

    // From one object of the preview's answer; the keys truck_id and lines
    // are read for their type only. Throws RestateAnswerError when a key
    // holds a value of another type.
    static RestateLine fromRow(const QJsonObject& row);

    bool operator==(const RestateLine&) const = default;
};

// What one restatement changed.
struct Restated {
    qint64 linesRestated = 0;
    qint64 transactionsRestated = 0;
    qint64 loadsRestated = 0;
    double bcmBefore = 0;
    double bcmAfter = 0;

    bool operator==(const Restated&) const = default;
};

namespace restatement {

// The preview's answer: every object of a list, in order; anything that is
// not a list gives none, elements that are not objects are skipped.
QList<RestateLine> linesOf(const QJsonValue& answer);
// The restatement's answer: an object, or a list whose first element is
// that object; an empty list or no answer gives none. Throws
// RestateAnswerError when the first element is not an object or a key
// holds a value of another type.
std::optional<Restated> restatedOf(const QJsonValue& answer);

qint64 totalLoads(const QList<RestateLine>& lines);
double totalBcmBefore(const QList<RestateLine>& lines);
double totalBcmAfter(const QList<RestateLine>& lines);

// The moment of a request as the procedure takes it: UTC, ISO-8601 to the
// millisecond (three more digits only for microseconds), with "Z".
QString momentText(Instant at);

}  // namespace restatement
}  // namespace qrd
