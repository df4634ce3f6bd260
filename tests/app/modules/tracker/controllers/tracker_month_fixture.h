#pragma once
// South Pit's March 2026 as the drafting, pace and saving tests set it up:
// its four streams (2 Burden, Blast gain, Rehandle, Seam 2 coal), factors of
// the test's choosing, days signed by closed shifts, and the planner's
// rights. The clock reads Thursday 5 March, 10:40, so the 1st to the 4th are
// closed days.
#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>

#include "tests/app/modules/tracker/controllers/tracker_fixture.h"

namespace qrd::test {

class TrackerMonth : public TrackerFixture {
protected:
    std::unique_ptr<TrackerController> c_;

    void SetUp() override {
        TrackerFixture::SetUp();
        standardSite();
        showSouthPit();
    }
    void TearDown() override {
        c_.reset();
        TrackerFixture::TearDown();
    }

    // March's factors; fractions (0.12 is 12 %).
    void factorsOfMarch(std::optional<double> rehandle = 0.12, std::optional<double> blastGain = 0.03,
                        double density = 1.5) {
        held(QList<SiteFactors>{factorsFrom("f-mar", dayOf2026(3, 1), rehandle, blastGain, density)});
    }
    // South Pit with a change (its coal unit, its recovery), here and on the server.
    void southPit(const std::function<void(Site&)>& change) {
        Site s = trackerSite(kSouthSite, "SPIT");
        change(s);
        store_->sites = {s, trackerSite(kNorthSite, "NPIT")};
        held(store_->sites);
    }
    // A closed day shift on each of the days of March.
    void signMarch(const QList<int>& days) {
        QList<Shift> shifts;
        for (const int d : days) {
            shifts << dayShift(QStringLiteral("s-%1").arg(d), QDate(2026, 3, d), ShiftStatus::closed);
        }
        held(shifts);
        store_->shifts += shifts;
    }
    // Whole-day rows of March for one stream, day to BCM.
    void fileMarch(const QString& stream, const QMap<int, double>& byDay) {
        QList<ProductionPlan> rows;
        for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
            rows << planOn(QStringLiteral("p-%1-%2").arg(stream).arg(it.key()), stream, dayOf2026(3, it.key()),
                           it.value());
        }
        held(rows);
    }
    // The grids hold the same cells with figures within 1e-9.
    static ::testing::AssertionResult sameGrid(const TrackerGrid& actual, const TrackerGrid& expected) {
        QStringList wrong;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (!actual.contains(it.key()) || std::abs(actual.value(it.key()) - it.value()) > 1e-9) {
                wrong << QStringLiteral("%1 day %2: %3 expected, %4")
                             .arg(it.key().materialId)
                             .arg(it.key().day)
                             .arg(it.value())
                             .arg(actual.contains(it.key()) ? QString::number(actual.value(it.key())) : "none");
            }
        }
        for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
            if (!expected.contains(it.key())) {
                wrong << QStringLiteral("%1 day %2: %3, none expected").arg(it.key().materialId).arg(it.key().day).arg(it.value());
            }
        }
        if (wrong.isEmpty()) return ::testing::AssertionSuccess();
        wrong.sort();
        return ::testing::AssertionFailure() << wrong.join("; ").toStdString();
    }
    TrackerController& open() {
        c_ = make();
        return *c_;
    }
};

}  // namespace qrd::test
