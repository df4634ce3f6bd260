#pragma once
// The rules of "Rate and hours" over plain values: the figures a month's
// fields open with, how a field reads and writes a number, the capacity of
// one loading unit the figures give, the checks a filing passes and what it
// hands on, the months of the strip and their chips, where a month's figures
// come from, the rate history's lines and the fleet's line.
//
//   const auto fields = factors_rules::fieldsFor(ownRow, prefillRow);
//   const auto capacity = factors_rules::capacityOf(fields.rate, fields.scheduled, fields.fatigue, fields.otherLoss);
//   if (auto why = factors_rules::problemOf(typed)) ...   // the first failing check's sentence
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "app/modules/sites/controllers/sites_controller.h"
#include "app/records/site_factors.h"

namespace qrd::factors_rules {

inline const QString kNoRight = QStringLiteral("Changing these needs site.manage at this site.");
inline const QString kHoursOutside = QStringLiteral("Hours in a day must be between 0 and 24.");
inline const QString kNegativeLoss = QStringLiteral("Hours lost cannot be negative.");
inline const QString kRateNotAbove = QStringLiteral("The rate must be more than zero.");
inline const QString kDensityNotAbove = QStringLiteral("Density must be more than zero \u2014 the sheet uses 1.5.");
inline const QString kRehandleOutside = QStringLiteral("Rehandle must be a percentage between 0 and 100.");
inline const QString kBlastOutside = QStringLiteral("Blast gain must be a percentage between 0 and 100.");

// A stored figure as a field shows it: empty for none, whole numbers without
// decimals (24, 0), any other as the shortest text that reads back (17.3).
QString numText(const std::optional<double>& value);
// A share as a percentage field shows it: 0.06 as "6".
QString pctText(const std::optional<double>& share);
// A field read as a number: trimmed, "," taken as the decimal mark; none
// for an empty text or one that is not a number.
std::optional<double> parse(const QString& text);

// The from day a month opens with: today in the current month, else the
// month's first day.
QDate defaultFrom(QDate month, QDate today);

// The texts of the fields.
struct Fields {
    QString rate, scheduled, fatigue, otherLoss, density, rehandle, blast, notes;
    bool operator==(const Fields&) const = default;
};
// The month's own row, else the prefill row, else the defaults (no rate, a
// 24-hour day, no losses, 1.5 t per BCM, no shares); notes from the own row only.
Fields fieldsFor(const std::optional<SiteFactors>& own, const std::optional<SiteFactors>& prefill);

// The capacity of one loading unit a day.
enum class CapacityState { complete, noRate, over };
struct Capacity {
    CapacityState state = CapacityState::noRate;
    double hours = 24, fatigue = 0, otherLoss = 0, productive = 24;
    std::optional<double> rate;
    // "24 − 2 fatigue − 4.7 other = 17.3 productive hours".
    QString hoursLine;
    // "200.0 × 17.3 h = 3,460.0 BCM", or the sentence of the other states.
    QString resultLine;
};
Capacity capacityOf(const QString& rate, const QString& scheduled, const QString& fatigue, const QString& otherLoss);
inline const QString kCapacityTail = QStringLiteral("\u00d7 the loading units on that day\u2019s logsheet = the day\u2019s capacity.");

// The first failing check of the fields, in the filing's order, or none.
std::optional<QString> problemOf(const Fields& fields);
// What a filing hands on: the figures read, 24, 0 and 0 for empty hours,
// the shares divided by 100, the notes trimmed (none when blank).
FactorFigures figuresOf(const Fields& fields);

// The strip's months, newest first: the eight around today (six before the
// current month to one after it), every month with rows and the selected one.
QList<QDate> stripMonths(QDate today, const QList<QDate>& withRows, const std::optional<QDate>& selected);

// A month chip's state by its own row.
enum class ChipState { agreed, carried, notSetUp };
ChipState chipStateOf(const std::optional<SiteFactors>& own);
// "factors.month.2026-7".
QString chipKey(QDate month);
// "Jul 2026".
QString monthText(QDate month);
// "3 Jul 2026".
QString dayText(QDate day);

// Where the shown month's figures come from.
enum class BadgeCase { none, borrowed, custom, fleet, tracker };
struct Badge {
    BadgeCase kind = BadgeCase::none;
    QString label;
    QString sentence;
    std::optional<QString> notes;  // the own row's, when it has any
};
Badge badgeOf(const std::optional<SiteFactors>& own, const std::optional<SiteFactors>& prefill);

// One line of the rate history.
struct HistoryLine {
    QString id;
    QString rate;  // "200 BCM/h", "212.5 BCM/h", "no rate"
    QString span;  // "from 15 Jul 2026", "from 1 Jul 2026 until 14 Jul 2026 · Rate 200 to 212.5 BCM/h from 15/07/2026"
    bool inForce = false;
    bool operator==(const HistoryLine&) const = default;
};
// The lines of the site's rows in history order (oldest first), newest
// start first; `inForceId` marks the row in force today.
QList<HistoryLine> historyOf(const QList<SiteFactors>& history, const std::optional<QString>& inForceId);

// The fleet's line under the rate.
QString fleetHint(int count, const std::optional<double>& average);

}  // namespace qrd::factors_rules
