// The logsheet page's faces end to end on the pinned demo mine: a South Pit
// clerk starts the shift nobody started, by keyboard alone, with crew B and
// last night's machines (in a desktop, a tablet and a phone window), and a
// start the server refuses leaves nothing behind; an unclosed North Pit
// shift holds the sheet until "View that shift" moves there; a reader sees
// READ ONLY; a pit without fleet offers its administrator the fleet page
// and tells a clerk whom to ask.
#include <QAbstractButton>
#include <QJsonObject>

#include "app/components/common/small_controls.h"
#include "app/components/forms/filter_controls.h"
#include "app/data/app_repository.h"
#include "app/modules/logsheet/views/logsheet_sheet.h"
#include "logsheet_e2e.h"

namespace qrd::test {
namespace {

constexpr char kSouthPit[] = "c0000000-0000-4000-8000-000000000002";
constexpr char kClerk2[] = "b0000000-0000-4000-8000-000000000012";

class LogsheetFlow : public LogsheetBed {
protected:
    // clerk2 on the South Pit start face, in a window of `size`: Crew B and
    // last night's machines by keyboard; the server holds the shift and
    // one line per pair, and the page shows `sheetFace`.
    void startWithCrewBByKeyboard(QSize size, LogsheetFace sheetFace) {
        openSheet(QStringLiteral("clerk2@kestrel.test"), QStringLiteral("logsheet_not_started"), QStringLiteral("SPIT"),
                  false, size);
        ASSERT_TRUE(reachFace(LogsheetFace::notStarted)) << toString(page()->face()).toStdString();
        settle();
        page()->rebuildNow();
        screenshot(QStringLiteral("logsheet_not_started_e2e_%1x%2_light.png").arg(size.width()).arg(size.height()));
        // The start face can show before last night's lines are read in.
        ASSERT_TRUE(waitFor([&] { return !sheet().lastShiftPairs().isEmpty(); }, 30000))
            << "last night's last hour has pairs in the demo";
        const QList<LogsheetLine> pairs = sheet().lastShiftPairs();
        auto* crew = dynamic_cast<SegmentedRowBase*>(onPage(QStringLiteral("logsheet.start.crew")));
        ASSERT_TRUE(crew);
        // Keyboard only: onto the crew row, to Crew B, pick it.
        crew->segment(std::max(0, crew->selectedIndex()))->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3 && crew->selectedIndex() != 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), crew->selectedIndex() < 1 ? Qt::Key_Right : Qt::Key_Left);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            settle();
            page()->rebuildNow();
            crew = dynamic_cast<SegmentedRowBase*>(onPage(QStringLiteral("logsheet.start.crew")));
            ASSERT_TRUE(crew);
        }
        ASSERT_EQ(sheet().chosenCrew(), CrewCode::B);
        // Tab on to the carry button and press it.
        auto* carry = onPage<AsyncButton>(QStringLiteral("logsheet.start.carry"));
        ASSERT_TRUE(carry);
        for (int i = 0; i < 10 && QApplication::focusWidget() != carry; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), carry) << "Tab reaches the start button";
        const Instant hour = sheet().selectedHour();
        QTest::keyClick(carry, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return sheet().isStarted(); }));
        QJsonArray shifts;
        ASSERT_TRUE(waitFor([&] {
            shifts = server(QStringLiteral("shifts?site_id=eq.%1&starts_at=lte.2026-03-05T08:40:00Z&ends_at=gt.2026-03-05T08:40:00Z")
                                .arg(kSouthPit));
            return shifts.size() == 1;
        }, 30000)) << "the started shift reaches the server";
        const QJsonObject row = shifts.first().toObject();
        EXPECT_EQ(row.value("status").toString(), "in_progress");
        EXPECT_EQ(row.value("crew").toString(), "B");
        EXPECT_EQ(row.value("tally_clerk_id").toString(), kClerk2);
        const QString hourUtc = hour.toUtc().toQDateTime().toString(Qt::ISODate);
        QJsonArray lines;
        EXPECT_TRUE(waitFor([&] {
            lines = server(QStringLiteral("logsheet_lines?shift_id=eq.%1&end_date=is.null").arg(row.value("id").toString()));
            return lines.size() == pairs.size();
        }, 30000)) << lines.size() << " lines, " << pairs.size() << " pairs";
        for (const QJsonValue& l : lines) {
            const QDateTime slot = QDateTime::fromString(l.toObject().value("hour_slot").toString(), Qt::ISODate);
            EXPECT_EQ(slot.toMSecsSinceEpoch(), hour.msecsSinceEpoch()) << "at the selected hour";
        }
        ASSERT_TRUE(reachFace(sheetFace));
        settle();
        page()->rebuildNow();
        settle();
        screenshot(QStringLiteral("logsheet_started_e2e_%1x%2_light.png").arg(size.width()).arg(size.height()));
    }
};

TEST_F(LogsheetFlow, AClerkStartsTheShiftWithCrewBAndLastNightsMachinesByKeyboard) {
    startWithCrewBByKeyboard({1440, 900}, LogsheetFace::desktop);
}

// A tablet gets the mobile column, as a phone does.
TEST_F(LogsheetFlow, AClerkStartsTheShiftByKeyboardOnATablet) {
    startWithCrewBByKeyboard({1024, 768}, LogsheetFace::mobile);
}

TEST_F(LogsheetFlow, AClerkStartsTheShiftByKeyboardOnAPhone) {
    startWithCrewBByKeyboard({420, 860}, LogsheetFace::mobile);
}

// The server refuses the new shift (a fault answering 403): the page says
// why, stays on the start face and leaves nothing of the start behind.
TEST_F(LogsheetFlow, AStartTheServerRefusesSaysWhyAndLeavesNothingHalfMade) {
    openSheet(QStringLiteral("clerk2@kestrel.test"), QStringLiteral("logsheet_not_started"), QStringLiteral("SPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::notStarted)) << toString(page()->face()).toStdString();
    ASSERT_TRUE(waitFor([&] { return !sheet().lastShiftPairs().isEmpty(); }, 30000))
        << "last night's last hour has pairs in the demo";
    const Answer f = backend().admin(
        "POST", "/faults",
        QJsonObject{{"match", QJsonObject{{"method", "POST"}, {"path", "/rest/v1/shifts*"}, {"user", kClerk2}}},
                    {"status", 403},
                    {"body", QJsonObject{{"code", "42501"}, {"message", "Not allowed to open a shift here."}}}});
    ASSERT_EQ(f.status, 201) << f.body.constData();
    settle();
    page()->rebuildNow();
    auto* carry = onPage<AsyncButton>(QStringLiteral("logsheet.start.carry"));
    ASSERT_TRUE(carry);
    carry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(carry, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return sheet().error().has_value(); }, 60000)) << "the refusal reaches the page";
    EXPECT_TRUE(sheet().error()->startsWith(QStringLiteral("Could not start the shift. "))) << sheet().error()->toStdString();
    EXPECT_TRUE(sheet().error()->contains(QStringLiteral("Not allowed to open a shift here."))) << sheet().error()->toStdString();
    settle();
    ASSERT_TRUE(reachFace(LogsheetFace::notStarted));
    EXPECT_FALSE(sheet().isStarted());
    EXPECT_TRUE(onPage(QStringLiteral("logsheet.start.carry"))) << "the start face offers the start again";
    screenshot(QStringLiteral("logsheet_start_refused_e2e_1440x900_light.png"));
    // Nothing half-made: no running shift of the site in the mirror or on the server, no line of it.
    const QDateTime at = now();
    for (const Shift& s : AppRepository::instance().getLocal<Shift>()) {
        if (s.siteId != kSouthPit) continue;
        EXPECT_FALSE(s.startsAt.toQDateTime() <= at && at < s.endsAt.toQDateTime())
            << "a shift " << s.id.toStdString() << " is left in the mirror";
    }
    for (const LogsheetLine& l : AppRepository::instance().getLocal<LogsheetLine>())
        EXPECT_FALSE(l.siteId == kSouthPit && l.hourSlot.toQDateTime() >= at.addSecs(-3600))
            << "a line " << l.id.toStdString() << " is left in the mirror";
    EXPECT_TRUE(server(QStringLiteral("shifts?site_id=eq.%1&starts_at=lte.2026-03-05T08:40:00Z&ends_at=gt.2026-03-05T08:40:00Z")
                           .arg(kSouthPit))
                    .isEmpty());
}

TEST_F(LogsheetFlow, AnUnclosedShiftHoldsTheSheetAndViewThatShiftMovesToItsFirstHour) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_unclosed"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::unclosed)) << toString(page()->face()).toStdString();
    const auto held = sheet().unclosedBefore();
    ASSERT_TRUE(held);
    screenshot(QStringLiteral("logsheet_unclosed_e2e_1440x900_light.png"));
    auto* go = onPage<QAbstractButton>(QStringLiteral("logsheet.go_unclosed"));
    ASSERT_TRUE(go);
    go->setFocus(Qt::TabFocusReason);
    QTest::keyClick(go, Qt::Key_Space);
    const Instant first = LogsheetController::firstHourOf(*held);
    EXPECT_TRUE(waitFor([&] { return LogsheetController::sameSlot(sheet().selectedHour(), first); }));
}

TEST_F(LogsheetFlow, AReaderSeesReadOnlyOnTheStartFace) {
    openSheet(QStringLiteral("management@kestrel.test"), QStringLiteral("logsheet_not_started"), QStringLiteral("SPIT"),
              true);
    ASSERT_TRUE(reachFace(LogsheetFace::notStarted)) << toString(page()->face()).toStdString();
    EXPECT_TRUE(onPage(QStringLiteral("logsheet.read_only")));
    EXPECT_FALSE(onPage(QStringLiteral("logsheet.start")));
    settle();
    screenshot(QStringLiteral("logsheet_not_started_read_only_e2e_1440x900_dark.png"));
}

// The gap notice at West Pit, which has no machines: its administrator is
// offered the fleet page, a clerk is told whom to ask.
class NoFleetFlow : public LogsheetBed {
protected:
    void openWestPit(const QString& email) {
        openSheet(email, QStringLiteral("logsheet_no_fleet"), QStringLiteral("WPIT"));
        ASSERT_TRUE(waitFor([&] {
            if (auto* p = page()) p->rebuildNow();
            return onPage(QStringLiteral("logsheet.gap")) != nullptr;
        })) << (page() ? toString(page()->face()).toStdString() : "no page");
    }
};

TEST_F(NoFleetFlow, TheAdministratorIsOfferedTheFleetPage) {
    openWestPit(QStringLiteral("admin@kestrel.test"));
    EXPECT_TRUE(onPage(QStringLiteral("logsheet.open_fleet")));
    EXPECT_FALSE(onPage(QStringLiteral("logsheet.gap.ask")));
    screenshot(QStringLiteral("logsheet_no_fleet_e2e_1440x900_light.png"));
}

TEST_F(NoFleetFlow, AClerkIsToldToAskAnAdministrator) {
    openWestPit(QStringLiteral("clerk@kestrel.test"));
    EXPECT_FALSE(onPage(QStringLiteral("logsheet.open_fleet")));
    EXPECT_TRUE(onPage(QStringLiteral("logsheet.gap.ask")));
}

}  // namespace
}  // namespace qrd::test
