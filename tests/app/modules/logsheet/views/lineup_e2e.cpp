// The line-up and support flows end to end on the pinned demo mine, each on
// a fresh fixture and by keyboard alone: a North Pit clerk carries last
// shift's line-up onto the hour, starts EX02 with its block and opening,
// settles the owed 08:00 hour, and reads DZ01's closing with the service it
// did; the server holds each write. The first three also run with the
// backend out of reach: what they wrote shows at once, and reaches the
// backend once it is back.
#include <QJsonObject>
#include <functional>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/dropdown_with_other.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/logsheet_e2e.h"
#include "app/modules/logsheet/views/logsheet_panel.h"
#include "app/modules/logsheet/views/meter_pad.h"

namespace qrd::test {
namespace {

// clerk@kestrel.test, the North Pit clerk.
const QString kClerk = QStringLiteral("b0000000-0000-4000-8000-000000000011");

// Each flow is written once as a member taking `offline`, and its tests run it with false and then
// true. A flow builds a server query and a `shown` check over sheet() first, then hands its
// keystrokes to cutOffUntil as a lambda, and last polls the server for as long as cutOffUntil
// says. The reads of the sheet and the query share one shift and one hour, so page and server are
// judged on the same rows.
class LineupFlow : public LogsheetBed {
protected:
    // Runs the flow; with `offline`, the backend is out of reach from just
    // before it until `wrote` holds (what it wrote is on the page) while the
    // server holds none of it (`onServer` counts its rows there). Gives how
    // long to wait for the server after.
    int cutOffUntil(bool offline, const std::function<bool()>& wrote, const std::function<int()>& onServer,
                    const std::function<void()>& flow) {
        // The 0 is never handed to reachable(): the online path returns before that call.
        const int fault = offline ? unreachableFor(kClerk) : 0;
        flow();
        // An ASSERT inside the flow leaves only the lambda, so its failure has to be picked up
        // here; the callers ask HasFatalFailure again for the same reason and then stop.
        if (!offline || HasFatalFailure()) return 30000;
        // Both checks come before reachable(), since after it the rows may arrive and the count
        // would no longer be 0. EXPECT lets a failed check go on to reachable(), and ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(waitFor(wrote)) << "what the flow wrote shows at once";
        EXPECT_EQ(onServer(), 0) << "nothing reached the backend";
        reachable(fault);
        // Four times the online wait, as the held writes have yet to go out when this returns.
        return 120000;
    }
    void carryLineUp(bool offline);
    void startEX02(bool offline);
    void settle0800(bool offline);
    // Gives an empty string when the sheet has no machine of that number.
    QString idOf(const QString& fleetNo) {
        for (const Machine& m : sheet().machines())
            if (m.fleetNo == fleetNo) return m.id;
        return {};
    }
    template <class W = QWidget>
    W* inWindow(const QString& key) {
        // Looks through the whole window, so it also finds what opens over the page. A hidden
        // widget is found too, which is why callers check isVisible().
        return program_->window().findChild<W*>(key);
    }
    // The control with that key once the page shows it (rebuilt as it waits).
    template <class W = QWidget>
    W* waitOnPage(const QString& key) {
        // Looked up anew after each rebuild, so the pointer given back belongs to the latest one.
        // Null when the wait runs out; callers assert on it.
        W* found = nullptr;
        waitFor([&] {
            page()->rebuildNow();
            found = onPage<W>(key);
            return found != nullptr;
        });
        return found;
    }
    // Presses Tab until the focus is on the box or on a widget inside it. The focus is checked
    // before each press, so a box that already has it costs no key, and with `most` at 60 the box
    // must be reached within 59 presses.
    bool tabInto(QWidget* box, int most = 60) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && (now == box || box->isAncestorOf(now))) return true;
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    AppDialog* dialog() {
        // Null both when nothing lies over the window and when the topmost layer holds something
        // other than an AppDialog.
        auto* layer = OverlayLayer::topmost(&program_->window());
        return layer ? qobject_cast<AppDialog*>(layer->content()) : nullptr;
    }
    QString shiftId() { return sheet().shiftId(); }
    // The hour as text for the hour_slot filters, turned to UTC first so that it does not hang on
    // the zone the test runs in.
    static QString at(const Instant& hour) { return hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs); }
};

// Opens the dialog from the page's button and confirms it there. The outcome is counted as lines,
// one for each truck under EX02: 1 loading unit with 5 trucks must give 5 lines, on the sheet and
// on the server.
void LineupFlow::carryLineUp(bool offline) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_lineup"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    QPushButton* same = waitOnPage<QPushButton>(QStringLiteral("logsheet.lineup.same"));
    ASSERT_TRUE(same) << "EX02 and its trucks worked last shift's last hour";
    EXPECT_EQ(same->text(), QStringLiteral("Same machines as last shift (1 loading unit, 5 trucks)"));
    const QString ex02 = idOf(QStringLiteral("NPIT-EX02"));
    // Read once, so that the query, the `shown` check and the expected button text all speak of
    // the same hour.
    const Instant hour = sheet().selectedHour();
    const QString query =
        QStringLiteral("logsheet_lines?excavator_id=eq.%1&hour_slot=eq.%2&end_date=is.null").arg(ex02, at(hour));
    const auto shown = [&] {
        int n = 0;
        // Ended lines are left out here just as `end_date=is.null` leaves them out of the query,
        // so both counts mean the same thing.
        for (const LogsheetLine& l : sheet().lines())
            if (!l.endDate && l.excavatorId == ex02 && LogsheetController::sameSlot(l.hourSlot, hour)) ++n;
        return n == 5;
    };
    const int wait = cutOffUntil(offline, shown, [&] { return int(server(query).size()); }, [&] {
        same->setFocus(Qt::TabFocusReason);
        QTest::keyClick(same, Qt::Key_Space);
        settle();
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        screenshot(QStringLiteral("lineup_e2e_dialog_1440x900_light.png"));
        ASSERT_TRUE(tabTo(QStringLiteral("logsheet.lineup.add")));
        EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(),
                  QStringLiteral("Add 1 loading unit, 5 trucks to ") + LogsheetController::hourHead(hour));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    if (HasFatalFailure()) return;
    QJsonArray lines;
    // The last answer stays in `lines`, so a failed wait can say how many did arrive.
    ASSERT_TRUE(waitFor([&] {
        lines = server(query);
        return lines.size() == 5;
    }, wait)) << lines.size() << " lines of EX02 on the server at the hour";
    // The query filters by excavator and hour but not by shift, so the shift is checked on each
    // row.
    for (const auto& l : lines) EXPECT_EQ(l.toObject().value("shift_id").toString(), shiftId());
    settle();
    // The button's absence only counts on a page built from the lines as they are now.
    page()->rebuildNow();
    settle();
    EXPECT_FALSE(onPage(QStringLiteral("logsheet.lineup.same"))) << "nothing of last shift is missing now";
}

TEST_F(LineupFlow, TheClerkCarriesLastShiftsLineUpOntoTheHour) { carryLineUp(false); }
TEST_F(LineupFlow, TheClerkCarriesLastShiftsLineUpWhileTheBackendIsOutOfReach) { carryLineUp(true); }

// Goes through the picker to the meter pad, fills in reading and block there, and saves both with
// one key. The two are then checked apart: the reading as a server row, the block on the sheet's
// group for the hour.
void LineupFlow::startEX02(bool offline) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_lineup"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    QPushButton* add = waitOnPage<QPushButton>(QStringLiteral("logsheet.excavator.start"));
    ASSERT_TRUE(add) << "idle loading units at North Pit";
    const QString ex02 = idOf(QStringLiteral("NPIT-EX02"));
    const auto last = sheet().lastReadingFor(ex02);
    ASSERT_TRUE(last) << "EX02 closed the shift before";
    // The fraction is cut before 1 is added, so the opening is whole and still above the last
    // reading: 1234.6 gives 1235. Being whole, it can be typed as plain digits and compared
    // exactly.
    const double opening = double(qint64(last->first) + 1);
    const QString query = QStringLiteral("machine_meter_readings?machine_id=eq.%1&shift_id=eq.%2&kind=eq.opening")
                              .arg(ex02, shiftId());
    // Set by startedWithB7 as soon as it meets EX02 on the hour, and used only to tell the two
    // failures apart in the last message.
    bool onHour = false;
    const auto startedWithB7 = [&] {
        for (const ExcavatorGroup& g : sheet().groupsFor(sheet().selectedHour())) {
            if (g.excavator.id == ex02) {
                onHour = true;
                return g.block == std::optional<QString>(QStringLiteral("B7"));
            }
        }
        return false;
    };
    const auto shown = [&] {
        const auto r = sheet().liveReading(ex02, MeterKind::opening);
        return startedWithB7() && r && r->reading == opening;
    };
    const int wait = cutOffUntil(offline, shown, [&] { return int(server(query).size()); }, [&] {
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Space);
        QLineEdit* search = nullptr;
        // The focus is awaited and not set, so this also proves that the picker takes the keyboard
        // by itself.
        ASSERT_TRUE(waitFor([&] {
            search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return search && search->objectName() == QStringLiteral("logsheet.excavator.search.edit");
        })) << "the picker's search has the keyboard";
        QTest::keyClicks(search, QStringLiteral("EX02"));
        settle();
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Return);
        MeterPad* pad = nullptr;
        // Being visible is not enough: the digits go to the readout, so it must have the focus
        // before they are typed.
        ASSERT_TRUE(waitFor([&] {
            pad = dynamic_cast<MeterPad*>(inWindow(QStringLiteral("meter.pad")));
            return pad && pad->isVisible() && QApplication::focusWidget() == pad->readout()->lineEdit();
        })) << "EX02 owes its opening: the pad shows";
        QTest::keyClicks(pad->readout()->lineEdit(), QString::number(qint64(opening)));
        settle();
        // The block field over the pad (the picker's list step had one too).
        QLineEdit* block = nullptr;
        for (auto* f : pad->window()->findChildren<QLineEdit*>(QStringLiteral("logsheet.excavator.block")))
            if (f->isVisible()) block = f;
        ASSERT_TRUE(block);
        // It sits above the reading: back up to it.
        for (int i = 0; i < 30 && QApplication::focusWidget() != block; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // The loop above also ends after 30 presses; this stops the test before B7 is typed into
        // some other field.
        ASSERT_EQ(QApplication::focusWidget(), block);
        QTest::keyClicks(block, QStringLiteral("B7"));
        settle();
        screenshot(QStringLiteral("start_e2e_pad_1440x900_light.png"));
        ASSERT_TRUE(tabTo(QStringLiteral("meter.save")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    if (HasFatalFailure()) return;
    QJsonArray rows;
    // Exactly one row: a second opening for the same shift does not satisfy the wait.
    ASSERT_TRUE(waitFor([&] {
        rows = server(query);
        return rows.size() == 1;
    }, wait)) << rows.size() << " openings of EX02";
    EXPECT_EQ(rows[0].toObject().value("reading").toDouble(), opening);
    EXPECT_EQ(rows[0].toObject().value("source").toString(), QStringLiteral("typed"));
    ASSERT_TRUE(waitFor(startedWithB7)) << (onHour ? "EX02 is on the hour without block B7" : "EX02 is not on the hour");
}

TEST_F(LineupFlow, TheClerkStartsEX02WithBlockB7AndItsOpening) { startEX02(false); }
TEST_F(LineupFlow, TheClerkStartsEX02WhileTheBackendIsOutOfReach) { startEX02(true); }

// Settling one owed hour must leave one stood row for each excavator of the shift, so the expected
// count is taken from the sheet before the dialog opens.
void LineupFlow::settle0800(bool offline) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_running"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    QList<Instant> owed;
    ASSERT_TRUE(waitFor([&] {
        owed = sheet().shiftSummary().owedHours;
        return owed.size() == 1;
    })) << owed.size() << " owed hours";
    // Checked in local time, while the query sends the same instant in UTC.
    EXPECT_EQ(owed[0].toLocal().toQDateTime().time().hour(), 8);
    const int units = int(sheet().excavatorsThisShift().size());
    // With 0 units the counts below would match without a single row written.
    ASSERT_GT(units, 0);
    const QString query =
        QStringLiteral("production_transactions?shift_id=eq.%1&hour_slot=eq.%2&kind=eq.stood").arg(shiftId(), at(owed[0]));
    const auto shown = [&] {
        int n = 0;
        for (const ProductionTransaction& t : sheet().tx())
            if (t.kind == TransactionKind::stood && !t.endDate && LogsheetController::sameSlot(t.hourSlot, owed[0])) ++n;
        // The rows alone do not do: the summary must also have stopped counting the hour as owed.
        return n == units && sheet().shiftSummary().owedHours.isEmpty();
    };
    const int wait = cutOffUntil(offline, shown, [&] { return int(server(query).size()); }, [&] {
        // The shift panel offers "Answer all" from two owed hours on; with one,
        // the page's own flows start the same dialog.
        PanelFlows::program().settleMissingHours(page(), sheet());
        settle();
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        EXPECT_EQ(dialog()->title(), QStringLiteral("1 hour with no record"));
        screenshot(QStringLiteral("settle_e2e_dialog_1440x900_light.png"));
        ASSERT_TRUE(tabTo(QStringLiteral("logsheet.settle.save")));
        EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Settle all 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    if (HasFatalFailure()) return;
    QJsonArray stood;
    ASSERT_TRUE(waitFor([&] {
        stood = server(query);
        return stood.size() == units;
    }, wait)) << stood.size() << " stood rows, " << units << " units";
    // The flow tabs straight to the save button, so this is the reason the dialog gives when
    // nobody changes it.
    for (const auto& r : stood) EXPECT_EQ(r.toObject().value("reason").toString(), QStringLiteral("No loads this hour"));
    ASSERT_TRUE(waitFor([&] { return sheet().shiftSummary().owedHours.isEmpty(); }));
}

TEST_F(LineupFlow, TheClerkSettlesTheOwed0800Hour) { settle0800(false); }
TEST_F(LineupFlow, TheClerkSettlesTheOwed0800HourWhileTheBackendIsOutOfReach) { settle0800(true); }

// Runs only with the backend in reach. It checks the other support machines first, then types the
// closing, picks the service from its list and compares the saved row with both.
TEST_F(LineupFlow, TheClerkReadsDZ01sClosingWithItsService) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_support"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    const QString dz01 = idOf(QStringLiteral("NPIT-DZ01"));
    // The button's key ends in this id, so an empty one would search for the bare prefix.
    ASSERT_FALSE(dz01.isEmpty());
    QPushButton* close = waitOnPage<QPushButton>(QStringLiteral("logsheet.support.close.") + dz01);
    ASSERT_TRUE(close) << "DZ01 owes its closing";
    // The fixture's other machines, as the band shows them.
    const QString gr01 = idOf(QStringLiteral("NPIT-GR01"));
    const QString wt01 = idOf(QStringLiteral("NPIT-WT01"));
    const QString db01 = idOf(QStringLiteral("NPIT-DB01"));
    EXPECT_FALSE(sheet().liveReading(gr01, MeterKind::opening));
    // A missing duty falls back to an empty one, so the comparison fails with a message and
    // nothing absent is read.
    EXPECT_EQ(sheet().dutyOn(gr01).value_or(Duty{}).name, QStringLiteral("Road maintenance"));
    EXPECT_FALSE(sheet().dutyOn(wt01));
    const auto dbOpening = sheet().liveReading(db01, MeterKind::opening);
    ASSERT_TRUE(dbOpening);
    // An opening that was not read is still a reading on the sheet, unlike GR01, which has none.
    EXPECT_EQ(dbOpening->source, MeterSource::not_read);
    // This part serves the screenshot alone; without the band it is skipped and the test goes on.
    // The climb stops at the nearest scroll area around the band.
    if (auto* band = onPage(QStringLiteral("logsheet.support.band"))) {
        for (QWidget* up = band->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(band, 0, 0);
                break;
            }
        }
        settle();
        screenshot(QStringLiteral("support_e2e_band_1440x900_light.png"));
    }
    const double opening = *sheet().liveReading(dz01, MeterKind::opening)->reading;
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Space);
    MeterPad* pad = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pad = dynamic_cast<MeterPad*>(inWindow(QStringLiteral("meter.pad")));
        return pad && pad->isVisible() && QApplication::focusWidget() == pad->readout()->lineEdit();
    })) << "the pad shows with the reading focused";
    EXPECT_EQ(pad->model().args().face, MeterFace::closing);
    EXPECT_EQ(pad->model().args().opening, opening);
    // Whole, like the digits typed, and above the opening: 5000.5 gives 5008.
    const double closing = double(qint64(opening) + 8);
    // Selects whatever the readout holds, so the digits replace it and are not added to it.
    QTest::keyClick(pad->readout()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pad->readout()->lineEdit(), QString::number(qint64(closing)));
    settle();
    auto* service = pad->findChild<DropdownWithOther*>(QStringLiteral("meter.service.row"));
    ASSERT_TRUE(service && service->isVisible()) << "a dozer's closing asks what it did";
    // The focus may land on a part inside the dropdown, which tabInto accepts as well.
    ASSERT_TRUE(tabInto(service));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    // From here the keys go to whatever holds the focus once the list is open, so the settle()
    // before it matters.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("stock pile"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    screenshot(QStringLiteral("support_e2e_pad_1440x900_light.png"));
    // Checked before tabbing to the button, so a pad that cannot save fails here with the button's
    // own text.
    ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
    ASSERT_TRUE(tabTo(QStringLiteral("meter.save")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QJsonArray rows;
    ASSERT_TRUE(waitFor([&] {
        rows = server(QStringLiteral("machine_meter_readings?machine_id=eq.%1&shift_id=eq.%2&kind=eq.closing")
                          .arg(dz01, shiftId()));
        return rows.size() == 1;
    })) << rows.size() << " closings of DZ01";
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row.value("reading").toDouble(), closing);
    EXPECT_EQ(row.value("source").toString(), QStringLiteral("typed"));
    // Only "stock pile" was typed, so the full text shows that the listed service was picked and
    // the typed words were not stored as they stood.
    EXPECT_EQ(row.value("service").toString(), QStringLiteral("Push over ROM for stock pile"));
}

}  // namespace
}  // namespace qrd::test
