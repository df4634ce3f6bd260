/*
 * Holds the checks and texts behind a pit's tank list as plain functions over lists the caller
 * passes in, with no state kept between calls. The problem checks return a sentence to show, or
 * none when the input passes. The clash check builds on the open list, while the end check goes
 * from the clock to the running shift and from there to its sheets.
 */
#include "app/modules/sites/site_tanks_rules.h"

#include <algorithm>
#include <cmath>

#include "app/core/shift_window.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/sites/site_shift_labels.h"

namespace qrd::site_tanks {

QList<DieselTank> openOf(const QList<DieselTank>& all, const QString& siteId) {
    QList<DieselTank> out;
    for (const DieselTank& t : all)
        if (t.siteId == siteId && !t.endDate) out.append(t);
    // Tanks with equal codes keep the order they came in, because the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const DieselTank& a, const DieselTank& b) {
        return QString::compare(a.code, b.code, Qt::CaseSensitive) < 0;
    });
    return out;
}

QString clashText(const QString& code, const Site& site) {
    return code + QStringLiteral(" is already a tank at ") + site.code + QLatin1Char('.');
}

// Filters through openOf itself, so the whole list or an already open one gives the same answer,
// and an ended tank's code can be used again.
std::optional<QString> clashOf(const QList<DieselTank>& all, const Site& site, const QString& typed,
                               const std::optional<QString>& editing) {
    const QString key = typed.trimmed().toLower();
    if (key.isEmpty()) return std::nullopt;
    for (const DieselTank& t : openOf(all, site.id)) {
        // A tank being edited must not clash with its own code.
        if (editing && t.id == *editing) continue;
        if (t.code.trimmed().toLower() == key) return clashText(t.code, site);
    }
    return std::nullopt;
}

std::optional<QString> codeProblem(const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return kCodeEmpty;
    if (c.size() > kCodeMost) return kCodeLong;
    return std::nullopt;
}

std::optional<QString> nameProblem(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return kNameEmpty;
    if (n.size() > kNameMost) return kNameLong;
    return std::nullopt;
}

// The finite test is needed as well as the sign, since infinity is above nought.
bool capacityAllowed(const std::optional<double>& litres) {
    return !litres || (std::isfinite(*litres) && *litres > 0);
}

std::optional<QString> capacityProblem(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<double> litres = diesel_entry_rules::parseDieselNumber(text);
    // Text that does not parse and a number that may not be stored get the same sentence.
    if (!litres || !capacityAllowed(litres)) return kCapacity;
    return std::nullopt;
}

std::optional<QString> endBlockOf(const DieselTank& tank, const Site& site, const QList<DieselSheet>& sheets,
                                  const QList<Shift>& shifts, const QDateTime& now) {
    // The window comes from spec(), not the raw hours, so a pit with unusable stored hours is
    // still matched on the default pattern.
    const ShiftWindow running = ShiftWindow::containing(SiteShifts::of(site).spec(), now);
    const Shift* shift = nullptr;
    for (const Shift& s : shifts) {
        if (running.matches(s, site.id)) {
            shift = &s;
            break;
        }
    }
    // With no shift record for the running window there is no sheet to find, so nothing blocks.
    // Unsigned sheets of earlier shifts do not block either.
    if (!shift) return std::nullopt;
    for (const DieselSheet& sheet : sheets) {
        if (sheet.tankId == tank.id && sheet.shiftId == shift->id && !sheet.signedAt)
            return tank.code + QStringLiteral(" has an open sheet this shift. Sign it first.");
    }
    return std::nullopt;
}

QString titleOf(const DieselTank& tank) { return tank.code + QStringLiteral(" \u00b7 ") + tank.name; }

QString capacityText(const std::optional<double>& litres) {
    if (!litres) return kNoCapacity;
    return diesel_entry_rules::dieselNumber(*litres) + QStringLiteral(" L");
}

}  // namespace qrd::site_tanks
