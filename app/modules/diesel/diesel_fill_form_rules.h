#pragma once
// The fill form's own rules, apart from its widgets: the draft built from
// what is typed, the meters worked out as the user types, the line that
// says what a save still needs, the summary sentence, and the wording of
// the save buttons.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/records/enums.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_fill_draft.h"

namespace qrd {

namespace diesel_fill_form {

// What the form holds as typed.
struct FormTexts {
    DieselMoveKind kind = DieselMoveKind::issue;
    std::optional<QString> machineId{};
    std::optional<QString> toKey{};  // "tank:<id>" or "machine:<id>"
    QString supplier, before, after, litres, reading, driver, coyNo, workType;
    QDateTime at;
};

// The fill as typed: only the fields of its kind; numbers read by
// parseDieselNumber, litres 0 when they read as nothing, the pump after
// dropped while the pump before is empty.
DieselFillDraft draftOf(const FormTexts& form);

// The field the form worked out, if any.
enum class WorkedOut { none, after, litres };

struct ResolvedTexts {
    QString after;
    QString litres;
    WorkedOut workedOut = WorkedOut::none;
    bool operator==(const ResolvedTexts&) const = default;
};

// The meters after an edit: with the pump before empty nothing changes (and
// nothing counts as worked out); otherwise the field not typed last is
// worked out from the other two, or emptied when it cannot be.
ResolvedTexts resolve(const QString& before, const QString& after, const QString& litres, DieselMeterEdited last);

// The time a new fill opens at: now when it lies in the window, else the
// window's end less 60 s.
QDateTime openingAt(const QDateTime& now, const QDateTime& windowStart, const QDateTime& windowEnd);

// "To save: pick the machine and type the pump after.", from the block
// issues in order; none without a block.
std::optional<QString> needsLine(const QList<DieselEntryIssue>& issues, DieselMoveKind kind, bool beforeEmpty);

// The sentence under the form. `picked`: a machine or a receiving holder
// is chosen (a delivery counts as picked).
QString summary(DieselMoveKind kind, const std::optional<double>& litres, bool picked, const QString& target,
                const QString& holder, const QString& supplier);

// The gap of a chain break: |before - expected| when a warning is a chain
// break and both figures are known.
std::optional<double> chainGap(const QList<DieselEntryIssue>& issues, const std::optional<double>& before,
                               const std::optional<double>& expected);

// The main button: "Save <n> L to <target>", "Transfer ...", "Receive ...",
// or "Save anyway" (with " · <gap> L gap") while a warning stands.
QString saveWording(DieselMoveKind kind, const std::optional<double>& litres, bool picked, const QString& target,
                    bool warnings, const std::optional<double>& gap);
QString saveNextWording(bool warnings);

// "Saved <litres> L to <target>."
QString savedNote(double litres, const QString& target);

}  // namespace diesel_fill_form
}  // namespace qrd
