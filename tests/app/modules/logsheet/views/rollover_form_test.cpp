// The rollover form: how typed meter readings are read (a comma may be a
// thousands comma or a decimal comma, as on the meter pad), the hours and
// credited volume it shows, the first problem that holds the save, and the
// form over the North Pit fixture filing, ending and removing a push.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/suggesting_field.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "app/modules/logsheet/views/rollover_form.h"
#include "sheet_view_fixture.h"
#include "support/themed_window.h"
#include "support/typed_child.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// One digit after a lone comma reads as a decimal, so "1203,5" is 1203.5, while three digits read
// as thousands, so "1,203" is 1203. With a point present as well, the comma is a thousands one.
// This differs from the plan form, where "12,5" files as 125.
TEST(RolloverFormRules, ReadingTheFigures) {
    struct Case {
        const char* typed;
        std::optional<double> value;
    } cases[] = {
        {"1203,5", 1203.5}, {"1,203", 1203}, {"1,203.5", 1203.5}, {" 1 203.5 ", 1203.5},
        {"", std::nullopt}, {"12O3", std::nullopt},
    };
    // Blank and unreadable input both come back as no value, so num alone cannot separate an end
    // left blank from a mistyped one. The problem check has to, as the next test shows.
    for (const Case& c : cases) EXPECT_EQ(rollover_form::num(QString::fromUtf8(c.typed)), c.value) << c.typed;
    // The text for filling a field: a whole number has no decimals, and zero or no value leaves it
    // empty.
    EXPECT_EQ(rollover_form::text(1250.0), QStringLiteral("1250"));
    EXPECT_EQ(rollover_form::text(1250.4), QStringLiteral("1250.4"));
    EXPECT_EQ(rollover_form::text(0.0), QString());
    EXPECT_EQ(rollover_form::text(std::nullopt), QString());
    EXPECT_EQ(rollover_form::readAs("1,203", 1203.0), QStringLiteral("reads 1,203.0"));
    EXPECT_EQ(rollover_form::readAs("", std::nullopt), QString());
}

// Each row reads the three fields together, then checks the first problem and the volume line. The
// two are worked out independently, so a push held by a problem can still show its hours.
TEST(RolloverFormRules, ProblemsHoursAndTheVolumeLine) {
    // The hint shown in place of a volume whenever the hours cannot be worked out: an end that is
    // blank, unreadable or below the opening, or an opening that is missing.
    const QString dv = QStringLiteral("DV is hours pushed × the rate. Leave the end blank and the closing round collects it.");
    // 1203.5 - 1200 = 3.5 h, and 3.5 × 250 = 875. Exactly 24 h passes and 24.1 h is refused,
    // though its 6,025 is still shown. An end without a rate gives hours alone, and a rate of 0
    // counts as not entered.
    struct Case {
        const char* name;
        const char *open, *close, *rate;
        std::optional<QString> problem;
        QString volume;
    } cases[] = {
        {"open push", "1200", "", "250", std::nullopt, dv},
        {"ended push", "1200", "1203.5", "250", std::nullopt, Fmt::planHours(3.5) + " h pushed = DV " + Fmt::bcm(875)},
        {"decimal comma", "1200", "1203,5", "250", std::nullopt, Fmt::planHours(3.5) + " h pushed = DV " + Fmt::bcm(875)},
        {"no opening", "", "", "250", QStringLiteral("Enter the meter when the push started"), dv},
        {"unreadable opening", "12x", "", "250", QStringLiteral("Enter the meter when the push started"), dv},
        {"unreadable end", "1200", "12O3", "250", QStringLiteral("The end reading is not a figure"), dv},
        {"end below", "1200", "1199", "250", QStringLiteral("The closing reading is below the opening one"), dv},
        {"a whole day is fine", "1200", "1224", "250", std::nullopt, "24 h pushed = DV " + Fmt::bcm(6000)},
        {"more than a day", "1200", "1224.1", "250", QStringLiteral("That is more than a day of pushing"),
         Fmt::planHours(24.1) + " h pushed = DV " + Fmt::bcm(6025)},
        {"rate 0", "1200", "", "0", QStringLiteral("Enter the rate it is credited at"), dv},
        {"no rate", "1200", "1201", "", QStringLiteral("Enter the rate it is credited at"), "1 h pushed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = rollover_form::read(c.open, c.close, c.rate);
        EXPECT_EQ(rollover_form::problem(r), c.problem);
        EXPECT_EQ(rollover_form::volumeLine(r), c.volume);
    }
}

class RolloverFormView : public SheetViewFixture {
public:
    void SetUp() override {
        LogsheetFixture::SetUp();
        serve(QList<Machine>{machineOf("ex01", "EX01", MachineClass::excavator),
                             machineOf("dz01", "DZ01", MachineClass::dozer)});
        serve(QList<Material>{materialOf("mat-coal", "Coal", 1)});
    }
    void TearDown() override {
        // The form is a child of the window, so it is released before the base class tears its
        // part down.
        form_.reset();
        SheetViewFixture::TearDown();
    }
    // Without an existing rollover the form starts a new push for the dozer; with one it edits
    // that push. The close count restarts here, and the returned reference lasts only until the
    // next call.
    RolloverForm& show(LogsheetController& c, std::optional<Rollover> existing = std::nullopt) {
        form_.reset();
        window_ = std::make_unique<ThemedWindow>(QSize(460, 560));
        closes_ = 0;
        form_.reset(new RolloverForm(c, machineOf("dz01", "DZ01", MachineClass::dozer), existing, [this] { ++closes_; },
                                     &window_->window));
        form_->setGeometry(0, 0, 420, 540);
        form_->show();
        settle();
        return *form_;
    }
    // The end field and the close button share their key; the field is the text field.
    QLineEdit* endField() {
        auto* f = typed<AppTextField>(form_.get(), QStringLiteral("logsheet.rollover.close"));
        return f ? f->lineEdit() : nullptr;
    }
    // Looks up by type as well as key, and returns null if there is no such text field.
    QLineEdit* field(const char* key) {
        auto* f = typed<AppTextField>(form_.get(), QString::fromLatin1(key));
        return f ? f->lineEdit() : nullptr;
    }
    std::unique_ptr<RolloverForm> form_;
    // Counts how often the form asked to close. Unlike the plan form's callback this one carries
    // no outcome, so tests look at the controller's rollovers to see what happened.
    int closes_ = 0;
};

TEST_F(RolloverFormView, ANewPushOpensWhereTheLastEndedAndFilesOpenByEnter) {
    auto& c = open();
    // The push with the lower closing, 98, is last in the list, so a form that simply took the
    // last entry would not open at 106.5.
    c.rollovers = QList<Rollover>{pushOf("ro-1", 100, 106.5), pushOf("ro-2", 90, 98)};
    c.bump();
    auto& form = show(c);
    ASSERT_TRUE(field("logsheet.rollover.open"));
    EXPECT_EQ(field("logsheet.rollover.open")->text(), QStringLiteral("106.5")) << "the highest closing on the shift";
    EXPECT_EQ(form.saveButton()->text(), QStringLiteral("File it"));
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("logsheet.rollover.remove")));
    auto* close = typed<QToolButton>(&form, QStringLiteral("logsheet.rollover.close"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(endField());
    // Confirms that the two lookups under the shared key really find different widgets. The casts
    // give both pointers a common type to compare.
    EXPECT_NE(static_cast<QObject*>(close), static_cast<QObject*>(endField()));
    auto* rate = typed<SuggestingField>(&form, QStringLiteral("logsheet.rollover.factor"))->lineEdit();
    // Cleared because typing adds to any text the field already holds.
    rate->clear();
    QTest::keyClicks(rate, "250");
    settle();
    // The end is still blank here: a push can be filed open and ended later.
    EXPECT_TRUE(form.saveButton()->isEnabled());
    auto* block = field("logsheet.rollover.block");
    EXPECT_EQ(block->placeholderText(), QStringLiteral("Where it was pushed, e.g. B2"));
    QTest::keyClicks(block, "   ");
    block->setFocus();
    QTest::keyClick(block, Qt::Key_Return);
    settle();
    EXPECT_EQ(closes_, 1);
    // The new push's id is not known beforehand, so it is found as the one that is neither of the
    // two already there.
    const auto filed = std::find_if(c.rollovers().begin(), c.rollovers().end(),
                                    [](const Rollover& r) { return r.id != "ro-1" && r.id != "ro-2"; });
    ASSERT_NE(filed, c.rollovers().end());
    EXPECT_EQ(filed->openingHours, 106.5);
    EXPECT_EQ(filed->closingHours, std::nullopt);
    EXPECT_EQ(filed->bcmFactor, 250);
    EXPECT_EQ(filed->block, std::nullopt) << "a block of blanks is no block";
}

TEST_F(RolloverFormView, AThousandsCommaReadsAsThousandsAndAnUnreadableEndHoldsTheSave) {
    auto& c = open();
    const Rollover open = pushOf("ro-1", 1200, std::nullopt, 250);
    c.rollovers = QList<Rollover>{open};
    c.bump();
    // Passing the push in switches the form to editing, which changes the save button's text and
    // adds the remove button that a new push does not have.
    auto& form = show(c, open);
    EXPECT_EQ(form.saveButton()->text(), QStringLiteral("Save changes"));
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("logsheet.rollover.remove")));
    field("logsheet.rollover.open")->clear();
    QTest::keyClicks(field("logsheet.rollover.open"), "1,200");
    // No clear is needed first: the push has no closing yet, so the end field starts empty.
    QTest::keyClicks(endField(), "12O3");
    settle();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("logsheet.rollover.problem"))->text(),
              QStringLiteral("The end reading is not a figure"));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    endField()->clear();
    QTest::keyClicks(endField(), "1,203.5");
    settle();
    // The text under the field says how the comma was understood, so a reading taken the wrong way
    // can be noticed before saving.
    EXPECT_EQ(typed<AppTextField>(&form, QStringLiteral("logsheet.rollover.open"))->supportingView()->text(),
              QStringLiteral("reads 1,200.0"));
    // 1203.5 - 1200 = 3.5 h at the push's own rate of 250 gives 875.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("logsheet.rollover.gain"))->text(),
              Fmt::planHours(3.5) + QStringLiteral(" h pushed = DV ") + Fmt::bcm(875));
    ASSERT_TRUE(form.saveButton()->isEnabled());
    window_->grab(QStringLiteral("rollover_form_edit_light.png"));
    form.saveButton()->click();
    settle();
    EXPECT_EQ(closes_, 1);
    // Still one rollover: saving changed the existing push and did not file a second beside it.
    ASSERT_EQ(c.rollovers().size(), 1);
    EXPECT_EQ(c.rollovers().first().closingHours, 1203.5);
    EXPECT_EQ(c.rollovers().first().openingHours, 1200);
}

TEST_F(RolloverFormView, RemoveClosesWhateverTheOutcome) {
    auto& c = open();
    const Rollover done = pushOf("ro-1", 100, 106.5);
    c.rollovers = QList<Rollover>{done};
    c.bump();
    auto& form = show(c, done);
    // A single click is enough: no confirmation is answered here before the push is gone and the
    // form has closed once.
    form.findChild<QPushButton*>(QStringLiteral("logsheet.rollover.remove"))->click();
    settle();
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(c.rollovers().isEmpty());
}

}  // namespace
