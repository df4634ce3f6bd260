// The machine-hours page against the local backend with North Pit's awkward
// records, as the demo clerk works it: the destination's daily report of
// last night's shift and a step back, then the "Meter Record" report's holes:
// "Read it in" on the machine never closed opens the close-meters page of
// the shift and reloads the record on return, and "Open the logsheet" on the
// truck never read lands on the logsheet at its first hour. The manager,
// who does not capture, reads the same holes with their refusals.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/modules/machine_hours/machine_hours_online.h"
#include "app/modules/machine_hours/views/machine_hours_meter_record.h"
#include "app/modules/machine_hours/views/machine_hours_view.h"
#include "fakes/fake_route_opening.h"

namespace qrd::test {
namespace {

class MachineHoursPageFlow : public MachineHoursCases {
protected:
    QString role() const override { return QStringLiteral("tally_clerk"); }
    QString roleSite() const override { return QStringLiteral("NPIT"); }
    std::shared_ptr<FakeRouteOpening> routes_ = std::make_shared<FakeRouteOpening>();

    QString fleetId(const QString& fleetNo) {
        const QJsonArray rows = rest("machines?select=id&fleet_no=eq." + fleetNo);
        return rows.isEmpty() ? QString() : rows.first().toObject()["id"].toString();
    }
    // Last night's shift at North Pit.
    QString lastNight() {
        const QJsonArray rows = rest("shifts?select=id&site_id=eq." + kNorthPit +
                                     "&shift_type=eq.night&starts_at=eq.2026-03-04T16:00:00%2B00:00");
        return rows.isEmpty() ? QString() : rows.first().toObject()["id"].toString();
    }
};

class MachineHoursPageFlowManager : public MachineHoursPageFlow {
protected:
    QString role() const override { return QStringLiteral("mine_manager"); }
    QString roleSite() const override { return {}; }
};

TEST_F(MachineHoursPageFlow, TheDailyReportThenTheHolesReadInAndOnTheLogsheet) {
    auto mh = std::make_unique<MachineHoursController>(shell_.get(), [this] { return readClock_; });
    shell_->goTo(NavId::machineHours);
    mh->onInit();
    ASSERT_TRUE(waitFor([&] { return !mh->loading() && mh->sheetShift().has_value(); }, 60000));
    MachineHoursView page(*mh, routes_);
    page.resize(1440, 900);
    page.show();

    // Last night's shift, then the day shift before it.
    const auto dateOnSheet = [&] {
        auto* label = page.findChild<QLabel*>("mh.sheet.field.date.value");
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(waitFor([&] { return dateOnSheet() == "Wed 4 Mar 2026"; }, 30000)) << dateOnSheet().toStdString();
    EXPECT_EQ(mh->sheetShownKind(), ShiftKind::night);
    EXPECT_EQ(page.findChild<QWidget*>("mh.filters"), nullptr);
    auto* prev = page.findChild<QToolButton*>("mh.sheet.prev");
    ASSERT_NE(prev, nullptr);
    prev->click();
    ASSERT_TRUE(waitFor([&] { return mh->sheetShownKind() == ShiftKind::day; }, 30000));
    EXPECT_EQ(mh->sheetShownDate(), QDate(2026, 3, 4));

    // The "Meter Record" report over last night's shift, under Holes.
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::meters};
    shell_->goTo(NavId::reports);
    mh->pickSheetKind(ShiftKind::night);
    mh->period = MhPeriod::shift;
    mh->completeness = Completeness::holes;
    ASSERT_TRUE(waitFor(mh->refreshWindow(), 60000));
    const QString night = lastNight();
    const QString ex02 = fleetId("NPIT-EX02");
    const QString ad07 = fleetId("NPIT-AD07");
    ASSERT_FALSE(night.isEmpty());
    const QString readInKey = "mh.settle." + night + "." + ex02;
    ASSERT_TRUE(waitFor([&] { return page.findChild<QPushButton*>(readInKey) != nullptr; }, 30000));
    auto* readIn = page.findChild<QPushButton*>(readInKey);
    EXPECT_EQ(readIn->text(), "Read it in");
    int loads = 0;
    QObject::connect(mh->loading.signal(), &ObservableSignal::changed, [&] {
        if (mh->loading()) ++loads;
    });
    readIn->click();
    ASSERT_EQ(routes_->opened, QStringList{"/close-meters/" + night});
    routes_->leave();
    ASSERT_TRUE(waitFor([&] { return loads > 0; }, 30000));
    ASSERT_TRUE(waitFor([&] { return !mh->loading(); }, 60000));

    const QString logsheetKey = "mh.settle." + night + "." + ad07;
    ASSERT_TRUE(waitFor([&] { return page.findChild<QPushButton*>(logsheetKey) != nullptr; }, 30000));
    auto* logsheet = page.findChild<QPushButton*>(logsheetKey);
    EXPECT_EQ(logsheet->text(), "Open the logsheet");
    std::optional<QDateTime> firstHour;
    for (const auto& h : mh->holes()) {
        if (h.machine.id == ad07 && h.shift.id == night) firstHour = h.firstHour;
    }
    ASSERT_TRUE(firstHour.has_value());
    logsheet->click();
    EXPECT_EQ(shell_->currentDestination(), NavId::logsheet);
    EXPECT_EQ(shell_->filter().site().code, "NPIT");
    EXPECT_TRUE(shell_->filter().window().contains(*firstHour));
}

TEST_F(MachineHoursPageFlowManager, AReaderSeesReadOnlyAndTheRefusalsInPlaceOfButtons) {
    auto mh = week();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::meters};
    shell_->goTo(NavId::reports);
    mh->completeness = Completeness::holes;
    mh->onInit();
    ASSERT_TRUE(waitFor([&] { return !mh->loading() && !mh->shiftsInWindow().isEmpty(); }, 60000));
    ASSERT_TRUE(waitFor(mh->refreshWindow(), 60000));
    MachineHoursView page(*mh, routes_);
    page.resize(1440, 900);
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.findChild<QWidget*>("machine_hours.read_only") != nullptr; }, 30000));
    ASSERT_FALSE(mh->holes().isEmpty());
    const MeterHole first = mh->holes().first();
    const QString id = first.shift.id + "." + first.machine.id;
    ASSERT_TRUE(waitFor([&] { return page.findChild<QLabel*>("mh.why." + id) != nullptr; }, 30000));
    EXPECT_EQ(page.findChild<QLabel*>("mh.why." + id)->text(),
              "You do not capture at this site, so this can only be reported.");
    EXPECT_EQ(page.findChildren<QPushButton*>(QRegularExpression("^mh\\.settle\\.")).size(), 0);
}

}  // namespace
}  // namespace qrd::test
