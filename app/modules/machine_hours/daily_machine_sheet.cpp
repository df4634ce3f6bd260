/*
 * Builds the daily machine report of one shift and answers questions about it. dailyMachineSheet()
 * matches the shift's hours rows to the site's active machines, sorts those by fleet number and
 * drops each into the section that sectionOf() finds for its class. The order of the SheetSection
 * enumerators drives both that search and the order of the groups. The counts, the flat list of
 * lines and the worked-only copy are all derived from the finished groups, so nothing has to be
 * kept in step with them.
 */
#include "app/modules/machine_hours/daily_machine_sheet.h"

#include <algorithm>

#include <QHash>

namespace qrd {

QString titleOf(SheetSection section) {
    // The last enumerator breaks out to the return after the switch, so a value outside the
    // enumeration would also read as crushers.
    switch (section) {
        case SheetSection::excavators:
            return QStringLiteral("EXCAVATORS");
        case SheetSection::dozers:
            return QStringLiteral("DOZERS");
        case SheetSection::adts:
            return QStringLiteral("ADT'S");
        case SheetSection::rdts:
            return QStringLiteral("RDT");
        case SheetSection::rds:
            return QStringLiteral("RD");
        case SheetSection::tippers:
            return QStringLiteral("TIPPERS");
        case SheetSection::graders:
            return QStringLiteral("GRADERS");
        case SheetSection::rollers:
            return QStringLiteral("ROLLERS");
        case SheetSection::loaders:
            return QStringLiteral("LOADERS");
        case SheetSection::bowsers:
            return QStringLiteral("BOWSERS");
        case SheetSection::drills:
            return QStringLiteral("DRILLS");
        case SheetSection::crushers:
            break;
    }
    return QStringLiteral("CRUSHERS");
}

bool holds(SheetSection section, MachineClass c) {
    using C = MachineClass;
    // Three sections take more than one class: loaders, bowsers and crushers. A class named here
    // under no section is left off the report by sectionOf().
    switch (section) {
        case SheetSection::excavators:
            return c == C::excavator;
        case SheetSection::dozers:
            return c == C::dozer;
        case SheetSection::adts:
            return c == C::adt;
        case SheetSection::rdts:
            return c == C::rdt;
        case SheetSection::rds:
            return c == C::rd;
        case SheetSection::tippers:
            return c == C::tipper;
        case SheetSection::graders:
            return c == C::grader;
        case SheetSection::rollers:
            return c == C::roller;
        case SheetSection::loaders:
            return c == C::fel || c == C::tlb;
        case SheetSection::bowsers:
            return c == C::water_truck || c == C::diesel_bowser || c == C::diesel_truck;
        case SheetSection::drills:
            return c == C::drill;
        case SheetSection::crushers:
            return c == C::crusher || c == C::screen;
    }
    return false;
}

// Tries the sections by number, which needs the enumerators to run from 0 without gaps. If two
// sections held the same class, the earlier one would win.
std::optional<SheetSection> sectionOf(MachineClass machineClass) {
    for (std::size_t i = 0; i < enumCount<SheetSection>(); ++i) {
        const auto section = static_cast<SheetSection>(i);
        if (holds(section, machineClass)) return section;
    }
    return std::nullopt;
}

qsizetype SheetGroup::read() const {
    return std::count_if(lines.cbegin(), lines.cend(), [](const SheetLine& l) { return l.complete(); });
}

QList<SheetLine> DailyMachineSheet::lines() const {
    QList<SheetLine> out;
    for (const auto& g : groups) out.append(g.lines);
    return out;
}

qsizetype DailyMachineSheet::machines() const {
    qsizetype n = 0;
    for (const auto& g : groups) n += g.lines.size();
    return n;
}

qsizetype DailyMachineSheet::read() const {
    qsizetype n = 0;
    for (const auto& g : groups) n += g.read();
    return n;
}

// Copies shift, supervisor and clerk by position, so the initialiser must follow the field order
// of the struct.
DailyMachineSheet DailyMachineSheet::workedOnly() const {
    DailyMachineSheet out{shift, {}, supervisor, clerk};
    for (const auto& g : groups) {
        SheetGroup kept{g.section, {}};
        for (const auto& l : g.lines) {
            if (l.worked()) kept.lines.append(l);
        }
        if (!kept.lines.isEmpty()) out.groups.append(std::move(kept));
    }
    return out;
}

std::optional<QString> DailyMachineSheet::crew() const {
    if (!shift.crew) return std::nullopt;
    return enumName(*shift.crew);
}

// The lookup captures its own copy of the list, so it stays usable after the caller's list is
// gone. The first user with the id decides.
NameOf displayNameIn(const QList<AppUser>& users) {
    return [users](const QString& userId) -> std::optional<QString> {
        for (const auto& u : users) {
            if (u.id != userId) continue;
            if (u.fullName && !u.fullName->trimmed().isEmpty()) return *u.fullName;
            return u.email;
        }
        return std::nullopt;
    };
}

DailyMachineSheet dailyMachineSheet(const QList<MachineShiftHours>& hours, const QList<Machine>& machines,
                                    const NameOf& nameOf, const Shift& shift) {
    QHash<QString, MachineShiftHours> rowOf;
    for (const auto& h : hours) {
        if (h.shiftId == shift.id) rowOf.insert(h.machineId, h);
    }

    // Pointers into the caller's list, which stays unchanged during the call; they save copying
    // machines while sorting.
    QList<const Machine*> kept;
    for (const auto& m : machines) {
        if (m.siteId == shift.siteId && m.active) kept.append(&m);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Machine* a, const Machine* b) { return a->fleetNo < b->fleetNo; });

    // One slot per section, indexed by the enumerator's value. Filling slots in fleet-number order
    // keeps each section sorted without a second sort.
    QList<QList<SheetLine>> bySection(static_cast<qsizetype>(enumCount<SheetSection>()));
    for (const Machine* m : kept) {
        const auto section = sectionOf(m->machineClass);
        if (!section) continue;
        const auto it = rowOf.constFind(m->id);
        bySection[static_cast<qsizetype>(*section)].append(
            SheetLine{*m, it == rowOf.cend() ? std::nullopt : std::optional<MachineShiftHours>(*it)});
    }

    DailyMachineSheet out{.shift = shift};
    for (qsizetype i = 0; i < bySection.size(); ++i) {
        // Sections without a machine get no group, so a heading never stands over an empty list.
        if (!bySection[i].isEmpty()) out.groups.append({static_cast<SheetSection>(i), bySection[i]});
    }
    const auto name = [&nameOf](const std::optional<QString>& id) -> std::optional<QString> {
        // An empty std::function throws when called, so a missing lookup is treated like a missing
        // id: no name.
        if (!id || !nameOf) return std::nullopt;
        return nameOf(*id);
    };
    out.supervisor = name(shift.supervisorId);
    out.clerk = name(shift.tallyClerkId);
    return out;
}

}  // namespace qrd
