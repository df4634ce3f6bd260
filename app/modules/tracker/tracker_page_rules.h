#pragma once
// The texts, formats and sizes of the tracker's screens, free of widgets: the
// page's head and figures, the plan grid's cells, the respread card and the
// side panel read them from here, and tests read them as tables.
#include <QDate>
#include <QString>
#include <optional>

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

// Record texts (names, codes, notes) as a tooltip shows them: as they are,
// or, when Qt would take them for markup, escaped inside a rich-text tooltip
// so that they still read as typed.
QString plainTip(const QString& text);

}  // namespace tracker_page
}  // namespace qrd
