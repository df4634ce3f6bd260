#pragma once
// What the diesel page writes and sizes apart from its widgets: the fill
// grid's columns and how they grow, the tank gauge's colour and tooltip,
// the percent-full line, the open-checks count, the Gap figure and the
// signed chip of the sheet bar.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/core/diesel_gauge.h"

namespace qrd {

// One column of the fill grid.
struct DieselCol {
    QString label;
    double minWidth = 0;
    int flex = 0;
    bool numeric = false;
};

// The 11 columns in their order: TIME, FLEET / REG, TYPE, COMPANY, HR/ODO,
// WORK, BEFORE, AFTER, LITRES, DRIVER and the unlabelled actions.
const QList<DieselCol>& dieselCols();

// The sum of the columns' minimum widths.
inline const double kDieselGridMin = 824;

// The widths for the width the cells have: each column's minimum, grown by
// its share (flex of 10) of what is left above kDieselGridMin.
QList<double> dieselColWidths(double available);

namespace diesel_page {

// The tank gauge's rules live beside the gauge's figures in the core.
using diesel_gauge::GaugeTone;
using diesel_gauge::gaugeTone;
using diesel_gauge::describeGauge;

// "<p>% full", p rounded half away from zero, and whether it warns (below a
// quarter full, or over the capacity).
struct PercentFull {
    QString text;
    bool warns = false;
    bool operator==(const PercentFull&) const = default;
};
PercentFull percentFull(double stockL, double capacityL);

// "1 check", "2 checks".
QString checksText(int count);

// The Gap figure tile: its value, the line under it and its badge.
enum class Badge { none, ties, check };
struct GapFigure {
    QString value;
    QString line;
    Badge badge = Badge::none;
    bool operator==(const GapFigure&) const = default;
};
GapFigure gapFigure(std::optional<double> gapL);

// The signed chip of the sheet bar: "Signed · <signer> · HH:MM" while no
// fill came after the signature (positive), else "Signed · 1 fill since" /
// "Signed · <n> fills since" (a warning).
struct SignedChip {
    QString text;
    bool warns = false;
    bool operator==(const SignedChip&) const = default;
};
SignedChip signedChip(int fillsSinceSigned, const QString& signer, const QDateTime& signedAtLocal);

// The day label of a local instant: "Thu 5 Mar".
QString dayLabel(const QDateTime& local);

// The page's period line: "<shift> · Thu 5 Mar 06:00 → 18:00".
QString periodLine(const QString& shiftName, const QDateTime& start, const QDateTime& end);

// "<done> of <counted> done".
QString doneOf(int done, int counted);

}  // namespace diesel_page
}  // namespace qrd
