#pragma once
// The texts, formats and sizes of the tracker's screens, free of widgets: the
// page's head and figures, the plan grid's cells, the respread card and the
// side panel read them from here, and tests read them as tables.
#include <QDate>
#include <QString>
#include <optional>

#include "app/modules/tracker/tracker_math.h"
#include "app/records/site_factors.h"

namespace qrd {

// The plan grid's widths and heights, in logical pixels: the desktop set
// (wider than 1024 px) and the compact one; the row height is the hour
// grid's.
struct TrackerGridMetrics {
    int dayWidth = 80;
    int streamWidth = 104;
    int checkWidth = 88;
    int excWidth = 64;
    int rowHeight = 48;
    int headHeight = 52;

    static TrackerGridMetrics of(bool compact, int rowHeight);
    // The body's width for this many shown streams, and its height for a month of n days.
    int bodyWidth(int streams) const { return streams * streamWidth + 3 * checkWidth + excWidth; }
    int bodyHeight(int days) const { return (days + 2) * rowHeight; }
    bool operator==(const TrackerGridMetrics&) const = default;
};

namespace tracker_page {

// ---- figures -------------------------------------------------------------------------
// None: the empty text; a whole value without decimals, any other with one;
// thousands grouped with ",", negatives with U+2212.
QString figure(std::optional<double> value);
// "We 03": the weekday's two letters and the day of the month.
QString dayLabel(const QDate& month, int day);
// "Mar 2026".
QString monthLabel(const QDate& month);
// The first day of the month of a factors row's period, in local time.
QDate monthOfRow(const SiteFactors& factors);
// The strip ratio waste : coal with two decimals; "—" when coal is not above 0.
QString stripRatio(double wasteBcm, double coalBcm);
// The Exc figure of a day (or the month): the BCM over the BCM per
// excavator-day with one decimal; "—" without a rate above 0; empty for a
// day of exactly 0 unless `total`, which writes 0.0.
QString excFigure(double bcm, std::optional<double> perExcDay, bool total);

// ---- head ----------------------------------------------------------------------------
// The unit line under the head: the rate of one excavator-day, or "No rate
// for <month>".
QString unitLine(const std::optional<SiteFactors>& factors, const QDate& month, bool carried);
// The compact head's panel: 44 px a site and 150, held to 200 .. 380.
int headPanelHeight(int sites);
// The head is one wrapping line from 600 px, a column below.
constexpr bool wideHead(int width) { return width >= 600; }
// The page's side margin: 20 px from 600 px, else 12.
constexpr int sideMargin(int width) { return width >= 600 ? 20 : 12; }
// The side panel docks beside the grid from 1000 px.
constexpr bool docksPanel(int width) { return width >= 1000; }
// A site's title in the compact panel: its code, or "code · name" when the name differs.
QString siteTitle(const QString& code, const QString& name);
// The stat strip's minimum tile width for a card this wide.
constexpr double statMinWidth(double cardWidth) { return cardWidth >= 300 ? 150 : 128; }

// ---- saving ------------------------------------------------------------------------------
// "Save plan (4)", or "Save plan" with nothing unsaved.
QString saveLabel(int dirty);
QString countOf(int n, const QString& one, const QString& many);

// ---- plan grid -------------------------------------------------------------------------
// The caption above the grid: "PLAN · MAR 2026 · BCM", " · COAL IN TONNES".
QString planCaption(const QDate& month, bool coalInTonnes);
// The rule tip of a derived stream: "<name>: <share × 100>% of <base>";
// none with the share unknown.
std::optional<QString> ruleTip(const QString& name, std::optional<double> share, const QString& baseName);
// A target and the days' sum differ by more than 0.05.
bool targetMismatch(double target, double planTotal);

// ---- side panel --------------------------------------------------------------------------
QString panelHeadline(int daysPlanned, const std::optional<QString>& siteName, const QDate& month);
QString unsavedLine(int dirty);
QString splitLine(int splitDays);
QString queuedLine(int pending);

// ---- respread ----------------------------------------------------------------------------
// "4 days", "1 day".
QString daysText(int n);

// ---- cell editor and plan forms ---------------------------------------------------
// A figure as a text field is filled with it: a whole number plainly
// ("1200"), any other with two decimals less trailing zeros ("12.5", "3.33";
// 2.999 is "3"); no grouping.
QString plainFigure(double x);
// The rate line under a figure field: the BCM of one excavator-day (and in
// tonnes for a coal stream planned in tonnes), or that the month has none.
QString rateCaption(const QString& unit, std::optional<double> perBcm, double perShown, double density);
// What a figure field says under itself about its text: that it is no
// figure (or below 0), which stops the action, or, for a text holding a
// comma or a blank, the figure it reads as ("Reads as 125 t").
struct FigureNote {
    std::optional<QString> problem;
    std::optional<QString> reading;
    bool operator==(const FigureNote&) const = default;
};
FigureNote figureNote(const QString& text, const QString& unit);
// "The note stays on Tu 04; it is not copied to the range."
QString noteStaysLine(const QString& dayLabel);
// The spread form's introduction; `replacedTarget` is the stream's month
// target in shown units when it has one.
QString spreadIntro(const QString& streamName, const QDate& month, std::optional<double> replacedTarget,
                    const QString& unit);
// The spread form's preview line: none without a figure; "No working day
// left to put it on." without a working day.
std::optional<QString> spreadPreview(std::optional<double> total, const std::optional<MonthSpread>& spread,
                                     int shiftsADay, int signedDays, const QString& unit);
// The target form's explanation; `planTotal` in shown units.
QString targetExplanation(bool hadTarget, double planTotal, const QString& unit);
// The copy dialog's warning for n figures a copy would replace; none for 0.
std::optional<QString> copyReplacesLine(int n, const QDate& month);

// ---- month view ---------------------------------------------------------------------
QString paceCaption(const QDate& month);
// "PLAN AGAINST ACTUAL · MAR 2026 · BCM", " · COAL IN TONNES".
QString monthCaption(const QDate& month, bool coalInTonnes);
QString monthUnsavedLine(int n);
// A grid variance: "0" within 0.005, else signed without decimals (−0.3 is
// "−0"); behind below −0.005.
QString gridVariance(double value);
constexpr bool gridBehind(double value) { return value < -0.005; }
// A band variance: "0" within 0.5, else signed without decimals; behind below −0.5.
QString bandVariance(double value);
constexpr bool bandBehind(double value) { return value < -0.5; }
// A strip ratio cell: "—" for none, else two decimals.
QString ratioText(std::optional<double> ratio);
// The band's Needed / day cell.
struct NeededCell {
    QString text;
    QString tooltip;
    bool tinted = false;  // the month asks more a day than its plan does
    bool operator==(const NeededCell&) const = default;
};
NeededCell neededCell(const MonthPace& pace, const QDate& month);

// Record texts (names, codes, notes) as a tooltip shows them: as they are,
// or, when Qt would take them for markup, escaped inside a rich-text tooltip
// so that they still read as typed.
QString plainTip(const QString& text);

}  // namespace tracker_page
}  // namespace qrd
