#pragma once
// The rules of the machine and material pickers without widgets: which
// choices a search keeps, their order and headings, the header's count, the
// sentences of an empty list, the keyboard's walk over pickable rows, the
// material picker's sections, the openers' sizes, and the label of a
// machine's last meter reading. The pickers (pickers.h) draw them.
//
//   const auto rows = pickers::rows(choices, search, "Working this hour", "Not working this hour");
//   const auto next = pickers::nextPickable(rows, marked, +1);
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/meter_pad_model.h"

namespace qrd {

// What the pick-then-read picker answers: the machine, the block field's
// trimmed text when it had one, and the opening reading taken on the pad
// (none when one was on record already or "Not read yet" was chosen).
struct MachineAndReading {
    Machine machine;
    std::optional<QString> block{};
    std::optional<MeterReadingResult> reading{};
    bool operator==(const MachineAndReading&) const = default;
};

// One row of a machine picker's list: a heading or a choice.
struct PickerRow {
    std::optional<QString> heading{};
    std::optional<MachineChoice> choice{};

    bool isHeading() const { return heading.has_value(); }
    // A choice without a tag: it can be picked.
    bool pickable() const { return choice && !choice->tag; }
    bool operator==(const PickerRow&) const = default;
};

// A section of the material picker: its heading and materials.
struct MaterialSection {
    QString heading;
    QList<Material> materials;
    bool operator==(const MaterialSection&) const = default;
};

namespace pickers {

inline const QString kInPlayHeading = QStringLiteral("Working this hour");
inline const QString kRestHeading = QStringLiteral("Not working this hour");
inline const QString kNoLoadingUnit = QStringLiteral("No loading unit at this site.");
inline const QString kTrucksEmpty = QStringLiteral("Every truck at this site is already under this machine.");
// The sample block of the block field's hint: a block of the demo mine.
inline const QString kSampleBlock = QStringLiteral("B1");

// The class as a picker row names it: "Excavator", "FEL", "ADT", "RDT",
// "RD"; any other class its stored name with blanks ("water truck").
QString classLabel(MachineClass machineClass);
// The second line of a choice: the class label and the make and model.
QString detailLine(const Machine& machine);
// The search text (trimmed, lower-cased) is in the fleet number, make,
// model and class label joined by blanks; an empty search keeps everything.
bool matches(const MachineChoice& choice, const QString& search);
// Untagged choices first, then by fleet number character by character.
bool order(const MachineChoice& a, const MachineChoice& b);
// The list under the search: the in-play choices under the first heading
// and the others under the second; no heading when none is in play.
QList<PickerRow> rows(const QList<MachineChoice>& choices, const QString& search, const QString& inPlayHeading,
                      const QString& restHeading);
// "n of t free": t choices, n of them untagged.
QString countText(const QList<MachineChoice>& choices);
// The subtitle (when given) and the count joined by " · ".
QString headerLine(const std::optional<QString>& subtitle, const QList<MachineChoice>& choices);
// What an empty list says: the no-match sentence while the search is not
// blank, else the picker's empty text.
QString emptyText(const QString& search, const QString& pickerEmpty);
// The pickable row after (step +1) or before (step -1) `from`, skipping
// headings and tagged rows; from none Down takes the first and Up the last.
// At either end the mark stays where it is.
std::optional<int> nextPickable(const QList<PickerRow>& rows, std::optional<int> from, int step);
// The hint of the block field.
QString blockHint();

// ---- the material picker ---------------------------------------------------------
// More than 8 materials get a search field.
bool materialSearchable(int count);
bool materialMatches(const Material& material, const QString& query);
// "STREAMS TODAY" first (materials among today's streams, in the given
// order), then "Coal", "Waste" and "Rehandle" with the rest; empty
// sections are left out.
QList<MaterialSection> materialSections(const QList<Material>& materials, const QSet<QString>& streamIds,
                                        const QString& query);
QString materialNoMatch(const QString& query);
// "14.2 /load".
QString perLoadText(const Material& material);

// ---- the openers ------------------------------------------------------------------
// The box of a picker dialog in a window: at most 480 wide and maxHeight high.
QSize dialogBox(const QSize& window, int maxHeight);
// A bottom sheet's height at a fraction of the window, above the keyboard.
int sheetHeight(const QSize& window, double fraction, int keyboard = 0);
inline constexpr int kDialogWidth = 480;
inline constexpr int kPickHeight = 560;         // _pickMachine
inline constexpr int kPickThenReadHeight = 620;  // pickMachineAndHours
inline constexpr double kPickSheet = 0.72;
inline constexpr double kPickThenReadSheet = 0.86;
inline constexpr int kMaterialWidth = 420;
inline constexpr double kMaterialHeight = 0.80;

// ---- the swap of the pick-then-read steps ----------------------------------------------
// One frame of the cross-fade and slide at t (0..1 of 260 ms) over a width:
// the incoming step eases out from 12 % of the width on its side, the
// outgoing one eases in towards the other side. Forward comes in from the
// right; back from the left.
struct SwapFrame {
    double inOpacity = 1, inOffset = 0, outOpacity = 0, outOffset = 0;
    bool operator==(const SwapFrame&) const = default;
};
SwapFrame swapFrame(double t, double width, bool forward);

// ---- meter labels -------------------------------------------------------------------
// The day of the month as two digits and the English month: "03 Feb".
QString dayLabel(const Instant& at);
// The label of the hour a last reading was taken in and its day:
// "07:00 – 08:00 · 03 Feb" for a reading at 07:00 or at 07:40.
QString meterLastLabel(const Instant& at);

}  // namespace pickers

}  // namespace qrd
