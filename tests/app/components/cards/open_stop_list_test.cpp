// The open stop list and row: display order, older stops under their day
// headings, the limit and its more-line, the heading, the empty forms, the
// pending name, the since words, the width classes, durations that follow a
// clock in virtual time, and updates that keep the rows of unchanged stops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/open_stop_row.h"
#include "app/components/common/section_card.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Monday 3 February 2025, local time.
Instant at(int day, int hour, int minute = 0) { return Instant::local(2025, 2, day, hour, minute); }

// Makes a stop for the tests. No machine means that the whole site is stopped. A stop counts as
// open while it has no resume time, so open = false closes it 600 seconds, or ten minutes, after
// its start.
Downtime stop(const char* id, std::optional<QString> machine, Instant start, bool open = true) {
    Downtime d;
    d.id = QString::fromLatin1(id);
    d.machineId = std::move(machine);
    d.category = DowntimeCategory::engineering;
    d.description = QStringLiteral("Tyre change");
    d.stoppedAt = start;
    if (!open) d.resumedAt = start.addSecs(600);
    return d;
}

// The id is what a stop refers to and the fleet number is what people read; they are passed apart
// so that a test can tell which of them is shown.
Machine machine(const char* id, const char* fleet) {
    Machine m;
    m.id = QString::fromLatin1(id);
    m.fleetNo = QString::fromLatin1(fleet);
    return m;
}

// Reduces stops to their ids, keeping the order, so that a failed comparison prints something
// readable.
QStringList ids(const QList<Downtime>& stops) {
    QStringList out;
    for (const Downtime& d : stops) out << d.id;
    return out;
}

// The keys of the list's parts from the top, as laid out.
QStringList shown(OpenStopList* list) {
    QStringList out;
    // Walks the layout and not the child list, so the result is in the order of display. Items
    // without a widget, such as spacers, are skipped.
    for (int i = 0; i < list->layout()->count(); ++i)
        if (QWidget* w = list->layout()->itemAt(i)->widget()) {
            // The dot at the end of the prefix matters: "dash.stops.heading" does not start with
            // "dash.stop.", so headings and the more-line give name=text, while anything belonging
            // to a stop gives its name alone.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->objectName().startsWith("dash.stop."))
                out << label->objectName() + '=' + label->text();
            else
                out << w->objectName();
        }
    return out;
}

// Every widget below the root, at any depth, without the root itself. Comparing two such sets
// shows what an update made or dropped, as a rebuilt widget would turn up under another address.
QSet<QWidget*> under(QWidget* root) {
    const auto all = root->findChildren<QWidget*>();
    return {all.begin(), all.end()};
}

// The order keeps open stops only, puts the whole site first and sorts the rest by start, oldest
// first. So w leads although it began last at 10:00, then come c from 07:00 and b from 09:00, and
// the resumed r is gone.
TEST(OpenStopRules, OrderSinceDayAndSinceWords) {
    const QList<Downtime> stops{stop("b", QString("ex1"), at(3, 9)), stop("c", QString("ex2"), at(3, 7)),
                                stop("r", QString("ex3"), at(3, 6), false), stop("w", std::nullopt, at(3, 10))};
    EXPECT_EQ(ids(OpenStopList::order(stops)), (QStringList{"w", "c", "b"}));

    // 00:05 and 23:59 lie close to midnight, where a shift of time zone would move the stop to a
    // neighbouring day. The heading must go by the local date.
    struct Day {
        Instant start;
        const char* words;
    } days[] = {{at(3, 7, 40), "Mon 3 Feb"}, {at(4, 0, 5), "Tue 4 Feb"}, {Instant::local(2025, 3, 2, 23, 59), "Sun 2 Mar"}};
    for (const Day& d : days) EXPECT_EQ(OpenStopList::sinceDay(stop("x", std::nullopt, d.start)), d.words);

    // The day is added once a full 24 hours have passed, not at midnight: at 07:39 the next day
    // the stop is 23h 59m old and reads just "07:40", one minute later it gets its date. A clock
    // that stands before the start also gives the plain time.
    const Downtime s = stop("s", QString("ex1"), at(3, 7, 40));
    struct Since {
        Instant now;
        const char* words;
    } since[] = {{at(3, 9), "07:40"}, {at(4, 7, 39), "07:40"}, {at(4, 7, 40), "Mon 3 Feb 07:40"}, {at(3, 7), "07:40"}};
    for (const Since& c : since) EXPECT_EQ(OpenStopRow::sinceWords(s, c.now), c.words);
}

// A row with actions needs more room: it is narrow below 560, one without below 300. With actions,
// a screen below 720 makes it narrow too, so 900 on 719 is narrow. A width of QWIDGETSIZE_MAX,
// Qt's value for no limit, is not narrow even on a screen of 500.
TEST(OpenStopRules, WidthClassesAtTheirEdges) {
    struct Case {
        int width, screen;
        bool actions, narrow;
    } cases[] = {
        {559, 1000, true, true},  {560, 1000, true, false}, {900, 719, true, true},   {560, 720, true, false},
        {299, 1000, false, true}, {300, 1000, false, false}, {299, 500, false, true}, {QWIDGETSIZE_MAX, 500, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenStopRow::narrowAt(c.width, c.screen, c.actions), c.narrow)
            << c.width << " on " << c.screen << (c.actions ? " with actions" : "");
    }
}

// Stops are read from the layout as names and headings. A stop in both lists appears once, among
// the current ones; the older ones stand under their days, Monday before Tuesday and by start
// within a day. The older stop that has resumed is left out.
TEST(OpenStopListView, CurrentStopsThenOlderOnesUnderTheirDays) {
    ThemedWindow w({520, 900});
    const QHash<QString, Machine> machines{{"ex1", machine("ex1", "EX01")}, {"ex2", machine("ex2", "EX02")}};
    Observable<Instant> clock{at(5, 10)};
    struct Case {
        const char* name;
        QList<Downtime> stops, older;
        // The oldest stops are shown and the rest counted: limit 3 of five leaves 5 - 3 = 2 for
        // the more-line. With 0 the heading goes as well, since no row would stand below it, and
        // -2 acts as 0.
        int limit;
        // Shown in capitals, and just when a current stop is listed under it. In the last case the
        // single current stop has resumed, so the given heading does not appear.
        std::optional<QString> heading;
        QStringList parts;
    } cases[] = {
        {"whole site first, a stop in both lists once, days grouped",
         {stop("m2", QString("ex2"), at(5, 8)), stop("ws", std::nullopt, at(5, 9)), stop("m1", QString("ex1"), at(5, 7))},
         {stop("m1", QString("ex1"), at(5, 7)), stop("tu", QString("ex1"), at(4, 6)), stop("mo", QString("ex2"), at(3, 20)),
          stop("mo2", QString("ex2"), at(3, 22)), stop("old", QString("ex1"), at(3, 5), false)},
         12,
         QStringLiteral("Down now"),
         {"dash.stops.heading=DOWN NOW", "dash.stop.ws", "dash.stop.m1", "dash.stop.m2",
          "dash.stops.unclosed.Mon 3 Feb=UNCLOSED SINCE MON 3 FEB", "dash.stop.mo", "dash.stop.mo2",
          "dash.stops.unclosed.Tue 4 Feb=UNCLOSED SINCE TUE 4 FEB", "dash.stop.tu"}},
        {"limit 3 of five",
         {stop("a", QString("ex1"), at(5, 5)), stop("b", QString("ex1"), at(5, 6)), stop("c", QString("ex1"), at(5, 7)),
          stop("d", QString("ex1"), at(5, 8)), stop("e", QString("ex1"), at(5, 9))},
         {},
         3,
         std::nullopt,
         {"dash.stop.a", "dash.stop.b", "dash.stop.c", "dash.stops.more=2 more on the downtime screen"}},
        {"limit 0 counts all five",
         {stop("a", QString("ex1"), at(5, 5)), stop("b", QString("ex1"), at(5, 6)), stop("c", QString("ex1"), at(5, 7)),
          stop("d", QString("ex1"), at(5, 8)), stop("e", QString("ex1"), at(5, 9))},
         {},
         0,
         QStringLiteral("Down now"),
         {"dash.stops.more=5 more on the downtime screen"}},
        {"a negative limit is 0",
         {stop("a", QString("ex1"), at(5, 5))},
         {},
         -2,
         std::nullopt,
         {"dash.stops.more=1 more on the downtime screen"}},
        {"no heading over older stops alone",
         {stop("r", QString("ex1"), at(5, 5), false)},
         {stop("mo", QString("ex2"), at(3, 20))},
         12,
         QStringLiteral("Down now"),
         {"dash.stops.unclosed.Mon 3 Feb=UNCLOSED SINCE MON 3 FEB", "dash.stop.mo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = new OpenStopList({.stops = c.stops, .olderStops = c.older, .machines = machines, .clock = &clock,
                                       .emptyText = QStringLiteral("Nothing is stopped."), .limit = c.limit,
                                       .heading = c.heading},
                                      &w.window);
        // An expectation and not an assertion: a failed case still reaches the delete below and
        // the other cases still run.
        EXPECT_EQ(shown(list), c.parts);
        // All lists share one window and one clock. Deleting each at once keeps it from staying on
        // as a child beside the next case's list.
        delete list;
    }
}

// Three ways to name a row when no machine is given: the whole site in strong type, a dash for an
// id that is not known, and a placeholder for one that is still pending.
TEST(OpenStopListView, NamesTintsAndEmptyForms) {
    ThemedWindow w({520, 700});
    auto* column = new QVBoxLayout(&w.window);
    Observable<Instant> clock{at(5, 10)};
    auto* list = new OpenStopList({.stops = {stop("ws", std::nullopt, at(5, 9)), stop("gone", QString("exX"), at(5, 8)),
                                             stop("wait", QString("exP"), at(5, 8, 30))},
                                   .clock = &clock,
                                   .isPending = [](const QString& id) { return id == "exP"; }});
    column->addWidget(list);
    QCoreApplication::processEvents();
    const auto rows = list->rows();
    // Rows come in display order: ws, then gone from 08:00 and wait from 08:30. The assertion
    // guards the indexing below.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->fleetNo(), "Whole site");
    EXPECT_TRUE(rows[0]->strong());
    EXPECT_FALSE(rows[1]->strong());
    // The unknown machine has a title label with a dash and no placeholder; the pending one below
    // has the placeholder and no title label. A row thus has one or the other.
    EXPECT_EQ(rows[1]->findChild<QLabel*>("open_stop.title")->text(), "\u2014");
    EXPECT_EQ(rows[1]->findChild<QWidget*>("dash.stop.gone.pending"), nullptr);
    EXPECT_TRUE(rows[2]->findChild<QWidget*>("dash.stop.wait.pending"));
    EXPECT_EQ(rows[2]->findChild<QLabel*>("open_stop.title"), nullptr);
    EXPECT_EQ(rows[0]->tapSurface(), nullptr) << "no tap without onOpen";

    for (bool inset : {true, false}) {
        // The single stop has resumed, so the list is not empty as given but has nothing to show.
        // That must still lead to the empty form.
        auto* empty = new OpenStopList({.stops = {stop("r", QString("ex1"), at(5, 5), false)}, .clock = &clock,
                                        .emptyText = QStringLiteral("Nothing is stopped."), .inset = inset});
        column->addWidget(empty);
        auto* shownEmpty = empty->findChild<QWidget*>("dash.stops.empty");
        ASSERT_TRUE(shownEmpty);
        // Within a card the empty text is a line; standing alone it needs a panel of its own
        // around it.
        if (inset) {
            EXPECT_TRUE(qobject_cast<CardEmptyLine*>(shownEmpty));
        } else {
            EXPECT_TRUE(qobject_cast<PanelCard*>(shownEmpty));
            EXPECT_EQ(empty->findChild<QLabel*>("dash.stops.empty.text")->text(), "Nothing is stopped.");
        }
    }
    column->addStretch(1);
    w.grab(QStringLiteral("open_stop_list_forms.png"));
}

// Over virtual time: a row's duration follows its clock, and a new clock
// value changes only the texts; the placeholder runs to the idle clock.
TEST(OpenStopListView, DurationsFollowTheClockInPlace) {
    ThemedWindow w({520, 600});
    auto* column = new QVBoxLayout(&w.window);
    Observable<Instant> clock{at(5, 9, 59)};
    int opened = 0;
    QString openedId;
    // Kept in a variable because it is the base of the later updates: they copy it and change the
    // stops, so clock and callback stay the same.
    OpenStopList::Options o{.stops = {stop("a", QString("ex1"), at(5, 8, 55)), stop("b", std::nullopt, at(5, 9, 30))},
                            .machines = {{"ex1", machine("ex1", "EX01")}},
                            .clock = &clock,
                            .onOpen = [&](const Downtime& d) {
                                ++opened;
                                openedId = d.id;
                            }};
    auto* list = new OpenStopList(o);
    auto* skeleton = OpenStopList::skeleton(true, true);
    column->addWidget(list);
    column->addWidget(skeleton);
    QCoreApplication::processEvents();
    auto* a = list->findChild<OpenStopRow*>("dash.stop.a");
    ASSERT_TRUE(a);
    // From 08:55 to 09:59 are 64 minutes, so 1h 4m.
    EXPECT_EQ(a->runningLine(), "1h 4m · since 08:55");

    // 10:00 gives 65 minutes, and 11:30 gives 155, which is 2h 35m. Exactly one day later the
    // minutes are left out at zero and the date joins the since words. At 08:00 the clock is
    // before the start, and the duration stops at 0m instead of going negative.
    struct Tick {
        Instant now;
        const char* line;
    } ticks[] = {{at(5, 10), "1h 5m · since 08:55"}, {at(5, 11, 30), "2h 35m · since 08:55"},
                 {at(6, 8, 55), "24h · since Wed 5 Feb 08:55"}, {at(5, 8, 0), "0m · since 08:55"}};
    for (const Tick& t : ticks) {
        const QSet<QWidget*> before = under(list);
        clock.set(t.now);
        QCoreApplication::processEvents();
        EXPECT_EQ(a->runningLine(), t.line);
        // The label holds just the part before the separator, so the expected text is cut there.
        // fromUtf8 is needed because the separator's dot is not ASCII.
        EXPECT_EQ(a->findChild<QLabel*>("open_stop.running")->text(), QString::fromUtf8(t.line).section(" · ", 0, 0));
        EXPECT_EQ(under(list), before) << "a tick makes and drops nothing";
    }
    // The skeleton is tied to the shared idle clock, which stands at a fixed time, so the ticks
    // above do not reach it.
    EXPECT_EQ(skeleton->options().clock, &OpenStopList::idleClock());
    EXPECT_EQ(OpenStopList::idleClock().get(), Instant::local(2000, 1, 1));
    EXPECT_EQ(skeleton->findChildren<OpenStopRowSkeleton*>().size(), 2);

    // A new stop comes and one goes: the other rows stay.
    auto* b = list->findChild<OpenStopRow*>("dash.stop.b");
    OpenStopList::Options next = o;
    next.stops.append(stop("c", QString("ex1"), at(5, 9, 45)));
    const QSet<QWidget*> before = under(list);
    list->setOptions(next);
    QCoreApplication::processEvents();
    auto* c = list->findChild<OpenStopRow*>("dash.stop.c");
    ASSERT_TRUE(c);
    EXPECT_EQ(list->findChild<OpenStopRow*>("dash.stop.a"), a);
    EXPECT_EQ(list->findChild<OpenStopRow*>("dash.stop.b"), b);
    const QSet<QWidget*> after = under(list);
    // The difference is the new row's descendants plus the row itself, hence the + 1. Together
    // with the next check this means that nothing else was made and nothing was dropped.
    EXPECT_EQ((after - before).size(), c->findChildren<QWidget*>().size() + 1);
    EXPECT_TRUE((before - after).isEmpty());
    // Takes out stop a, the first in the order given. The pointer a must not be used from here on.
    next.stops.removeFirst();
    list->setOptions(next);
    // No events are processed in between, so the row must be out of the child tree by the time
    // setOptions returns.
    EXPECT_EQ(list->findChild<OpenStopRow*>("dash.stop.a"), nullptr);
    EXPECT_EQ(list->findChild<OpenStopRow*>("dash.stop.b"), b);
    EXPECT_EQ(list->findChild<OpenStopRow*>("dash.stop.c"), c);

    // Keyboard: a row is reached and opened by Enter and Space.
    ASSERT_TRUE(c->tapSurface());
    // Rows get a tap surface because onOpen is set. A key press goes to the surface itself, so it
    // is given the focus as if reached by Tab.
    c->tapSurface()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c->tapSurface(), Qt::Key_Space);
    QTest::keyClick(c->tapSurface(), Qt::Key_Return);
    // The opening may come after the key event, so the test lets events run until both presses
    // have counted, for two seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 2; }, 2000)) << opened;
    EXPECT_EQ(openedId, "c");
}

// Checks the same edges on a real row, which has to find its own width, the screen's width and
// whether it has actions.
TEST(OpenStopListView, ARowTakesItsWidthClassFromItsWidth) {
    struct Case {
        int screen, width;
        bool resume, narrow;
    } cases[] = {{1000, 559, true, true}, {1000, 600, true, false}, {700, 660, true, true},
                 {1000, 299, false, true}, {1000, 300, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " on " << c.screen);
        ThemedWindow w({c.screen, 400});
        OpenStopRow::Options o{.stop = stop("a", QString("ex1"), at(5, 8)), .now = at(5, 9),
                               .machine = machine("ex1", "EX01")};
        // A resume callback is what gives the row an action and so raises its edge from 300 to
        // 560: 559 is narrow with it, 300 without it is not.
        if (c.resume) o.onResume = [] {};
        auto* row = new OpenStopRow(o, &w.window);
        // The row is in no layout, so its width is set by hand. 660 in a window of 700 passes 560
        // and is narrow only because the screen is below 720.
        row->setGeometry(0, 0, c.width, 200);
        row->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(row->narrow(), c.narrow);
        auto* running = row->findChild<QLabel*>("open_stop.running");
        // The running text is set to the right in the wide form and not in the narrow one, which
        // shows that the width class reached the layout and not just the flag.
        EXPECT_EQ(bool(running->alignment() & Qt::AlignRight), !c.narrow);
        if (c.resume) {
            // The skeleton works out the button's height without having a button. If the two
            // differed, rows would jump when the placeholder gives way to them.
            EXPECT_EQ(row->resumeButton()->height(), OpenStopRowSkeleton::resumeHeight(row));
        }
    }
}

}  // namespace
