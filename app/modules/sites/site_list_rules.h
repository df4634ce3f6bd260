#pragma once
// What the site list prints, over plain values: the columns and card width
// of a page width, and the lines of one site card (its shifts, its fatigue
// breaks, how much of the day its shifts cover, and its three facts with the
// ink each takes).
//
//   const auto [columns, width] = site_list::gridOf(1400);   // 4 columns of 331 px
//   for (const auto& f : site_list::factsOf(card)) ...         // FLEET, RATE, SOURCE
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "app/modules/sites/site_overview.h"

namespace qrd::site_list {

// The columns and the card width for a page of that width (20 px margins
// at each side, 12 px between cards, 312 px a column, at most four).
std::pair<int, int> gridOf(int pageWidth);

// "<n> sites", always so.
QString countText(int visible);

// A line of a card: its label (empty for a further break) and its value.
struct Line {
    QString label;
    QString value;
    bool muted = false;
    bool operator==(const Line&) const = default;
};
// "Day"/"Night" with the shifts' windows.
QList<Line> shiftLines(const SiteCard& card);
// One line per break in day order, the first labelled "Fatigue", the window
// followed by " · " and the days unless every day; "None" muted without.
QList<Line> fatigueLines(const SiteCard& card);
// "These two shifts cover 22 of the 24 hours" unless the shifts are 12 hours.
std::optional<QString> coverageText(const SiteCard& card);

enum class Tone { ink, danger, warn };
struct Fact {
    QString label;
    QString value;
    Tone tone = Tone::ink;
    bool operator==(const Fact&) const = default;
};
// Fleet, Rate and Source.
QList<Fact> factsOf(const SiteCard& card);

}  // namespace qrd::site_list
