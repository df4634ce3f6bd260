// The excavator card end to end on the pinned demo mine: the North Pit
// clerk records, takes off and corrects loads in the current hour by
// keyboard alone, and the server holds each row.
#include <QJsonObject>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/logsheet_e2e.h"

namespace qrd::test {
namespace {

class CardFlow : public LogsheetBed {
protected:
    QString idOf(const QString& fleetNo) {
        for (const Machine& m : sheet().machines())
            if (m.fleetNo == fleetNo) return m.id;
        return {};
    }
    QJsonArray rowsOf(const QString& truckId, const Instant& hour, const QString& kind) {
        return server(QStringLiteral("production_transactions?truck_id=eq.%1&hour_slot=eq.%2&kind=eq.%3&order=captured_at")
                          .arg(truckId, hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs), kind));
    }
};

TEST_F(CardFlow, TheClerkRecordsUndoesAndCorrectsLoadsByKeyboard) {
    openSheet(QStringLiteral("clerk@kestrel.test"), QString(), QStringLiteral("NPIT"));
    ASSERT_TRUE(reachFace(LogsheetFace::desktop));
    settle();
    const QString ad01 = idOf(QStringLiteral("NPIT-AD01"));
    ASSERT_FALSE(ad01.isEmpty());
    const Instant hour = sheet().selectedHour();
    const QString plusKey = QStringLiteral("logsheet.plus.") + ad01;
    ASSERT_TRUE(waitFor([&] { return onPage(plusKey) != nullptr; })) << "AD01's live cell under EX01";
    const int before = rowsOf(ad01, hour, "load").size();
    onPage(QStringLiteral("logsheet.unit.select.") + idOf(QStringLiteral("NPIT-EX01")))->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(plusKey)) << "Tab reaches +1";
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        page()->rebuildNow();
        settle();
        ASSERT_TRUE(QApplication::focusWidget()) << "after press " << i + 1;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), plusKey) << "the focus stays on +1 through the rebuild";
    }
    screenshot(QStringLiteral("card_e2e_after_loads_1440x900_light.png"));
    QJsonArray loads;
    ASSERT_TRUE(waitFor([&] {
        loads = rowsOf(ad01, hour, "load");
        return loads.size() == before + 3;
    })) << loads.size() << " loads on the server, " << before << " before";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loads[before + i].toObject().value("load_number").toInt(), before + i + 1) << "numbered on";

    // Enter on the count: one less and a reason.
    const QString countKey = QStringLiteral("logsheet.count.") + ad01;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_EQ(QApplication::focusWidget()->objectName(), countKey) << "Shift+Tab from +1 reaches the count";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    auto* layer = OverlayLayer::topmost(&program_->window());
    ASSERT_TRUE(layer);
    auto* dialog = qobject_cast<AppDialog*>(layer->content());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(tabTo(QStringLiteral("logsheet.correct.minus"), 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* reason = dialog->findChild<AppTextField*>(QStringLiteral("logsheet.reason"));
    ASSERT_TRUE(reason);
    for (int i = 0; i < 10 && QApplication::focusWidget() != reason->editor(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Counted twice");
    screenshot(QStringLiteral("card_e2e_correction_1440x900_light.png"));
    ASSERT_TRUE(tabTo(QStringLiteral("logsheet.reason.save"), 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QJsonArray corrections;
    ASSERT_TRUE(waitFor([&] {
        corrections = rowsOf(ad01, hour, "correction");
        return corrections.size() == 1;
    }));
    EXPECT_EQ(corrections[0].toObject().value("loads").toInt(), -1);
    EXPECT_EQ(corrections[0].toObject().value("reason").toString(), "Counted twice");
}

}  // namespace
}  // namespace qrd::test
