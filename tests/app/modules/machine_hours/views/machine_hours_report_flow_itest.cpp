// The "Availability & Utilisation" report of North Pit's last closed week
// against the local backend with its awkward records, as the mine manager
// works it: the class grid, a class tap into availability narrowed to the
// class, a machine's card scrolled into view, its copy of B5:B9 and the
// link to the downtime page at one of its stops. The report's host is a
// test page that gives the controller its sections, as the reports page does.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/modules/machine_hours/machine_hours_online.h"
#include "app/modules/machine_hours/views/machine_hours_figure_sections.h"

namespace qrd::test {
namespace {

class MachineHoursReportFlow : public MachineHoursCases {};

// Taps the cell of the shown row whose name column reads `name`.
bool tapRow(MhGridView* view, const QString& name) {
    auto* table = view->table();
    auto* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!model->index(r, 0).data().toString().contains(name)) continue;
        const QRect cell = table->visualRect(model->index(r, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        return true;
    }
    return false;
}

TEST_F(MachineHoursReportFlow, ClassGridThenAClassThenAMachinesCardItsCopyAndTheDowntimeLink) {
    auto mh = week();
    mh->hostSections = QList<MachineHoursSection>{MachineHoursSection::summary, MachineHoursSection::availability};
    mh->pickedSection = MachineHoursSection::summary;
    shell_->goTo(NavId::reports);
    ASSERT_EQ(shell_->currentDestination(), NavId::reports);
    mh->onInit();

    QScrollArea page;
    page.setWidgetResizable(true);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    auto* sections = new MachineHoursFigureSections(*mh, body);
    v->addWidget(sections);
    v->addStretch(1);
    page.setWidget(body);
    // Short enough that a loader's card opens below the fold.
    page.resize(1440, 640);
    page.show();

    // The class grid, once the figures are read.
    ASSERT_TRUE(waitFor([&] { return sections->summary() && sections->summary()->grid(); }, 60000));
    ASSERT_TRUE(mh->figuresKeyHere().has_value());
    ASSERT_TRUE(waitFor([&] { return mh->figuresAsked().contains(*mh->figuresKeyHere()); }, 60000));
    ASSERT_FALSE(mh->error().has_value()) << mh->error()->toStdString();
    ASSERT_TRUE(waitFor([&] { return sections->summary() && sections->summary()->grid(); }, 30000));
    const auto shownGroups = sections->summary()->grid()->source()->shown();
    ASSERT_FALSE(shownGroups.isEmpty());

    // A class row opens availability narrowed to the class.
    ASSERT_TRUE(tapRow(sections->summary()->grid()->view(), titleOf(FleetGroup::loaders)));
    ASSERT_TRUE(waitFor([&] { return sections->availability() && sections->availability()->grid(); }, 30000));
    EXPECT_EQ(mh->section(), MachineHoursSection::availability);
    EXPECT_EQ(mh->bucketFilter(), std::optional(MachineBucket::loaders));
    for (const auto& row : sections->availability()->grid()->source()->shown()) {
        if (row.machine) {
            EXPECT_EQ(row.machine->bucket(), MachineBucket::loaders) << row.machine->machine.fleetNo.toStdString();
        }
    }

    // A machine opens its card and brings it into view.
    ASSERT_EQ(page.verticalScrollBar()->value(), 0);
    ASSERT_TRUE(tapRow(sections->availability()->grid()->view(), QStringLiteral("NPIT-EX03")));
    ASSERT_TRUE(waitFor([&] { return mh->card().has_value(); }, 30000));
    ASSERT_TRUE(waitFor(
        [&] { return sections->availability()->card() && !sections->availability()->card()->sheets().isEmpty(); },
        30000));
    EXPECT_TRUE(waitFor([&] { return page.verticalScrollBar()->value() > 0; }, 30000));
    EXPECT_TRUE(waitFor(
        [&] {
            const int top = sections->availability()->card()->mapTo(page.viewport(), QPoint(0, 0)).y();
            return std::abs(top - page.viewport()->height() / 10) <= 2;
        },
        30000));

    // Copy B5:B9: five lines (this machine has no registry to ask: ".").
    QGuiApplication::clipboard()->clear();
    auto* copy = sections->availability()->card()->sheets().first()->copyButton();
    ASSERT_NE(copy, nullptr);
    copy->click();
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 30000));
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 5) << QGuiApplication::clipboard()->text().toStdString();

    // "Downtime ›" on one of its stops: the downtime page at that stop.
    const auto card = mh->card();
    ASSERT_TRUE(card.has_value());
    ASSERT_FALSE(card->stops.isEmpty());
    const Downtime stop = card->stops.first().downtime;
    auto* go = sections->availability()->card()->findChild<QPushButton*>("mh.stop.downtime." + stop.id);
    ASSERT_NE(go, nullptr);
    go->click();
    EXPECT_EQ(shell_->currentDestination(), NavId::downtime);
    ASSERT_TRUE(shell_->scrubTime().has_value());
    const QDateTime at = stop.stoppedAt.toQDateTime().toLocalTime();
    EXPECT_EQ(shell_->scrubTime()->toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
    mh->onClose();
}

}  // namespace
}  // namespace qrd::test
