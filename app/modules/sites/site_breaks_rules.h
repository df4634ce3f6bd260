#pragma once
// A pit's fatigue breaks as the editor lists and checks them: the open ones
// in their order, and the checks a break passes before it is stored, with
// the sentences the dialog and the controller show for each.
//
//   const auto open = site_breaks::openOf(controller.breaks(), site.id);
//   if (auto why = site_breaks::problemOf(690, 60, 127)) ...   // none: a break that may be stored
#include <QList>
#include <QString>
#include <optional>

#include "app/records/site_break.h"

namespace qrd::site_breaks {

inline const QString kMinutes = QStringLiteral("How many minutes does the break run?");
inline const QString kTooLong = QStringLiteral(
    "Four hours is the longest a break can run. A pit that stands down for longer than that is not on a break -- "
    "stand the shift down instead.");
inline const QString kNoDay = QStringLiteral("Pick at least one day. To stop a break, remove it from the list.");
inline const QString kStartOutsideDay =
    QStringLiteral("A break starts within the day, between 00:00 and 23:59.");
inline const QString kDaysOutsideWeek = QStringLiteral("A break runs on the days Monday to Sunday only.");
inline const QString kNeedsRight =
    QStringLiteral("Changing the break list needs masterdata.manage or site.manage at this site.");
inline const QString kDuplicate = QStringLiteral("This site already takes that break.");
inline const QString kSaveFailed = QStringLiteral("Could not save the break. ");
inline const QString kRemoveFailed = QStringLiteral("Could not remove the break. ");

constexpr qint64 kLongest = 240;
constexpr qint64 kEveryDay = 127;

// The open breaks of the site, by start minute, then by length.
QList<SiteBreak> openOf(const QList<SiteBreak>& all, const QString& siteId);

// The typed length: a whole number (blanks around it allowed), else none.
std::optional<qint64> typedMinutes(const QString& text);

// What is wrong with the typed length, or none: not a whole number of at
// least one minute, or above four hours.
std::optional<QString> minutesProblem(const QString& text);

// What is wrong with a break to store, or none, in the dialog's order: its
// length, its start within the day, at least one weekday.
std::optional<QString> problemOf(qint64 startMinute, qint64 minutes, qint64 days);

}  // namespace qrd::site_breaks
