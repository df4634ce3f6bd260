// The machines table: the classes table's known height on either side of
// 436 and its sideways scrollbar, groups without a class row, the two-line
// threshold of the board cell, group blocks with idle machines, the empty
// line, inactive machines, the hours dot, the support column, header
// tooltips, and pictures either side of the two-line threshold.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/machines_table.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/common/skeleton.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// The text of a cell that has no figure. Expectations compare it exactly, so a hyphen or an en
// dash in the table would fail them.
const QString kDash = QStringLiteral("\u2014");

// Gathers label texts by walking the child tree, so the order is that of the children and not of
// their places on screen; callers that index the result rely on it. Pending events run first so
// that late layout and show events are done. isVisibleTo asks about hidden ancestors up to the
// window, which leaves out labels in a hidden part and works even when the window itself is not
// showing.
QStringList labelTexts(const QWidget* w) {
    QCoreApplication::processEvents();
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        if (l->isVisibleTo(w->window())) out << l->text();
    }
    return out;
}

// Builds a row from one short id, which also gives the fleet number in capitals: "ex01" is found
// by object name as ex01 and reads EX01. One shift makes the machine count as having worked; pass
// 0 for an inactive one. All other fields keep their defaults, so a test sets just what it is
// about.
MachineWindowRow machine(const char* id, MachineBucket bucket, int shifts = 1) {
    MachineWindowRow r;
    r.machineId = QString::fromLatin1(id);
    r.fleetNo = QString::fromLatin1(id).toUpper();
    r.bucket = bucket;
    r.shiftCount = shifts;
    return r;
}

// The height has to be known from the width alone, before any layout, and the real scroller must
// then agree with it. Each width is therefore checked through the static function, through
// heightForWidth and through the height after layout.
TEST(MachinesTableClasses, KnownHeightAndScrollbarEitherSideOf436) {
    EXPECT_EQ(MachinesTable::buckets().size(), 5);
    EXPECT_EQ(MachinesTable::tableHeight(), 236);
    struct Case {
        int width;
        int height;
        bool scrollbar;
    };
    // 435 and 436 are the two sides of the edge; 300 and 900 show that the height stays the same
    // further out. Below the edge the scrollbar adds 10 to the table: 236 + 10 = 246.
    for (const Case& c : {Case{435, 246, true}, Case{436, 236, false}, Case{300, 246, true}, Case{900, 236, false}}) {
        EXPECT_EQ(MachinesTable::knownHeight(c.width), c.height) << c.width;
        ThemedWindow page({c.width, 400});
        auto* v = new QVBoxLayout(&page.window);
        // Without margins the table gets the whole width of the window. Default margins would push
        // the 436 case below the edge and turn its scrollbar on.
        v->setContentsMargins(0, 0, 0, 0);
        auto* t = new MachinesTable({.view = MachinesView::classes});
        v->addWidget(t);
        // The stretch takes the height left over in the 400 high window, so the scroller is
        // measured at its own height and not at one it was spread to.
        v->addStretch(1);
        // Runs the pending layout; until then the scroller has no final geometry and its policy
        // and height could not be compared.
        QCoreApplication::processEvents();
        ASSERT_NE(t->scroller(), nullptr);
        EXPECT_EQ(t->scroller()->heightForWidth(c.width), c.height) << c.width;
        EXPECT_EQ(t->scroller()->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrollbar) << c.width;
        EXPECT_EQ(t->scroller()->height(), c.height) << c.width;
    }
}

// Class data is given for one bucket out of five. The other four must still get a row, and the
// figures left out of the given one must not read as zero.
TEST(MachinesTableClasses, EveryGroupHasItsRowAndMissingFiguresReadDashes) {
    ThemedWindow page({600, 400});
    auto* v = new QVBoxLayout(&page.window);
    // No view is set, and the default options give the classes table. 91.25 is exact in binary, so
    // it is a true tie: the expected 91.3% means rounding away from zero, where ties to even would
    // give 91.2%. 212.04 becomes 212.0, keeping its last zero.
    auto* t = new MachinesTable({.classRows = {{.bucket = MachineBucket::adt, .working = std::nullopt, .fleet = 5,
                                                .availability = 91.25, .utilisation = std::nullopt,
                                                .averageRate = 212.04}},
                                 .workingNote = QStringLiteral("live at 10:40")});
    v->addWidget(t);
    for (MachineBucket b : MachinesTable::buckets()) {
        // The row's object name is a prefix plus the enumerator's name, so renaming an enumerator
        // changes what this lookup finds.
        auto* row = t->findChild<QWidget*>(QStringLiteral("machines.") + enumName(b));
        ASSERT_NE(row, nullptr) << enumName(b).toStdString();
        const QStringList texts = labelTexts(row);
        // One label for the bucket and five for the figures. The assertion stops the test here if
        // the count is off, before texts[0] is read from a list that may be empty.
        ASSERT_EQ(texts.size(), 6);
        EXPECT_EQ(texts[0], bucketLabel(b));
        if (b == MachineBucket::adt) {
            EXPECT_EQ(texts.mid(1), (QStringList{kDash, QStringLiteral("5"), QStringLiteral("91.3%"), kDash,
                                                 QStringLiteral("212.0")}));
        } else {
            // This constructor takes a count and a value: five dashes, one for each figure of a
            // bucket without class data.
            EXPECT_EQ(texts.mid(1), QStringList(5, kDash));
        }
    }
    auto* note = t->findChild<QLabel*>(QStringLiteral("machines.workingNote"));
    ASSERT_NE(note, nullptr);
    // The options carry just the second half of the note; the table puts "Working now · " in front
    // of it.
    EXPECT_EQ(note->text(), QStringLiteral("Working now · live at 10:40"));
    // Header names are told by tooltips doubling as accessible labels.
    for (const QLabel* l : t->findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("BCM/h")) {
            EXPECT_EQ(l->toolTip(), QStringLiteral("Avg BCM per meter hour"));
            EXPECT_EQ(l->accessibleName(), l->toolTip());
        }
    }
    // The inner parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas between the fields would otherwise split the macro's arguments.
    EXPECT_EQ((ClassRow{.bucket = MachineBucket::adt, .working = 3, .fleet = 5}.toString()),
              QStringLiteral("ClassRow(adt 3 of 5)"));
    EXPECT_EQ(machinesViewText(MachinesView::machines), QStringLiteral("MachinesView.machines"));
    page.grab(QStringLiteral("machines_table_classes.png"));
}

// Which of two widths decides the form. Inside a scope the cell's width counts, with 425 the last
// two-line one; without a scope the window's does. A narrow window wins over a wide cell: 900 in a
// window of 420 is still two-line.
TEST(MachinesTableMachines, TwoLineByTheBoardCellWidth) {
    struct Case {
        // No value means that the table goes straight into the layout, with no scope around it.
        std::optional<double> cell;
        int window;
        bool twoLine;
    };
    for (const Case& c : {Case{425, 1280, true}, Case{426, 1280, false}, Case{std::nullopt, 1280, false},
                          Case{std::nullopt, 420, true}, Case{900, 420, true}}) {
        ThemedWindow page({c.window, 700});
        auto* v = new QVBoxLayout(&page.window);
        auto* t = new MachinesTable({.view = MachinesView::machines,
                                     .machineRows = {machine("ex01", MachineBucket::loaders)}});
        if (c.cell) {
            // The scope takes in the same table that t points to, so the checks below read it
            // through t in both branches.
            v->addWidget(new BoardCellScope(t, *c.cell));
        } else {
            v->addWidget(t);
        }
        // The table was made without a parent, when it could see neither scope nor window. New
        // options given in its final place make it choose again, and the changed id proves that
        // the parts checked below come from this second build and not from the first.
        t->setOptions({.view = MachinesView::machines, .machineRows = {machine("ex02", MachineBucket::loaders)}});
        EXPECT_EQ(MachinesTable::twoLineFor(t), c.twoLine) << c.cell.value_or(-1) << " " << c.window;
        EXPECT_EQ(t->twoLine(), c.twoLine);
        // The two forms exclude each other: meter figures stand for the two-line form, a named row
        // for the table form. Checking both catches parts of the old form left behind after a
        // switch.
        EXPECT_EQ(t->findChild<MeterFigures*>() != nullptr, c.twoLine);
        EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("machines.row.ex02")) != nullptr, !c.twoLine);
    }
}

// Compares row pointers across width changes. A row made anew would carry the same object name, so
// finding it by name would not show that the table had been rebuilt.
TEST(MachinesTableMachines, ANewCellWidthSwitchesTheLayoutOnlyAcrossTheThreshold) {
    ThemedWindow page({1280, 700});
    auto* v = new QVBoxLayout(&page.window);
    auto* t = new MachinesTable({.view = MachinesView::machines,
                                 .machineRows = {machine("ex01", MachineBucket::loaders)}});
    auto* scope = new BoardCellScope(t, 600);
    v->addWidget(scope);
    QCoreApplication::processEvents();
    ASSERT_FALSE(t->twoLine());
    auto* row = t->findChild<QWidget*>(QStringLiteral("machines.row.ex01"));
    ASSERT_NE(row, nullptr);
    // From 600 to 500 both widths lie above 425, so the layout class is unchanged and the row must
    // be the very same object.
    scope->setCellWidth(500);
    EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("machines.row.ex01")), row) << "still a table: nothing made anew";
    // One step over the edge and back again: 425 makes two lines, 426 returns to the table. There
    // is no band between them in which the earlier form is kept.
    scope->setCellWidth(425);
    EXPECT_TRUE(t->twoLine());
    EXPECT_NE(t->findChild<MeterFigures*>(), nullptr);
    scope->setCellWidth(426);
    EXPECT_FALSE(t->twoLine());
}

// A block appears for a bucket with machines in the window or with a positive idle count. ADT has
// no machine row but 3 idle, so it gets a block that says 0 worked; RD with 0 idle gets none.
TEST(MachinesTableMachines, BlocksIdleLinesAndTheEmptyLine) {
    ThemedWindow page({700, 700});
    auto* v = new QVBoxLayout(&page.window);
    auto* t = new MachinesTable({.view = MachinesView::machines,
                                 .machineRows = {machine("ex01", MachineBucket::loaders)},
                                 .idleOnRegister = {{MachineBucket::adt, 3}, {MachineBucket::rd, 0}}});
    v->addWidget(t);
    auto* adt = t->findChild<QLabel*>(QStringLiteral("machines.m.bucket.adt"));
    ASSERT_NE(adt, nullptr);
    EXPECT_EQ(adt->text(), QStringLiteral("ADT · 0 worked"));
    auto* idle = t->findChild<QLabel*>(QStringLiteral("machines.m.idle.adt"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->text(), QStringLiteral("3 more on the register did not work"));
    EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("machines.m.bucket.rd")), nullptr);
    EXPECT_EQ(t->findChild<CardEmptyLine*>(), nullptr);

    // The new options replace the old ones whole: rows and idle counts left out here are empty and
    // not carried over. With no block to show, the empty line takes their place.
    t->setOptions({.view = MachinesView::machines});
    auto* empty = t->findChild<CardEmptyLine*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No machine worked in this window."));
}

// Five machines, each with its own mix of missing and present figures. A line's texts run fleet
// number, opening, closing, hours, output.
TEST(MachinesTableMachines, CellsOfInactiveOwedSyncingAndSupportMachines) {
    ThemedWindow page({700, 700});
    auto* v = new QVBoxLayout(&page.window);
    // With no shift, the two readings and the 3 loads set here must not show: all four cells read
    // dashes.
    MachineWindowRow idle = machine("ex09", MachineBucket::loaders, 0);
    idle.opening = 100.0;
    idle.closing = 104.0;
    idle.loads = 3;
    // A carried opening still shows its number, with a tip that tells where it came from. The
    // closing has no number, so the word "owed" and a dot stand in for it, while the syncing shift
    // puts a dot at hours that are already known.
    MachineWindowRow owed = machine("ex01", MachineBucket::loaders);
    owed.openingEnd = MeterEnd::carried;
    owed.opening = 200.0;
    owed.closingEnd = MeterEnd::owed;
    owed.hours = 6.0;
    owed.syncingShifts = 1;
    owed.loads = 41;
    // A closing that is not due yet reads "running" and gets no dot, in contrast to the owed one
    // above.
    MachineWindowRow plain = machine("ex02", MachineBucket::loaders);
    plain.closingEnd = MeterEnd::notYet;
    plain.hours = 3.5;
    // Dozers are measured in pushes. The cell shows the 12 alone; the 2 still open are told in the
    // tip.
    MachineWindowRow dozer = machine("dz01", MachineBucket::dozers);
    dozer.pushes = 12;
    dozer.openPushes = 2;
    MachineWindowRow support = machine("wc01", MachineBucket::support);
    // A swapped meter shows as a tip on the line and leaves the cell texts as they are.
    support.meterBreak = true;
    auto* t = new MachinesTable(
        {.view = MachinesView::machines, .machineRows = {idle, owed, plain, dozer, support}});
    v->addWidget(t);
    // Each machine's line paints its cells: its texts, dots and tips are read from it.
    auto row = [&](const char* id) { return t->findChild<MachineLine*>(QStringLiteral("machines.row.") + id); };
    // Checks all five lines before any is used, since the expectations below call straight through
    // the pointer that row() returns.
    for (const char* id : {"ex09", "ex01", "ex02", "dz01", "wc01"}) ASSERT_NE(row(id), nullptr) << id;
    EXPECT_EQ(row("ex09")->texts(), (QStringList{"EX09", kDash, kDash, kDash, kDash}));
    EXPECT_EQ(row("ex01")->texts(), (QStringList{"EX01", "200.0", "owed", "6.0", "41"}));
    EXPECT_TRUE(row("ex01")->owedDot());
    EXPECT_TRUE(row("ex01")->hoursDot());
    EXPECT_FALSE(row("ex02")->hoursDot());
    EXPECT_FALSE(row("ex02")->owedDot()) << "running is no debt";
    EXPECT_EQ(row("ex02")->texts(), (QStringList{"EX02", kDash, "running", "3.5", kDash}));
    EXPECT_EQ(row("dz01")->texts().last(), QStringLiteral("12"));
    EXPECT_EQ(row("wc01")->texts().size(), 4) << "no output for support";
    // Tips come in the order of the cells: the opening's, then that of the hours. A cell with
    // nothing to explain adds none, which is why the next two lines have a single tip.
    EXPECT_EQ(row("ex01")->tips(), (QStringList{"Carried from the previous shift", "6.0 h · syncing"}));
    EXPECT_EQ(row("dz01")->tips(), QStringList{"12 pushes · 2 open"});
    EXPECT_EQ(row("wc01")->tips(), QStringList{"Meter swapped in this window"});
    // A painted line has no labels for a screen reader to find, so its accessible name joins the
    // cell texts with commas.
    EXPECT_EQ(row("ex01")->accessibleName(), QStringLiteral("EX01, 200.0, owed, 6.0, 41"));
    EXPECT_TRUE(row("ex01")->findChildren<QWidget*>().isEmpty()) << "one widget a line";
    // The support block's header has no output label.
    QStringList headers;
    // Three loaders give one "Loads" and the dozer gives "Pushes", so the labels belong to blocks
    // and not to machines. The list also fixes the order of the two blocks.
    for (const QLabel* l : t->findChildren<QLabel*>()) {
        if (l->text() == "Loads" || l->text() == "Pushes") headers << l->text();
    }
    EXPECT_EQ(headers, (QStringList{"Loads", "Pushes"}));
}

// Makes pictures to be looked at; apart from the grabs nothing is asserted.
TEST(MachinesTableView, Pictures) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::dark ? "dark" : "light";
        MachineWindowRow owed = machine("ex01", MachineBucket::loaders);
        owed.opening = 12034.2;
        owed.closingEnd = MeterEnd::owed;
        owed.hours = 6.0;
        owed.syncingShifts = 1;
        owed.loads = 41;
        MachineWindowRow truck = machine("ad07", MachineBucket::adt);
        // The figures agree with one another: 8131.4 - 8120.0 = 11.4, the hours set below.
        truck.opening = 8120.0;
        truck.openingEnd = MeterEnd::carried;
        truck.closing = 8131.4;
        truck.hours = 11.4;
        truck.loads = 38;
        truck.meterBreak = true;
        const MachinesTable::Options o{.view = MachinesView::machines,
                                       .machineRows = {owed, truck},
                                       .idleOnRegister = {{MachineBucket::dozers, 2}}};
        for (double cell : {425.0, 426.0}) {
            ThemedWindow page({1024, 420}, b);
            auto* v = new QVBoxLayout(&page.window);
            v->setContentsMargins(17, 8, 17, 8);
            auto* scope = new BoardCellScope(new MachinesTable(o), cell);
            // 34 is the sum of the left and right margins, 17 + 17, so the table is 391 or 392
            // wide. The form still follows the 425 or 426 given to the scope, not the width the
            // table really has.
            scope->setFixedWidth(int(cell) - 34);
            v->addWidget(scope);
            v->addStretch(1);
            page.grab(QStringLiteral("machines_table_cell%1_%2.png").arg(int(cell)).arg(theme));
        }
        // At 420 less the layout's margins the classes table is under 436, so this picture
        // includes the sideways scrollbar.
        ThemedWindow page({420, 300}, b);
        auto* v = new QVBoxLayout(&page.window);
        v->addWidget(new MachinesTable({.classRows = {{.bucket = MachineBucket::loaders, .working = 4, .fleet = 6,
                                                        .availability = 88.0, .utilisation = 71.5,
                                                        .averageRate = 301.2}},
                                        .workingNote = QStringLiteral("4 of 6 excavators")}));
        v->addStretch(1);
        page.grab(QStringLiteral("machines_table_classes_%1.png").arg(theme));
    }
}

}  // namespace

#include "support/kit_gallery.h"

namespace {

// The gallery holds the meter line, both views of the table, the tank
// gauge, the holder and check rows, the pace cards and the open stops; each
// is grabbed in either theme.
TEST(MachinesTableView, TheGalleryShowsTheRowsOfMachinesAndHolders) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({1440, 900}, b);
        auto* gallery = new KitGallery(nullptr, {}, &w.window);
        // The gallery is a plain child with no layout around it, so it has to be given the
        // window's size by hand.
        gallery->setGeometry(w.window.rect());
        gallery->show();
        // Lets the gallery lay out its parts; their heights are checked and grabbed right after.
        QCoreApplication::processEvents();
        // Object names of the parts to grab. They serve as file names as well, so renaming a part
        // renames its two pictures.
        for (const char* key : {"gallery.meters", "gallery.machines.classes", "gallery.machines.machines",
                                "gallery.tankGauge", "gallery.checks", "gallery.holders", "excavatorPace.ex01",
                                "excavatorPace.ex02", "excavatorPace.ex03", "gallery.stops", "open_stop.skeleton",
                                "dash.stops.empty"}) {
            auto* part = gallery->findChild<QWidget*>(QString::fromLatin1(key));
            ASSERT_NE(part, nullptr) << key;
            // A part that was found but has no height would save an empty picture without any
            // error.
            EXPECT_GT(part->height(), 0) << key;
            part->grab().save(artefactPath(QStringLiteral("%1_%2.png").arg(QString::fromLatin1(key)).arg(
                b == Brightness::light ? "light" : "dark")));
        }
        // findChild returns the first match, so the table reached here must be the one in the
        // classes view, which has the working note.
        EXPECT_EQ(gallery->findChild<MachinesTable*>()->findChild<QLabel*>(QStringLiteral("machines.workingNote"))->text(),
                  QStringLiteral("Working now · 4 of 6 excavators"));
    }
}

}  // namespace
