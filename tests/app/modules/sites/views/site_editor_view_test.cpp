// The site editor over the sites controller: its title and footer for a new
// and an existing pit, the preview following both dropdowns, the planning
// block with and without the right and its density part, the panels only on
// a pit that exists, the opening scrolled to the tanks, the checks and a
// refused save keeping what was typed, the whole site it writes, the
// timezones kept, an account of no organisation, the Tab walk, and
// screenshots light and dark.
#include "app/modules/sites/views/site_editor_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/sites/views/site_breaks_panel.h"
#include "app/modules/sites/views/site_tanks_panel.h"
#include "support/typed_child.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

// The period is cut back to the first of the month of starts, while effectiveFrom keeps the exact
// day. A row starting on 15 July would have period 1 July and effectiveFrom 15 July. The rows in
// these tests all start on a first, so both are the same instant there.
SiteFactors factorsRow(const QString& id, QDate starts, double density, const QString& siteId = kNorth) {
    SiteFactors f;
    f.id = id;
    f.orgId = kOrg;
    f.siteId = siteId;
    f.period = Instant::localMidnight(QDate(starts.year(), starts.month(), 1));
    f.effectiveFrom = Instant::localMidnight(starts);
    f.bcmPerHour = 450;
    f.scheduledHours = 22;
    f.coalDensity = density;
    f.source = FactorSource::tracker;
    return f;
}

// Drives the real page through the controller c_. The helpers take care of the two waits a test
// needs: a redraw after a change on the page, and the end of the save's future before its result
// is read.
class SiteEditorViewTest : public SitesPageOn<SiteEditorView> {
protected:
    // The controller gets the site and the focus before the page is shown, because the page takes
    // both from it while opening. A test that opens twice resets window_ in between.
    SiteEditorView& open(const std::optional<Site>& site, QSize size = {1440, 900}, Brightness b = Brightness::light,
                         std::optional<QString> focus = std::nullopt) {
        c_->openEditor(site, std::nullopt, focus);
        return showPage(size, b);
    }
    // Looks the row up by value, so a test does not depend on the order of the options. The menu
    // is opened first and the row picked from it, as a user would, and the redraw lets the page
    // take in the new choice.
    template <class T>
    void pick(SearchableDropdown<T>* choice, const T& value) {
        int row = -1;
        for (int i = 0; i < choice->options().size(); ++i)
            if (choice->options()[i].value == value) row = i;
        // A value that is not offered leaves row at -1 and fails here. ASSERT returns from this
        // helper only, so the calling test runs on with the old choice.
        ASSERT_GE(row, 0);
        choice->openMenu();
        choice->pickRow(row);
        redraw();
    }
    // A hidden label counts as no error even if it still holds an old sentence. isVisibleTo asks
    // about the label relative to the page, so the answer does not depend on the window being on
    // screen.
    QString error() {
        return page_->errorLabel()->isVisibleTo(page_) ? page_->errorLabel()->text() : QString();
    }
    QLabel* label(const QString& key) { return page_->findChild<QLabel*>(key); }
    // Needed only where the save reaches the controller. A save stopped by the page's own checks
    // is followed by a plain redraw instead. It returns void because ASSERT_TRUE can only be used
    // in such a function.
    void finishSave() {
        ASSERT_TRUE(waitFor([&] { return page_->lastSave().isFinished(); }));
        redraw();
    }
    QList<Site> sentSites() const { return sent<Site>(); }
};

TEST_F(SiteEditorViewTest, TitleFooterAndPanelsForANewAndAnExistingPit) {
    struct Case {
        const char* name;
        std::optional<Site> site;
        QString title, save;
        bool panels;
    };
    const Case cases[] = {
        {"a new pit", std::nullopt, "Add a site", "Add site", false},
        {"North Pit", siteRow(kNorth, "NPIT", "North Pit"), "Edit NPIT", "Save changes", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open(k.site);
        EXPECT_EQ(page_->title()->text(), k.title);
        EXPECT_EQ(page_->saveButton()->text(), k.save);
        EXPECT_TRUE(page_->saveButton()->isEnabled());
        EXPECT_EQ(page_->cancelButton()->text(), "Cancel");
        // For a new pit the panels are not built at all, so the pointers are null and not just
        // hidden widgets.
        EXPECT_EQ(page_->breaksPanel() != nullptr, k.panels);
        EXPECT_EQ(page_->tanksPanel() != nullptr, k.panels);
        EXPECT_EQ(page_->findChild<QWidget*>("site.panels") != nullptr, k.panels);
        QStringList blocks;
        for (QWidget* b : page_->blocks()) blocks << b->objectName();
        // The blocks are compared as one ordered list, so a block moved, added or dropped fails
        // the test. The panels have their place between the planning block and the error line.
        QStringList expected{"site.head",     "site.identity",       "site.geometry", "site.shift_choices",
                             "site.preview_block", "site.timezone_block", "site.planning_block"};
        if (k.panels) expected << "site.panels";
        expected << "site.error_block" << "site.footer";
        EXPECT_EQ(blocks, expected);
        // Saving shows on the button and holds it.
        c_->saving = true;
        // The flag is set by hand, so the button's held state can be looked at without a send
        // under way. The page shows it only after a redraw.
        redraw();
        EXPECT_EQ(page_->saveButton()->text(), "Saving...");
        EXPECT_FALSE(page_->saveButton()->isEnabled());
        c_->saving = false;
        redraw();
        // The label has to come back as this case's own, "Add site" or "Save changes", and not as
        // one shared text.
        EXPECT_EQ(page_->saveButton()->text(), k.save);
        EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());
        window_.reset();
    }
}

TEST_F(SiteEditorViewTest, ThePreviewFollowsBothDropdowns) {
    open(siteRow(kNorth, "NPIT", "North Pit"));
    EXPECT_EQ(page_->preview()->text(), "Day 06:00 - 18:00   Night 18:00 - 06:00");
    EXPECT_EQ(page_->dayStartChoice()->options().size(), 24);
    EXPECT_EQ(page_->dayStartChoice()->options().last().label, "23:00");
    QStringList lengths;
    for (const auto& o : page_->shiftHoursChoice()->options()) lengths << o.label;
    EXPECT_EQ(lengths, (QStringList{"8 hours", "10 hours", "11 hours", "12 hours"}));
    // The shift is still 12 hours here: 22 + 12 = 34, which is 10:00 past midnight, and the night
    // runs from there back to 22:00.
    pick(page_->dayStartChoice(), 22);
    EXPECT_EQ(page_->preview()->text(), "Day 22:00 - 10:00   Night 10:00 - 22:00");
    pick(page_->shiftHoursChoice(), 8);
    // 22 + 8 = 30 gives 06:00, and the night follows at once until 14:00. Two 8-hour shifts leave
    // 14:00 to 22:00 uncovered, and the preview does not stretch the night to fill it.
    EXPECT_EQ(page_->preview()->text(), "Day 22:00 - 06:00   Night 06:00 - 14:00");
    // The expected text comes from SiteShifts itself, so this line only proves that the page shows
    // the same one. The two checks after it make sure the text names the chosen hour and length.
    EXPECT_EQ(page_->derivation()->text(), SiteShifts(22, 8).labels().derivation);
    EXPECT_TRUE(page_->derivation()->text().contains("(22:00)"));
    EXPECT_TRUE(page_->derivation()->text().contains("8-hour"));
}

TEST_F(SiteEditorViewTest, ThePlanningBlockIsReadOnlyWithoutTheRightAtThePit) {
    struct Case {
        const char* name;
        SitePermissions perms;
        std::optional<Site> site;
        bool editable;
    };
    // Rights are given per pit or for the whole organisation. A new pit has no id a right could be
    // tied to, so site.manage at one pit does not open its planning block, and only the
    // organisation-wide right does.
    const Case cases[] = {
        {"site.manage at the pit", {{kNorth, {kSiteManage}}}, siteRow(kNorth, "NPIT", "North Pit"), true},
        {"site.manage at the other pit", {{kSouth, {kSiteManage}}}, siteRow(kNorth, "NPIT", "North Pit"), false},
        {"masterdata only", {{kOrgWide, {kMasterdata}}}, siteRow(kNorth, "NPIT", "North Pit"), false},
        {"a new pit, site.manage at one pit", {{kNorth, {kSiteManage}}}, std::nullopt, false},
        {"a new pit, organisation-wide", {{kOrgWide, {kSiteManage}}}, std::nullopt, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The rights change before the page opens, so each case sees a page built under its own
        // rights.
        grant(k.perms);
        open(k.site);
        SitePlanningSection* plan = page_->planning();
        EXPECT_EQ(plan->readOnlyNote()->isVisibleTo(page_), !k.editable);
        EXPECT_EQ(plan->readOnlyNote()->text(), "Only a site manager can change these.");
        for (const char* key : {"site.plan_coal_unit", "site.plan_recovery"}) {
            auto* segments = test::typed<SegmentedRowBase>(plan, key);
            ASSERT_TRUE(segments) << key;
            EXPECT_EQ(segments->isEnabled(), k.editable) << key;
            EXPECT_EQ(segments->readOnly(), !k.editable) << key;
        }
        // Without the right the code field and the day start can still be changed, but the save
        // button is disabled. The two lines below hold for every case, editable or not.
        EXPECT_EQ(page_->saveButton()->isEnabled(), k.editable) << "the fields change, the button waits";
        EXPECT_TRUE(page_->codeField()->lineEdit()->isEnabled());
        EXPECT_TRUE(page_->dayStartChoice()->isActive());
        window_.reset();
    }
}

TEST_F(SiteEditorViewTest, PlanningPicksMoveTheMarksAndReachTheSave) {
    open(siteRow(kNorth, "NPIT", "North Pit"));
    SitePlanningSection* plan = page_->planning();
    // The chosen option's mark has a name ending in ".on" and the other one has not. Looking a
    // mark up by name therefore tells which option is chosen, as findChild gives null for a name
    // that does not exist.
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_coal_unit.mark.tonnes.on"));
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_coal_unit.mark.bcm"));
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_recovery.mark.keep.on"));
    EXPECT_EQ(plan->findChild<QLabel*>("site.plan_recovery.title.respread")->text(), "Re-spread the shortfall");
    // Segment 0 is the option marked at the start, so segment 1 is bcm here and respread on the
    // next line.
    test::typed<SegmentedRowBase>(plan, "site.plan_coal_unit")->segment(1)->click();
    test::typed<SegmentedRowBase>(plan, "site.plan_recovery")->segment(1)->click();
    redraw();
    EXPECT_EQ(page_->coalUnit(), PlanCoalUnit::bcm);
    EXPECT_EQ(page_->recovery(), PlanRecovery::respread);
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_coal_unit.mark.bcm.on"));
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_coal_unit.mark.tonnes"));
    EXPECT_TRUE(plan->findChild<QWidget*>("site.plan_recovery.mark.respread.on"));
    page_->save();
    finishSave();
    ASSERT_EQ(sentSites().size(), 1);
    EXPECT_EQ(sentSites().last().planCoalUnit, PlanCoalUnit::bcm);
    EXPECT_EQ(sentSites().last().planRecovery, PlanRecovery::respread);
}

TEST_F(SiteEditorViewTest, TheDensityPartForAPitWithAndWithoutARowInForceAndANewPit) {
    serve(QList<SiteFactors>{factorsRow("f-n", QDate(2026, 7, 1), 1.45), factorsRow("f-s", QDate(2026, 1, 1), 1.3, kSouth)});
    // The controller has to read the served rows before a page opens, or the text would be built
    // without them.
    c_->_reloadFactors();
    struct Case {
        const char* name;
        std::optional<Site> site;
        QString part;
    };
    // The January row still counts this month because no later row of that pit replaces it. A pit
    // without a row shows 1.5, and a new pit shows no figure at all.
    const Case cases[] = {
        {"a row in force", siteRow(kNorth, "NPIT", "North Pit"), "1.45 t per BCM this month, set in Month factors"},
        {"a row carried from January", siteRow(kSouth, "SPIT", "South Pit"),
         "1.3 t per BCM this month, set in Month factors"},
        {"no row in force", siteRow("site-e", "EPIT", "East Pit"), "1.5 t per BCM this month, set in Month factors"},
        {"a new pit", std::nullopt, "set in Month factors"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open(k.site);
        const QString text = page_->planning()->findChild<QLabel*>("site.plan_coal_unit.text.tonnes")->text();
        // The expected text is the one without a density, with its closing phrase swapped for this
        // case's part. For a new pit the phrase is replaced by itself, so the text stays as it is.
        EXPECT_EQ(text, SitePlanningSection::coalText(PlanCoalUnit::tonnes, std::nullopt).replace(
                            "set in Month factors", k.part));
        // Spelled out in full, so a wrong sentence in coalText, which feeds both sides of the
        // check above, is still caught.
        EXPECT_TRUE(text.startsWith("Planners type coal in tonnes. QRD converts with the month's coal density (" + k.part +
                                    ") and keeps BCM underneath"));
        window_.reset();
    }
}

TEST_F(SiteEditorViewTest, OpenedForTheTanksTheTanksAreInView) {
    open(siteRow(kNorth, "NPIT", "North Pit"), {420, 860}, Brightness::light, QStringLiteral("tanks"));
    EXPECT_TRUE(page_->focusesTanks());
    EXPECT_FALSE(c_->focus().has_value()) << "the editor reads and clears it";
    // The scroll ends some time after the page is shown. Reading the bar before its future
    // finishes could still give 0.
    ASSERT_TRUE(waitFor([&] { return page_->scrolled().isFinished(); }));
    settle();
    QScrollArea* scroll = page_->scrollArea();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    const QRect shown(QPoint(0, 0), scroll->viewport()->size());
    // The panel's corner is measured in the viewport's own coordinates, where a panel scrolled
    // past the top has a negative y. Only this corner has to be in view, as the panel may be
    // taller than the window.
    const QPoint top = page_->tanksPanel()->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_TRUE(shown.contains(top)) << top.y();
    window_->grab("site_editor_tanks_420_light.png");

    // Opened plainly, the page starts at its top.
    window_.reset();
    // The same narrow size as above, so the tanks focus is the only difference between the two
    // openings.
    open(siteRow(kNorth, "NPIT", "North Pit"), {420, 860});
    settle();
    EXPECT_FALSE(page_->focusesTanks());
    EXPECT_EQ(page_->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(SiteEditorViewTest, TheChecksAndARefusedSaveKeepEverythingTyped) {
    open(std::nullopt);
    // Blanks alone count as an empty code. The name is filled in, so only the code can be what is
    // refused.
    page_->codeText().setText("   ");
    page_->nameText().setText("Pit Nine");
    page_->save();
    redraw();
    EXPECT_EQ(error(), "Enter a site code.");
    // The code is now good, so the check gets past it and reaches the blank name.
    page_->codeText().setText("kn9");
    page_->nameText().setText("  ");
    page_->save();
    redraw();
    EXPECT_EQ(error(), "Enter a site name.");
    EXPECT_TRUE(remote_->upserts.isEmpty()) << "nothing is sent";

    // A code another pit uses: the controller's sentence, every value kept.
    page_->codeText().setText(" spit ");
    page_->nameText().setText("Second South");
    // Each control is moved off the value a new pit starts with, 5 for 6 and 11 for 12 for
    // example. A page that fell back to its defaults after the refusal would show up below.
    pick(page_->dayStartChoice(), 5);
    pick(page_->shiftHoursChoice(), 11);
    pick(page_->timezoneChoice(), QStringLiteral("Africa/Maputo"));
    test::typed<SegmentedRowBase>(page_->planning(), "site.plan_coal_unit")->segment(1)->click();
    redraw();
    page_->save();
    // This refusal comes from the controller and arrives through the save's future, unlike the two
    // checks above, so the test waits for it.
    finishSave();
    EXPECT_EQ(error(), SitesController::kDuplicateCode);
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor) << "the editor stays open";
    // The field keeps the raw text with its spaces and small letters. The tidied code is for the
    // comparison and the send and is not written back into the field.
    EXPECT_EQ(page_->codeText().text(), " spit ");
    EXPECT_EQ(page_->codeField()->lineEdit()->text(), " spit ");
    EXPECT_EQ(page_->nameText().text(), "Second South");
    EXPECT_EQ(page_->startHour(), 5);
    EXPECT_EQ(page_->dayStartChoice()->selected(), 5);
    EXPECT_EQ(page_->shiftHours(), 11);
    EXPECT_EQ(page_->timezone(), "Africa/Maputo");
    EXPECT_EQ(page_->coalUnit(), PlanCoalUnit::bcm);
    EXPECT_TRUE(remote_->upserts.isEmpty());

    // A check passed clears the line before the send.
    page_->codeText().setText("kn9");
    page_->save();
    finishSave();
    EXPECT_EQ(error(), QString());
}

TEST_F(SiteEditorViewTest, ANewPitIsWrittenWholeAndTheEditorLeaves) {
    c_->openEditor(std::nullopt);  // from the site list
    showPage();
    page_->codeText().setText("  kn9 ");
    page_->nameText().setText("Pit Nine ");
    page_->save();
    finishSave();
    ASSERT_EQ(sentSites().size(), 1);
    const Site s = sentSites().first();
    // The code is trimmed and put in capitals, while the name below is only trimmed.
    EXPECT_EQ(s.code, "KN9");
    EXPECT_EQ(s.name, "Pit Nine");
    EXPECT_EQ(s.dayStartHour, 6);
    EXPECT_EQ(s.shiftHours, 12);
    EXPECT_EQ(s.timezone, "Africa/Johannesburg");
    EXPECT_TRUE(s.isActive);
    // Choices nobody touched are sent as unset and not as a default filled in by the page.
    EXPECT_FALSE(s.chargeWholePitStops.has_value());
    EXPECT_FALSE(s.planCoalUnit.has_value());
    EXPECT_FALSE(s.planRecovery.has_value());
    EXPECT_EQ(s.orgId, kOrg);
    // The site already carries its own id when it is sent, so the id does not come from an answer
    // to the send.
    EXPECT_EQ(s.id.size(), 36);
    EXPECT_NE(s.id, kNorth);
    EXPECT_EQ(shell_->page(), ShellPage::sites) << "back where the editor was opened from";
    EXPECT_FALSE(c_->editing().has_value());
}

TEST_F(SiteEditorViewTest, AnEditKeepsWhatTheEditorDoesNotChange) {
    Site north = siteRow(kNorth, "NPIT", "North Pit");
    // A new pit is written as active, so false shows whether the save starts from the stored site
    // or builds a fresh one.
    north.isActive = false;
    north.chargeWholePitStops = false;
    north.updatedAt = Instant::utc(2026, 7, 1, 6, 0);
    north.planCoalUnit = PlanCoalUnit::bcm;
    open(north);
    page_->codeText().setText("npx");
    page_->nameText().setText("North Pit Extension");
    page_->save();
    finishSave();
    ASSERT_EQ(sentSites().size(), 1);
    const Site s = sentSites().first();
    EXPECT_EQ(s.id, kNorth);
    EXPECT_EQ(s.orgId, kOrg);
    EXPECT_FALSE(s.isActive);
    EXPECT_EQ(s.planCoalUnit, PlanCoalUnit::bcm);
    // Neither goes to the server; the site the editor saves carries them as they were.
    const Site held = *this->held<Site>(kNorth);
    // The field is optional, and an unset one does not equal false, so a value lost on the way
    // fails here.
    EXPECT_EQ(held.chargeWholePitStops, false);
    EXPECT_EQ(held.updatedAt, north.updatedAt);
    EXPECT_EQ(held.code, "NPX");
    EXPECT_EQ(s.code, "NPX");
    EXPECT_EQ(s.name, "North Pit Extension");
}

TEST_F(SiteEditorViewTest, StoredTimezonesOutsideTheSixOrNoneAtAll) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString shown;
        QString saved;
    };
    // With no zone or a blank one the page shows Africa/Johannesburg, and saving writes that zone
    // even if nothing was picked. A zone outside the six is shown and written back unchanged.
    const Case cases[] = {
        {"a zone outside the six", QStringLiteral("Europe/London"), "Europe/London", "Europe/London"},
        {"no zone", std::nullopt, "Africa/Johannesburg", "Africa/Johannesburg"},
        {"a blank zone", QStringLiteral(" "), "Africa/Johannesburg", "Africa/Johannesburg"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Site north = siteRow(kNorth, "NPIT", "North Pit");
        north.timezone = k.stored;
        open(north);
        EXPECT_EQ(page_->timezoneChoice()->shownText(), k.shown);
        QStringList offered;
        for (const auto& o : page_->timezoneChoice()->options()) offered << o.label;
        // The fixed six come first and in order. The list may be longer, which leaves room for a
        // stored zone that is not among them.
        EXPECT_EQ(offered.mid(0, 6), SiteEditorView::timezones());
        // Sends left from the case before would break the count of one and make first() return the
        // wrong site.
        remote_->upserts.clear();
        page_->save();
        finishSave();
        ASSERT_EQ(sentSites().size(), 1);
        EXPECT_EQ(sentSites().first().timezone, k.saved);
        window_.reset();
    }
    // Picked, another of the six replaces the stored one.
    Site north = siteRow(kNorth, "NPIT", "North Pit");
    north.timezone = QStringLiteral("Europe/London");
    open(north);
    pick(page_->timezoneChoice(), QStringLiteral("UTC"));
    remote_->upserts.clear();
    page_->save();
    finishSave();
    EXPECT_EQ(sentSites().first().timezone, "UTC");
}

TEST_F(SiteEditorViewTest, AnAccountOfNoOrganisationAddsNoSite) {
    // Both rights are given organisation-wide, so the refusal can only come from the missing
    // organisation and not from a missing right.
    grant({{kOrgWide, {kSiteManage, kMasterdata}}}, std::nullopt);
    open(std::nullopt);
    page_->codeText().setText("KN9");
    page_->nameText().setText("Pit Nine");
    page_->save();
    redraw();
    EXPECT_EQ(error(), SiteEditorView::kNoOrganisation);
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
}

TEST_F(SiteEditorViewTest, TabRunsTopToBottomIntoEachPanelsRows) {
    open(siteRow(kNorth, "NPIT", "North Pit"), {1440, 2400});
    // A break made after the page was built joins the walk in its place.
    ASSERT_TRUE(await(c_->saveBreak(site(kNorth), std::nullopt, 120, 30, 31)));
    redraw();
    // Taken after the redraw, because the new break's buttons have to exist before the walk can
    // include them.
    const QList<QWidget*> walk = page_->tabWalk();
    QStringList keys;
    int lowest = -1;  // the lowest top seen so far; a control may sit a little higher on its row
    for (QWidget* w : walk) {
        const int top = w->mapTo(page_, QPoint(0, 0)).y();
        // With a lowest top of 300, a control at 290 passes, since 288 is the limit, and one at
        // 280 fails.
        EXPECT_GE(top, lowest - 12) << w->objectName().toStdString() << " at " << top << " after " << lowest;
        // Taking the larger value stops small steps upward from adding up: after 300 and 290 the
        // limit is still 288.
        lowest = std::max(lowest, top);
        // The widget that takes the focus may be an unnamed inner part, so the loop climbs to the
        // nearest parent whose name starts with "site", which covers "sites." too.
        QWidget* keyed = w;
        while (keyed && !keyed->objectName().startsWith("site")) keyed = keyed->parentWidget();
        const QString key = keyed ? keyed->objectName() : QString();
        // Neighbours under the same key count once, so a control with several focusable parts
        // takes one place in the list.
        if (keys.isEmpty() || keys.last() != key) keys << key;
    }
    // A key that is not in the walk gives -1. Every key after site.code stands once on the right
    // of an EXPECT_LT, where -1 always fails, so a missing control cannot slip through.
    auto at = [&](const QString& key) { return keys.indexOf(key); };
    EXPECT_EQ(keys.first(), "site.code");
    EXPECT_LT(at("site.code"), at("site.name"));
    EXPECT_LT(at("site.name"), at("site.day_start"));
    EXPECT_LT(at("site.day_start"), at("site.shift_hours"));
    EXPECT_LT(at("site.shift_hours"), at("site.timezone"));
    EXPECT_LT(at("site.timezone"), at("site.plan_coal_unit"));
    EXPECT_LT(at("site.plan_coal_unit"), at("site.plan_recovery"));
    const QString newBreak = c_->breaksFor(kNorth).first().id;
    EXPECT_LT(at("site.plan_recovery"), at("site.breaks.edit." + newBreak));
    EXPECT_LT(at("site.breaks.edit." + newBreak), at("site.breaks.end." + newBreak));
    EXPECT_LT(at("site.breaks.end." + newBreak), at("site.breaks.edit.br-n")) << "the new break sorts first";
    EXPECT_LT(at("site.breaks.edit.br-n"), at("site.breaks.add"));
    EXPECT_LT(at("site.breaks.add"), at("sites.tanks.tk-n1.edit"));
    EXPECT_LT(at("sites.tanks.tk-n1.edit"), at("sites.tanks.tk-n1.end"));
    EXPECT_LT(at("sites.tanks.tk-n1.end"), at("sites.tanks.add"));
    EXPECT_LT(at("sites.tanks.add"), at("site.cancel"));
    EXPECT_EQ(keys.last(), "site.save");

    // Tab itself follows it from the code field to the save button.
    page_->codeField()->lineEdit()->setFocus();
    settle();
    // Starts at 1 because walk[0], the code field, already has the focus. The ASSERT stops at the
    // first wrong step, as every later one would be off as well.
    for (int i = 1; i < walk.size(); ++i) {
        // The key goes to whatever holds the focus now, so this follows Qt's real focus chain and
        // not just the list tabWalk returns.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i << " " << walk[i]->objectName().toStdString();
    }

    // Enter on a button presses it; Escape leaves without saving.
    page_->cancelButton()->setFocus();
    QTest::keyClick(page_->cancelButton(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shell_->page(), ShellPage::sites);
    window_.reset();
    open(siteRow(kNorth, "NPIT", "North Pit"));
    // A changed code makes the Escape check count: if leaving saved the page, a site would be
    // sent. The break saved earlier does not disturb this, as sentSites holds sites only.
    page_->codeText().setText("XX");
    page_->codeField()->lineEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(shell_->page(), ShellPage::sites);
    EXPECT_TRUE(sentSites().isEmpty());
}

TEST_F(SiteEditorViewTest, Screenshots) {
    serve(QList<SiteBreak>{breakRow("br-n2", 0, 30, 31), breakRow("br-n3", 870, 15, 96)});
    serve(QList<DieselTank>{tankRow("tk-n2", "T2", std::nullopt), tankRow("tk-n3", "T10", 12500.5)});
    c_->_reloadBreaks();
    runningSheetOfT1();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            // Gives endings such as "1440_light". Two themes, two sizes and four pictures a round
            // make 16 files, and without the ending each round would overwrite the one before.
            const QString at = QStringLiteral("%1_%2").arg(size.width()).arg(theme);
            open(siteRow(kNorth, "NPIT", "North Pit"), size, b, QStringLiteral("tanks"));
            ASSERT_TRUE(waitFor([&] { return page_->scrolled().isFinished(); }));
            settle();
            window_->grab("site_editor_north_tanks_" + at + ".png");
            EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());

            page_->breaksPanel()->row("br-n")->editButton()->click();
            settle();
            // The dialog is looked up from the window, not from the page, and the ASSERT below
            // guards the calls made on it.
            AppDialog* dialog = window_->window.findChild<AppDialog*>("site.break.dialog");
            ASSERT_TRUE(dialog && dialog->isVisible());
            window_->grab("site_editor_break_dialog_" + at + ".png");
            dialog->dismiss();
            settle();

            page_->tanksPanel()->row("tk-n1")->endButton()->click();
            // This dialog may open a little after the click, so it is waited for, and it is looked
            // up again once the window has settled.
            ASSERT_TRUE(waitFor([&] { return window_->window.findChild<AppDialog*>("sites.tank.end"); }));
            settle();
            AppDialog* end = window_->window.findChild<AppDialog*>("sites.tank.end");
            ASSERT_TRUE(end && end->isVisible());
            EXPECT_TRUE(end->findChild<QWidget*>("sites.tank.end.blocked"));
            window_->grab("site_editor_tank_blocked_" + at + ".png");
            end->dismiss();
            settle();
            window_.reset();

            // Opened again without the tanks focus, so this picture shows the top of the page.
            open(siteRow(kNorth, "NPIT", "North Pit"), size, b);
            window_->grab("site_editor_north_top_" + at + ".png");
            window_.reset();
        }
    }
}

}  // namespace
}  // namespace qrd::test::sites_pages
