// The diesel holder rows: stock, capacity, dip and variance words, the
// earlier-shift pill, the unsigned tag, the gauge, the narrow and wide
// threshold by the board cell's width, and new lines taken in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include "app/components/cards/board_cell_scope.h"
#include "app/components/cards/diesel_holder_rows.h"
#include "app/components/cards/diesel_tank_gauge.h"
#include "app/components/common/status_pill.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Checks the diesel holder rows at two levels: the functions that turn a HolderLine into words,
// then the widget that shows those lines. Two helpers build the lines, and this instant is the
// start against which a dip counts as current or from an earlier shift. The widget sits in a
// BoardCellScope, whose cell width, not the window's, decides between narrow and wide. Its parts
// are found by object names that hold the tank's code or the machine's fleet number.
const Instant kSince = Instant::local(2025, 2, 5, 6);

// Without a book figure the dip fields stay unset, which is how a tank never dipped is made; a
// variance passed along with it is dropped. With one, the dip equals the book, and the default
// time 06:40 falls 40 minutes after kSince.
HolderLine tank(const char* code, std::optional<double> capacity, std::optional<double> book,
                std::optional<double> variance = std::nullopt, std::optional<Instant> dipAt = Instant::local(2025, 2, 5, 6, 40)) {
    HolderLine line;
    DieselTank t;
    t.id = QString::fromLatin1(code).toLower();
    t.code = QString::fromLatin1(code);
    t.name = QStringLiteral("Main tank");
    t.capacityL = capacity;
    line.holder.tank = t;
    line.stock.bookL = book;
    if (book) {
        line.stock.dipL = book;
        line.stock.dipAt = dipAt;
        line.stock.varianceL = variance;
    }
    return line;
}

// A bowser is held by a machine instead of a tank. It sets no capacity and no dip, so its words
// are the bare litres.
HolderLine bowser(const char* fleet, std::optional<double> book) {
    HolderLine line;
    Machine m;
    m.id = QString::fromLatin1(fleet).toLower();
    m.fleetNo = QString::fromLatin1(fleet);
    line.holder.machine = m;
    line.stock.bookL = book;
    return line;
}

TEST(DieselHolderWords, StockDipAndVariance) {
    using namespace diesel_holder_rows;
    // Stock is rounded to whole litres, 12345.6 to 12,346, and a capacity of 0 is left out like a
    // missing one. Variance shows its size plus short or over, with 0 as over. Danger starts
    // beyond 100 short: -150 is danger, -100 is not.
    struct Case {
        const char* name;
        HolderLine line;
        const char* stock;
        const char* dip;
        const char* variance;
        bool danger;
    } cases[] = {
        {"never dipped", tank("T1", 20000, std::nullopt), "not dipped", "", "", false},
        {"stock of capacity", tank("T1", 20000, 12345.6, -150), "12,346 / 20,000 L", "dipped 06:40", "150 L short at dip", true},
        {"100 short is not danger", tank("T1", 20000, 5000, -100), "5,000 / 20,000 L", "dipped 06:40", "100 L short at dip", false},
        {"no variance: nothing", tank("T1", 0, 5000), "5,000 L", "dipped 06:40", "", false},
        {"nought is over", tank("T1", 20000, 5000, 0), "5,000 / 20,000 L", "dipped 06:40", "0 L over at dip", false},
        {"an earlier shift", tank("T1", 20000, 5000, 12, Instant::local(2025, 2, 4, 17, 5)), "5,000 / 20,000 L",
         "dipped 04/02 17:05 (earlier shift)", "12 L over at dip", false},
        {"a bowser without capacity", bowser("BW1", 800), "800 L", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stockWords(c.line), QString::fromUtf8(c.stock));
        // A dip before kSince gains its date and a note: 4 February 17:05 precedes 5 February
        // 06:00, so the time alone would mislead.
        EXPECT_EQ(dipWords(c.line, kSince), QString::fromUtf8(c.dip));
        EXPECT_EQ(varianceWords(c.line), QString::fromUtf8(c.variance));
        EXPECT_EQ(dangerShort(c.line), c.danger);
    }
}

// Puts four different holders in one widget and checks which parts each row has: a parts list that
// depends on the data, not on the row's place.
TEST(DieselHolderRowsView, PartsOfARow) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({900, 400}, b);
        const auto& t = AppThemeContext::of(&w.window);
        auto* column = new QVBoxLayout(&w.window);
        HolderLine never = tank("T2", 10000, std::nullopt);
        DieselSheet sheet;
        sheet.id = QStringLiteral("s1");
        // A sheet that has no more than an id is enough for the unsigned tag; T1 has no sheet at
        // all and must show none.
        never.sheet = sheet;
        auto* rows = new DieselHolderRows(
            {.lines = {tank("T1", 20000, 12345.6, -150),
                       tank("T3", 20000, 5000, 12, Instant::local(2025, 2, 4, 17, 5)), never, bowser("BW1", 800)},
             .since = kSince});
        // 700 is above the threshold of 592, so the rows are laid out wide.
        column->addWidget(new BoardCellScope(rows, 700));
        column->addStretch(1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(rows->narrow());
        ASSERT_EQ(rows->rows().size(), 4);
        // Dividers stand between rows, so four rows have three.
        EXPECT_EQ(rows->findChildren<QWidget*>("dash.diesel.divider").size(), 3);
        auto* variance = rows->findChild<QLabel*>("dash.diesel.holder.T1.variance");
        ASSERT_TRUE(variance);
        // T1 is 150 short, past the danger limit; T3 is 12 over and keeps the muted colour.
        EXPECT_EQ(variance->palette().color(QPalette::WindowText), t.colors.danger);
        EXPECT_EQ(rows->findChild<QLabel*>("dash.diesel.holder.T3.variance")->palette().color(QPalette::WindowText),
                  t.scheme.onSurfaceVariant);
        EXPECT_TRUE(rows->findChild<DieselTankGauge*>("dash.diesel.holder.T1.gauge"));
        // Never dipped: caption words, no gauge, dip or variance; the unsigned tag still shows.
        auto* stock = rows->findChild<QLabel*>("dash.diesel.holder.T2.stock");
        EXPECT_EQ(stock->text(), "not dipped");
        EXPECT_EQ(stock->palette().color(QPalette::WindowText), t.scheme.onSurfaceVariant);
        for (const char* part : {"gauge", "dip", "variance"})
            EXPECT_EQ(rows->findChild<QWidget*>(QStringLiteral("dash.diesel.holder.T2.") + part), nullptr) << part;
        auto* tag = rows->findChild<TagChip*>("dash.diesel.holder.T2.unsigned");
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->text(), "UNSIGNED");
        EXPECT_EQ(rows->findChild<QWidget*>("dash.diesel.holder.T1.unsigned"), nullptr);
        // The earlier shift's dip sits in the warning pill; today's is plain.
        EXPECT_FALSE(qobject_cast<QLabel*>(rows->findChild<QWidget*>("dash.diesel.holder.T3.dip")));
        // The two dips differ in widget type: a plain label for this shift, something other than a
        // QLabel for the pill, so the cast tells them apart.
        EXPECT_TRUE(qobject_cast<QLabel*>(rows->findChild<QWidget*>("dash.diesel.holder.T1.dip")));
        EXPECT_EQ(rows->findChild<QWidget*>("dash.diesel.holder.BW1.gauge"), nullptr);
        w.grab(QStringLiteral("diesel_holder_rows_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

// Moves the cell across the threshold by one pixel, then inserts a holder and proves by pointers
// that the rows already there were kept.
TEST(DieselHolderRowsView, NarrowBelowTheThresholdAndInPlace) {
    EXPECT_TRUE(diesel_holder_rows::narrowAt(591));
    EXPECT_FALSE(diesel_holder_rows::narrowAt(592));
    ThemedWindow w({900, 400});
    auto* column = new QVBoxLayout(&w.window);
    const QList<HolderLine> lines{tank("T1", 20000, 12000, -20), tank("T2", 20000, 9000, 5)};
    auto* rows = new DieselHolderRows({.lines = lines, .since = kSince});
    auto* scope = new BoardCellScope(rows, 592);
    column->addWidget(scope);
    column->addStretch(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rows->narrow());
    // The window stays 900 wide; the new cell width alone must turn the rows narrow.
    scope->setCellWidth(591);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows->narrow());
    // The flag has to reach each row as well, since a row lays out its own parts.
    for (DieselHolderRow* r : rows->rows()) EXPECT_TRUE(r->narrow());
    w.grab(QStringLiteral("diesel_holder_rows_narrow.png"));

    // A holder that comes is the only row made; its neighbours stay.
    auto* t1 = rows->findChild<DieselHolderRow*>("dash.diesel.holder.T1");
    auto* t2 = rows->findChild<DieselHolderRow*>("dash.diesel.holder.T2");
    const auto all = rows->findChildren<QWidget*>();
    // A snapshot of every widget below the rows, so that any creation or removal shows up as a set
    // difference.
    const QSet<QWidget*> before(all.begin(), all.end());
    // T9 goes between the two old lines, not at the end, so keeping T1 and T2 means matching
    // holders by identity and not by position.
    rows->setOptions({.lines = {lines[0], tank("T9", 5000, 100), lines[1]}, .since = kSince});
    QCoreApplication::processEvents();
    auto* t9 = rows->findChild<DieselHolderRow*>("dash.diesel.holder.T9");
    ASSERT_TRUE(t9);
    EXPECT_EQ(rows->findChild<DieselHolderRow*>("dash.diesel.holder.T1"), t1);
    EXPECT_EQ(rows->findChild<DieselHolderRow*>("dash.diesel.holder.T2"), t2);
    const auto now = rows->findChildren<QWidget*>();
    const QSet<QWidget*> after(now.begin(), now.end());
    // The new widgets are T9's descendants, T9 itself and one divider, as three rows need two
    // where two needed one.
    EXPECT_EQ((after - before).size(), t9->findChildren<QWidget*>().size() + 2);  // the row and a divider
    // Nothing from before may be missing, which also rules out a neighbour that was rebuilt inside
    // while its row stayed.
    EXPECT_TRUE((before - after).isEmpty());
}

}  // namespace
