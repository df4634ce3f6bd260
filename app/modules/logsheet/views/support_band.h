#pragma once
// The support band of the logsheet: the machines that only owe an opening
// and a closing hour-meter reading this shift (dozers, graders, water
// trucks, and a loader or truck working with no line-up), grouped by their
// duty where the site keeps duties; and its flows: putting a machine on the
// shift by its opening, reading a meter, and the duty dialog.
//
//   auto* band = new SupportBand(c, SupportFlows::program());
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/machine_hours_rules.h"

namespace qrd {

// A duty's machines; no name for the machines on none.
struct DutyGroup {
    std::optional<QString> name;
    QList<Machine> machines;
    bool operator==(const DutyGroup&) const = default;
};

namespace support_band {

// The groups in display order: named ones by their name's place among the
// site's duties (names not among them after, by text), the unnamed last;
// machines keep their order within a group.
QList<DutyGroup> byDuty(const QList<Machine>& machines, const QHash<QString, QString>& dutyNameOf,
                        const QStringList& siteDutyNames);
// "open 1,234.5 · close owed", with " · 6.5 h" once hours are known.
QString statusLine(const std::optional<MachineMeterReading>& opening, const std::optional<MachineMeterReading>& closing,
                   std::optional<double> hours);
QString note(bool anyOnShift);
// "<fleet> is not on the shift. …" after "Capture a machine on" filed nothing.
QString notOnShift(const QString& fleetNo);

// What a row ends with.
enum class Trailing { readOpening, readClosing, rereadOpening, done };
Trailing trailingFor(const std::optional<MachineMeterReading>& opening,
                     const std::optional<MachineMeterReading>& closing, bool canCorrect);

}  // namespace support_band

// The flows the band starts; each answers once it is over.
struct SupportFlows {
    std::function<QFuture<void>(QWidget*, LogsheetController&)> readSupport{};
    std::function<QFuture<void>(QWidget*, LogsheetController&, const Machine&, MeterFace)> readMeter{};
    std::function<QFuture<void>(QWidget*, LogsheetController&, const Machine&)> duty{};
    // The pad over the opening on record, without materialising the hour.
    std::function<QFuture<void>(QWidget*, LogsheetController&, const Machine&)> rereadOpening{};

    // The program's: the flows below.
    static SupportFlows program();
};

class SupportBand : public QWidget {
public:
    SupportBand(LogsheetController& controller, SupportFlows flows, QWidget* parent = nullptr);
    // The band and its rows offer their actions only then.
    static bool editable(LogsheetController& c);

private:
    QWidget* row(LogsheetController& c, const Machine& m, bool edit, bool duties);
    SupportFlows flows_;
};

namespace logsheet_widgets {

// The duties of context's site as a list: (true, the duty) or (true, none)
// for "Not said"; nothing when dismissed.
QFuture<std::optional<std::optional<Duty>>> pickDuty(QWidget* context, LogsheetController& c,
                                                     const std::optional<Duty>& current, const Machine& machine);
// The duty dialog, then setDuty with its answer.
QFuture<void> dutyFlow(QWidget* context, LogsheetController& c, const Machine& machine);
// The meter pad for the machine's opening or closing; a corrected opening
// is filed first, then the reading, neither materialising the hour.
QFuture<void> readMeter(QWidget* context, LogsheetController& c, const Machine& machine,
                        MeterFace face = MeterFace::opening);
// "Capture a machine on": a pick among the support choices, then its opening.
QFuture<void> readSupportFlow(QWidget* context, LogsheetController& c);

}  // namespace logsheet_widgets
}  // namespace qrd
