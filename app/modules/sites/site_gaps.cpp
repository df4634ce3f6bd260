/*
 * Turns a section or a gap into the fixed words shown for it, and tells which section a gap
 * belongs to and how grave it is. Two constant tables hold the text, one row per enum value, and
 * the getters reach them through the wordsOf overloads, which use the value's number as the row
 * index. The tables, the enums and the header's kSections and kGaps must therefore change together
 * and keep one order. Nothing has to be set up before a call, and the text getters build a new
 * QString from a literal each time.
 */
#include "app/modules/sites/site_gaps.h"

namespace qrd::site_gaps {
namespace {

// The pointers lead to string literals, which live as long as the program, so a row owns nothing
// and the table can be constexpr.
struct SectionWords {
    const char* title;
    const char* subtitle;
};

// Rows are filled by position, so two of the three strings swapped by mistake would still compile.
struct GapWords {
    // Not one to one: factors and fleet have three gaps each, shifts has two and tanks has none.
    SiteSection section;
    // Set by hand on each row and not tied to its place: the last row, shiftHoursDoNotTile, is
    // serious although it follows rows that are not.
    bool serious;
    const char* title;
    const char* why;
    const char* doorLabel;
};

// In declaration order.
constexpr std::array<SectionWords, kSections.size()> kSectionWords = {{
    {"Shifts", "Day and night, and the hours each runs"},
    {"Rate and hours", "The rate the pit runs on, and the day each one started"},
    {"Fleet", "The machines posted to this pit"},
    {"Materials", "The streams a load can be booked against"},
    {"Fatigue breaks", "The minutes a day that come off the clock"},
    {"Diesel tanks", "The fixed tanks the pit fills machines from"},
    {"Duties", "What a support machine can be put on"},
    {"Truck class factors", "BCM a load, per truck class per stream"},
    {"People", "Who is posted to this pit"},
}};

// In declaration order.
constexpr std::array<GapWords, kGaps.size()> kGapWords = {{
    {SiteSection::factors, true, "No rate for this month",
     "Nothing says what this pit is signed up to move an hour, so the logsheet has no target to measure a crew "
     "against.",
     "File this month's factors"},
    {SiteSection::truckFactors, true, "No truck class factors",
     "Every load falls back to the material's own figure, so an RD and an RDT book the same BCM.",
     "Add a factor per truck class"},
    {SiteSection::shifts, true, "No shifts captured this month",
     "Nothing has been filed at this pit since the month turned over. Its day and night shifts are derived from "
     "the hours above -- there is no shift to create -- so this means no logsheet has been opened here this month.",
     "Open a logsheet at this pit"},
    {SiteSection::fleet, true, "No machines posted",
     "A pit with no fleet cannot be captured against: the logsheet has nothing to put on a row.",
     "Post machines to this pit"},
    {SiteSection::materials, true, "No materials",
     "A load has to be booked against a stream, and this pit is offered none.", "Add a material"},
    {SiteSection::fleet, false, "Machines with no BCM method recorded",
     "The fleet card does not say how these price a load. Nothing is booked wrong by it -- a load is priced by the "
     "machine's own factor, then the truck class factor, then the material's figure -- but the fleet record is "
     "incomplete.",
     "Set a BCM method on each"},
    {SiteSection::factors, false, "This month's factors were carried over",
     "The pit is running on an earlier month's figures because nobody has confirmed this one. They are a sensible "
     "default, not an agreed plan.",
     "Confirm this month"},
    {SiteSection::factors, false, "No plan filed this month",
     "With no plan the logsheet falls back to capacity, so a crew is measured against what the fleet could do "
     "rather than what the mine asked for.",
     "File a plan on the logsheet"},
    {SiteSection::breaks, false, "No fatigue breaks",
     "Every hour of every shift counts as worked, so utilisation reads high and a crew looks behind through its own "
     "fatigue break.",
     "Add the pit's fatigue breaks"},
    {SiteSection::duties, false, "No duties",
     "A support machine has nothing to be put on, so its hours are captured with no reason beside them.",
     "Add duties"},
    {SiteSection::people, false, "Nobody posted",
     "Row-level security narrows every read to the sites a person is posted to, so nobody but an administrator can "
     "see this pit at all.",
     "Post people to this pit"},
    {SiteSection::fleet, false, "Machines never metered",
     "These have no hour-meter reading of any kind, so they have no run hours and no availability anywhere in the "
     "app.",
     "Read their meters at the next hand-over"},
    {SiteSection::shifts, true, "Shifts do not cover the day",
     "Two shifts of this length leave hours of the day in neither, and a load captured in one of them has no shift "
     "to belong to.",
     "Check the shift length"},
}};

// Relies on the rows being in enum order, which the compiler does not check: truckFactors is
// number 7 and reads the eighth row. A surplus row fails to compile because the array takes its
// size from kSections, but a forgotten one leaves null pointers in the last row. The index is not
// checked, so the value must be a declared one.
const SectionWords& wordsOf(SiteSection s) { return kSectionWords[static_cast<std::size_t>(s)]; }
// The enum type picks the overload, and scoped enums do not convert to each other, so a gap cannot
// land in the section table.
const GapWords& wordsOf(SiteGap g) { return kGapWords[static_cast<std::size_t>(g)]; }

}  // namespace

// fromLatin1 takes one byte as one character, so the table text must stay within Latin-1: a long
// dash typed there as UTF-8 would print as three wrong characters.
QString title(SiteSection s) { return QString::fromLatin1(wordsOf(s).title); }
QString subtitle(SiteSection s) { return QString::fromLatin1(wordsOf(s).subtitle); }

QString title(SiteGap g) { return QString::fromLatin1(wordsOf(g).title); }
QString why(SiteGap g) { return QString::fromLatin1(wordsOf(g).why); }
QString doorLabel(SiteGap g) { return QString::fromLatin1(wordsOf(g).doorLabel); }
SiteSection section(SiteGap g) { return wordsOf(g).section; }
bool serious(SiteGap g) { return wordsOf(g).serious; }

}  // namespace qrd::site_gaps
