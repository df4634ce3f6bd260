/*
 * Works out what the machine and material pickers list, say and measure, as functions that keep no
 * state between calls. For machines, rows filters the choices with matches, sorts them with order
 * and lays them out with headings; nextPickable then moves over that result by index, so an index
 * holds just for the list it came from. Materials go through materialMatches into sections. The
 * remaining functions give texts, opener sizes and animation frames from their arguments alone.
 */
#include "app/modules/logsheet/views/picker_rules.h"

#include <algorithm>

#include "app/components/forms/form_rules.h"
#include "app/core/fmt.h"

namespace qrd::pickers {

namespace {

const QString kDot = QStringLiteral(" · ");

// Joined into one string, so a search may run across two fields, such as the end of the make and
// the start of the model. Lower-cased here because matches lower-cases the search too.
QString searchText(const Machine& m) {
    return QStringList{m.fleetNo, m.make.value_or(QString()), m.model.value_or(QString()), classLabel(m.machineClass)}
        .join(QLatin1Char(' '))
        .toLower();
}

QString quoted(const QString& lead, const QString& text) {
    return lead + QLatin1Char('"') + text.trimmed() + QStringLiteral("\".");
}

}  // namespace

QString classLabel(MachineClass machineClass) {
    switch (machineClass) {
    case MachineClass::excavator: return QStringLiteral("Excavator");
    case MachineClass::fel: return QStringLiteral("FEL");
    case MachineClass::adt: return QStringLiteral("ADT");
    case MachineClass::rdt: return QStringLiteral("RDT");
    case MachineClass::rd: return QStringLiteral("RD");
    default: return enumName(machineClass).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
}

QString detailLine(const Machine& machine) {
    QStringList makeModel;
    // An absent or empty make or model is skipped, so no stray blank or dot is left; with neither,
    // the line is the class label alone.
    for (const auto& part : {machine.make, machine.model})
        if (part && !part->isEmpty()) makeModel << *part;
    QStringList parts{classLabel(machine.machineClass)};
    if (!makeModel.isEmpty()) parts << makeModel.join(QLatin1Char(' '));
    return parts.join(kDot);
}

bool matches(const MachineChoice& choice, const QString& search) {
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || searchText(choice.machine).contains(needle);
}

bool order(const MachineChoice& a, const MachineChoice& b) {
    // When just one of the two has a tag, the untagged one goes first; the fleet numbers decide
    // between equals.
    if (a.tag.has_value() != b.tag.has_value()) return !a.tag.has_value();
    // The comparison goes by character, not by number, so "T10" comes before "T2".
    return QString::compare(a.machine.fleetNo, b.machine.fleetNo, Qt::CaseSensitive) < 0;
}

QList<PickerRow> rows(const QList<MachineChoice>& choices, const QString& search, const QString& inPlayHeading,
                      const QString& restHeading) {
    QList<MachineChoice> inPlay;
    QList<MachineChoice> rest;
    for (const auto& c : choices) {
        if (!matches(c, search)) continue;
        (c.inPlay ? inPlay : rest).append(c);
    }
    // A stable sort keeps choices that order ranks equal in the sequence they were given.
    std::stable_sort(inPlay.begin(), inPlay.end(), order);
    std::stable_sort(rest.begin(), rest.end(), order);
    QList<PickerRow> out;
    const auto add = [&out](const QList<MachineChoice>& list) {
        for (const auto& c : list) out.append(PickerRow{.choice = c});
    };
    // With nothing in play the rest is listed bare, and if that is empty too the result has no
    // rows at all, not even a heading.
    if (inPlay.isEmpty()) {
        add(rest);
        return out;
    }
    out.append(PickerRow{.heading = inPlayHeading});
    add(inPlay);
    if (!rest.isEmpty()) {
        out.append(PickerRow{.heading = restHeading});
        add(rest);
    }
    return out;
}

QString countText(const QList<MachineChoice>& choices) {
    const auto free = std::count_if(choices.begin(), choices.end(), [](const MachineChoice& c) { return !c.tag; });
    return QString::number(free) + QStringLiteral(" of ") + QString::number(choices.size()) + QStringLiteral(" free");
}

QString headerLine(const std::optional<QString>& subtitle, const QList<MachineChoice>& choices) {
    QStringList parts;
    if (subtitle) parts << *subtitle;
    parts << countText(choices);
    return parts.join(kDot);
}

QString emptyText(const QString& search, const QString& pickerEmpty) {
    if (!search.trimmed().isEmpty()) return quoted(QStringLiteral("No machine matches "), search);
    return pickerEmpty;
}

std::optional<int> nextPickable(const QList<PickerRow>& rows, std::optional<int> from, int step) {
    const int n = int(rows.size());
    // The walk begins one step beyond the mark, or at the end it would enter from when there is no
    // mark. The step must not be zero, or the loop would never leave an unpickable row.
    int i = from ? *from + step : (step > 0 ? 0 : n - 1);
    for (; i >= 0 && i < n; i += step)
        if (rows[i].pickable()) return i;
    // Nothing further on can be picked, so the mark stays if its row still can be. For heading, A,
    // tagged B, C, Down from 1 gives 3, and Down from 3 gives 3 again. A mark outside the list or
    // on an unpickable row is dropped.
    if (from && *from >= 0 && *from < n && rows[*from].pickable()) return from;
    return std::nullopt;
}

QString blockHint() { return QStringLiteral("Where it is loading, e.g. ") + kSampleBlock; }

bool materialSearchable(int count) { return count > 8; }

bool materialMatches(const Material& material, const QString& query) {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) return true;
    // Name and description are searched separately, so a query cannot span the two.
    return material.name.toLower().contains(needle) ||
           material.description.value_or(QString()).toLower().contains(needle);
}

QList<MaterialSection> materialSections(const QList<Material>& materials, const QSet<QString>& streamIds,
                                        const QString& query) {
    QList<MaterialSection> out;
    MaterialSection streams{QStringLiteral("STREAMS TODAY"), {}};
    for (const auto& m : materials)
        if (materialMatches(m, query) && streamIds.contains(m.id)) streams.materials << m;
    if (!streams.materials.isEmpty()) out << streams;
    const std::pair<MaterialKind, const char*> kinds[] = {
        {MaterialKind::coal, "Coal"}, {MaterialKind::waste, "Waste"}, {MaterialKind::rehandle, "Rehandle"}};
    for (const auto& [kind, heading] : kinds) {
        MaterialSection group{QString::fromLatin1(heading), {}};
        for (const auto& m : materials)
            if (m.kind == kind && materialMatches(m, query) && !streamIds.contains(m.id)) group.materials << m;
        if (!group.materials.isEmpty()) out << group;
    }
    return out;
}

QString materialNoMatch(const QString& query) { return quoted(QStringLiteral("No material matches "), query); }

QString perLoadText(const Material& material) { return Fmt::bcm(material.defaultFactor) + QStringLiteral(" /load"); }

QSize dialogBox(const QSize& window, int maxHeight) {
    // The dialog keeps 24 px of the window free on every side.
    return {std::max(0, std::min(kDialogWidth, window.width() - 48)),
            std::max(0, std::min(maxHeight, window.height() - 48))};
}

int sheetHeight(const QSize& window, double fraction, int keyboard) {
    // The fraction is of the whole window, then capped by what the keyboard leaves: 800 px at 0.75
    // is 600, but a 300 px keyboard cuts it to 500.
    return std::max(0, std::min(int(window.height() * fraction), window.height() - keyboard));
}

SwapFrame swapFrame(double t, double width, bool forward) {
    // A time outside 0 to 1 is held at the first or last frame.
    const double u = std::clamp(t, 0.0, 1.0);
    const double in = 1.0 - (1.0 - u) * (1.0 - u) * (1.0 - u);  // ease-out cubic
    const double out = u * u * u;                                // ease-in cubic
    const double slide = 0.12 * width * (forward ? 1.0 : -1.0);
    // Halfway over a width of 400 going forward, in is 0.875, out is 0.125 and slide is 48: the
    // incoming step stands at +6 with opacity 0.875, the outgoing one at -6, also with 0.875.
    return {in, (1.0 - in) * slide, 1.0 - out, -out * slide};
}

QString dayLabel(const Instant& at) {
    const QDate day = at.toLocal().date();
    return QStringLiteral("%1 ").arg(day.day(), 2, 10, QLatin1Char('0')) + forms::monthAbbrev(day.month());
}

QString meterLastLabel(const Instant& at) {
    // The hour the reading was taken in, as every hour of the sheet is labelled.
    const Instant local = at.toLocal();
    // Rebuilding the time from the local date and hour drops the minutes, so 07:40 becomes 07:00.
    // The day is that of the reading, so one at 23:40 keeps the day on which its hour began.
    const Instant hour = Instant::local(local.date().year(), local.date().month(), local.date().day(), local.time().hour());
    return LogsheetController::hourLabel(hour) + kDot + dayLabel(at);
}

}  // namespace qrd::pickers
