// The factor chain on screen: the truck factor line's figure, tag and
// tooltip from the controller's pick, the chain's body with its rungs (the
// first with a figure ticked, a rung without a figure faint with "—"), no
// chain without a material, and the dialog opened from the line by mouse
// and keyboard, closed by "Close".
#include "app/modules/logsheet/views/factor_chain.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"
#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace qrd {
namespace {

using test::L;
using test::machineOf;

// One pass is not enough, because handling an event can post another or call deleteLater().
// processEvents() does not by itself deliver deletions deferred at this loop level, so each of the
// four rounds sends them by hand. Without that, a closed dialog could still be found by the check
// that it is gone.
void drain() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The tests hang their widgets on page_->window, so Qt's parent ownership frees whatever a test
// does not delete itself. The order of calls is sheet() first, then show(), then the widgets.
class FactorChainTest : public test::LogsheetFixture {
public:
    // Null until show() runs. A further show() builds the new window before the assignment
    // destroys the old one, and the old window takes its child widgets with it.
    std::unique_ptr<test::ThemedWindow> page_;

    void SetUp() override {
        LogsheetFixture::SetUp();
        // The ids are the keys for lookups and object names, while the fleet numbers are what the
        // texts show. The class of ad03 has to stay adt, or the class figure set in sheet() would
        // not be for this truck.
        serve(QList<Machine>{machineOf("ex01", "NPIT-EX01", MachineClass::excavator),
                             machineOf("ad03", "NPIT-AD03", MachineClass::adt)});
        // The 14.0 is the material's default figure and differs from the site's 18.0, so a figure
        // on screen tells which rung it came from.
        Material coal = test::materialOf("mat-coal", "Coal seam 2", 0, 14.0);
        serve(QList<Material>{coal});
    }
    // The sheet with the site's ADT figure for coal.
    LogsheetController& sheet() {
        // The factor table is replaced as a whole and bump() follows, so whatever watches the
        // sheet reads the new table and not the one from before.
        auto& c = open();
        TruckClassFactor adt;
        adt.id = "tcf-1";
        adt.orgId = test::kOrg;
        adt.siteId = test::kSite;
        // The row is for the class of ad03 and for coal. That match is why the tests expect 18.0
        // for this pair and not the material's own 14.0.
        adt.machineClass = MachineClass::adt;
        adt.materialKind = MaterialKind::coal;
        adt.factor = 18.0;
        adt.notes = QStringLiteral("Survey of February");
        c.truckFactors = QList<TruckClassFactor>{adt};
        c.bump();
        return c;
    }
    // Goes through sheet_ and dereferences the result unchecked, so sheet() must have been called
    // and the id must be one that SetUp() served. The same holds for ad03().
    Material coal() { return *sheet_->material("mat-coal"); }
    Machine ad03() { return *sheet_->machine("ad03"); }
    // Ends with drain() so that the window has handled its first events before a test puts widgets
    // into it. Widgets left from an earlier show() are gone afterwards, so pointers to them must
    // not be used.
    void show(QSize size = {1440, 900}, Brightness b = Brightness::light) {
        page_ = std::make_unique<test::ThemedWindow>(size, b);
        drain();
    }
};

TEST_F(FactorChainTest, TheLineShowsTheFigureItsTagAndTheSentenceAsTooltip) {
    auto& c = sheet();
    show();
    // captured is the figure frozen with the loads. At 18.0 it equals the current pick, so the tag
    // still names the origin; at 12.0 it differs and the tag says so. Without a material even a
    // captured 12.0 gives way to the dash.
    const struct {
        std::optional<double> captured;
        bool material;
        const char* figure;
        const char* tag;
    } cases[] = {
        {std::nullopt, true, "18.0 BCM/load", "ADT figure"},
        {18.0, true, "18.0 BCM/load", "ADT figure"},
        {12.0, true, "12.0 BCM/load", "as captured"},
        {12.0, false, "—", "no material yet"},
    };
    for (const auto& k : cases) {
        auto* line = new TruckFactorLine({.controller = &c,
                                          .unitId = "ex01",
                                          .truck = ad03(),
                                          .material = k.material ? std::optional(coal()) : std::nullopt,
                                          .captured = k.captured},
                                         &page_->window);
        EXPECT_EQ(line->objectName(), QStringLiteral("logsheet.factor.ex01.ad03"));
        EXPECT_EQ(line->figureText(), QString::fromUtf8(k.figure));
        EXPECT_EQ(line->tagText(), QString::fromUtf8(k.tag));
        // Built from the line's own sentence, so a new wording does not break this check. The
        // second sentence is expected in the case without a material too.
        EXPECT_EQ(line->toolTip(), line->words().sentence + QStringLiteral("\nTap for the whole chain."));
        // The next case makes a line with the same object name in the same window, so this one
        // goes first.
        delete line;
    }
}

// The line reads its figure again on a change of the sheet only when the
// factor tables moved since: a load leaves it as it is.
TEST_F(FactorChainTest, TheLineReadsItsFigureAgainOnlyAfterTheFactorTablesMoved) {
    auto& c = sheet();
    show();
    auto* line = new TruckFactorLine({.controller = &c, .unitId = "ex01", .truck = ad03(), .material = coal()},
                                     &page_->window);
    EXPECT_EQ(line->figureText(), QStringLiteral("18.0 BCM/load"));
    // Taken after the line is built, so its first read is already counted and only the difference
    // matters below.
    const int reads = line->reads();
    // One call names a unit and the other the whole sheet. Neither touches truckFactors, so
    // neither may cost a read.
    c.bump("ex01");
    c.bump();
    EXPECT_EQ(line->reads(), reads) << "changes of the sheet that leave the tables";
    // Changes a copy of the row and sets it back as a new list. Setting the table and the bump()
    // after it must together cost one read, not two.
    TruckClassFactor adt = c.truckFactors().first();
    adt.factor = 20.0;
    c.truckFactors = QList<TruckClassFactor>{adt};
    c.bump();
    EXPECT_EQ(line->reads(), reads + 1);
    EXPECT_EQ(line->figureText(), QStringLiteral("20.0 BCM/load")) << "the new table's figure";
    EXPECT_EQ(line->toolTip(), line->words().sentence + QStringLiteral("\nTap for the whole chain."));
    delete line;
}

// Of the tables' changes, a line takes only those of its own truck's rows:
// its class's figures and the truck's own. A figure of another class or
// another truck reads nothing; one of its own reads the line once.
TEST_F(FactorChainTest, ALineReadsAgainOnlyForItsOwnTrucksFactorRows) {
    auto& c = sheet();
    show();
    auto* line = new TruckFactorLine({.controller = &c, .unitId = "ex01", .truck = ad03(), .material = coal()},
                                     &page_->window);
    // Builds a coal row belonging to one truck. A row for ad03 comes before the figure of its
    // class, so its 16.0 replaces the 18.0 in the steps below.
    const auto machineRow = [](const char* id, const char* machine, double factor) {
        MachineFactor f;
        f.id = QString::fromLatin1(id);
        f.orgId = test::kOrg;
        f.machineId = QString::fromLatin1(machine);
        f.materialKind = MaterialKind::coal;
        f.factor = factor;
        return f;
    };
    // Starts from the ADT row and stays a coal row of the same site, so it is the class that has
    // to keep the line from reading it.
    TruckClassFactor rdt = c.truckFactors().first();
    rdt.id = "tcf-rdt";
    rdt.machineClass = MachineClass::rdt;
    rdt.factor = 30.0;
    // A copy and not a reference, because the steps below replace the table it is taken from.
    const TruckClassFactor adt = c.truckFactors().first();
    // The steps build on each other, each compared with the tables the step before left behind.
    // Setting equal rows a second time expects no read, so the line must compare contents and not
    // merely notice that a table was set. The last step takes away the truck's 16.0, which costs
    // one read and brings back 18.0.
    struct Step {
        const char* name;
        QList<TruckClassFactor> classes;
        QList<MachineFactor> own;
        bool reads;
        const char* figure;
    } steps[] = {
        {"another class's figure", {adt, rdt}, {}, false, "18.0 BCM/load"},
        {"another truck's own figure", {adt, rdt}, {machineRow("mf-1", "ad09", 11.0)}, false, "18.0 BCM/load"},
        {"the truck's own figure", {adt, rdt}, {machineRow("mf-1", "ad09", 11.0), machineRow("mf-2", "ad03", 16.0)},
         true, "16.0 BCM/load"},
        {"the same rows again", {adt, rdt}, {machineRow("mf-1", "ad09", 11.0), machineRow("mf-2", "ad03", 16.0)},
         false, "16.0 BCM/load"},
        {"its own figure gone", {adt}, {}, true, "18.0 BCM/load"},
    };
    for (const Step& k : steps) {
        // Counted anew for each step, so a wrong count in one step does not spoil those after it.
        const int reads = line->reads();
        c.truckFactors = k.classes;
        c.machineFactors = k.own;
        c.bump();
        EXPECT_EQ(line->reads(), reads + (k.reads ? 1 : 0)) << k.name;
        EXPECT_EQ(line->figureText(), QString::fromLatin1(k.figure)) << k.name;
    }
    delete line;
}

TEST_F(FactorChainTest, TheChainTicksTheFirstRungWithAFigureAndDimsTheOthers) {
    auto& c = sheet();
    show();
    // No captured figure is passed, so the sentence holds just the current pick.
    const FactorChainFacts facts = FactorChainFacts::of(c, std::nullopt, coal(), ad03());
    EXPECT_EQ(facts.title(), QStringLiteral("What NPIT-AD03's loads are booked at"));
    EXPECT_EQ(facts.scopeLine(), QString::fromUtf8("NPIT · Coal seam 2 · 5 Mar"));
    EXPECT_EQ(facts.words.sentence, QString::fromUtf8("18.0 /load · ADT figure at NPIT"));
    auto* body = new FactorChainBody(facts, &page_->window);
    const auto rungs = body->rungs();
    // Stops the test on a wrong count, since the code below indexes rungs 0 to 4.
    ASSERT_EQ(rungs.size(), 5);
    // The first three rungs are the truck's own figures, and no machine row is set, so they are
    // dashes. Rung 3 is the class figure and is used; rung 4 has a figure too, but comes after it.
    const char* figures[] = {"—", "—", "—", "18.0 BCM/load", "14.0 BCM/load"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rungs[i]->used(), i == 3) << i;
        EXPECT_EQ(rungs[i]->figureText(), QString::fromUtf8(figures[i])) << i;
        // findChild() also finds hidden widgets, so the tick has to be absent from the other rungs
        // and not just invisible.
        EXPECT_EQ(bool(rungs[i]->findChild<QWidget*>("logsheet.factor.used")), i == 3) << i;
    }
    // A rung without a figure has a faint label; one with a figure the normal colour.
    const AppThemeData& t = AppThemeContext::of(body);
    auto colourOf = [](ChainRung* r) {
        return r->findChild<QLabel*>("logsheet.factor.rung.label")->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(colourOf(rungs[0]), t.colors.faint);
    EXPECT_EQ(colourOf(rungs[3]), t.scheme.onSurface);
    EXPECT_EQ(rungs[3]->findChild<QLabel*>("logsheet.factor.rung.note")->text(), QStringLiteral("Survey of February"));
    EXPECT_EQ(body->findChild<QLabel*>("logsheet.factor.heading")->text(), QStringLiteral("THE CHAIN"));
    EXPECT_EQ(body->findChild<QLabel*>("logsheet.factor.closing")->text(), FactorChainBody::kClosing);
}

TEST_F(FactorChainTest, WithoutAMaterialThereIsNoChain) {
    auto& c = sheet();
    show();
    // The captured 14.5 shows that a frozen figure alone does not bring up a chain when there is
    // no material.
    const FactorChainFacts facts = FactorChainFacts::of(c, 14.5, std::nullopt, ad03());
    EXPECT_EQ(facts.scopeLine(), QString::fromUtf8("NPIT · no material yet · 5 Mar"));
    auto* body = new FactorChainBody(facts, &page_->window);
    EXPECT_TRUE(body->rungs().isEmpty());
    EXPECT_FALSE(body->findChild<QLabel*>("logsheet.factor.heading"));
    EXPECT_EQ(body->findChild<QLabel*>("logsheet.factor.sentence")->text(),
              QStringLiteral("No material on NPIT-AD03's card yet, so there is no figure to book a load at."));
}


TEST_F(FactorChainTest, TheLineOpensTheChainByMouseAndKeyboardAndCloseClosesIt) {
    auto& c = sheet();
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        show({1440, 900}, b);
        auto* line = new TruckFactorLine(
            {.controller = &c, .unitId = "ex01", .truck = ad03(), .material = coal(), .captured = 12.0},
            &page_->window);
        // The line is in no layout, so it gets its place and size by hand; the click needs a
        // visible area to land on.
        line->setGeometry(40, 40, 160, 40);
        line->show();
        drain();
        QTest::mouseClick(line, Qt::LeftButton);
        drain();
        OverlayLayer* layer = OverlayLayer::topmost(&page_->window);
        ASSERT_TRUE(layer);
        auto* body = dynamic_cast<FactorChainBody*>(layer->findChild<QWidget*>("logsheet.factor.body"));
        ASSERT_TRUE(body);
        EXPECT_EQ(body->rungs().size(), 5);
        auto* sentence = body->findChild<QLabel*>("logsheet.factor.sentence");
        // The frozen 12.0 differs from the current 18.0, so the sentence opens with the one and
        // closes with the other.
        EXPECT_TRUE(sentence->text().startsWith(QStringLiteral("12.0 /load · as captured.")));
        EXPECT_TRUE(sentence->text().endsWith(QString::fromUtf8("18.0 /load · ADT figure at NPIT.")));
        page_->grab(QStringLiteral("factor_chain_1440x900_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        auto* close = layer->findChild<QPushButton*>("logsheet.factor.close");
        ASSERT_TRUE(close);
        // The dialog has to hand the focus to its Close button, because the keyboard half below
        // sends Enter to whatever holds the focus.
        EXPECT_EQ(QApplication::focusWidget(), close)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        QTest::mouseClick(close, Qt::LeftButton);
        drain();
        // Looks the layer up again, because layer, body and close may already have been deleted by
        // drain().
        EXPECT_FALSE(OverlayLayer::topmost(&page_->window));

        // By keyboard: the line takes the focus, Enter opens, Enter on Close closes.
        line->setFocus(Qt::TabFocusReason);
        QTest::keyClick(line, Qt::Key_Return);
        drain();
        ASSERT_TRUE(OverlayLayer::topmost(&page_->window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        drain();
        EXPECT_FALSE(OverlayLayer::topmost(&page_->window));
        delete line;
    }
    // The theme belongs to the whole application, so light is put back for tests that run later in
    // the same process.
    AppTheme::applyToApplication(Brightness::light);
}

TEST_F(FactorChainTest, WithoutAMaterialTheDialogHasNoChain) {
    auto& c = sheet();
    show({1024, 768});
    (void)logsheet_factor::showFactorChain(&page_->window, c, std::nullopt, std::nullopt, ad03());
    drain();
    OverlayLayer* layer = OverlayLayer::topmost(&page_->window);
    ASSERT_TRUE(layer);
    auto* body = dynamic_cast<FactorChainBody*>(layer->findChild<QWidget*>("logsheet.factor.body"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->rungs().isEmpty()) << body->findChild<QLabel*>("logsheet.factor.scope")->text().toStdString();
    page_->grab(QStringLiteral("factor_chain_no_material_1024x768_light.png"));
    // Escape is a third way out beside the click and Enter. It goes to the widget with the focus,
    // so the dialog must have taken the focus on opening.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
    EXPECT_FALSE(OverlayLayer::topmost(&page_->window));
}

}  // namespace
}  // namespace qrd
