// The breaks and tanks panels and their dialogs over the sites controller:
// the break dialog's defaults, its checks on both sides of their limits, an
// edited break's values (a minute off the fives kept), the rows' texts and
// in-place updates, the rights; the tank dialog's errors at the length
// limits, the clash while typing, the thousands comma and one decimal, the
// capacity filter; the end dialog's reason error and its blocked form;
// Enter and Escape in the dialogs.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/sites/site_breaks_rules.h"
#include "app/modules/sites/site_tanks_rules.h"
#include "app/modules/sites/views/site_breaks_panel.h"
#include "app/modules/sites/views/site_tanks_panel.h"
#include "support/typed_child.h"
#include "support/wait_for.h"
#include "tests/app/modules/shell/views/own_sheets.h"
#include "tests/app/modules/sites/sites_fixture.h"

namespace qrd::test::sites_pages {
namespace {

using site_breaks_panel::_BreakDialog;
using site_breaks_panel::_BreakRow;
using site_tanks_panel::_EndDialog;
using site_tanks_panel::_TankDialog;

// Puts both panels in one window over the controller. A test clicks a panel's button, looks the
// dialog up by its key, fills in its form, and after saving or cancelling waits for the panel's
// lastFlow() before it reads the rows or what was sent.
class SitePanelsTest : public SitesTest {
protected:
    // Owns the window and, through Qt's parent links, both panels. The two pointers below are
    // plain and dangle once the window is reset.
    std::unique_ptr<ThemedWindow> window_;
    SiteBreaksPanel* breaks_ = nullptr;
    SiteTanksPanel* tanks_ = nullptr;

    // Grant rights and set rows before calling this where the panels should start with them; later
    // changes to the controller need a redraw().
    void show(const QString& siteId = kNorth) {
        window_ = std::make_unique<ThemedWindow>(QSize(900, 1000));
        auto* column = new QVBoxLayout(&window_->window);
        breaks_ = new SiteBreaksPanel(*c_, site(siteId), &window_->window);
        tanks_ = new SiteTanksPanel(*c_, site(siteId), &window_->window);
        column->addWidget(breaks_);
        column->addWidget(tanks_);
        column->addStretch(1);
        // In Qt a child added to a window that is already visible stays hidden until it is shown
        // itself.
        breaks_->show();
        tanks_->show();
        redraw();
    }
    // The panels work on the controller from the base fixture, so the window goes first and the
    // base is taken down after it.
    void TearDown() override {
        window_.reset();
        SitesTest::TearDown();
    }
    // Both pointers are tested because they are null before show() and where a test has cleared
    // them.
    void redraw() {
        settle();
        if (breaks_) breaks_->renderNow();
        if (tanks_) tanks_->renderNow();
        settle();
    }
    // Finds the dialog on show under this key. Closed or hidden ones are passed over, since a
    // closed dialog can still be a child of the window for a while. Null therefore means that none
    // is open, which the tests use to see that a save or cancel went through.
    AppDialog* dialog(const QString& key) {
        for (AppDialog* d : window_->window.findChildren<AppDialog*>(key))
            if (d->isVisible() && !d->isClosed()) return d;
        return nullptr;
    }
    QPushButton* action(AppDialog* d, const QString& key) { return d->findChild<QPushButton*>(key); }
    // Looks inside the dialog now open, so fetch the form again after each opening; the pointer
    // from an earlier dialog is of no use then.
    _BreakDialog* breakForm() {
        AppDialog* d = dialog("site.break.dialog");
        return d ? test::typed<_BreakDialog>(d) : nullptr;
    }
    _TankDialog* tankForm() {
        AppDialog* d = dialog("sites.tank.dialog");
        return d ? test::typed<_TankDialog>(d) : nullptr;
    }
    // An empty result means that no error is on show. The visibility is asked first because a
    // hidden view may still hold an old text.
    QString shownError(AppTextField* f) {
        return f->errorView()->isVisibleTo(f) ? f->errorView()->text() : QString();
    }
    QString errorLine(_BreakDialog* form) {
        return form->errorLine()->isVisibleTo(form) ? form->errorLine()->text() : QString();
    }
    // Pass lastFlow() after the click that ends the dialog. A flow stays unfinished while its
    // dialog is open, so waiting after a refused save would time out. The redraw brings the
    // panel's rows up to date.
    void flowDone(QFuture<void> flow) {
        ASSERT_TRUE(waitFor([&] { return flow.isFinished(); }));
        redraw();
    }
};

// ---- breaks -----------------------------------------------------------------------

TEST_F(SitePanelsTest, ABreakAddedWithoutChangingAnythingRunsAnHourFrom1130EveryDay) {
    ASSERT_TRUE(await(c_->endBreak(c_->breaksFor(kNorth).first())));  // a pit without breaks
    // Ending the break was itself sent to the remote; without this the count of one below would
    // include it.
    remote_->upserts.clear();
    show();
    EXPECT_EQ(breaks_->caption()->text(), SiteBreaksPanel::kNoBreaks);
    breaks_->addButton()->click();
    settle();
    AppDialog* d = dialog("site.break.dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "Add a break");
    _BreakDialog* form = breakForm();
    EXPECT_EQ(form->hourChoice()->shownText(), "11:00");
    EXPECT_EQ(form->minuteChoice()->shownText(), "30 min");
    EXPECT_EQ(form->minutesText().text(), "60");
    // Bit 0 is Monday and bit 6 is Sunday, for the chips as for the stored days.
    for (int bit = 0; bit < 7; ++bit) EXPECT_TRUE(form->dayChip(bit)->isChecked()) << bit;
    EXPECT_EQ(form->hourChoice()->options().size(), 24);
    // The minutes go in fives from 00 to 55, which makes twelve.
    EXPECT_EQ(form->minuteChoice()->options().size(), 12);
    EXPECT_EQ(form->minuteChoice()->options().last().label, "55 min");
    EXPECT_TRUE(form->hourChoice()->searchable()) << "both lists offer their search from six options";
    EXPECT_TRUE(form->minuteChoice()->searchable());
    EXPECT_TRUE(test::ownSheets<>(d).isEmpty());
    action(d, "site.break.save")->click();
    flowDone(breaks_->lastFlow());
    ASSERT_EQ(sent<SiteBreak>().size(), 1);
    // 11:30 is stored as minutes since midnight: 11 * 60 + 30 = 690. All seven day bits together
    // are 127.
    EXPECT_EQ(sent<SiteBreak>().first().startMinute, 690);
    EXPECT_EQ(sent<SiteBreak>().first().minutes, 60);
    EXPECT_EQ(sent<SiteBreak>().first().days, 127);
    ASSERT_EQ(breaks_->rows().size(), 1);
    // The end is worked out from start and length: 690 + 60 = 750, which is 12:30.
    EXPECT_EQ(breaks_->rows().first()->windowText(), "11:30 - 12:30");
    EXPECT_EQ(breaks_->rows().first()->lineText(), "60 min \u00b7 Every day");
    EXPECT_EQ(breaks_->caption()->text(), SiteBreaksPanel::kWithBreaks);
}

TEST_F(SitePanelsTest, TheBreakDialogsChecksOnBothSidesOfTheirLimits) {
    show();
    struct Case {
        const char* minutes;
        qint64 days;
        QString error;
    };
    // Lengths from 1 to 240 minutes pass. An empty or unreadable length gets the same error as 0.
    // With 241 minutes and no day, two rules are broken and the length is the one reported.
    const Case cases[] = {
        {"0", 127, site_breaks::kMinutes},   {"", 127, site_breaks::kMinutes},   {"abc", 127, site_breaks::kMinutes},
        {"1", 127, QString()},               {"240", 127, QString()},            {"241", 127, site_breaks::kTooLong},
        {"60", 0, site_breaks::kNoDay},      {"241", 0, site_breaks::kTooLong},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(k.minutes).arg(k.days).toStdString());
        breaks_->addButton()->click();
        settle();
        _BreakDialog* form = breakForm();
        ASSERT_TRUE(form);
        // Set directly and not typed, so that "abc" reaches the field whatever it lets through
        // from the keyboard.
        form->minutesField()->lineEdit()->setText(QString::fromLatin1(k.minutes));
        // The dialog opens with all days on, so a chip is clicked only where it differs from the
        // wanted bit: 127 needs no click, 0 needs seven.
        for (int bit = 0; bit < 7; ++bit)
            if (form->dayChip(bit)->isChecked() != bool(k.days & (1 << bit))) form->dayChip(bit)->click();
        remote_->upserts.clear();
        action(dialog("site.break.dialog"), "site.break.save")->click();
        // Just settle() here: a refused save leaves the dialog open and its flow unfinished. The
        // accepted cases wait for the flow below.
        settle();
        if (k.error.isEmpty()) {
            flowDone(breaks_->lastFlow());
            EXPECT_FALSE(dialog("site.break.dialog"));
            EXPECT_EQ(sent<SiteBreak>().size(), 1);
            continue;
        }
        ASSERT_TRUE(dialog("site.break.dialog")) << "the dialog stays open";
        EXPECT_EQ(errorLine(form), k.error);
        EXPECT_EQ(form->minutesText().text(), QString::fromLatin1(k.minutes)) << "what was typed stays";
        EXPECT_TRUE(remote_->upserts.isEmpty());
        // A change clears the line; Cancel saves nothing.
        form->minutesField()->lineEdit()->setText("45");
        // The error goes as soon as the text changes, without another press of save.
        EXPECT_EQ(errorLine(form), QString());
        action(dialog("site.break.dialog"), "site.break.cancel")->click();
        // Cancel ends the flow as well, so it can be awaited just like a save.
        flowDone(breaks_->lastFlow());
        EXPECT_TRUE(remote_->upserts.isEmpty());
    }
}

TEST_F(SitePanelsTest, AnEditedBreakOpensWithItsValuesAndKeepsAMinuteOffTheFives) {
    // Starts at minute 727, which is 12:07, and lasts 45 minutes, so it ends at 772, 12:52. Days 5
    // is 1 + 4: Monday and Wednesday.
    c_->breaks = QList<SiteBreak>{breakRow("br-7", 12 * 60 + 7, 45, 5)};
    show();
    _BreakRow* row = breaks_->row("br-7");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->windowText(), "12:07 - 12:52");
    EXPECT_EQ(row->lineText(), "45 min \u00b7 Mon, Wed");
    row->editButton()->click();
    settle();
    AppDialog* d = dialog("site.break.dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "Edit break");
    _BreakDialog* form = breakForm();
    EXPECT_EQ(form->hourChoice()->shownText(), "12:00");
    EXPECT_EQ(form->minuteChoice()->shownText(), "07 min");
    // Twelve fives and the break's own 07, which is there only because this break starts on it.
    EXPECT_EQ(form->minuteChoice()->options().size(), 13);
    EXPECT_EQ(form->minuteChoice()->options()[2].label, "07 min") << "in its place among the fives";
    EXPECT_EQ(form->minutesText().text(), "45");
    for (int bit = 0; bit < 7; ++bit) EXPECT_EQ(form->dayChip(bit)->isChecked(), bit == 0 || bit == 2) << bit;
    // Bit 4 is worth 16, so the days go from 5 to 21.
    form->dayChip(4)->click();  // and Friday
    action(d, "site.break.save")->click();
    flowDone(breaks_->lastFlow());
    const SiteBreak saved = sent<SiteBreak>().last();
    // The same id shows that the break was changed and not filed as a new one.
    EXPECT_EQ(saved.id, "br-7");
    EXPECT_EQ(saved.startMinute, 727) << "the minute no multiple of five stays until another is picked";
    EXPECT_EQ(saved.days, 21);
    EXPECT_EQ(breaks_->row("br-7")->lineText(), "45 min \u00b7 Mon, Wed, Fri");

    // Another minute picked replaces it.
    breaks_->row("br-7")->editButton()->click();
    settle();
    // The second opening has its own form, so the earlier pointer is replaced.
    form = breakForm();
    form->minuteChoice()->openMenu();
    form->minuteChoice()->pickRow(4);  // 15 min (00, 05, 07, 10, 15)
    action(dialog("site.break.dialog"), "site.break.save")->click();
    flowDone(breaks_->lastFlow());
    // The hour stays at 12 and only the minute changes: 12 * 60 + 15 = 735.
    EXPECT_EQ(sent<SiteBreak>().last().startMinute, 735);
}

TEST_F(SitePanelsTest, RowsReadTheirDaysAndChangeInPlace) {
    // Days 31 is Monday to Friday, 96 is 32 + 64 for Saturday and Sunday, and 2 is Tuesday. The
    // starts are given out of order.
    c_->breaks = QList<SiteBreak>{breakRow("b-w", 600, 30, 31), breakRow("b-e", 120, 20, 96),
                                  breakRow("b-2", 1410, 60, 2)};
    show();
    QStringList lines;
    for (_BreakRow* r : breaks_->rows()) lines << r->windowText() + " | " + r->lineText();
    // The rows are sorted by start. The last break runs past midnight: 1410 + 60 = 1470, which is
    // 30 minutes into the next day and is shown as 00:30.
    EXPECT_EQ(lines, (QStringList{"02:00 - 02:20 | 20 min \u00b7 Weekends", "10:00 - 10:30 | 30 min \u00b7 Weekdays",
                                  "23:30 - 00:30 | 60 min \u00b7 Tue"}));
    // The widgets are remembered so that their identity can be compared after the change; equal
    // texts alone would not show that a row was kept.
    _BreakRow* kept = breaks_->row("b-w");
    _BreakRow* changed = breaks_->row("b-e");
    c_->breaks.mutate([](QList<SiteBreak>& all) {
        for (SiteBreak& b : all)
            if (b.id == "b-e") b.minutes = 25;
    });
    redraw();
    EXPECT_EQ(breaks_->row("b-w"), kept) << "a row whose break is unchanged is not made again";
    EXPECT_EQ(breaks_->row("b-e"), changed) << "a changed break is shown again in its row";
    EXPECT_EQ(breaks_->row("b-e")->lineText(), "25 min \u00b7 Weekends");

    // Removing runs at once, without a question.
    breaks_->row("b-w")->endButton()->click();
    flowDone(breaks_->lastFlow());
    EXPECT_FALSE(breaks_->row("b-w"));
    // Removing sends the break again with an end date, and the panel then leaves it out.
    EXPECT_TRUE(sent<SiteBreak>().last().endDate.has_value());
    EXPECT_FALSE(dialog("site.break.dialog"));
}

TEST_F(SitePanelsTest, WithoutTheRightThePanelsShowRowsWithoutButtons) {
    struct Case {
        const char* name;
        SitePermissions perms;
        bool breaks, tanks;
    };
    // Either right opens the break list, but the tank list needs masterdata. Rights at the south
    // pit open neither list here.
    const Case cases[] = {
        {"masterdata at the pit", {{kNorth, {kMasterdata}}}, true, true},
        {"site.manage at the pit", {{kNorth, {kSiteManage}}}, true, false},
        {"rights at the other pit only", {{kSouth, {kSiteManage, kMasterdata}}}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grant(k.perms);
        show();
        EXPECT_EQ(breaks_->addButton()->isVisibleTo(breaks_), k.breaks);
        EXPECT_EQ(breaks_->noPermission()->isVisibleTo(breaks_), !k.breaks);
        EXPECT_EQ(breaks_->noPermission()->text(),
                  "Changing the break list needs masterdata.manage or site.manage at this site.");
        // Without the right a row has no edit button at all, whereas the panel's add button exists
        // and is hidden. Code that uses a row's buttons has to expect null.
        EXPECT_EQ(breaks_->row("br-n")->editButton() != nullptr, k.breaks);
        EXPECT_EQ(tanks_->addButton()->isVisibleTo(tanks_), k.tanks);
        EXPECT_EQ(tanks_->noPermission()->isVisibleTo(tanks_), !k.tanks);
        EXPECT_EQ(tanks_->noPermission()->text(), "Changing the tank list needs masterdata.manage at this site.");
        EXPECT_EQ(tanks_->row("tk-n1")->endButton() != nullptr, k.tanks);
        window_.reset();
        breaks_ = nullptr;
        tanks_ = nullptr;
    }
}

TEST_F(SitePanelsTest, EnterSavesADialogAndEscapeCancelsIt) {
    show();
    breaks_->addButton()->click();
    settle();
    _BreakDialog* form = breakForm();
    EXPECT_EQ(QApplication::focusWidget(), form->hourChoice()->button()) << "the dialog opens on its first field";
    form->minutesField()->lineEdit()->setFocus();
    // The field already holds 60; selected, it is replaced by the typing, which would otherwise
    // add to it.
    form->minutesField()->lineEdit()->selectAll();
    QTest::keyClicks(form->minutesField()->lineEdit(), "25");
    QTest::keyClick(form->minutesField()->lineEdit(), Qt::Key_Return);
    flowDone(breaks_->lastFlow());
    EXPECT_FALSE(dialog("site.break.dialog"));
    EXPECT_EQ(sent<SiteBreak>().last().minutes, 25);

    // Clears the break just saved, so that the last check covers the cancelled tank alone.
    remote_->upserts.clear();
    tanks_->addButton()->click();
    settle();
    ASSERT_TRUE(tankForm());
    // Typed into whatever has the focus, so the text counts on the dialog having given it to a
    // field.
    QTest::keyClicks(QApplication::focusWidget(), "T5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape ends the flow too, though nothing is filed.
    flowDone(tanks_->lastFlow());
    EXPECT_FALSE(dialog("sites.tank.dialog"));
    EXPECT_TRUE(remote_->upserts.isEmpty());
}

// ---- tanks ------------------------------------------------------------------------

TEST_F(SitePanelsTest, ATankDialogsErrorsAtTheLengthLimitsAndTheClashWhileTyping) {
    show();
    EXPECT_FALSE(tanks_->none()->isVisibleTo(tanks_));
    EXPECT_EQ(tanks_->rows().first()->titleText(), "T1 \u00b7 T1 main tank");
    EXPECT_EQ(tanks_->rows().first()->capacityText(), "60,000 L");
    tanks_->addButton()->click();
    settle();
    AppDialog* d = dialog("sites.tank.dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "Add a diesel tank");
    _TankDialog* form = tankForm();
    EXPECT_EQ(QApplication::focusWidget(), form->codeField()->lineEdit());
    EXPECT_EQ(form->codeField()->supportingView()->text(), "What is painted on it: T3.");
    EXPECT_EQ(form->nameField()->supportingView()->text(), "What people call it: Diesel Bay.");
    EXPECT_EQ(form->capacityField()->supportingView()->text(), "Optional. The book warns when it says more.");

    // The blanks around the code and the difference in case are ignored, so " t1 " clashes with
    // T1. No save has been pressed yet.
    QTest::keyClicks(form->codeField()->lineEdit(), " t1 ");
    EXPECT_EQ(shownError(form->codeField()), "T1 is already a tank at NPIT.") << "shown while typing";
    form->codeField()->lineEdit()->setText("T2");
    EXPECT_EQ(shownError(form->codeField()), QString());

    struct Case {
        QString code, name, capacity;
        QString codeError, nameError, capError;
    };
    // Exactly the longest code and the longest name that pass: 20 and 60 characters.
    const QString c20(20, QLatin1Char('C')), n60(60, QLatin1Char('n'));
    // An empty capacity is no error, but 0 and ".." are. One character over the limit is refused,
    // while in the third case the code is 22 characters with its blanks and passes, because blanks
    // are trimmed before counting.
    const Case cases[] = {
        {"", "", "", site_tanks::kCodeEmpty, site_tanks::kNameEmpty, {}},
        {c20 + "C", n60 + "n", "0", site_tanks::kCodeLong, site_tanks::kNameLong, site_tanks::kCapacity},
        {" " + c20 + " ", " " + n60 + " ", "..", {}, {}, site_tanks::kCapacity},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code.toStdString());
        form->codeText().setText(k.code);
        form->nameText().setText(k.name);
        form->capacityText().setText(k.capacity);
        action(d, "sites.tank.save")->click();
        settle();
        // Each case has at least one mistake, so the dialog must still be open and the same form
        // can be used again.
        ASSERT_TRUE(dialog("sites.tank.dialog"));
        // The three errors are shown together, so one refused save tells the user about every
        // field.
        EXPECT_EQ(shownError(form->codeField()), k.codeError);
        EXPECT_EQ(shownError(form->nameField()), k.nameError);
        EXPECT_EQ(shownError(form->capacityField()), k.capError);
        EXPECT_TRUE(remote_->upserts.isEmpty());
    }
    // A change of the name or the capacity clears its error.
    form->capacityField()->lineEdit()->setText("5");
    EXPECT_EQ(shownError(form->capacityField()), QString());
    // The capacity takes digits, points, commas and blanks only.
    form->capacityField()->lineEdit()->clear();
    // Sent as key presses because the filter is what is being tried: the letters and the minus are
    // dropped, and "12,0 0.5" is left.
    QTest::keyClicks(form->capacityField()->lineEdit(), "1a2-b,0 0.5");
    EXPECT_EQ(form->capacityField()->lineEdit()->text(), "12,0 0.5");
    // Both at their limits pass.
    form->codeText().setText(" " + c20 + " ");
    form->nameText().setText(n60);
    form->capacityText().setText("");
    action(d, "sites.tank.save")->click();
    flowDone(tanks_->lastFlow());
    EXPECT_FALSE(dialog("sites.tank.dialog"));
    // Exactly one, which also shows that none of the refused saves above sent a tank.
    ASSERT_EQ(sent<DieselTank>().size(), 1);
    // The code is stored without the blanks around it.
    EXPECT_EQ(sent<DieselTank>().first().code, c20);
    // An empty capacity is stored as no value, not as 0, which the dialog would refuse.
    EXPECT_FALSE(sent<DieselTank>().first().capacityL.has_value());
}

TEST_F(SitePanelsTest, ACapacityTakesItsThousandsCommaAndOneDecimal) {
    show();
    struct Case {
        const char* typed;
        std::optional<double> stored;
        QString shown;
    };
    // The comma groups thousands here, so "10,000" is ten thousand; in the fields of the rate and
    // hours page a comma is a decimal point. 1234.56 is rounded to one decimal, 1234.6.
    const Case cases[] = {{"10,000", 10000, "10,000 L"},
                          {"1234.56", 1234.6, "1,234.6 L"},
                          {"", std::nullopt, "capacity not set"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // The same tank is edited each time, so the last case starts with a capacity of 1,234.6
        // and shows that an emptied field removes it.
        tanks_->row("tk-n1")->editButton()->click();
        settle();
        AppDialog* d = dialog("sites.tank.dialog");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title(), "Edit tank");
        _TankDialog* form = tankForm();
        EXPECT_EQ(form->codeText().text(), "T1") << "keeping its code does not clash with itself";
        EXPECT_EQ(shownError(form->codeField()), QString());
        form->capacityText().setText(QString::fromLatin1(k.typed));
        action(d, "sites.tank.save")->click();
        flowDone(tanks_->lastFlow());
        EXPECT_EQ(sent<DieselTank>().last().capacityL, k.stored);
        EXPECT_EQ(tanks_->row("tk-n1")->capacityText(), k.shown);
    }
    // Opened again, the field shows the stored figure with its comma.
    c_->tanks = QList<DieselTank>{tankRow("tk-n1", "T1", 10000)};
    redraw();
    tanks_->row("tk-n1")->editButton()->click();
    settle();
    // The field is filled in the same grouped form that it accepts, so saving it unchanged reads
    // back as 10000.
    EXPECT_EQ(tankForm()->capacityText().text(), "10,000");
}

TEST_F(SitePanelsTest, TheEndDialogAsksAReasonOrShowsItsBlock) {
    show();
    // A copy taken before the tank is ended, so that it can be served again as running in the
    // second half.
    const DieselTank t1 = c_->tanksFor(kNorth).first();
    tanks_->row("tk-n1")->endButton()->click();
    // The dialog is waited for, since it need not be there straight after the click.
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.end"); }));
    AppDialog* d = dialog("sites.tank.end");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "End T1");
    _EndDialog* form = test::typed<_EndDialog>(d);
    EXPECT_EQ(QApplication::focusWidget(), form->reasonField()->plainEdit()) << "the reason takes the keyboard";
    QTest::keyClicks(form->reasonField()->plainEdit(), "   ");
    // Return in this field confirms the dialog instead of starting a new line, and a reason of
    // blanks counts as none.
    QTest::keyClick(form->reasonField()->plainEdit(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialog("sites.tank.end"));
    EXPECT_EQ(shownError(form->reasonField()), "Say why the tank is ended.");
    EXPECT_TRUE(remote_->upserts.isEmpty());
    QTest::keyClicks(form->reasonField()->plainEdit(), "Moved");
    EXPECT_EQ(shownError(form->reasonField()), QString()) << "a change clears it";
    d->findChild<QPushButton*>("sites.tank.end.confirm")->click();
    flowDone(tanks_->lastFlow());
    // The field held three blanks before the word; the reason is filed without them.
    EXPECT_EQ(sent<DieselTank>().last().endReason, "Moved");
    EXPECT_TRUE(tanks_->rows().isEmpty());
    EXPECT_TRUE(tanks_->none()->isVisibleTo(tanks_));
    EXPECT_EQ(tanks_->none()->text(), "None yet.");

    // An unsigned sheet of the running shift: the notice and Close alone.
    serve(QList<DieselTank>{t1});
    runningSheetOfT1();
    redraw();
    // Cleared so that the check after Close sees only what this dialog sends.
    remote_->upserts.clear();
    tanks_->row("tk-n1")->endButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.end"); }));
    d = dialog("sites.tank.end");
    ASSERT_TRUE(d);
    auto* notice = d->findChild<QWidget*>("sites.tank.end.blocked");
    ASSERT_TRUE(notice);
    QStringList texts;
    for (QLabel* l : notice->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("T1 has an open sheet this shift. Sign it first."));
    // findChild also finds hidden widgets, so the reason field and the confirm button are not just
    // hidden: the blocked form has neither.
    EXPECT_FALSE(d->findChild<QWidget*>("sites.tank.end.reason"));
    EXPECT_FALSE(d->findChild<QWidget*>("sites.tank.end.confirm"));
    QStringList actions;
    for (QPushButton* b : d->actions()) actions << b->text();
    // Compared as a whole list, so a second button beside Close would fail.
    EXPECT_EQ(actions, QStringList{"Close"});
    action(d, "sites.tank.end.close")->click();
    flowDone(tanks_->lastFlow());
    EXPECT_TRUE(remote_->upserts.isEmpty());
    // The row is still there: closing the blocked dialog ends nothing.
    EXPECT_TRUE(tanks_->row("tk-n1"));
}

TEST_F(SitePanelsTest, TheTankPanelShowsTheControllersErrorAndRecordTextsAsWritten) {
    // The markup in the code also ends up in the name, as the expected title shows. With both in
    // one title, neither may be read as formatting.
    c_->tanks = QList<DieselTank>{tankRow("tk-m", "<b>T1</b>", std::nullopt)};
    show();
    EXPECT_EQ(tanks_->rows().first()->titleText(), "<b>T1</b> \u00b7 <b>T1</b> main tank") << "painted as written";
    // Qt reads a tooltip that looks like markup as rich text, so the angle brackets have to be
    // escaped there. The painted title needs no escaping and must not show it.
    EXPECT_EQ(test::typed<QWidget>(tanks_->rows().first(), "sites.tanks.texts")->toolTip(),
              "&lt;b&gt;T1&lt;/b&gt; \u00b7 &lt;b&gt;T1&lt;/b&gt; main tank") << "its tooltip escaped";
    EXPECT_FALSE(tanks_->error()->isVisibleTo(tanks_));
    c_->error = QStringLiteral("That site code is already used in this organisation.");
    redraw();
    EXPECT_TRUE(tanks_->error()->isVisibleTo(tanks_));
    EXPECT_EQ(tanks_->error()->text(), "That site code is already used in this organisation.");
    // A QLabel guesses the format by default; plain text is set so that a message is shown letter
    // for letter.
    EXPECT_EQ(tanks_->error()->textFormat(), Qt::PlainText);
    tanks_->rows().first()->endButton()->click();
    ASSERT_TRUE(waitFor([&] { return dialog("sites.tank.end"); }));
    // The dialog's title carries the tank's code, so its label has to be plain text as well. The
    // dialog is left open and goes with the window in TearDown.
    EXPECT_EQ(dialog("sites.tank.end")->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tanks_->rows().first()->endButton()->toolTip(), "End this tank");
}

}  // namespace
}  // namespace qrd::test::sites_pages
