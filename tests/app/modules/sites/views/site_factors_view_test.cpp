// "Rate and hours" over the sites controller: no site chosen; a month's
// fields from no rows, an earlier month's row or its own; the from day; a
// comma and letters in a field; the capacity block's states; a check's
// notice with nothing sent and a filing with what it sends; a share shown
// back; the read-only form and the rights at one pit; the strip, its chips
// and their keys, the badge and the rate history; the groups stacked below
// 900 px; the Tab walk; screenshots.
#include "app/modules/sites/views/site_factors_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "support/typed_child.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

using namespace site_factors_page;
using factors_rules::CapacityState;
using factors_rules::ChipState;

// Starts from the shared monthRow and overrides the figures that the tests read back. The day is
// 22 h with 1 h fatigue and 1 h other losses, so 20 h are left. The blast share is not set here,
// which is why its field is expected blank.
SiteFactors factorsRow(const QString& id, QDate starts, std::optional<double> rate,
                       FactorSource source = FactorSource::custom, const QString& siteId = kNorth) {
    SiteFactors f = monthRow(id, siteId, starts, rate, source);
    f.scheduledHours = 22;
    f.fatigueHours = 1;
    f.otherLossHours = 1;
    f.coalDensity = 1.45;
    // Shares are held as fractions and shown as per cent: 0.06 here appears as "6" in the field.
    f.rehandlePct = 0.06;
    f.notes = QStringLiteral("Agreed with the contractor");
    return f;
}

// Each test shows the page through open() or showPage(), changes a field or the controller, and
// calls redraw() before it reads the widgets again. The controller c_ outlives a page, so a test
// can drop the window and open a second page on changed rows or rights.
class SiteFactorsViewTest : public SitesPageOn<SiteFactorsView> {
protected:
    // The site and the month are put on the controller before the page is built. With no month
    // given, this helper sets none itself.
    SiteFactorsView& open(std::optional<QDate> month = std::nullopt, QSize size = {1440, 900},
                          Brightness b = Brightness::light) {
        c_->openFactors(site(kNorth));
        if (month) c_->factorsMonth = *month;
        return showPage(size, b);
    }
    // Fetched from page_ at each call, so it needs a page on show: after window_.reset() call
    // open() first.
    _Body* body() { return page_->body(); }
    // One-line fields have a lineEdit(); the notes field has none and is read through its
    // plainEdit(). A null lineEdit() is what tells them apart.
    QString textOf(const QString& key) { return body()->field(key)->lineEdit() ? body()->field(key)->lineEdit()->text()
                                                                               : body()->field(key)->plainEdit()->toPlainText(); }
    // Replaces the whole text and works for one-line fields only; the notes have to be set through
    // plainEdit(). QLineEdit::setText does not go through a validator, so letters can be put in as
    // well.
    void type(const QString& key, const QString& text) {
        body()->field(key)->lineEdit()->setText(text);
        redraw();
    }
    // Joins the labels of the notice box without a separator, so a comparison covers the box's
    // whole wording. No box gives an empty string, which is how the tests see that there is no
    // notice.
    QString notice() {
        if (!body()->noticeBox()) return {};
        QStringList texts;
        for (QLabel* l : body()->noticeBox()->findChildren<QLabel*>()) texts << l->text();
        return texts.join(QString());
    }
    // Waits for the future of the last save and then draws its outcome. The assertion returns from
    // this helper alone: after a timeout the calling test still goes on.
    void finishSave() {
        ASSERT_TRUE(waitFor([&] { return body()->lastSave().isFinished(); }));
        redraw();
    }
};

TEST_F(SiteFactorsViewTest, NoSiteChosen) {
    // Uses showPage() and not open(), because open() would choose the north pit.
    showPage();
    EXPECT_TRUE(page_->noSite()->isVisibleTo(page_));
    EXPECT_EQ(page_->noSite()->text(), "No site chosen.");
    EXPECT_FALSE(page_->body()->isVisibleTo(page_));
}

TEST_F(SiteFactorsViewTest, AMonthsFieldsFromNoRowsAnEarlierMonthsRowOrItsOwn) {
    struct Case {
        const char* name;
        QList<SiteFactors> rows;
        QStringList fields;  // rate, hours, fatigue, other, density, rehandle, blast, notes
        QString button;
    };
    // An earlier month lends its figures but not its notes, and the button still offers to set the
    // month up. July's own row starts on the 3rd, so a row belongs to a month by starting anywhere
    // in it.
    const Case cases[] = {
        {"no rows anywhere", {}, {"", "24", "0", "0", "1.5", "", "", ""}, "Set up this month"},
        {"only an earlier month's row", {factorsRow("f-may", QDate(2026, 5, 1), 450)},
         {"450", "22", "1", "1", "1.45", "6", "", ""}, "Set up this month"},
        {"its own row", {factorsRow("f-jul", QDate(2026, 7, 3), 212.5)},
         {"212.5", "22", "1", "1", "1.45", "6", "", "Agreed with the contractor"}, "Save"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The rows go straight into the controller, before the page is built from them.
        c_->factors = k.rows;
        open();
        QStringList shown;
        // The order of these keys has to match the order of the texts in each case's fields.
        for (const char* key : {"factors.rate", "factors.scheduled", "factors.fatigue", "factors.other_loss",
                                "factors.density", "factors.rehandle", "factors.blast", "factors.notes"})
            shown << textOf(key);
        EXPECT_EQ(shown, k.fields);
        EXPECT_EQ(body()->saveButton()->text(), k.button);
        EXPECT_EQ(body()->title()->text(), "NPIT \u00b7 North Pit");
        // The next case builds a fresh page. page_ is a plain pointer into the old one, so it is
        // cleared along with the window.
        window_.reset();
        page_ = nullptr;
    }
}

TEST_F(SiteFactorsViewTest, TheFromDayForTheCurrentAndAnotherMonth) {
    open();
    // The fixture's today is 14 July 2026, so figures for July start on the 14th and not on the
    // 1st.
    EXPECT_EQ(body()->from(), QDate(2026, 7, 14)) << "today, in the current month";
    EXPECT_EQ(body()->fromField()->value().date(), QDate(2026, 7, 14));
    c_->factorsMonth = QDate(2026, 5, 1);
    // The month was changed on the controller while the page is open; the body has to follow it
    // without being opened again.
    redraw();
    EXPECT_EQ(body()->from(), QDate(2026, 5, 1)) << "another month's first day";
    EXPECT_EQ(body()->month(), QDate(2026, 5, 1));
}

TEST_F(SiteFactorsViewTest, ACommaLettersAndTheCapacitysThreeStates) {
    open();
    type("factors.rate", "200");
    type("factors.scheduled", "24");
    type("factors.fatigue", "2");
    // The comma is read as a decimal point: 4,7 is 4.7 h, so 24 - 2 - 4.7 leaves 17.3 h, and 200
    // BCM an hour over 17.3 h gives 3,460.
    type("factors.other_loss", "4,7");
    EXPECT_EQ(body()->capacity()->state(), CapacityState::complete);
    // The expected text has the real minus sign, U+2212, which a typed hyphen would not match.
    EXPECT_EQ(body()->capacity()->hoursLine()->text(), "24 \u2212 2 fatigue \u2212 4.7 other = 17.3 productive hours");
    EXPECT_EQ(body()->capacity()->resultLine()->text(), "200.0 \u00d7 17.3 h = 3,460.0 BCM");
    EXPECT_TRUE(body()->capacity()->tail()->isVisibleTo(body()));
    type("factors.scheduled", "abc");
    EXPECT_TRUE(body()->capacity()->hoursLine()->text().startsWith("24 \u2212")) << "letters count as 24";
    type("factors.rate", "");
    // An empty rate leaves nothing to multiply, and the tail that stood under a complete result is
    // hidden.
    EXPECT_EQ(body()->capacity()->state(), CapacityState::noRate);
    EXPECT_FALSE(body()->capacity()->tail()->isVisibleTo(body()));
    type("factors.scheduled", "6");
    // Losses of 2 + 4.7 = 6.7 h exceed the 6 h day. The rate is still empty here, so this state
    // takes precedence over the missing rate.
    EXPECT_EQ(body()->capacity()->state(), CapacityState::over);
    EXPECT_EQ(body()->capacity()->resultLine()->text(), "The losses come to more than the day.");
}

TEST_F(SiteFactorsViewTest, EachCheckMeetsItsNoticeAndAFilingSendsTheFigures) {
    // The row is served by the remote and loaded from there, unlike in the tests that write to
    // c_->factors. July has no row of its own, so the fields start with May's figures: 22 h,
    // losses of 1 h and 1 h, rehandle 6.
    serve(QList<SiteFactors>{factorsRow("f-may", QDate(2026, 5, 1), 450)});
    c_->_reloadFactors();
    open();
    struct Case {
        const char* key;
        const char* typed;
        QString notice;
    };
    // Each case breaks one rule against May's figures. Fatigue of 21,5 with the 1 h of other
    // losses makes 22.5 h, more than the 22 h day, though 21.5 h alone would fit.
    const Case cases[] = {
        {"factors.scheduled", "25", factors_rules::kHoursOutside},
        {"factors.fatigue", "21,5", "Fatigue and other losses come to 22.5 h, which is more than the 22 h day."},
        {"factors.fatigue", "-1", factors_rules::kNegativeLoss},
        {"factors.rate", "0", factors_rules::kRateNotAbove},
        {"factors.density", "", factors_rules::kDensityNotAbove},
        {"factors.rehandle", "101", factors_rules::kRehandleOutside},
        {"factors.blast", "-2", factors_rules::kBlastOutside},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        // Kept to put the field back at the end of the turn; otherwise the next case would still
        // carry this one's mistake and might meet the wrong notice.
        const QString was = textOf(k.key);
        type(k.key, QString::fromLatin1(k.typed));
        // Cleared before the save, so that the check below speaks of this attempt alone.
        remote_->upserts.clear();
        body()->save();
        redraw();
        EXPECT_EQ(notice(), k.notice);
        EXPECT_TRUE(remote_->upserts.isEmpty()) << "nothing is sent";
        // The text is compared as typed, so "21,5" must keep its comma and not come back as 21.5.
        EXPECT_EQ(textOf(k.key), QString::fromLatin1(k.typed)) << "the typed value stays";
        type(k.key, was);
    }
    // All pass: the figures go to the controller from the from day.
    type("factors.rate", "212,5");
    type("factors.rehandle", "6");
    type("factors.blast", "3,5");
    // The blanks around the note are there to be trimmed: it is filed as "New contract rate".
    body()->field("factors.notes")->plainEdit()->setPlainText("  New contract rate  ");
    // By Enter on the button, which has the keyboard back once it is filed.
    body()->saveButton()->setFocus();
    QTest::keyClick(body()->saveButton(), Qt::Key_Return);
    finishSave();
    EXPECT_EQ(QApplication::focusWidget(), body()->saveButton());
    EXPECT_EQ(notice(), QString()) << "cleared on success";
    // Filing can send more than one row, for instance one that closes the earlier figures with an
    // end date.
    const QList<SiteFactors> rows = sent<SiteFactors>();
    ASSERT_FALSE(rows.isEmpty());
    SiteFactors filed = rows.first();
    // The new figures are the row without an end date; the first row is just a starting value for
    // the search.
    for (const SiteFactors& r : rows)
        if (!r.endDate) filed = r;
    EXPECT_EQ(filed.bcmPerHour, 212.5);
    // The hours were never changed for this filing. They came from May's row, so the new row
    // carries the borrowed figures as well as the typed ones.
    EXPECT_EQ(filed.scheduledHours, 22);
    // The per cents are filed as fractions: 6 becomes 0.06 and 3,5 becomes 0.035. The comparison
    // allows for the rounding of doubles.
    EXPECT_DOUBLE_EQ(*filed.rehandlePct, 0.06);
    EXPECT_DOUBLE_EQ(*filed.blastGainPct, 0.035);
    EXPECT_EQ(filed.notes, "New contract rate");
    // The start is a point in time, so it is turned into local time before its calendar day is
    // compared.
    EXPECT_EQ(filed.effectiveFrom->toLocal().date(), QDate(2026, 7, 14));
    EXPECT_EQ(textOf("factors.rate"), "212,5") << "the fields keep what was typed";
    EXPECT_EQ(body()->saveButton()->text(), "Save") << "the month has its own row now";
    EXPECT_EQ(textOf("factors.rehandle"), "6");
}

TEST_F(SiteFactorsViewTest, AShareIsShownBack) {
    c_->factors = QList<SiteFactors>{factorsRow("f-jul", QDate(2026, 7, 1), 200)};
    open();
    EXPECT_EQ(textOf("factors.rehandle"), "6");
    // A share that is not set stays blank; "0" would read as a figure somebody had entered.
    EXPECT_EQ(textOf("factors.blast"), "");
}

TEST_F(SiteFactorsViewTest, TheFormIsReadOnlyWithoutTheRightAtThePit) {
    struct Case {
        const char* name;
        SitePermissions perms;
        bool editable;
    };
    // The right counts at the pit being shown: site.manage at the south pit does not open the
    // north pit's form, and neither does masterdata held for the whole organisation.
    const Case cases[] = {
        {"site.manage at the pit", {{kNorth, {kSiteManage}}}, true},
        {"site.manage at the other pit only", {{kSouth, {kSiteManage}}}, false},
        {"masterdata only", {{kOrgWide, {kMasterdata}}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The rights are granted before open(), so the page is built with them.
        grant(k.perms);
        open();
        EXPECT_EQ(body()->saveButton()->isVisibleTo(body()), k.editable);
        EXPECT_EQ(body()->noRight()->isVisibleTo(body()), !k.editable);
        EXPECT_EQ(body()->noRight()->text(), "Changing these needs site.manage at this site.");
        // Without the right the fields are disabled but not hidden, so their figures can still be
        // read.
        EXPECT_EQ(body()->field("factors.rate")->lineEdit()->isEnabled(), k.editable);
        EXPECT_EQ(body()->field("factors.notes")->plainEdit()->isEnabled(), k.editable);
        EXPECT_FALSE(body()->strip()->chips().isEmpty()) << "every figure and the strip are there to read";
        window_.reset();
        page_ = nullptr;
    }
}

TEST_F(SiteFactorsViewTest, TheStripItsChipsTheBadgeAndTheHistory) {
    // July has two rows, from the 1st and from the 15th, and today, the 14th, lies between them.
    // That separates the row in force from the month's latest row.
    SiteFactors first = factorsRow("f-1", QDate(2026, 7, 1), 200, FactorSource::tracker);
    first.endReason = QStringLiteral("Rate 200 to 212.5 BCM/h from 15/07/2026");
    // The rows are handed over out of date order, so the order expected below has to come from the
    // page.
    c_->factors = QList<SiteFactors>{factorsRow("f-old", QDate(2024, 7, 1), 300), first,
                                     factorsRow("f-15", QDate(2026, 7, 15), 212.5),
                                     factorsRow("f-may", QDate(2026, 5, 1), 250, FactorSource::fleet)};
    open(QDate(2025, 2, 1));
    QStringList keys;
    for (_MonthChip* chip : body()->strip()->chips()) keys << chip->objectName();
    // Eight chips run from August 2026, the month after today's, back to January. February 2025
    // joins them because it is selected, and July 2024 because a row starts in it. The month
    // number in a key has no leading zero.
    EXPECT_EQ(keys, (QStringList{"factors.month.2026-8", "factors.month.2026-7", "factors.month.2026-6",
                                 "factors.month.2026-5", "factors.month.2026-4", "factors.month.2026-3",
                                 "factors.month.2026-2", "factors.month.2026-1", "factors.month.2025-2",
                                 "factors.month.2024-7"}))
        << "two years back and a selected month outside the eight, newest first";
    EXPECT_TRUE(body()->strip()->chip(QDate(2025, 2, 1))->selected());
    EXPECT_EQ(body()->strip()->chip(QDate(2026, 7, 1))->state(), ChipState::agreed) << "the 15 July row's state";
    EXPECT_EQ(body()->strip()->chip(QDate(2026, 5, 1))->state(), ChipState::carried);
    // May's figures still run through June, but no row starts in June, so its chip counts as not
    // set up.
    EXPECT_EQ(body()->strip()->chip(QDate(2026, 6, 1))->state(), ChipState::notSetUp);
    // The current chip is the month of today, whichever month is selected; here that is February
    // 2025.
    EXPECT_TRUE(body()->strip()->chip(QDate(2026, 7, 1))->current());
    // February 2025 borrows July 2024's figures.
    EXPECT_EQ(body()->badge()->label()->text(), "NOT SET UP");
    EXPECT_TRUE(body()->badge()->sentence()->text().contains("Jul 2024\u2019s"));
    // The history, newest start first, the one in force today marked.
    QStringList lines;
    // Each line is flattened to one string, with a star for the row in force, so that one
    // comparison covers text, order and mark.
    for (const auto& l : body()->history()->lines()) lines << l.rate + " " + l.span + (l.inForce ? " *" : "");
    // Today is the 14th: the row of the 1st is in force, the one of the 15th to come.
    EXPECT_EQ(lines, (QStringList{"212.5 BCM/h from 15 Jul 2026",
                                  "200 BCM/h from 1 Jul 2026 until 14 Jul 2026 \u00b7 Rate 200 to 212.5 BCM/h from "
                                  "15/07/2026 *",
                                  "250 BCM/h from 1 May 2026 until 30 Jun 2026",
                                  "300 BCM/h from 1 Jul 2024 until 30 Apr 2026"}));
    EXPECT_TRUE(body()->history()->findChild<QWidget*>("factors.history.f-15"));
    // Looked up inside the line of f-1, which shows that the mark sits on that row and not merely
    // somewhere in the history.
    EXPECT_TRUE(body()->history()->findChild<QWidget*>("factors.history.f-1")->findChild<QWidget*>(
        "factors.history.in_force"));
    EXPECT_TRUE(body()->history()->findChild<QWidget*>("factors.history.in_force"));

    // A chip picks its month and the fields load it.
    body()->strip()->chip(QDate(2026, 5, 1))->click();
    redraw();
    EXPECT_EQ(c_->factorsMonth(), QDate(2026, 5, 1));
    EXPECT_EQ(textOf("factors.rate"), "250");
    EXPECT_EQ(body()->badge()->label()->text(), "FROM THE FLEET");
    EXPECT_EQ(textOf("factors.notes"), "Agreed with the contractor") << "its own row's notes";
    body()->strip()->chip(QDate(2026, 7, 1))->click();
    redraw();
    // This agrees with July's chip: the custom row from the 15th decides, not the tracker row from
    // the 1st, even though that one is in force today.
    EXPECT_EQ(body()->badge()->label()->text(), "SET FOR THIS MONTH");
    EXPECT_EQ(body()->badge()->notes()->text(), "Agreed with the contractor");
}

TEST_F(SiteFactorsViewTest, TheGroupsStackBelow900AndTabWalksChipsFieldsAndTheButton) {
    open(std::nullopt, {1440, 900});
    EXPECT_TRUE(body()->wide());
    // Equal y means that the two fields stand side by side; on the narrow page below, hours stand
    // above fatigue.
    EXPECT_EQ(body()->field("factors.scheduled")->y(), body()->field("factors.fatigue")->y());
    window_.reset();
    open(std::nullopt, {420, 860});
    EXPECT_FALSE(body()->wide());
    EXPECT_LT(body()->field("factors.scheduled")->y(), body()->field("factors.fatigue")->y());

    QStringList keys;
    // The walk holds the widgets that take the keyboard, which may lie deep inside a field. Each
    // is traced up to the nearest ancestor with a "factors." name, and neighbours with the same
    // name count once.
    for (QWidget* w : page_->tabWalk()) {
        QWidget* keyed = w;
        while (keyed && !keyed->objectName().startsWith("factors.")) keyed = keyed->parentWidget();
        const QString key = keyed ? keyed->objectName() : QString();
        if (keys.isEmpty() || keys.last() != key) keys << key;
    }
    SCOPED_TRACE(keys.join(" ").toStdString());
    EXPECT_EQ(keys.mid(0, 8), (QStringList{"factors.month.2026-8", "factors.month.2026-7", "factors.month.2026-6",
                                           "factors.month.2026-5", "factors.month.2026-4", "factors.month.2026-3",
                                           "factors.month.2026-2", "factors.month.2026-1"}));
    // mid(8) runs to the end of the list, so an extra stop after the save button would fail here
    // too.
    EXPECT_EQ(keys.mid(8), (QStringList{"factors.rate", "factors.from", "factors.scheduled", "factors.fatigue",
                                        "factors.other_loss", "factors.density", "factors.rehandle", "factors.blast",
                                        "factors.notes", "factors.save"}));
    // Enter on a chip picks it; chips made again keep the walk.
    body()->strip()->chip(QDate(2026, 5, 1))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    redraw();
    EXPECT_EQ(c_->factorsMonth(), QDate(2026, 5, 1));
    // Compared by name and not by pointer, since the chip with the focus may be a new widget after
    // the redraw.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "factors.month.2026-5") << "the keyboard stays on its chip";
    // Rows arriving later make the history's lines again: Tab still walks the page.
    c_->factors.mutate([](QList<SiteFactors>& all) { all.append(factorsRow("f-late", QDate(2026, 6, 1), 230)); });
    redraw();
    ASSERT_FALSE(body()->history()->lines().isEmpty());
    const QList<QWidget*> walk = page_->tabWalk();
    // Eight chips and ten stops from the rate to the save button. The new June row adds no chip,
    // as June is already among the eight, and the history lines add no stop.
    ASSERT_EQ(walk.size(), 8 + 10);
    walk.first()->setFocus();
    // The first stop already has the focus, so the presses start at 1; each Tab has to land on
    // exactly the next widget of the walk.
    for (int i = 1; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), walk[i]) << i;
    }
}

TEST_F(SiteFactorsViewTest, Screenshots) {
    SiteFactors first = factorsRow("f-1", QDate(2026, 7, 1), 200, FactorSource::tracker);
    first.endReason = QStringLiteral("Rate 200 to 212.5 BCM/h from 15/07/2026");
    c_->factors = QList<SiteFactors>{first, factorsRow("f-15", QDate(2026, 7, 15), 212.5)};
    serve(QList<Machine>{});
    // Two themes at two sizes make four pictures, named by width and theme, such as
    // site_factors_420_dark.png. The pictures are not compared here.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        for (QSize size : {QSize(1440, 900), QSize(420, 860)}) {
            open(std::nullopt, size, b);
            window_->grab(QStringLiteral("site_factors_%1_%2.png").arg(size.width()).arg(theme));
            EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());
            window_.reset();
        }
    }
}

}  // namespace
}  // namespace qrd::test::sites_pages
