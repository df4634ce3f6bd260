#pragma once
// A pit's diesel tanks as the editor lists and checks them: the open ones in
// code order, the code clash, the checks of a tank's code, name and
// capacity, the block that keeps a tank with an unsigned sheet this shift
// from being ended, and the texts of a row.
//
//   const auto open = site_tanks::openOf(controller.tanks(), site.id);
//   if (auto clash = site_tanks::clashOf(open, site, " t1 ", std::nullopt)) ...   // "T1 is already a tank at NPIT."
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/records/diesel_sheet.h"
#include "app/records/diesel_tank.h"
#include "app/records/shift.h"
#include "app/records/site.h"

namespace qrd::site_tanks {

inline const QString kCodeEmpty = QStringLiteral("Type the code painted on it.");
inline const QString kCodeLong = QStringLiteral("A code is 20 characters at most.");
inline const QString kNameEmpty = QStringLiteral("Type what people call it.");
inline const QString kNameLong = QStringLiteral("A name is 60 characters at most.");
inline const QString kCapacity = QStringLiteral("Capacity is litres above nought, or empty.");
inline const QString kNoReason = QStringLiteral("Say why the tank is ended.");
inline const QString kNeedsRight = QStringLiteral("Changing the tank list needs masterdata.manage at this site.");
inline const QString kSaveFailed = QStringLiteral("Could not save the tank. ");
inline const QString kEndFailed = QStringLiteral("Could not end the tank. ");
inline const QString kNoCapacity = QStringLiteral("capacity not set");

constexpr int kCodeMost = 20;
constexpr int kNameMost = 60;

// The open tanks of the site by code, character by character (case
// sensitive, untrimmed: "T10" before "T2", "Z" before "a").
QList<DieselTank> openOf(const QList<DieselTank>& all, const QString& siteId);

// "<stored code> is already a tank at <site code>." for the first open tank
// of the site other than `editing` whose code, trimmed and in any case, is
// the typed one; none for an empty code or no such tank.
std::optional<QString> clashOf(const QList<DieselTank>& all, const Site& site, const QString& typed,
                               const std::optional<QString>& editing);
// The sentence of a clash with that code.
QString clashText(const QString& code, const Site& site);

// What is wrong with the code or the name (trimmed), or none.
std::optional<QString> codeProblem(const QString& code);
std::optional<QString> nameProblem(const QString& name);
// What is wrong with the capacity typed (empty is none), or none.
std::optional<QString> capacityProblem(const QString& text);
// Whether a capacity may be stored: none, or a finite number above nought.
bool capacityAllowed(const std::optional<double>& litres);

// "<code> has an open sheet this shift. Sign it first." when the site's
// shift running at `now` (local time) holds an unsigned sheet of the tank;
// none otherwise.
std::optional<QString> endBlockOf(const DieselTank& tank, const Site& site, const QList<DieselSheet>& sheets,
                                  const QList<Shift>& shifts, const QDateTime& now);

// "<code> · <name>".
QString titleOf(const DieselTank& tank);
// "60,000 L", or "capacity not set".
QString capacityText(const std::optional<double>& litres);

}  // namespace qrd::site_tanks
