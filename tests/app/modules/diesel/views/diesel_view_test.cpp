// The diesel page over the controller and fake seams, offscreen: which
// controls are live for each kind of user and shift, the layouts by width,
// the path to sign-off, the paper reference (saved to its own sheet, never
// overwritten while typed), the notices, the empty site, the figures and
// checks, a fill started by keyboard alone, and the page's pictures.
#include "app/modules/diesel/views/diesel_view.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/status_pill.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/common/small_controls.h"
#include "app/data/services/sync_service.h"
#include "app/modules/diesel/diesel_fixture.h"
#include "app/modules/diesel/views/diesel_fill_form.h"
#include "app/modules/diesel/views/diesel_rows.h"
#include "app/modules/diesel/diesel_page_support.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "app/modules/sites/controllers/sites_controller.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

using namespace diesel_test;

const QSet<QString> kClerk{QStringLiteral("logsheet.capture"), QStringLiteral("shift.open")};
const QSet<QString> kApprover{QStringLiteral("logsheet.approve")};
const QSet<QString> kBoth{QStringLiteral("logsheet.capture"), QStringLiteral("logsheet.approve"),
                          QStringLiteral("masterdata.manage")};

// The program's theme while a picture is taken: pieces built before they
// are placed read it, as they do in the program.
struct ActiveTheme {
    Brightness before = AppThemeContext::active().get();
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    QString sheet = qApp->styleSheet();
    explicit ActiveTheme(Brightness b) { AppTheme::applyToApplication(b); }
    ~ActiveTheme() {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
        AppThemeContext::active().set(before);
    }
};

class DieselViewTest : public DieselFixture {
protected:
    std::unique_ptr<test::ThemedWindow> window_;
    QPointer<DieselView> view_;

    DieselSheet sheetOn(const Shift& shift) { return sheetOf(shift.id, QStringLiteral("tank-1")); }

    DieselView& show(int width = 1440, int height = 900, Brightness brightness = Brightness::light) {
        if (!c_) make();
        window_ = std::make_unique<test::ThemedWindow>(QSize(width, height), brightness);
        auto* layout = new QVBoxLayout(&window_->window);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new DieselView(*c_, &registry_, &window_->window);
        layout->addWidget(view_);
        settle();
        view_->rebuildNow();
        settle();
        return *view_;
    }
    template <class T = QWidget>
    T* find(const QString& key) const {
        return window_->window.findChild<T*>(key);
    }
    bool shown(const QString& key) const {
        auto* w = find(key);
        return w && w->isVisibleTo(&window_->window);
    }
    bool enabled(const QString& key) const {
        auto* w = find(key);
        return w && w->isEnabled();
    }
    QString labelOf(const QString& key) const {
        auto* l = find<QLabel>(key);
        return l ? l->text() : QStringLiteral("<none>");
    }
    void press(const QString& key) {
        auto* b = find<QAbstractButton>(key);
        ASSERT_TRUE(b) << key.toStdString();
        ASSERT_TRUE(b->isEnabled()) << key.toStdString();
        b->click();
        settle();
    }
    template <class T>
    T* dialog() const {
        return firstOf<T>(&window_->window);
    }
};

// ---- live controls ----------------------------------------------------------------------------

struct LiveCase {
    const char* name;
    QSet<QString> rights;
    bool olderShift;  // the ruler on a shift closed for filing
    bool signedSheet;
    // what shows
    QString banner;  // "", "diesel.readOnly", "diesel.signOff"
    bool actions;
    bool filing;      // the three filing buttons (Transfer too: the site has other holders)
    bool rowActions;
    bool readings;    // "Set" of the three readings
    QString foot;     // "diesel.sign", "diesel.signedLine", "diesel.sign.note"
    bool refWritable;
};

class DieselLiveControls : public DieselViewTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(DieselLiveControls, FollowRightsShiftAndSignature) {
    const LiveCase& k = GetParam();
    const Shift& shift = k.olderShift ? old_shift_ : now_shift_;
    DieselSheet s = sheetOn(shift);
    s.pumpOpen = 1000;
    if (k.signedSheet) {
        s.signedAt = *Instant::fromQDateTime(shift.startsAt.toQDateTime().addSecs(3 * 3600));
        s.signedBy = QStringLiteral("clerk");
    }
    reader_->rows.sheets = {s};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100,
                                      *Instant::fromQDateTime(shift.startsAt.toQDateTime().addSecs(3600)))};
    grant(k.rights);
    make();
    if (k.olderShift) showShift(shift.startsAt.toQDateTime().toLocalTime());
    show();

    EXPECT_EQ(shown(QStringLiteral("diesel.readOnly")), k.banner == QStringLiteral("diesel.readOnly"));
    EXPECT_EQ(shown(QStringLiteral("diesel.signOff")), k.banner == QStringLiteral("diesel.signOff"));
    EXPECT_EQ(shown(QStringLiteral("diesel.periodRefusal")), k.olderShift);
    EXPECT_EQ(shown(QStringLiteral("diesel.actions")), k.actions);
    if (k.actions) {
        for (const char* key : {"diesel.addFill", "diesel.addTransfer", "diesel.addDelivery"})
            EXPECT_EQ(enabled(QString::fromLatin1(key)), k.filing) << key;
        EXPECT_EQ(find(QStringLiteral("diesel.addFill"))->toolTip(),
                  k.olderShift ? DieselController::kClosedShift : QStringLiteral("Issue diesel into a machine"));
    }
    EXPECT_EQ(find(QStringLiteral("diesel.fill.f1.void")) != nullptr, k.rowActions);
    EXPECT_EQ(find(QStringLiteral("diesel.fill.f1.refile")) != nullptr, k.rowActions);
    for (const char* key : {"diesel.step.open.set", "diesel.step.close.set", "diesel.step.dip.set"})
        EXPECT_EQ(enabled(QString::fromLatin1(key)), k.readings) << key;
    for (const char* key : {"diesel.sign", "diesel.signedLine", "diesel.sign.note"})
        EXPECT_EQ(shown(QString::fromLatin1(key)), k.foot == QString::fromLatin1(key)) << key;
    ASSERT_TRUE(view_->refField());
    EXPECT_EQ(view_->refField()->field()->lineEdit()->isEnabled(), k.refWritable);
    EXPECT_TRUE(shown(QStringLiteral("diesel.holder.tank:tank-2"))) << "every holder card, always";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DieselLiveControls,
    ::testing::Values(
        LiveCase{"clerk", kClerk, false, false, "", true, true, true, true, "diesel.sign.note", true},
        LiveCase{"approver_without_capture", kApprover, false, false, "diesel.signOff", false, false, false, true,
                 "diesel.sign", true},
        LiveCase{"reader", {}, false, false, "diesel.readOnly", false, false, false, false, "diesel.sign.note", false},
        LiveCase{"closed_for_filing", kClerk, true, false, "", true, false, false, false, "diesel.sign.note", false},
        LiveCase{"approver_on_a_closed_shift", kBoth, true, false, "", true, false, false, true, "diesel.sign", true},
        LiveCase{"signed_sheet", kBoth, false, true, "", true, true, true, false, "diesel.signedLine", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DieselViewTest, ASignedSheetLocksTheReferenceAndCountsFillsSinceTheSignature) {
    DieselSheet s = sheetOn(now_shift_);
    s.pumpOpen = 1000;
    s.signedAt = at(5, 8);
    s.signedBy = QStringLiteral("clerk");
    reader_->rows.sheets = {s};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 7)),
                               fillOf(QStringLiteral("f2"), s, QStringLiteral("ex2"), 1100, 1200, 100, at(5, 9))};
    reader_->rows.movements[1].capturedAt = at(5, 9);
    grant(kBoth);
    show();
    auto* chip = find<TagChip>(QStringLiteral("diesel.signedChip"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("SIGNED · 1 FILL SINCE"));
    EXPECT_TRUE(chip->property("warns").toBool());
    EXPECT_EQ(view_->refField()->field()->supportingView()->text(), QStringLiteral("Locked by the signature"));
}

TEST_F(DieselViewTest, ASiteWithOneHolderCannotTransfer) {
    reader_->rows.tanks = {tankOf(QStringLiteral("tank-1"), QStringLiteral("T1"))};
    reader_->rows.machines.removeLast();  // the bowser
    show();
    EXPECT_TRUE(enabled(QStringLiteral("diesel.addFill")));
    EXPECT_TRUE(enabled(QStringLiteral("diesel.addDelivery")));
    EXPECT_FALSE(enabled(QStringLiteral("diesel.addTransfer")));
}

// ---- layouts --------------------------------------------------------------------------------

struct WidthCase {
    int width;
    bool wide, narrow, grid, pinned;
};

class DieselLayout : public DieselViewTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(DieselLayout, FollowsThePagesWidth) {
    const WidthCase& k = GetParam();
    reader_->rows.sheets = {sheetOn(now_shift_)};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), reader_->rows.sheets[0], QStringLiteral("ex1"), 1000, 1100,
                                      100, at(5, 9))};
    show(k.width);
    EXPECT_EQ(view_->wide(), k.wide);
    EXPECT_EQ(view_->narrow(), k.narrow);
    EXPECT_EQ(view_->fillsAsGrid(), k.grid);
    auto* panel = find(QStringLiteral("diesel.panel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->property("side").toBool(), k.wide);
    EXPECT_EQ(shown(QStringLiteral("diesel.side")), k.wide);
    EXPECT_EQ(shown(QStringLiteral("diesel.addFill.pinned")), k.pinned);
    EXPECT_EQ(shown(QStringLiteral("diesel.addFill")), !k.pinned) << "the pinned bar carries the fill button";
    EXPECT_EQ(shown(QStringLiteral("diesel.gridHeader")), k.grid);
    EXPECT_FALSE(find(QStringLiteral("diesel.grid.scroll"))) << "columns that fit need no sideways scroll";
}

INSTANTIATE_TEST_SUITE_P(Widths, DieselLayout,
                         ::testing::Values(WidthCase{1440, true, false, true, false},
                                           WidthCase{1000, true, false, false, false},
                                           WidthCase{999, false, false, true, false},
                                           WidthCase{600, false, false, false, false},
                                           WidthCase{599, false, true, false, true}),
                         [](const auto& info) { return "w" + std::to_string(info.param.width); });

TEST_F(DieselViewTest, NarrowOnAClosedShiftKeepsTheDisabledFillButtonAndNoPinnedBar) {
    make();
    showShift(L(4, 6));
    show(420);
    EXPECT_TRUE(shown(QStringLiteral("diesel.addFill")));
    EXPECT_FALSE(enabled(QStringLiteral("diesel.addFill")));
    EXPECT_FALSE(shown(QStringLiteral("diesel.addFill.pinned")));
}

// ---- path to sign-off ---------------------------------------------------------------------------

TEST_F(DieselViewTest, ANewSheetOwesEveryReadingAndCannotBeSigned) {
    grant(kBoth);
    show();
    EXPECT_EQ(labelOf(QStringLiteral("diesel.panel.done")), QStringLiteral("0 of 3 done"));
    auto* fills = find(QStringLiteral("diesel.step.fills"));
    ASSERT_TRUE(fills);
    bool noneYet = false, none = false;
    for (auto* l : fills->findChildren<QLabel*>()) noneYet |= l->text() == QStringLiteral("None yet");
    for (auto* l : find(QStringLiteral("diesel.step.checks"))->findChildren<QLabel*>()) none |= l->text() == QStringLiteral("None");
    EXPECT_TRUE(noneYet);
    EXPECT_TRUE(none);
    EXPECT_FALSE(enabled(QStringLiteral("diesel.sign")));
    EXPECT_EQ(labelOf(QStringLiteral("diesel.sign.why")), QStringLiteral("Enter the pump open first."));
    EXPECT_FALSE(find(QStringLiteral("diesel.step.open.confirm")));
    EXPECT_EQ(labelOf(QStringLiteral("diesel.nothing.text")), QStringLiteral("No sheet yet. The first fill opens it."));
    EXPECT_FALSE(find(QStringLiteral("diesel.caption.FILLS THIS SHIFT.count")));
}

TEST_F(DieselViewTest, ACarriedCloseIsOfferedAndConfirmedWithoutADialog) {
    DieselSheet before = sheetOn(prev_shift_);
    before.pumpOpen = 12000;
    before.pumpClose = 12345;
    reader_->rows.sheets = {before};
    show();
    auto* open = find(QStringLiteral("diesel.step.open"));
    ASSERT_TRUE(open);
    bool carried = false;
    for (auto* l : open->findChildren<QLabel*>()) carried |= l->text().startsWith(QStringLiteral("Carried from ")) &&
                                                             l->text().endsWith(QStringLiteral(": 12,345"));
    EXPECT_TRUE(carried);
    press(QStringLiteral("diesel.step.open.confirm"));
    ASSERT_TRUE(c_->sheet());
    EXPECT_EQ(c_->sheet()->pumpOpen, 12345);
    settle();
    EXPECT_EQ(labelOf(QStringLiteral("diesel.panel.done")), QStringLiteral("1 of 3 done"));
    EXPECT_FALSE(find(QStringLiteral("diesel.step.open.confirm")));
}

TEST_F(DieselViewTest, TheReadingsGoThroughTheirDialogsAndARefusalScrollsToTheTop) {
    grant(kBoth);
    DieselSheet s = sheetOn(now_shift_);
    s.pumpOpen = 1000;
    reader_->rows.sheets = {s};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 9))};
    show();
    press(QStringLiteral("diesel.step.close.set"));
    auto* pump = dialog<DieselPumpDialog>();
    ASSERT_TRUE(pump);
    EXPECT_EQ(pump->title(), QStringLiteral("Pump meter, end of shift"));
    pump->value().setText(QStringLiteral("1150"));
    pump->submit();
    settle();
    EXPECT_EQ(c_->sheet()->pumpClose, 1150);

    press(QStringLiteral("diesel.step.dip.set"));
    auto* dip = dialog<DieselDipDialog>();
    ASSERT_TRUE(dip);
    EXPECT_EQ(dip->at(), now_) << "now lies in the shift";
    dip->value().setText(QStringLiteral("15000"));
    dip->submit();
    settle();
    EXPECT_EQ(c_->sheet()->dipL, 15000);
    EXPECT_EQ(labelOf(QStringLiteral("diesel.panel.done")), QStringLiteral("3 of 3 done"));
    EXPECT_TRUE(enabled(QStringLiteral("diesel.sign")));

    writer_->fails = [](const auto&) { return true; };
    press(QStringLiteral("diesel.step.open.set"));
    pump = dialog<DieselPumpDialog>();
    ASSERT_TRUE(pump);
    pump->value().setText(QStringLiteral("990"));
    pump->submit();
    settle();
    auto* error = find(QStringLiteral("diesel.error"));
    ASSERT_TRUE(error) << "the failure shows in the notice";
    auto* dismiss = error->findChild<QAbstractButton*>();
    ASSERT_TRUE(dismiss);
    dismiss->click();
    settle();
    EXPECT_FALSE(c_->error());
    EXPECT_FALSE(find(QStringLiteral("diesel.error")));
}

TEST_F(DieselViewTest, TheDipDialogOpenedAfterTheShiftStartsAMinuteBeforeItsEnd) {
    now_ = L(5, 19);
    make();
    showShift(L(5, 6));
    show();
    press(QStringLiteral("diesel.step.dip.set"));
    auto* dip = dialog<DieselDipDialog>();
    ASSERT_TRUE(dip);
    EXPECT_EQ(dip->at(), L(5, 17, 59));
}

// ---- paper reference ----------------------------------------------------------------------------

TEST_F(DieselViewTest, AReferenceLeftByChoosingAnotherHolderSavesToTheFirstHoldersSheet) {
    reader_->rows.sheets = {sheetOn(now_shift_), sheetOf(now_shift_.id, QStringLiteral("tank-2"))};
    show();
    ASSERT_EQ(c_->holderKey(), kT1);
    auto* ref = view_->refField();
    ASSERT_TRUE(ref);
    ref->field()->lineEdit()->setFocus();
    QTest::keyClicks(ref->field()->lineEdit(), QStringLiteral("PB-0417"));
    c_->selectHolder(kT2);  // the page goes to T2 before the field was left
    settle();
    const QString t1Sheet = DieselSheet::idFor(now_shift_.id, kT1);
    ASSERT_FALSE(writer_->sheets().isEmpty());
    EXPECT_EQ(writer_->sheets().last().id, t1Sheet);
    EXPECT_EQ(writer_->sheets().last().refNo, QStringLiteral("PB-0417"));
    EXPECT_FALSE(c_->sheetOf(kT2)->refNo);
    ASSERT_TRUE(view_->refField());
    EXPECT_EQ(view_->refField()->text(), QString()) << "T2's own field";
}

TEST_F(DieselViewTest, AnUpdateDoesNotOverwriteAFocusedReferenceAndReachesAnIdleOne) {
    DieselSheet s = sheetOn(now_shift_);
    s.refNo = QStringLiteral("OLD");
    reader_->rows.sheets = {s};
    show();
    auto* line = view_->refField()->field()->lineEdit();
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("MINE"));
    QList<DieselSheet> sheets = c_->sheets();
    sheets[0].refNo = QStringLiteral("FROM-SERVER");
    c_->sheets = sheets;  // as a realtime change would
    settle();
    EXPECT_EQ(view_->refField()->text(), QStringLiteral("MINE"));
    EXPECT_TRUE(view_->refField()->field()->lineEdit()->hasFocus()) << "the rebuild keeps the focus";

    view_->refField()->field()->lineEdit()->clearFocus();
    settle();
    ASSERT_FALSE(writer_->sheets().isEmpty()) << "leaving the field saves it";
    EXPECT_EQ(writer_->sheets().last().refNo, QStringLiteral("MINE"));
    sheets = c_->sheets();
    sheets[0].refNo = QStringLiteral("LATER");
    c_->sheets = sheets;
    settle();
    EXPECT_EQ(view_->refField()->text(), QStringLiteral("LATER"));
    EXPECT_EQ(view_->refField()->field()->lineEdit()->maxLength(), 40);
}

// ---- figures, checks, fills ---------------------------------------------------------------------

TEST_F(DieselViewTest, FiguresChecksAndShowTheFill) {
    DieselSheet s = sheetOn(now_shift_);
    s.pumpOpen = 1000;
    s.pumpClose = 1212.5;
    reader_->rows.sheets = {s};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 8)),
                               fillOf(QStringLiteral("f2"), s, QStringLiteral("ex2"), 1150, 1250, 100, at(5, 9))};
    show();
    auto* gap = find<StatTile>(QStringLiteral("diesel.stat.gap"));
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->valueText(), QStringLiteral("+12.5"));
    EXPECT_EQ(find<TagChip>(QStringLiteral("diesel.stat.gap.badge"))->text(), QStringLiteral("CHECK"));
    EXPECT_EQ(find<StatTile>(QStringLiteral("diesel.stat.moved"))->valueText(), QStringLiteral("212.5"));
    EXPECT_EQ(find<StatTile>(QStringLiteral("diesel.stat.fills"))->valueText(), QStringLiteral("2"));

    ASSERT_TRUE(find(QStringLiteral("diesel.checks")));
    ASSERT_TRUE(find(QStringLiteral("diesel.check.0.show"))) << "a chain break names its fill";
    press(QStringLiteral("diesel.check.0.show"));
    EXPECT_EQ(c_->shownCheck(), QStringLiteral("f2"));
    auto* row = find<DieselFillRow>(QStringLiteral("diesel.fill.f2"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->highlighted());
    EXPECT_EQ(find(QStringLiteral("diesel.caption.FILLS THIS SHIFT.count"))->findChild<QLabel*>()->text(),
              QStringLiteral("2"));

    s.pumpClose = 1200.4;
    QList<DieselSheet> sheets{s};
    c_->sheets = sheets;
    settle();
    EXPECT_EQ(find<StatTile>(QStringLiteral("diesel.stat.gap"))->valueText(), QStringLiteral("0"));
    EXPECT_EQ(find<TagChip>(QStringLiteral("diesel.stat.gap.badge"))->text(), QStringLiteral("TIES"));
}

TEST_F(DieselViewTest, VoidingAsksForAReasonAndTheWithdrawnFillShowsWhenOpened) {
    DieselSheet s = sheetOn(now_shift_);
    reader_->rows.sheets = {s};
    reader_->rows.movements = {fillOf(QStringLiteral("f1"), s, QStringLiteral("ex1"), 1000, 1100, 100, at(5, 9, 15))};
    show();
    find<QToolButton>(QStringLiteral("diesel.fill.f1.void"))->click();
    settle();
    auto* ask = dialog<DieselVoidDialog>();
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->findChildren<QLabel*>().size() > 0);
    bool named = false;
    for (auto* l : ask->findChildren<QLabel*>()) named |= l->text().contains(QStringLiteral("EX01 · 100 L · 09:15"));
    EXPECT_TRUE(named);
    ask->pickQuick(QStringLiteral("Wrong machine"));
    ask->submit();
    settle();
    EXPECT_TRUE(c_->liveFills().isEmpty());
    ASSERT_TRUE(find(QStringLiteral("diesel.withdrawn")));
    EXPECT_FALSE(find(QStringLiteral("diesel.voided.f1"))) << "shut at first";
    press(QStringLiteral("diesel.withdrawn.toggle"));
    auto* voided = find<DieselVoidedRow>(QStringLiteral("diesel.voided.f1"));
    ASSERT_TRUE(voided);
    EXPECT_TRUE(voided->detail().startsWith(QStringLiteral("Voided · Wrong machine · filed by clerk@kestrel.test")));
}

// ---- empty site ---------------------------------------------------------------------------------

TEST_F(DieselViewTest, AnEmptySiteLeadsAManagerToTheSiteEditor) {
    reader_->rows.tanks = {};
    reader_->rows.machines.removeLast();
    show();
    ASSERT_TRUE(shown(QStringLiteral("diesel.empty")));
    EXPECT_FALSE(find(QStringLiteral("diesel.empty.addTank"))) << "no manage right";
    EXPECT_FALSE(find(QStringLiteral("diesel.panel")));
    EXPECT_FALSE(shown(QStringLiteral("diesel.addFill.pinned")));

    grant(kBoth);
    c_->revision = c_->revision() + 1;
    settle();
    press(QStringLiteral("diesel.empty.addTank"));
    auto* sites = registry_.tryFind<SitesController>();
    ASSERT_TRUE(sites) << "the page registers the sites controller";
    ASSERT_TRUE(sites->editing());
    EXPECT_EQ(sites->editing()->id, kSite);
    EXPECT_EQ(sites->focus(), QStringLiteral("tanks"));
    EXPECT_EQ(shell_->page(), ShellPage::siteEditor);
}

TEST_F(DieselViewTest, ThePlaceholderShowsWhileTheHoldersAreNotKnown) {
    make();
    c_->tanks = QList<DieselTank>{};
    c_->machines = QList<Machine>{};
    c_->refreshing = true;
    show();
    EXPECT_TRUE(find(QStringLiteral("diesel.skeleton")));
    EXPECT_FALSE(find(QStringLiteral("diesel.empty")));
    c_->refreshing = false;
    settle();
    EXPECT_FALSE(find(QStringLiteral("diesel.skeleton")));
    EXPECT_TRUE(find(QStringLiteral("diesel.empty")));
}

// ---- keyboard -----------------------------------------------------------------------------------

TEST_F(DieselViewTest, AFillIsStartedAndSavedByKeyboardAlone) {
    show();
    auto* fill = find<QPushButton>(QStringLiteral("diesel.addFill"));
    ASSERT_TRUE(fill);
    fill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fill, Qt::Key_Space);
    settle();
    auto* form = dialog<DieselFillForm>();
    ASSERT_TRUE(form) << "Space on the focused button opens the form";
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused(), k, m);
        settle();
    };
    ASSERT_EQ(focused(), form->beforeField()->editor());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), form->machinePicker()->button());
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(form->draft().machineId);
    key(Qt::Key_Tab);
    QTest::keyClicks(focused(), QStringLiteral("1000"));
    key(Qt::Key_Tab);
    QTest::keyClicks(focused(), QStringLiteral("1120"));
    for (int i = 0; i < 16 && focused() != form->saveButton(); ++i) key(Qt::Key_Tab);
    ASSERT_EQ(focused(), form->saveButton());
    key(Qt::Key_Space);
    ASSERT_EQ(c_->liveFills().size(), 1);
    EXPECT_EQ(c_->liveFills().first().litres, 120);
    settle();
    EXPECT_TRUE(find(QStringLiteral("diesel.fill.") + c_->liveFills().first().id)) << "the page shows it";
}

// ---- pictures -----------------------------------------------------------------------------------

// Each picture's page also holds no widget with a sheet of its own.
TEST_F(DieselViewTest, PicturesOfTheDemoPage) {
    auto& sync = registry_.put<SyncService>(makeSync());
    grant(kBoth);
    DieselSheet s = sheetOn(now_shift_);
    s.pumpOpen = 250000;
    s.requisitionNo = 10452;
    s.refNo = QStringLiteral("PB-0417");
    DieselSheet prior = sheetOn(prev_shift_);
    prior.dipL = 14000;
    prior.dipAt = at(5, 5, 40);
    prior.pumpClose = 250000;
    reader_->rows.sheets = {s, prior};
    auto fill = [&](const char* id, const char* machine, double before, double litres, int h, int m) {
        DieselMovement f = fillOf(QString::fromLatin1(id), s, QString::fromLatin1(machine), before, before + litres, litres,
                                  at(5, h, m));
        f.driverName = QStringLiteral("T. Mokoena");
        f.driverCoyNo = QStringLiteral("K-") + QString::number(h * 7);
        f.workType = QStringLiteral("Operation");
        f.machineReading = 4000 + h * 10.5;
        return f;
    };
    reader_->rows.movements = {fill("f1", "ex1", 250000, 450, 6, 30), fill("f2", "ex2", 250450, 380, 6, 42),
                               fill("f3", "ex1", 250900, 120, 9, 5)};
    DieselMovement transfer = fill("f4", "db1", 251020, 2000, 9, 40);
    transfer.kind = DieselMoveKind::transfer;
    transfer.toMachineId = std::nullopt;
    transfer.toTankId = QStringLiteral("tank-2");
    transfer.driverName = std::nullopt;
    transfer.workType = std::nullopt;
    transfer.machineReading = std::nullopt;
    reader_->rows.movements << transfer;
    reader_->queuedMovements = {QStringLiteral("f3")};
    make();
    sync.noteRejected(QStringLiteral("POST"), QStringLiteral("/rest/v1/diesel_movements"), QStringLiteral("f2"), 403,
                      QStringLiteral("diesel_movements"));
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ActiveTheme theme(b);
        const QString tone = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const QSize size : {QSize(1440, 900), QSize(1024, 768), QSize(900, 900), QSize(420, 860)}) {
            show(size.width(), size.height(), b);
            window_->grab(QStringLiteral("diesel_page_%1_%2.png").arg(size.width()).arg(tone));
            EXPECT_EQ(ownSheets(&window_->window), QString()) << "the page at " << size.width();
        }
        // Rows with a check band and a refusal band, as cards.
        show(900, 1600, b);
        if (auto* row = find(QStringLiteral("diesel.fill.f3")))
            view_->scroll()->ensureWidgetVisible(row);
        settle();
        window_->grab(QStringLiteral("diesel_page_rows_%1.png").arg(tone));
        EXPECT_EQ(ownSheets(&window_->window), QString()) << "the rows as cards";
    }
    auto* f3 = find<DieselFillRow>(QStringLiteral("diesel.fill.f3"));
    auto* f2 = find<DieselFillRow>(QStringLiteral("diesel.fill.f2"));
    ASSERT_TRUE(f3 && f2);
    EXPECT_TRUE(f3->flagged()) << "the chain breaks at f3";
    EXPECT_EQ(f2->bandTexts().size(), 1) << "f2 was refused";

    reader_->rows.tanks = {};
    reader_->rows.machines.removeLast();
    reader_->rows.sheets = {};
    reader_->rows.movements = {};
    make();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ActiveTheme theme(b);
        show(1440, 900, b);
        ASSERT_TRUE(find(QStringLiteral("diesel.empty")));
        window_->grab(QStringLiteral("diesel_page_empty_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        EXPECT_EQ(ownSheets(&window_->window), QString()) << "the empty site";
    }
}

}  // namespace
}  // namespace qrd
