// The meter line: its texts over the edge cases of a machine's window (no
// shift, owed against running ends, syncing and unknown hours, the plurals of
// load and push), the owed dot, the swap tag in both forms and never in the
// skeleton, the empty output box that keeps its column, and pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/cards/meter_figures.h"
#include "app/components/common/skeleton.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Stands for a missing end, for missing hours and, in some rows, for missing output. An empty
// string is different: it means that no output text is given at all.
const QString kDash = QStringLiteral("\u2014");

// A row with one shift and nothing else known. The shift matters: with a count of 0 a row takes
// the off-roster path for its output. Everything else stays at its default, so a case names just
// what it changes.
MachineWindowRow counted(MachineBucket bucket = MachineBucket::loaders) {
    MachineWindowRow r;
    r.machineId = QStringLiteral("m1");
    r.bucket = bucket;
    r.shiftCount = 1;
    return r;
}

// Takes all labels below the widget in child order, hidden ones included, and does not run events
// first.
QStringList labelTexts(const QWidget* w) {
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
}

// Checks the static text functions alone, with no widget made, so that each rule of wording can be
// tried on a bare row.
TEST(MeterFiguresText, TheTextsOfEachEdgeOfAWindow) {
    struct Case {
        const char* name;
        MachineWindowRow row;
        QString readings, hours, output;
    };
    // Takes the row by value, lets the lambda change that copy and returns it. This lets a changed
    // row be written as one expression inside the list of cases.
    auto with = [](MachineWindowRow r, auto&& change) {
        change(r);
        return r;
    };
    // With no shift, a dozer without pushes has no output text, but a hauler, or a loader with 4
    // loads, gets a dash: the count itself is not shown. With a shift, a missing count gives no
    // text, while a count of 0 gives "0 loads", so zero and unknown stay apart.
    const QList<Case> cases{
        {"no shift and no reading", with(counted(MachineBucket::dozers), [](auto& r) { r.shiftCount = 0; }), kDash,
         kDash, QString()},
        {"no shift, a hauler", with(counted(MachineBucket::adt), [](auto& r) { r.shiftCount = 0; }), kDash, kDash,
         kDash},
        {"no shift, with loads", with(counted(), [](auto& r) { r.shiftCount = 0; r.loads = 4; }), kDash, kDash,
         kDash},
        {"no shift but a reading", with(counted(), [](auto& r) {
             r.shiftCount = 0;
             // A reading is shown even without a shift. The missing closing then reads as a dash
             // after the arrow; when both ends are missing, the whole pair shrinks to a single
             // dash.
             r.opening = 1200.0;
         }),
         QStringLiteral("1,200.0 \u2192 \u2014"), kDash, QString()},
        {"owed against running", with(counted(), [](auto& r) {
             // Neither end has a number, so the words stand in for them. Two words still make a
             // pair with an arrow, unlike two dashes.
             r.openingEnd = MeterEnd::owed;
             r.closingEnd = MeterEnd::notYet;
         }),
         QStringLiteral("owed \u2192 running"), kDash, QString()},
        {"both ends dashes", with(counted(), [](auto& r) { r.openingEnd = MeterEnd::carried; }), kDash, kDash,
         QString()},
        {"not read closing", with(counted(), [](auto& r) {
             // Number on one side, word on the other: the ends are worded independently.
             r.opening = 10.0;
             r.closingEnd = MeterEnd::notRead;
         }),
         QStringLiteral("10.0 \u2192 not read"), kDash, QString()},
        {"syncing without hours", with(counted(), [](auto& r) { r.syncingShifts = 1; }), kDash,
         QStringLiteral("syncing"), QString()},
        {"syncing with hours", with(counted(), [](auto& r) {
             // Syncing takes precedence over unknown hours: the 2 shifts without hours are not
             // mentioned while one is still syncing. The next case has no syncing shift and does
             // tell them.
             r.hours = 7.5;
             r.syncingShifts = 1;
             r.noHoursShifts = 2;
         }),
         kDash, QStringLiteral("7.5 h · syncing"), QString()},
        {"two unknown", with(counted(), [](auto& r) {
             r.hours = 7.0;
             r.noHoursShifts = 2;
         }),
         kDash, QStringLiteral("7.0 h · 2 unknown"), QString()},
        {"one load", with(counted(), [](auto& r) { r.loads = 1; }), kDash, kDash, QStringLiteral("1 load")},
        {"many loads", with(counted(), [](auto& r) { r.loads = 1204; }), kDash, kDash, QStringLiteral("1,204 loads")},
        {"one push", with(counted(MachineBucket::dozers), [](auto& r) { r.pushes = 1; }), kDash, kDash,
         QStringLiteral("1 push")},
        {"pushes with one open", with(counted(MachineBucket::dozers), [](auto& r) {
             // The open pushes are told beside the total and not taken from it: 3 with 1 open
             // stays 3.
             r.pushes = 3;
             r.openPushes = 1;
         }),
         kDash, kDash, QStringLiteral("3 pushes · 1 open")},
        {"zero loads still counts", with(counted(), [](auto& r) { r.loads = 0; }), kDash, kDash,
         QStringLiteral("0 loads")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeterFigures::readingsText(c.row), c.readings) << c.name;
        // Rows with a shift and rows without one use different output functions, so the case is
        // sent to the one that applies. The expected hours are read in the first branch.
        if (c.row.shiftCount > 0) {
            EXPECT_EQ(MeterFigures::hoursText(c.row), c.hours) << c.name;
            EXPECT_EQ(MeterFigures::outputText(c.row), c.output) << c.name;
        } else {
            EXPECT_EQ(MeterFigures::offRosterOutput(c.row), c.output) << c.name;
        }
    }
    // A read end speaks through its number, so its word is just the dash, the same as for an end
    // with nothing known.
    EXPECT_EQ(MeterFigures::endWord(MeterEnd::read), kDash);
    EXPECT_EQ(MeterFigures::endWord(MeterEnd::none), kDash);
    EXPECT_EQ((MeterColumns{64, 48, 72}.toString()), QStringLiteral("MeterColumns(64, 48, 72)"));
    // Equal columns must give equal hashes, or a hash table keyed by them would miss its own
    // entries.
    EXPECT_EQ(qHash(MeterColumns{64, 48, 72}), qHash(MeterColumns{64, 48, 72}));
}

// Four forms side by side: one line, stacked, the skeleton made by leaving out the row, and fixed
// columns.
TEST(MeterFiguresView, TheDrawnPartsOfEachForm) {
    ThemedWindow page({600, 300});
    auto* v = new QVBoxLayout(&page.window);
    MachineWindowRow owed = counted();
    owed.openingEnd = MeterEnd::owed;
    owed.closingEnd = MeterEnd::notYet;
    owed.meterBreak = true;
    owed.hours = 3.0;
    owed.syncingShifts = 1;
    auto* one = new MeterFigures({.row = owed, .showOutput = true});
    auto* stacked = new MeterFigures({.row = owed, .showOutput = true, .stacked = true});
    auto* skeleton = new MeterFigures({.showOutput = true});
    // Has a swap but no loads, so its output text is empty. That is the case in which the output
    // column could collapse.
    MachineWindowRow swapped = counted();
    swapped.meterBreak = true;
    // Widths for the readings, the hours and the output; the 90 comes back below as the width of
    // the empty box.
    const MeterColumns cols{80, 70, 90};
    auto* columned = new MeterFigures({.row = swapped, .showOutput = true, .columns = cols});
    for (MeterFigures* w : {one, stacked, skeleton, columned}) v->addWidget(w);
    v->addStretch(1);
    // The picture is taken ahead of the checks, so a failed assertion further down does not cost
    // it.
    page.grab(QStringLiteral("meter_figures_forms.png"));

    EXPECT_NE(one->findChild<QWidget*>(QStringLiteral("meter.owedDot")), nullptr);
    EXPECT_TRUE(labelTexts(one).contains(QStringLiteral("owed")));
    // In the widget the syncing part is a label of its own, with its separator in front, where
    // hoursText gives hours and suffix as one string.
    EXPECT_TRUE(labelTexts(one).contains(QStringLiteral(" · syncing")));
    for (MeterFigures* m : {one, stacked, columned}) {
        auto* tag = m->findChild<MeterSwapTag*>(QStringLiteral("meter.swap"));
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->text(), QStringLiteral("METER SWAP"));
    }
    EXPECT_EQ(skeleton->findChild<MeterSwapTag*>(), nullptr);
    EXPECT_FALSE(skeleton->findChildren<SkeletonBox*>().isEmpty());
    // The two readings count separately, so 2 + 1 + 1 = 4. Without showOutput there would be no
    // fourth box to expect.
    EXPECT_EQ(skeleton->findChildren<SkeletonBox*>().size(), 4) << "two readings, the hours and the output";

    // The stacked form puts the hours above the readings.
    auto* hours = stacked->findChild<QWidget*>(QStringLiteral("meter.hours"));
    auto* readings = stacked->findChild<QWidget*>(QStringLiteral("meter.readings"));
    // Both positions are mapped into the stacked widget, as the two parts need not have the same
    // parent and their own y values could not be compared.
    EXPECT_LT(hours->mapTo(stacked, QPoint()).y(), readings->mapTo(stacked, QPoint()).y());
    // At least two lines for the stacked form and one for the other. int() drops a fraction of the
    // line height, so rounding in the layout cannot fail the check.
    EXPECT_GE(stacked->height(), 2 * int(MeterFigures::lineHeight(stacked)));
    EXPECT_GE(one->height(), int(MeterFigures::lineHeight(one)));

    // No output text, columns and output shown: an empty box keeps the column
    // before the swap tag.
    auto* box = columned->findChild<QWidget*>(QStringLiteral("meter.outputBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), 90);
    auto* tag = columned->findChild<MeterSwapTag*>();
    // The tag must start at or after the right edge of the box. With the box at x = 160, for
    // example, that is 250 or more.
    EXPECT_GE(tag->mapTo(columned, QPoint()).x(), box->mapTo(columned, QPoint()).x() + 90);
}

// setRow compares by value: an equal row leaves the parts alone, which the unchanged pointer
// shows. After a real change the text is checked instead, because a new widget may be given the
// address of a freed one.
TEST(MeterFiguresView, TheSameRowKeepsItsPartsAndAnotherRemakesThem) {
    ThemedWindow page({400, 100});
    auto* v = new QVBoxLayout(&page.window);
    MachineWindowRow r = counted();
    r.hours = 4.0;
    auto* m = new MeterFigures({.row = r});
    v->addWidget(m);
    auto* hours = m->findChild<QWidget*>(QStringLiteral("meter.hours"));
    m->setRow(r);
    EXPECT_EQ(m->findChild<QWidget*>(QStringLiteral("meter.hours")), hours);
    r.hours = 4.5;
    m->setRow(r);
    EXPECT_TRUE(labelTexts(m).contains(QStringLiteral("4.5 h")));
}

// Pictures of one full row in its three forms, then an owed row and a skeleton, in both themes.
TEST(MeterFiguresView, Pictures) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow page({520, 260}, b);
        auto* v = new QVBoxLayout(&page.window);
        MachineWindowRow r = counted();
        r.opening = 12034.2;
        r.openingEnd = MeterEnd::carried;
        // 12045.9 - 12034.2 = 11.7, the same as the hours below, so the pictured line adds up.
        r.closing = 12045.9;
        r.closingEnd = MeterEnd::read;
        r.hours = 11.7;
        r.noHoursShifts = 1;
        r.loads = 86;
        r.meterBreak = true;
        v->addWidget(new MeterFigures({.row = r, .showOutput = true}));
        v->addWidget(new MeterFigures({.row = r, .showOutput = true, .columns = MeterColumns{130, 130, 70}}));
        v->addWidget(new MeterFigures({.row = r, .showOutput = true, .stacked = true}));
        MachineWindowRow o = counted();
        o.openingEnd = MeterEnd::owed;
        o.closingEnd = MeterEnd::notYet;
        o.syncingShifts = 1;
        v->addWidget(new MeterFigures({.row = o, .showOutput = true}));
        // The skeleton has the same columns as the second line above, so the picture shows whether
        // its boxes stand where the figures will be.
        v->addWidget(new MeterFigures({.showOutput = true, .columns = MeterColumns{130, 130, 70}}));
        v->addStretch(1);
        page.grab(QStringLiteral("meter_figures_%1.png").arg(b == Brightness::dark ? "dark" : "light"));
    }
}

}  // namespace
