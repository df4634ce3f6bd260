// The site list over the sites controller: the skeleton and the cards while
// busy, the empty texts and counts, the grid at the three page widths, a
// card's shift, coverage and fatigue lines, facts and tags, the rights at
// each pit and the card's actions, the search kept by the controller, cards
// kept in place through a search, the Tab walk, and screenshots.
#include "app/modules/sites/views/sites_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "support/typed_child.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

using namespace sites_view;

// Takes the fixture's month row and gives it the same hours and density for every pit, so the rows
// of a test differ only in id, pit, start date and rate.
SiteFactors factorsRow(const QString& id, const QString& siteId, QDate starts, std::optional<double> rate) {
    SiteFactors f = monthRow(id, siteId, starts, rate);
    f.scheduledHours = 24;
    f.coalDensity = 1.5;
    return f;
}

// The fleet number is the id in upper case. Retiring sets both the active flag and the status, so
// the two never disagree in a row made here.
Machine unitAt(const QString& id, const QString& siteId, bool retired = false) {
    Machine m;
    m.id = id;
    m.orgId = kOrg;
    m.siteId = siteId;
    m.fleetNo = id.toUpper();
    m.machineClass = MachineClass::excavator;
    m.bcmMethod = BcmMethod::bucket_factor;
    m.active = !retired;
    m.status = retired ? MachineStatus::retired : MachineStatus::available;
    return m;
}

class SitesViewTest : public SitesPageOn<SitesView> {
protected:
    // Three pits: North set up, South carried from June with one machine,
    // East on 11-hour shifts with only a retired machine.
    void threePits() {
        // Only East is served here; the three cards the tests count also include North and South,
        // which the fixture provides. The rows have to be served before loaded() is called.
        Site east = siteRow("site-e", "EPIT", "East Pit");
        east.shiftHours = 11;
        serve(QList<Site>{east});
        // July 2026 is the month on show, so North's row from 5 July counts as set in the month
        // and South's from 1 June as carried into it. East gets no row at all, which is what makes
        // it read as not set up.
        serve(QList<SiteFactors>{factorsRow("f-n", kNorth, QDate(2026, 7, 5), 450),
                                 factorsRow("f-s", kSouth, QDate(2026, 6, 1), 380)});
        serve(QList<Machine>{unitAt("ex1", kNorth), unitAt("ex2", kNorth), unitAt("ex3", kSouth),
                             unitAt("ex9", "site-e", true)});
        loaded();
    }
    QString text(const QLabel* l) const { return l && l->isVisibleTo(page_) ? l->text() : QString(); }
    // Joins each line as LABEL|value so that one list comparison covers texts and order. A
    // continuation line has an empty label and so begins with the bar, as in "|02:00 - 02:20".
    QStringList lines(_SiteCard* card) const {
        QStringList out;
        for (const site_list::Line& l : card->lines()) out << l.label.toUpper() + "|" + l.value;
        return out;
    }
    // A label the card does not have gives an empty string, so a missing fact fails the caller's
    // comparison instead of stopping the run.
    QString fact(_SiteCard* card, const QString& label) const {
        for (const site_list::Fact& f : card->facts())
            if (f.label == label) return f.value;
        return {};
    }
};

TEST_F(SitesViewTest, TheSkeletonWhileNothingIsKnownAndTheCardsOnceSitesAreEvenWhileBusy) {
    c_->sites = QList<Site>{};
    c_->busy = true;
    showPage();
    EXPECT_TRUE(page_->skeleton()->isVisibleTo(page_));
    EXPECT_FALSE(page_->grid()->isVisibleTo(page_));
    EXPECT_TRUE(page_->toolbar()->countSkeleton()->isVisibleTo(page_));
    EXPECT_FALSE(page_->toolbar()->count()->isVisibleTo(page_));
    EXPECT_TRUE(page_->findChild<QWidget*>("sites.skeleton"));
    // The sites change under a page that is already showing, so this checks the switch from
    // skeleton to cards and not just a page built with cards.
    c_->sites = QList<Site>{siteRow(kNorth, "NPIT", "North Pit")};
    redraw();
    // Busy must still be on at this point, otherwise the skeleton could have gone because loading
    // ended and not because a site is known.
    EXPECT_TRUE(c_->busy());
    EXPECT_FALSE(page_->skeleton()->isVisibleTo(page_));
    EXPECT_TRUE(page_->grid()->isVisibleTo(page_));
    EXPECT_EQ(page_->cards().size(), 1);
    EXPECT_EQ(page_->toolbar()->count()->text(), "1 sites");
}

TEST_F(SitesViewTest, TheTwoEmptyTextsAndTheCounts) {
    struct Case {
        const char* name;
        QList<Site> sites;
        const char* search;
        QString empty;
        QString count;
    };
    // The first two cases both count 0 sites but need different texts: one has no sites, the other
    // has a site that the search "zz" leaves out. The last two expect no empty text.
    const Case cases[] = {
        {"no sites at all", {}, "", "No sites yet", "0 sites"},
        {"none matches", {siteRow(kNorth, "NPIT", "North Pit")}, "zz", "Nothing matches that search", "0 sites"},
        {"one", {siteRow(kNorth, "NPIT", "North Pit")}, "", "", "1 sites"},
        {"two", {siteRow(kNorth, "NPIT", "North Pit"), siteRow(kSouth, "SPIT", "South Pit")}, "", "", "2 sites"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The controller's state is set before showPage(), so each case starts with a page built
        // from it.
        c_->sites = k.sites;
        c_->busy = false;
        c_->search = QString::fromLatin1(k.search);
        showPage();
        EXPECT_EQ(page_->toolbar()->count()->text(), k.count);
        // The pointer is tested before its visibility because the page may have no empty view at
        // all; both that and a hidden one count as not shown.
        EXPECT_EQ(page_->empty() && page_->empty()->isVisibleTo(page_), !k.empty.isEmpty());
        if (!k.empty.isEmpty()) { EXPECT_EQ(page_->emptyText()->text(), k.empty); }
        EXPECT_FALSE(page_->skeleton()->isVisibleTo(page_));
        // Each case builds its own window. The page pointer is cleared with it so that nothing can
        // read a page of the closed window.
        window_.reset();
        page_ = nullptr;
    }
}

TEST_F(SitesViewTest, ThePartsThreePageWidths) {
    threePits();
    struct Case {
        int width, columns, cardWidth;
    };
    // The widths fit 40 px kept at the sides and 12 px between columns: (340 - 40) / 1 = 300, (664
    // - 40 - 12) / 2 = 306 and (1400 - 40 - 3 * 12) / 4 = 331.
    const Case cases[] = {{340, 1, 300}, {664, 2, 306}, {1400, 4, 331}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        showPage({k.width, 900});
        page_->grid()->resize(k.width, page_->grid()->height());
        // The grid's width is the page's: no scroll bar takes from it.
        page_->grid()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        redraw();
        // Settles the premise first: if the viewport were narrower than the case's width, the
        // column and card figures below would be for another width.
        EXPECT_EQ(page_->grid()->viewport()->width(), k.width);
        EXPECT_EQ(page_->grid()->columns(), k.columns);
        EXPECT_EQ(page_->grid()->cardWidth(), k.cardWidth);
        for (_SiteCard* card : page_->cards()) EXPECT_EQ(card->width(), k.cardWidth);
        // Cards fill rows of the columns, list order.
        const QList<_SiteCard*> cards = page_->cards();
        // Ends the test when the count is off, since the next lines index into the list.
        ASSERT_EQ(cards.size(), 3);
        if (k.columns >= 2) { EXPECT_EQ(cards[0]->y(), cards[1]->y()); }
        if (k.columns == 1) { EXPECT_LT(cards[0]->y(), cards[1]->y()); }
        EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());
        window_.reset();
        page_ = nullptr;
    }
    // The toolbar on one row from 600 px.
    showPage({1440, 900});
    // One width on each side of that limit is checked: 1440 here and 420 below.
    EXPECT_TRUE(page_->toolbar()->oneRow());
    EXPECT_EQ(page_->toolbar()->search()->width(), 300);
    window_.reset();
    showPage({420, 860});
    EXPECT_FALSE(page_->toolbar()->oneRow());
}

TEST_F(SitesViewTest, ACardsLinesFactsAndTags) {
    threePits();
    // The arguments after the id are the start in minutes from midnight, the length in minutes and
    // a mask of days. So 120 and 20 give 02:00 - 02:20, and 600 and 30 give 10:00 - 10:30. Mask 31
    // has five days set and reads as Weekdays; 127 has all seven and adds no day text. South's
    // break must not turn up among North's lines.
    c_->breaks = QList<SiteBreak>{breakRow("b-2", 120, 20, 127), breakRow("b-10", 600, 30, 31),
                                  breakRow("b-s", 720, 60, 127, kSouth)};
    showPage();
    const AppThemeData& t = AppThemeContext::of(page_);
    // North: 12-hour shifts, two breaks by the production day, set here.
    _SiteCard* north = page_->card(kNorth);
    ASSERT_TRUE(north);
    // The breaks were given with 02:00 first, yet 10:00 leads: the production day starts at 06:00,
    // so 10:00 is 4 hours into it and 02:00 is 20 hours in.
    EXPECT_EQ(lines(north), (QStringList{"DAY|06:00 - 18:00", "NIGHT|18:00 - 06:00",
                                         "FATIGUE|10:00 - 10:30 \u00b7 Weekdays", "|02:00 - 02:20"}));
    // Two 12-hour shifts fill the day, so there is no coverage text to show.
    EXPECT_FALSE(north->coverage());
    EXPECT_EQ(fact(north, "Fleet"), "2 machines");
    EXPECT_EQ(fact(north, "Rate"), "450.0 BCM /h");
    EXPECT_EQ(fact(north, "Source"), "Set from 5 Jul");
    EXPECT_EQ(north->factInk("Source"), t.scheme.onSurface);
    EXPECT_FALSE(north->showsSetUp());
    EXPECT_EQ(north->stateText(), "ACTIVE");
    // South: carried from June in the warning ink, and needs setting up.
    _SiteCard* south = page_->card(kSouth);
    EXPECT_EQ(fact(south, "Source"), "Carried from Jun 2026");
    EXPECT_EQ(south->factInk("Source"), t.colors.onWarnContainer);
    // Carried figures do not count as set up for the month, though the card shows them.
    EXPECT_TRUE(south->showsSetUp());
    // East: 11 hours, a retired machine only.
    _SiteCard* east = page_->card("site-e");
    EXPECT_EQ(lines(east).mid(0, 3), (QStringList{"DAY|06:00 - 17:00", "NIGHT|17:00 - 04:00", "FATIGUE|None"}));
    EXPECT_EQ(east->lineInk(2), t.scheme.onSurfaceVariant) << "None in the muted ink";
    EXPECT_EQ(east->lineInk(0), t.scheme.onSurface);
    // The day shift ends at 17:00 and the night shift at 04:00, so 2 * 11 = 22 hours are covered
    // and 04:00 to 06:00 is left open.
    EXPECT_EQ(east->coverage(), "These two shifts cover 22 of the 24 hours");
    // East's one machine, ex9, is retired and is left out of the fleet count.
    EXPECT_EQ(fact(east, "Fleet"), "No machines posted");
    EXPECT_EQ(east->factInk("Fleet"), t.colors.danger);
    EXPECT_EQ(fact(east, "Source"), "Not set up");
    EXPECT_EQ(east->factInk("Source"), t.colors.danger);
    EXPECT_TRUE(east->showsSetUp());
    // Cards of one row take the tallest one's height.
    EXPECT_EQ(north->height(), east->height());
    // Sharing the row's height must not leave this card with less than its own content needs at
    // its width.
    EXPECT_GE(east->height(), east->heightFor(east->width()));

    // Retired, the card is muted and asks for nothing.
    Site retired = site("site-e");
    retired.isActive = false;
    c_->sites.mutate([&](QList<Site>& all) {
        for (Site& s : all)
            if (s.id == "site-e") s = retired;
    });
    redraw();
    // The card is fetched again after the redraw, because a changed pit gets a new card and the
    // earlier pointer would refer to the old one.
    east = page_->card("site-e");
    EXPECT_FALSE(east->showsSetUp());
    EXPECT_EQ(east->stateText(), "RETIRED");
    EXPECT_EQ(east->lineInk(0), t.scheme.onSurfaceVariant);
    EXPECT_EQ(east->actions().last()->toolTip(), "Reinstate");
    // Record texts are painted as written; the card's tooltip is escaped.
    Site marked = site(kNorth);
    // Qt shows a tooltip as rich text when it looks like markup, so an unescaped name would come
    // out bold with its tags gone.
    marked.name = QStringLiteral("<b>North</b>");
    c_->sites.mutate([&](QList<Site>& all) {
        for (Site& s : all)
            if (s.id == kNorth) s = marked;
    });
    redraw();
    EXPECT_EQ(page_->card(kNorth)->toolTip(), "NPIT \u00b7 &lt;b&gt;North&lt;/b&gt;");
}

TEST_F(SitesViewTest, TheRightsAtEachPit) {
    threePits();
    struct Case {
        const char* name;
        SitePermissions perms;
        bool add;
        QStringList managed;
    };
    // Adding a pit needs the right organisation-wide, while a card's actions need it for that pit
    // only. With the right at North alone, North has its three actions, the other cards have none
    // and the add button is hidden.
    const Case cases[] = {
        {"organisation-wide", {{kOrgWide, {kSiteManage}}}, true, {kNorth, kSouth, "site-e"}},
        {"at North Pit only", {{kNorth, {kSiteManage}}}, false, {kNorth}},
        {"no right", {{kOrgWide, {QStringLiteral("site.read")}}}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        showPage();
        EXPECT_EQ(page_->toolbar()->addButton()->isVisibleTo(page_), k.add);
        for (_SiteCard* card : page_->cards()) {
            const bool managed = k.managed.contains(card->card().site.id);
            // A card gets either all three actions or none; the pit's code is printed on failure
            // to tell which card was wrong.
            EXPECT_EQ(card->actions().size(), managed ? 3 : 0) << card->card().site.code.toStdString();
        }
        window_.reset();
        page_ = nullptr;
    }
    // Without the right the tap still opens the pit.
    grant({{kOrgWide, {QStringLiteral("site.read")}}});
    showPage();
    QTest::mouseClick(page_->card(kSouth), Qt::LeftButton, {}, QPoint(40, 20));
    settle();
    EXPECT_EQ(shell_->page(), ShellPage::siteDetail);
}

TEST_F(SitesViewTest, TheActionsOfACard) {
    threePits();
    showPage();
    _SiteCard* north = page_->card(kNorth);
    QStringList tips;
    for (QAbstractButton* b : north->actions()) tips << b->toolTip();
    // The order matters beyond the texts, as the steps below pick the actions by index: 0 edits, 1
    // opens the rates and 2 retires.
    EXPECT_EQ(tips, (QStringList{"Edit", "Rate and workable hours, from a day", "Retire"}));
    north->actions()[0]->click();
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
    EXPECT_EQ(c_->editing()->id, kNorth);
    north->actions()[1]->click();
    EXPECT_EQ(shell_->page(), ShellPage::siteFactors);
    EXPECT_EQ(c_->factorsSite()->id, kNorth);
    // The rates open on the first day of the month on show, not on 5 July where North's own row
    // starts.
    EXPECT_EQ(c_->factorsMonth(), QDate(2026, 7, 1));
    page_->toolbar()->addButton()->click();
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
    // Adding uses the same editor page as editing; an empty editing() is what marks a new pit.
    // North was being edited just before, so this also shows that the add button clears it.
    EXPECT_FALSE(c_->editing().has_value());
    // Retire at once, without a question, by Space on the action; the card
    // greys and its reinstate action takes the keyboard back.
    remote_->upserts.clear();
    north->actions()[2]->setFocus();
    QTest::keyClick(north->actions()[2], Qt::Key_Space);
    // Both conditions are needed: not saving is also true before the save has begun, and a row may
    // be sent before the save has ended.
    ASSERT_TRUE(waitFor([&] { return !c_->saving() && !sent<Site>().isEmpty(); }));
    redraw();
    EXPECT_FALSE(sent<Site>().last().isActive);
    EXPECT_EQ(page_->card(kNorth)->stateText(), "RETIRED");
    // Qt gives a null focus widget when nothing has the focus, so this has to hold before the name
    // is read.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "sites.card.site-n.reinstate");
}

TEST_F(SitesViewTest, TheSearchIsTheControllersAndCardsStayInPlace) {
    threePits();
    c_->search = QStringLiteral("pit");
    showPage();
    EXPECT_EQ(page_->toolbar()->search()->lineEdit()->text(), "pit") << "the field shows the controller's search";
    _SiteCard* south = page_->card(kSouth);
    // Without clearing, the typed letters would be added to "pit" and the search would become
    // "pitsou".
    page_->toolbar()->search()->lineEdit()->clear();
    QTest::keyClicks(page_->toolbar()->search()->lineEdit(), "sou");
    redraw();
    EXPECT_EQ(c_->search(), "sou");
    QStringList codes;
    for (_SiteCard* c : page_->cards()) codes << c->card().site.code;
    EXPECT_EQ(codes, QStringList{"SPIT"});
    // Compares the pointers, so a new card with the same content would fail.
    EXPECT_EQ(page_->card(kSouth), south) << "a search keeps the card it shows";
    page_->toolbar()->search()->lineEdit()->clear();
    redraw();
    EXPECT_EQ(page_->cards().size(), 3);
    EXPECT_EQ(page_->card(kSouth), south);
    // A changed pit's card is made again.
    const QPointer<_SiteCard> was(south);
    // Only South's rate changes and its site row stays as it was, so a card has to be remade for a
    // change in its factors too.
    c_->factors.mutate([](QList<SiteFactors>& all) {
        for (SiteFactors& f : all)
            if (f.id == "f-s") f.bcmPerHour = 390;
    });
    redraw();
    // The QPointer turns null only when the card is destroyed, so this rules out an old card that
    // is merely hidden. The plain pointer south must not be used from here on.
    EXPECT_TRUE(was.isNull());
    EXPECT_EQ(fact(page_->card(kSouth), "Rate"), "390.0 BCM /h");
    // The controller's error above the grid.
    c_->error = SitesController::kLoadFailed;
    redraw();
    ASSERT_TRUE(page_->notice());
    QStringList texts;
    // Looks through all labels in the notice, so the check does not depend on how the notice is
    // laid out.
    for (QLabel* l : page_->notice()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(SitesController::kLoadFailed));
}

TEST_F(SitesViewTest, TabWalksTheSearchEachCardAndItsActionsAndEnterOpens) {
    threePits();
    showPage();
    QStringList keys;
    for (QWidget* w : page_->tabWalk()) {
        // A stop may be an inner widget, such as the line edit inside the search field, so this
        // climbs to the nearest ancestor named for this page. If there is none the key is empty
        // and the comparison fails.
        QWidget* keyed = w;
        while (keyed && !keyed->objectName().startsWith("sites.")) keyed = keyed->parentWidget();
        keys << (keyed ? keyed->objectName() : QString());
    }
    // Fourteen stops: the search and the add button, then for each of the three pits the card
    // followed by its three actions.
    const QStringList expected{"sites.search",           "sites.add",
                               "sites.card.site-e",      "sites.card.site-e.edit",
                               "sites.card.site-e.factors", "sites.card.site-e.retire",
                               "sites.card.site-n",      "sites.card.site-n.edit",
                               "sites.card.site-n.factors", "sites.card.site-n.retire",
                               "sites.card.site-s",      "sites.card.site-s.edit",
                               "sites.card.site-s.factors", "sites.card.site-s.retire"};
    EXPECT_EQ(keys, expected);
    const QList<QWidget*> walk = page_->tabWalk();
    walk.first()->setFocus();
    // The list alone only shows what the page reports; pressing Tab shows that the focus really
    // follows it. The first miss ends the test, since every later step would be off as well.
    for (int i = 1; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i;
    }
    page_->card(kNorth)->setFocus();
    QTest::keyClick(page_->card(kNorth), Qt::Key_Return);
    EXPECT_EQ(shell_->page(), ShellPage::siteDetail);
    // Cleared so that the check at the end can only pass through the key press on South's action.
    c_->factorsSite = std::nullopt;
    page_->card(kSouth)->actions()[1]->setFocus();
    QTest::keyClick(page_->card(kSouth)->actions()[1], Qt::Key_Space);
    EXPECT_EQ(c_->factorsSite()->id, kSouth);
}

TEST_F(SitesViewTest, Screenshots) {
    threePits();
    c_->breaks = QList<SiteBreak>{breakRow("b-2", 120, 20, 127), breakRow("b-10", 600, 30, 31)};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            showPage(size, b);
            // The name carries only width and theme, as in sites_list_1440_light.png, so two sizes
            // of the same width would overwrite each other. The two themes and two sizes give four
            // pictures.
            window_->grab(QStringLiteral("sites_list_%1_%2.png").arg(size.width()).arg(theme));
            EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());
            window_.reset();
        }
    }
}

}  // namespace
}  // namespace qrd::test::sites_pages
