// The reports destination end to end: the program in this process against a
// backend pinned at the demo mine's instant (10:40 at the pits). The mine
// manager reaches Reports and opens the Meter Record by keyboard alone and
// comes back; the logsheet's link to the meter record of the shift before
// lands on it, and a request for the machine-hours summary replaces it with
// Availability & Utilisation; the catalogue (its top and its foot) and the
// meter record are kept as screenshots at three sizes in both themes. The
// South Pit clerk sees three entries, and opens the catalogue and the meter
// record from this device's copy while the server cannot be reached.
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "app/modules/machine_hours/controllers/machine_hours_controller.h"
#include "app/modules/machine_hours/views/machine_hours_report_view.h"
#include "app/modules/machine_hours/views/machine_hours_view.h"
#include "app/modules/reports/views/reports_view.h"
#include "support/program_bed.h"

namespace qrd::test {
namespace {

using reports_view::ReportPageKind;

class ReportsFlow : public PinnedProgramBed {
protected:
    ShellController& shell() { return Registry::instance().find<ShellController>(); }
    MachineHoursController& mh() { return Registry::instance().find<MachineHoursController>(); }
    // The reports page on screen (the shell may hold one it is ending).
    ReportsView* reports() {
        for (auto* v : program_->window().findChildren<ReportsView*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    bool onCatalogue() {
        return waitFor([&] { return reports() && reports()->catalogue() && reports()->catalogue()->isVisible(); });
    }
    // Until the meter record of the shown page has read its rows.
    bool meterRecordShown(int ms = 30000) {
        return waitFor(
            [&] {
                auto* page = reports() ? qobject_cast<MachineHoursReportView*>(reports()->reportPage()) : nullptr;
                if (!page || mh().loading() || mh().section() != MachineHoursSection::meters) return false;
                page->page()->redraw();
                auto* table = page->findChild<QTableView*>(QStringLiteral("mh.record.table"));
                return table && table->isVisible() && table->model()->rowCount() > 0;
            },
            ms);
    }
    // Tab until the control with that key holds the keyboard.
    bool tabTo(const QString& key, int most = 300) {
        for (int i = 0; i < most; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && now->objectName() == key) return true;
            QTest::keyClick(now ? now : &program_->window(), Qt::Key_Tab);
        }
        return false;
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    QStringList shownCards() {
        QStringList out;
        for (ReportCard* c : reports()->catalogue()->cards())
            if (c->isVisibleTo(reports())) out << c->spec().id;
        return out;
    }
};

TEST_F(ReportsFlow, TheManagerOpensTheMeterRecordByKeyboardAndLinksLandOnTheReports) {
    startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::dashboard);
    // Reports, with the keyboard alone.
    ASSERT_TRUE(tabTo(QStringLiteral("nav.reports")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return shell().currentDestination() == NavId::reports; }));
    ASSERT_TRUE(onCatalogue());
    EXPECT_EQ(shownCards(), (QStringList{"hourly", "diesel-sheet", "shift", "daily", "utilisation", "meters",
                                         "diesel-summary", "downtime", "monthly"}));
    ASSERT_TRUE(tabTo(QStringLiteral("reports.card.meters")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return reports()->pageKind() == std::optional(ReportPageKind::meters); }));
    ASSERT_TRUE(meterRecordShown()) << "the meter record never showed its rows";
    EXPECT_EQ(mh().site()->code, QStringLiteral("NPIT"));
    auto* page = qobject_cast<MachineHoursReportView*>(reports()->reportPage());
    EXPECT_EQ(page->title()->text(), QStringLiteral("Meter Record"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("mh.section")), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), reports()->reportPage()) << "the keyboard follows into the page";
    // Back, by the keyboard: the catalogue, with the keyboard on the card it left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(onCatalogue());
    EXPECT_FALSE(reports()->openId().has_value());
    EXPECT_EQ(QApplication::focusWidget(), reports()->catalogue()->card(QStringLiteral("meters")))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + " " +
                                              QApplication::focusWidget()->metaObject()->className()
                                        : std::string("nowhere"));
    settle();
    EXPECT_TRUE(mh().hostSections().isEmpty());

    // The logsheet's link to the meter record of the shift before the running one.
    const QDateTime nightStart(QDate(2026, 3, 4), QTime(18, 0));
    const ShiftSpan before{ShiftKind::night, TimeRange{nightStart, nightStart.addSecs(12 * 3600)}};
    shell().goTo(NavId::logsheet);
    shell().showMeterRecordFor(before, QStringLiteral("NPIT"));
    ASSERT_TRUE(waitFor([&] { return reports() && reports()->pageKind() == std::optional(ReportPageKind::meters); }));
    ASSERT_TRUE(meterRecordShown());
    EXPECT_EQ(mh().window().start, before.range.start);
    EXPECT_EQ(mh().window().end, before.range.end);

    // While it is open, a request for the machine-hours summary replaces it.
    shell().showMachineHoursFor(QStringLiteral("NPIT"), {.section = MachineHoursSection::summary});
    ASSERT_TRUE(waitFor([&] { return reports()->pageKind() == std::optional(ReportPageKind::utilisation); }));
    settle();
    page = qobject_cast<MachineHoursReportView*>(reports()->reportPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title()->text(), QStringLiteral("Availability & Utilisation"));
    EXPECT_EQ(mh().hostSections(),
              (QList<MachineHoursSection>{MachineHoursSection::summary, MachineHoursSection::availability}));
    EXPECT_EQ(mh().section(), MachineHoursSection::summary);
    EXPECT_EQ(shell().backHandlerCount(), 1u);
}

TEST_F(ReportsFlow, TheCatalogueAndTheMeterRecordAtThreeSizesInBothThemes) {
    startSignedIn(QStringLiteral("manager@kestrel.test"), NavId::reports);
    ASSERT_TRUE(onCatalogue());
    // The pointer is off the cards, so that none shows its hover.
    inEachThemeAndSize({QSize(1440, 900), QSize(1024, 768), QSize(420, 860)}, [&](const QString& at) {
        ASSERT_TRUE(onCatalogue());
        settle();
        screenshot(QStringLiteral("reports_catalogue_") + at);
        // Its foot: the last groups, the announced cards with their notes.
        QScrollBar* bar = reports()->catalogue()->scroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        screenshot(QStringLiteral("reports_catalogue_end_") + at);
        reports()->catalogue()->card(QStringLiteral("meters"))->click();
        ASSERT_TRUE(meterRecordShown()) << at.toStdString();
        settle();
        screenshot(QStringLiteral("reports_meter_record_") + at);
        ASSERT_TRUE(shell().handleSystemBack());
    });
}

TEST_F(ReportsFlow, TheSouthPitClerkSeesThreeEntriesAndOpensThemFromThisDeviceOffline) {
    startSignedIn(QStringLiteral("clerk2@kestrel.test"), NavId::reports);
    ASSERT_TRUE(onCatalogue());
    EXPECT_EQ(shownCards(), (QStringList{"hourly", "diesel-sheet", "meters"}));
    for (const char* head : {"reports.group.everyHour", "reports.group.everyShift", "reports.group.overAPeriod"})
        EXPECT_NE(reports()->findChild<QWidget*>(QString::fromLatin1(head)), nullptr) << head;
    EXPECT_EQ(reports()->findChild<QWidget*>(QStringLiteral("reports.group.everyDay")), nullptr);
    reports()->catalogue()->card(QStringLiteral("meters"))->click();
    ASSERT_TRUE(meterRecordShown()) << "online";
    EXPECT_EQ(mh().site()->code, QStringLiteral("SPIT"));
    const int rows = reports()->reportPage()->findChild<QTableView*>(QStringLiteral("mh.record.table"))->model()->rowCount();
    ASSERT_TRUE(queueDrained());
    const QByteArray digest = backend().admin("GET", "/dump?digest").body;

    // The server out of reach: the catalogue and the meter record as before.
    cutOff();
    ASSERT_TRUE(shell().handleSystemBack());
    ASSERT_TRUE(onCatalogue());
    shell().goTo(NavId::dashboard);
    shell().goTo(NavId::reports);
    ASSERT_TRUE(onCatalogue());
    EXPECT_EQ(shownCards(), (QStringList{"hourly", "diesel-sheet", "meters"}));
    reports()->catalogue()->card(QStringLiteral("meters"))->click();
    ASSERT_TRUE(meterRecordShown()) << "from this device's copy";
    EXPECT_EQ(reports()->reportPage()->findChild<QTableView*>(QStringLiteral("mh.record.table"))->model()->rowCount(),
              rows);
    ASSERT_TRUE(shell().handleSystemBack());
    ASSERT_TRUE(onCatalogue());

    // Back in reach: nothing was written, so nothing goes twice.
    restore();
    ASSERT_TRUE(queueDrained());
    EXPECT_EQ(backend().admin("GET", "/dump?digest").body, digest);
}

}  // namespace
}  // namespace qrd::test
