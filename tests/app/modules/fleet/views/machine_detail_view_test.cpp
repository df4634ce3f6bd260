// The machine page over the fleet controller: the empty page, the header's
// chips and doors, the conditional rows of what a machine carries, the
// factors card of haulers and dozers, a site not held, a machine removed
// while shown, the right at the machine's site for "Edit", and record texts
// shown as written.
#include "app/modules/fleet/views/machine_detail_view.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "app/components/common/status_pill.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "support/wait_for.h"
#include "tests/app/modules/fleet/views/fleet_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::fleet_pages {
namespace {

using namespace machine_page;

// Sets the fleet controller's state, redraws the machine page and reads back what its header,
// cards and rows hold. Input goes in through the controller: the viewed id, the list of machines
// and the rights granted; output is read from the page's widgets through page_. open() puts the
// page up and must come before show(), which changes the list and redraws the page already
// standing. Changes made by show() stay in the controller until the test ends, so each table case
// hands over a complete machine rather than relying on what the case before left.
class MachineDetailViewTest : public FleetPageOn<MachineDetailView> {
protected:

    // The id is set before the page is shown, so the first drawing already has its machine; an
    // empty id gives the empty page.
    MachineDetailView& open(const QString& id, QSize size = {1100, 1400}, Brightness b = Brightness::light) {
        c_->viewedId = id;
        return showPage(size, b);
    }
    // Puts the machine in the controller's list and makes it the viewed one. A row with the same
    // id is replaced where it stands, so the order of the list is kept.
    void show(const Machine& m) {
        QList<Machine> all = c_->machines();
        for (Machine& x : all)
            if (x.id == m.id) x = m;
        // An id the controller does not hold yet is added at the end; without this the viewed id
        // would name no machine and the page would be empty.
        if (!c_->byId(m.id)) all.append(m);
        c_->machines = all;
        c_->viewedId = m.id;
        redraw();
    }
    _Body* body() { return page_->body(); }
    std::optional<QString> carries(const QString& key) { return body()->carries()->rows()->valueOf(key); }
    // findChildren takes hidden children too, so a chip that is merely hidden still counts, and
    // the lists are compared in order.
    QStringList chipTexts() {
        QStringList out;
        for (auto* chip : body()->header()->chipRow()->findChildren<TagChip*>()) out << chip->text();
        return out;
    }
};

TEST_F(MachineDetailViewTest, NoMachineChosenThenTheMachineThenGoneAgain) {
    open(QString());
    EXPECT_TRUE(page_->showsEmpty());
    c_->viewedId = QStringLiteral("ex1");
    redraw();
    EXPECT_FALSE(page_->showsEmpty());
    EXPECT_EQ(body()->header()->title()->text(), "NPIT-EX01");
    // Deleted elsewhere and read again.
    QList<Machine> rest = fleet();
    // Takes out ex1, which stands first in fleet(). The test leaves viewedId as it was, so the
    // page has to turn empty because the lookup finds nothing.
    rest.removeFirst();
    c_->machines = rest;
    redraw();
    EXPECT_TRUE(page_->showsEmpty());
}

TEST_F(MachineDetailViewTest, TheHeaderNamesTheClassAndCarriesItsChips) {
    open("ex1");
    // A null subtitle means the case does not check it; the chips are compared in every case.
    struct Case {
        const char* what;
        std::function<void(Machine&)> change;
        const char* subtitle;
        QStringList chips;
    };
    const QString sep = QStringLiteral("  \u00b7  ");
    // Each case changes one aspect of ex1. INACTIVE takes the place of the status chip, so standby
    // is not named. The guess chip needs exactly "group"; "Group" adds nothing. The other type is
    // trimmed: "  Generator " reads "Generator", and a single space counts as untold and falls
    // back to "Other".
    const Case cases[] = {
        {"an excavator", [](Machine&) {}, "Excavator  \u00b7  Digs at the face and loads trucks",
         {"NPIT", "AVAILABLE", "BUCKET FACTOR"}},
        {"inactive on standby", [](Machine& m) { m.active = false, m.status = MachineStatus::standby; },
         nullptr, {"NPIT", "INACTIVE", "BUCKET FACTOR"}},
        {"make guessed", [](Machine& m) { m.identitySource = QStringLiteral("group"); }, nullptr,
         {"NPIT", "AVAILABLE", "BUCKET FACTOR", "MAKE/MODEL GUESSED FOR THE CLASS"}},
        {"guessed in another word", [](Machine& m) { m.identitySource = QStringLiteral("Group"); }, nullptr,
         {"NPIT", "AVAILABLE", "BUCKET FACTOR"}},
        {"a site not held", [](Machine& m) { m.siteId = QStringLiteral("site-gone"); }, nullptr,
         {"--", "AVAILABLE", "BUCKET FACTOR"}},
        {"a generator",
         [](Machine& m) { m.machineClass = MachineClass::other, m.otherType = QStringLiteral("  Generator "); },
         "Generator  \u00b7  Anything else - you will be asked what it is", {"NPIT", "AVAILABLE", "BUCKET FACTOR"}},
        {"class other untold", [](Machine& m) { m.machineClass = MachineClass::other, m.otherType = QStringLiteral(" "); },
         "Other  \u00b7  Anything else - you will be asked what it is", {"NPIT", "AVAILABLE", "BUCKET FACTOR"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh copy for each case: "make guessed" expects AVAILABLE again right after the
        // inactive one.
        Machine m = *machine("ex1");
        k.change(m);
        show(m);
        if (k.subtitle) {
            EXPECT_EQ(body()->header()->subtitle()->text(), k.subtitle);
        }
        EXPECT_EQ(chipTexts(), k.chips);
    }
    EXPECT_TRUE(sep.size() == 5);
}

TEST_F(MachineDetailViewTest, WhatItCarriesShowsEachRowUnderItsCondition) {
    open("ex1");
    const QString dash = QStringLiteral("\u2014");
    // rows is the complete list of keys in order, so an extra row fails as well as a missing one.
    // values names only the texts worth checking, and a null caption is not checked.
    struct Case {
        const char* what;
        std::function<Machine()> make;
        QStringList rows;
        QList<QPair<QString, QString>> values;
        const char* caption;
        bool factors;
    };
    // A missing figure follows one of three rules. The class's own figures keep their row and show
    // a dash, as the water truck's tank does. A tank on an excavator has a row only when it is
    // set. Haul speeds fall back to a marked default, 25 loaded and 35 empty. Numbers drop
    // needless decimals: 500 reads "500 L", 120.5 reads "120.5 m3". The tipper has tray rows but
    // neither speeds nor the factors card.
    const Case cases[] = {
        {"an excavator without figures",
         [&] {
             Machine m = *machine("ex1");
             m.bucketSizeM3.reset(), m.bucketFactor.reset();
             return m;
         },
         {"bucketSize:f", "bucketFactor:f", "bcmRule:t"},
         {{"bucketSize", dash}, {"bucketFactor", dash}, {"bcmRule", "Bucket factor"}},
         "The bucket figures its class is captured with.", false},
        {"an excavator with a tank", [&] {
             Machine m = *machine("ex1");
             m.tankCapacityL = 500;
             return m;
         },
         {"bucketSize:f", "bucketFactor:f", "tank:f", "bcmRule:t"},
         {{"bucketSize", "6 m3"}, {"bucketFactor", "0.85"}, {"tank", "500 L"}}, nullptr, false},
        {"an RDT without speeds",
         [&] {
             Machine m = machineRow("rd1", "NPIT-RD01", MachineClass::rdt);
             m.capacityM3 = 120.5;
             return m;
         },
         {"trayCapacity:f", "loadFactor:f", "speedLoaded:f", "speedEmpty:f", "bcmRule:t"},
         {{"trayCapacity", "120.5 m3"}, {"speedLoaded", "25 km/h (default)"}, {"speedEmpty", "35 km/h (default)"}},
         "The tray figures its class is captured with.", true},
        {"an ADT with speeds",
         [&] {
             Machine m = *machine("ad1");
             m.speedLoadedKmh = 22.5, m.speedEmptyKmh = 40;
             return m;
         },
         {"trayCapacity:f", "loadFactor:f", "speedLoaded:f", "speedEmpty:f", "bcmRule:t"},
         {{"speedLoaded", "22.5 km/h"}, {"speedEmpty", "40 km/h"}, {"loadFactor", "0.9"}}, nullptr, true},
        {"a tipper",
         [&] {
             Machine m = machineRow("tp1", "NPIT-TP01", MachineClass::tipper);
             m.capacityM3.reset(), m.loadFactor.reset();
             return m;
         },
         {"trayCapacity:f", "loadFactor:f", "bcmRule:t"}, {{"trayCapacity", dash}}, nullptr, false},
        {"a water truck without a tank",
         [&] {
             Machine m = machineRow("wt1", "NPIT-WT01", MachineClass::water_truck);
             m.capacityM3.reset(), m.loadFactor.reset(), m.bcmMethod = BcmMethod::none;
             return m;
         },
         {"tank:f", "bcmRule:t"}, {{"tank", dash}, {"bcmRule", "Not set"}},
         "The plant figures its class is captured with.", false},
        {"a dozer", [&] { return *machine("dz1"); }, {"trayCapacity:f", "loadFactor:f", "bcmRule:t", "hourlyRate:f"},
         {{"hourlyRate", "300 bcm/hr"}}, "The blade figures its class is captured with.", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        show(k.make());
        EXPECT_EQ(body()->carries()->rows()->keys(), k.rows);
        for (const auto& [key, value] : k.values) EXPECT_EQ(carries(key), value) << key.toStdString();
        if (k.caption) {
            EXPECT_EQ(body()->carries()->caption()->text(), k.caption);
        }
        // isVisibleTo asks whether the card would show if the page did, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(body()->factorsCard()->isVisibleTo(page_), k.factors);
        if (k.factors) {
            // The page is reused from case to case, rd1 then ad1, so this catches a factors panel
            // still holding the machine before.
            EXPECT_EQ(body()->factors()->machine().id, c_->viewedId().value());
        }
    }
}

TEST_F(MachineDetailViewTest, ServiceAndRecordRowsWithASiteNotHeld) {
    Machine m = *machine("ex1");
    // Johannesburg is two hours ahead of UTC, so 23:00 on the 31st is 01:00 on 1 January; a date
    // taken in UTC would read 2025-12-31.
    m.inServiceOn = Instant::utc(2025, 12, 31, 23, 0);  // the 1st in Johannesburg
    m.hoursAtAcquisition = 1234;
    m.updatedAt = Instant::utc(2026, 7, 1, 8);
    m.sourceRef = QStringLiteral("sheet row 14");
    open("ex1");
    show(m);
    EXPECT_EQ(body()->service()->rows()->valueOf("inService"), "2026-01-01");
    // Hours keep one decimal even when whole, unlike the capacities and speeds.
    EXPECT_EQ(body()->service()->rows()->valueOf("hoursOnArrival"), "1234.0");
    EXPECT_EQ(body()->service()->rows()->valueOf("contractor"), "Kestrel Plant");
    EXPECT_EQ(body()->record()->rows()->valueOf("site"), "North Pit");
    EXPECT_EQ(body()->record()->rows()->valueOf("added"), "2026-03-07");
    EXPECT_EQ(body()->record()->rows()->valueOf("changed"), "2026-07-01");
    EXPECT_EQ(body()->record()->rows()->valueOf("importedAs"), "sheet row 14");
    EXPECT_EQ(body()->record()->rows()->valueOf("notes"), QStringLiteral("\u2014"));
    // The same machine with only its site changed: the record row falls back to a dash, where the
    // header's chip shows "--".
    m.siteId = QStringLiteral("site-gone");
    show(m);
    EXPECT_EQ(body()->record()->rows()->valueOf("site"), QStringLiteral("\u2014"));
    // Hours for this machine passes the code as the chip shows it.
    body()->header()->hours()->click();
    settle();
    // ASSERT rather than EXPECT, because the next line reads through the optional.
    ASSERT_TRUE(shell_->machineHoursIntent().has_value());
    EXPECT_EQ(shell_->machineHoursIntent()->machineId, std::optional<QString>("ex1"));
    EXPECT_EQ(shell_->currentDestination(), NavId::machineHours);
}

TEST_F(MachineDetailViewTest, EditFollowsTheRightAtTheMachinesSite) {
    struct Case {
        const char* who;
        SitePermissions perms;
        const char* id;
        bool edit;
    };
    // The two supervisor cases hold the same grant and differ only in the machine, so the site
    // alone decides. The clerk has a grant at the machine's own site but for another right, which
    // must not open "Edit". The organisation-wide grant reaches a South Pit machine.
    for (const Case& k : {Case{"admin", {{kOrgWide, {kManage}}}, "sad1", true},
                          Case{"North Pit supervisor at North Pit", {{kNorth, {kManage}}}, "ad1", true},
                          Case{"North Pit supervisor at South Pit", {{kNorth, {kManage}}}, "sad1", false},
                          Case{"clerk", {{kNorth, {QStringLiteral("logsheet.capture")}}}, "ad1", false}}) {
        SCOPED_TRACE(k.who);
        // Granted before the page is opened, so its first drawing already goes by these rights.
        grant(k.perms);
        open(k.id);
        EXPECT_EQ(body()->header()->edit()->isVisibleTo(page_), k.edit);
        // The door to the hours needs no right to manage: it shows in all four cases.
        EXPECT_TRUE(body()->header()->hours()->isVisibleTo(page_));
        window_.reset();
    }
}

TEST_F(MachineDetailViewTest, RecordTextsAreShownAsWritten) {
    Machine m = *machine("ex1");
    m.fleetNo = QStringLiteral("<b>EX01</b>");
    m.notes = QStringLiteral("<i>new</i>");
    open("ex1");
    show(m);
    EXPECT_EQ(body()->header()->title()->text(), "<b>EX01</b>");
    // text() returns the tags whether or not they are rendered, so the comparison above cannot
    // tell. A QLabel left on its default AutoText would draw this as a bold EX01.
    EXPECT_EQ(body()->header()->title()->textFormat(), Qt::PlainText);
    // Goes through every label on the page, so the notes are covered as well as the title,
    // wherever the page puts them.
    for (QLabel* l : page_->findChildren<QLabel*>()) {
        if (l->text().contains('<')) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
    }
    const QStringList own = test::ownSheets<>(page_);
    EXPECT_TRUE(own.isEmpty()) << own.join("\n").toStdString();
}

TEST_F(MachineDetailViewTest, ScreenshotsOfAHaulerAndAnExcavator) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        Machine ad = *machine("ad1");
        // Brings in the chip for a guessed make and model, so the picture shows the header with
        // its extra chip.
        ad.identitySource = QStringLiteral("group");
        open("ad1", {1100, 1300}, b);
        show(ad);
        window_->grab(QStringLiteral("machine_detail_hauler_%1.png").arg(theme));
        show(*machine("ex1"));
        window_->grab(QStringLiteral("machine_detail_excavator_%1.png").arg(theme));
        // Brightness is given only through open(), so the window is dropped and the next theme
        // gets a new one; the excavator above shares the hauler's window.
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::fleet_pages
