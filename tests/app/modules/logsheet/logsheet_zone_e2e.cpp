// The demo mine on a computer that keeps another zone than the pits' (UTC,
// as scripts/run meets it on a fresh machine): the program runs in that zone
// and the demo mine lays its shifts out in the same one, so the logsheet
// opens on the running shift with its loads, not on a shift nobody started.
#include <QJsonObject>
#include <QLabel>

#include "app/data/app_repository.h"
#include "logsheet_e2e.h"

namespace qrd::test {
namespace {

constexpr char kNorthPit[] = "c0000000-0000-4000-8000-000000000001";

class LogsheetZoneFlow : public LogsheetBed {
protected:
    static void SetUpTestSuite() { startPinnedAt(kDemoNow, QByteArrayLiteral("UTC")); }
};

TEST_F(LogsheetZoneFlow, UnderUtcTheSheetShowsTheRunningShiftWithItsLoads) {
    openSheet(QStringLiteral("clerk@kestrel.test"), {}, QStringLiteral("NPIT"));
    // The pinned instant is 08:40 UTC: the running shift is the day shift
    // from 06:00 in this zone.
    const QJsonArray running = server(
        QStringLiteral("shifts?select=id,shift_type,starts_at&status=eq.in_progress&site_id=eq.") + kNorthPit);
    ASSERT_EQ(running.size(), 1);
    const QJsonObject shift = running.first().toObject();
    EXPECT_EQ(shift.value("shift_type").toString(), QStringLiteral("day"));
    EXPECT_EQ(QDateTime::fromString(shift.value("starts_at").toString(), Qt::ISODate).toUTC(),
              QDateTime(QDate(2026, 3, 5), QTime(6, 0), Qt::UTC));
    const QString shiftId = shift.value("id").toString();

    ASSERT_TRUE(reachFace(LogsheetFace::desktop)) << toString(page()->face()).toStdString() << ", "
                                                  << sheet().windowLabel().toStdString();
    ASSERT_TRUE(sheet().shift());
    EXPECT_EQ(sheet().shift()->id, shiftId);
    EXPECT_FALSE(page()->findChildren<QLabel*>().isEmpty());
    for (const QLabel* label : page()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("has not been started"))) << label->text().toStdString();

    // Its loads, as many as the server holds for the shift.
    const int loads = int(server(QStringLiteral("production_transactions?select=id&kind=eq.load&shift_id=eq.") + shiftId)
                              .size());
    ASSERT_GT(loads, 0) << "the demo mine loads every hour begun";
    const auto shown = [&] {
        int n = 0;
        for (const ProductionTransaction& t : sheet().tx())
            if (t.shiftId == shiftId && t.kind == TransactionKind::load) ++n;
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return shown() == loads; }, 30000)) << shown() << " of " << loads << " loads";
    page()->rebuildNow();
    screenshot(QStringLiteral("logsheet_zone_utc_e2e.png"));
}

}  // namespace
}  // namespace qrd::test
