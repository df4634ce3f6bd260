#pragma once
// The logsheet page end to end: the program in this process (under Xvfb)
// against a backend of the suite's own, pinned at the demo mine's instant
// (Thursday 5 March 2026, 10:40 at the pits) and reset before every test, a
// fixture laid over the demo mine, a demo account signed in and the shell on
// the logsheet destination.
//
//   class StartFlow : public test::LogsheetBed {};
//   TEST_F(StartFlow, ...) { openSheet("clerk2@kestrel.test", "logsheet_not_started", "SPIT"); ... }
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_view.h"
#include "support/program_bed.h"

namespace qrd::test {

class LogsheetBed : public PinnedProgramBed {
protected:
    LogsheetController& sheet() { return Registry::instance().find<LogsheetController>(); }
    // The page on screen (the shell may hold pages it built before).
    LogsheetView* page() {
        for (QWidget* w : program_->window().findChildren<QWidget*>())
            if (auto* p = dynamic_cast<LogsheetView*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // `fixture` laid over the demo mine (none: the demo as it is), `email`
    // signed in, the shell on the logsheet at `siteCode`, the window `size`.
    void openSheet(const QString& email, const QString& fixture, const QString& siteCode, bool dark = false,
                   QSize size = {1440, 900}) {
        if (!fixture.isEmpty()) {
            const Answer loaded = backend().admin("POST", "/fixture", QJsonObject{{"name", fixture}});
            ASSERT_EQ(loaded.status, 200) << loaded.body.constData();
        }
        startSignedIn(email, NavId::logsheet, dark, size.width());
        program_->window().resize(size);
        auto* shell = Registry::instance().tryFind<ShellController>();
        ASSERT_TRUE(shell);
        if (shell->filter().site().code != siteCode) {
            shell->changeFilter(shell->filter().copyWith({.site = MineSite{siteCode, siteCode}}));
        }
        if (!waitFor([&] { return page() != nullptr; })) {
            screenshot(QStringLiteral("logsheet_flow_no_page.png"));
            FAIL() << "the logsheet page never showed";
        }
    }
    // Waits for the page to show `face`.
    bool reachFace(LogsheetFace face, int ms = 30000) {
        return waitFor(
            [&] {
                if (auto* p = page()) p->rebuildNow();
                return page() && page()->face() == face;
            },
            ms);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    template <class W = QWidget>
    W* onPage(const QString& key) {
        return page() ? page()->findChild<W*>(key) : nullptr;
    }
    // The sheet's machine of a fleet number; empty when it has none.
    QString idOf(const QString& fleetNo) {
        for (const Machine& m : sheet().machines())
            if (m.fleetNo == fleetNo) return m.id;
        return {};
    }
    // The number the live cell shows for a truck.
    QString countShown(const QString& truckId) {
        auto* count = onPage(QStringLiteral("logsheet.count.") + truckId);
        auto* label = count ? count->findChild<QLabel*>() : nullptr;
        return label ? label->text() : QString();
    }
    // Tab until the control with that key holds the keyboard.
    bool tabTo(const QString& key, int most = 400) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && now->objectName() == key) return true;
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    // The backend out of the program's reach: the health check fails and
    // every request of `userId`'s is dropped (the test's own reads go on).
    // Gives the fault's id for reachable().
    int unreachableFor(const QString& userId) {
        EXPECT_EQ(backend().admin("POST", "/health", QJsonObject{{"up", false}}).status, 200);
        const Answer cut =
            backend().admin("POST", "/faults", QJsonObject{{"match", QJsonObject{{"user", userId}}}, {"drop", true}});
        EXPECT_EQ(cut.status, 201) << cut.body.constData();
        return cut.json().toObject().value("id").toInt();
    }
    void reachable(int fault) {
        EXPECT_EQ(backend().admin("DELETE", "/faults/" + QString::number(fault)).status, 204);
        EXPECT_EQ(backend().admin("POST", "/health", QJsonObject{{"up", true}}).status, 200);
    }
    // The server refuses every write (POST and PATCH) of `table` with a 403
    // as PostgREST answers a missing right. Gives the faults' ids.
    QList<int> refuseWritesTo(const QString& table) {
        QList<int> ids;
        for (const char* method : {"POST", "PATCH"}) {
            const Answer fault = backend().admin(
                "POST", "/faults",
                QJsonObject{{"match", QJsonObject{{"method", method}, {"path", "/rest/v1/" + table + "*"}}},
                            {"status", 403},
                            {"body", QJsonObject{{"code", "42501"}, {"message", "permission denied for table " + table}}}});
            EXPECT_EQ(fault.status, 201) << fault.body.constData();
            ids << fault.json().toObject().value("id").toInt();
        }
        return ids;
    }
    QJsonArray server(const QString& pathAndQuery, const QString& as = QStringLiteral("admin@kestrel.test")) {
        const Answer a = backend().get("/rest/v1/" + pathAndQuery, backend().token(as));
        EXPECT_EQ(a.status, 200) << a.body.constData();
        return a.rows();
    }
    // The loads the server holds for a truck in an hour.
    QJsonArray loadsOf(const QString& truckId, const Instant& hour) {
        return server(QStringLiteral("production_transactions?truck_id=eq.%1&hour_slot=eq.%2&kind=eq.load")
                          .arg(truckId, hour.toUtc().toQDateTime().toString(Qt::ISODateWithMs)));
    }
    // Until the server holds `count` loads for the truck in the hour; a
    // failure says how many it holds.
    ::testing::AssertionResult loadsReach(const QString& truckId, const Instant& hour, qsizetype count,
                                          int ms = 60000) {
        qsizetype held = -1;
        if (waitFor([&] { return (held = loadsOf(truckId, hour).size()) == count; }, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << held << " loads on the server, not " << count;
    }
};

}  // namespace qrd::test
