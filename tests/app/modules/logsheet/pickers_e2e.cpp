// The pick-then-read picker end to end on the running demo shift, by
// keyboard alone: a North Pit clerk opens the truck picker under EX02 over
// the site's trucks as the controller lists them, types "AD03", Down and
// Enter; the meter pad shows AD03's last closing with its label; a reading
// typed with a decimal comma and Enter answer AD03 and the parsed figure.
#include <QLineEdit>

#include "app/components/forms/app_text_field.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/meter_pad.h"
#include "app/modules/logsheet/views/pickers.h"
#include "logsheet_e2e.h"
#include "support/await_future.h"

namespace qrd::test {
namespace {

class PickerFlow : public LogsheetBed {};

TEST_F(PickerFlow, AClerkPicksAD03AndTypesItsOpeningByKeyboard) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QStringLiteral("logsheet_running"), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop)) << toString(page()->face()).toStdString();
    LogsheetController& c = sheet();
    std::optional<Machine> ex02;
    std::optional<Machine> ad03;
    ASSERT_TRUE(waitFor([&] {
        for (const Machine& m : c.excavators())
            if (m.fleetNo == QStringLiteral("NPIT-EX02")) ex02 = m;
        for (const Machine& m : c.trucks())
            if (m.fleetNo == QStringLiteral("NPIT-AD03")) ad03 = m;
        return ex02 && ad03 && c.lastReadingFor(ad03->id).has_value();
    })) << "the demo fleet and readings are on the sheet";
    ASSERT_FALSE(c.liveReading(ad03->id, MeterKind::opening)) << "the fixture takes AD03's opening away";
    const auto last = c.lastReadingFor(ad03->id);
    const QList<MachineChoice> choices = truckChoicesFor(c, ex02->id);
    PickAndReadArgs args;
    args.pick = {.choices = choices,
                 .emptyText = pickers::kTrucksEmpty,
                 .keyPrefix = QStringLiteral("logsheet.truck"),
                 .subtitle = c.siteCode() + QStringLiteral(" · ") + LogsheetController::hourLabel(c.selectedHour()),
                 .title = QStringLiteral("Add a truck under NPIT-EX02"),
                 .inPlayHeading = QStringLiteral("Already hauling this hour"),
                 .restHeading = QStringLiteral("Free this hour")};
    auto answer = logsheet_pickers::pickMachineAndHours(page(), c, args);
    settle();
    auto* search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(search) << "the search has the focus";
    EXPECT_EQ(search->objectName(), QStringLiteral("logsheet.truck.search.edit"));
    QTest::keyClicks(search, QStringLiteral("AD03"));
    settle();
    screenshot(QStringLiteral("pickers_e2e_list_1440x900_light.png"));
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    MeterPad* pad = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pad = dynamic_cast<MeterPad*>(program_->window().findChild<QWidget*>(QStringLiteral("meter.pad")));
        return pad && pad->isVisible() && QApplication::focusWidget() == pad->readout()->lineEdit();
    })) << "the pad shows with the reading focused";
    settle();
    EXPECT_EQ(pad->model().args().fleetNo, QStringLiteral("NPIT-AD03"));
    EXPECT_EQ(pad->model().args().last, last->first);
    EXPECT_EQ(pad->model().args().lastLabel, pickers::meterLastLabel(last->second));
    auto* subtitle = pad->findChild<QLabel*>(QStringLiteral("meter.subtitle"));
    ASSERT_TRUE(subtitle);
    EXPECT_TRUE(subtitle->text().contains(Fmt::hourMeter(last->first))) << subtitle->text().toStdString();
    EXPECT_TRUE(subtitle->text().contains(pickers::meterLastLabel(last->second))) << subtitle->text().toStdString();
    // Up to one and a half hours on from the last closing, typed with a decimal comma.
    const qint64 whole = qint64(last->first) + 1;
    const double figure = double(whole) + 0.5;
    QTest::keyClicks(pad->readout()->lineEdit(), QString::number(whole) + QStringLiteral(",5"));
    settle();
    screenshot(QStringLiteral("pickers_e2e_pad_1440x900_light.png"));
    ASSERT_TRUE(pad->model().canSave()) << pad->saveText().toStdString();
    QTest::keyClick(pad->readout()->lineEdit(), Qt::Key_Return);
    const std::optional<MachineAndReading> got = qrd::testing::awaitResult(answer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->machine.fleetNo, QStringLiteral("NPIT-AD03"));
    ASSERT_TRUE(got->reading);
    EXPECT_EQ(got->reading->value, figure);
    EXPECT_EQ(got->reading->source(), MeterSource::typed);
    EXPECT_EQ(got->block, std::nullopt);
}

}  // namespace
}  // namespace qrd::test
