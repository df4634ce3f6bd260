// The machine factors panel over the fleet controller: which panel a class
// gets, the order of the grain lines, the standing and today rows, saving
// and ending figures with their reason prompts, the grain picker, the
// hourly line, the restatement offer with its dialog and outcome, and the
// read-only panel of a user who may not manage figures at the site.
#include "app/modules/fleet/views/machine_factors_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/data/remote_authoritative.h"
#include "app/modules/fleet/machine_vocabulary.h"
#include "support/wait_for.h"
#include "tests/app/modules/fleet/views/factor_tabs.h"
#include "tests/app/modules/fleet/views/fleet_page_fixture.h"

namespace qrd::test::fleet_pages {
namespace {

using namespace factors_panel;

// Both the rows dated for today and the "14 Jul" in the expected texts hang on this day. A row
// dated to another day counts for nothing on the panel, so moving this date means moving those
// texts too.
const QDate kDay(2026, 7, 14);  // the production day at 10:00 in Johannesburg

// Builds a standing row: the effective dates stay unset, and that is what sets it apart from a row
// for one day. The machine and basis are fixed to the hauler, so tests of the dozer overwrite
// machineId and basis on the result.
MachineFactor perLoad(const QString& id, double figure, std::optional<QString> material = std::nullopt,
                      std::optional<MaterialKind> kind = std::nullopt) {
    MachineFactor f;
    f.id = id;
    f.orgId = kOrg;
    f.machineId = QStringLiteral("ad1");
    f.materialId = std::move(material);
    f.materialKind = kind;
    f.basis = FactorBasis::per_load;
    f.factor = figure;
    return f;
}

// Turns a standing row into a row for a single day by giving both ends the same midnight, so the
// end day is itself covered. The row comes in by value, which leaves the caller's standing row as
// it was.
MachineFactor dated(MachineFactor f, QDate day) {
    f.effectiveFrom = Instant::localMidnight(day);
    f.effectiveTo = Instant::localMidnight(day);
    return f;
}

Material material(const QString& id, const QString& name, MaterialKind kind, int order) {
    Material m;
    m.id = id;
    m.orgId = kOrg;
    m.name = name;
    m.kind = kind;
    m.active = true;
    m.sortOrder = order;
    return m;
}

// Each test sets the rows first, opens a panel on one machine, then acts through its lines and
// dialogs. What was written is read back from the fake remote (upserts for saved and ended rows,
// calls for procedures) and from the controller's own factors.
class MachineFactorsPanelTest : public FleetPageTest {
protected:
    std::unique_ptr<ThemedWindow> window_;
    // Owned by the themed window through its Qt parent, so it is valid only between open() and the
    // next open() or TearDown. Lines taken from an earlier panel die with it.
    MachineFactorsPanel* panel_ = nullptr;

    // The base fixture goes first because it supplies c_. Only coal hauled by an ADT at kNorth has
    // a class figure, 17.5. Any other grain on that hauler therefore shows a dash, which lets the
    // tests tell a found class figure from a missing one.
    void SetUp() override {
        FleetPageTest::SetUp();
        c_->materials = QList<Material>{material("m-rom", "ROM coal", MaterialKind::coal, 1),
                                        material("m-ob", "Overburden", MaterialKind::waste, 2)};
        TruckClassFactor coal;
        coal.id = "tc-1";
        coal.siteId = kNorth;
        coal.machineClass = MachineClass::adt;
        coal.materialKind = MaterialKind::coal;
        coal.factor = 17.5;
        c_->classFactors = QList<TruckClassFactor>{coal};
    }
    // The panel was handed the controller and the scheduler of the base fixture, so the window
    // that owns it must go before the base tears those down.
    void TearDown() override {
        window_.reset();
        FleetPageTest::TearDown();
    }
    // Gives the mirror and the controller the same list so that the two agree, and replaces
    // whatever the controller held. An open panel does not show the new rows until redraw() is
    // called.
    void rows(const QList<MachineFactor>& rows) {
        RemoteAuthoritative().mirror(rows);
        c_->factors = rows;
    }
    // Assigning the new window destroys the previous one together with its panel and any dialog in
    // it. A test may therefore call this repeatedly, but must fetch its lines again after each
    // call.
    MachineFactorsPanel& open(const Machine& m, Brightness b = Brightness::light, QSize size = {900, 900}) {
        window_ = std::make_unique<ThemedWindow>(size, b);
        panel_ = new MachineFactorsPanel(*c_, m, &window_->window, &scheduler_);
        panel_->resize(size);
        panel_->show();
        redraw();
        return *panel_;
    }
    MachineFactorsPanel& openHauler() { return open(*machine("ad1")); }
    // Forces the render instead of waiting for it, settling before and after so that the test
    // looks at a finished panel. A render may replace lines, so a line pointer held across this
    // call needs a QPointer or a fresh lookup.
    void redraw() {
        settle();
        panel_->renderNow();
        settle();
    }
    // Reads the first label Qt finds under each line as its title. A label added to the line ahead
    // of the title would change what every test of order sees.
    QStringList titles() {
        QStringList out;
        for (_GrainLine* l : panel_->lines()) out << l->findChild<QLabel*>()->text();
        return out;
    }
    // Sets the whole text at once without key events, so the line has to react to a change of text
    // made from code. Real keystrokes are covered by the keyboard test at the end.
    static void type(_FigureLine* line, const QString& text) { line->value().setText(text); }
    // A read-only line has no button at all, hence the null check. isHidden() asks only about the
    // button's own state, whereas isVisible() would also turn false whenever a parent is not
    // shown.
    static bool buttonShown(_FigureLine* line) { return line->button() && !line->button()->isHidden(); }
    static bool problemShown(_FigureLine* line) { return line->problem() && !line->problem()->isHidden(); }
    // Checks isOpen() because a dialog that has been closed can still be a child of the window.
    // Returns null when none is open, so callers wait or assert before they use it.
    AppDialog* dialog() {
        for (AppDialog* d : window_->window.findChildren<AppDialog*>())
            if (d->isOpen()) return d;
        return nullptr;
    }
    // Any open dialog satisfies this, including one that is about to give way to the next. Where
    // two prompts follow each other, the tests check the title afterwards to know which one they
    // have.
    bool waitDialog() {
        return waitFor([this] { return dialog() != nullptr; });
    }
    // Buttons are found by object name, so these keys are part of what the panel must keep stable.
    // A failed ASSERT here leaves only this helper, not the calling test, though the failure is
    // still recorded.
    void press(const QString& key) {
        AppDialog* d = dialog();
        ASSERT_TRUE(d) << "no dialog open to press " << key.toStdString();
        auto* b = d->findChild<QAbstractButton*>(key);
        ASSERT_TRUE(b) << key.toStdString();
        b->click();
        settle();
    }
    // Types the reason and confirms it.
    void giveReason(const QString& reason) {
        ASSERT_TRUE(waitDialog());
        auto* field = dialog()->findChild<AppTextField*>(QStringLiteral("fleet.factor.reason"));
        ASSERT_TRUE(field);
        // The reason field may hold either a multi-line or a single-line editor. The plain edit is
        // tried first and the line edit is used when there is none.
        field->plainEdit() ? field->plainEdit()->setPlainText(reason) : field->lineEdit()->setText(reason);
        press(QStringLiteral("fleet.factor.reason.save"));
    }
    QStringList dialogTexts() {
        QStringList out;
        if (AppDialog* d = dialog())
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty()) out << l->text();
        return out;
    }
    // Lists procedure calls in the order they were made. Saving or ending a row is an upsert and
    // is recorded elsewhere, so an empty list here does not mean that nothing was written.
    QStringList procedures() const {
        QStringList out;
        for (const auto& call : remote_->calls) out << call.procedure;
        return out;
    }
    // Waits for the panel's latest flow to end. A flow that has opened a prompt goes on until the
    // prompt is answered, so call this only after the last dialog has been confirmed or cancelled.
    void finish() { ASSERT_TRUE(waitFor(panel_->lastFlow())); settle(); }
    // Gives a copy of the row as the controller now has it, or nothing once the row has been
    // ended. A copy is needed because the list can be replaced by the next save.
    std::optional<MachineFactor> held(const QString& id) {
        for (const MachineFactor& f : c_->factors())
            if (f.id == id) return f;
        return std::nullopt;
    }
};

TEST_F(MachineFactorsPanelTest, EachClassGetsItsPanelAndOthersTheirSentence) {
    struct Case {
        MachineClass kind;
        QString begins;  // empty: lines, not a sentence
    } cases[] = {{MachineClass::adt, ""},
                 {MachineClass::rdt, ""},
                 {MachineClass::dozer, ""},
                 {MachineClass::tipper, "A tipper books no load and files no rollover"},
                 {MachineClass::grader, "A grader books no load and files no rollover"},
                 {MachineClass::lv, "A lv books no load and files no rollover"},
                 {MachineClass::excavator, "A excavator books no load"},
                 {MachineClass::water_truck, "A water truck books"}};
    // One hauler record is reused with only its class swapped. The name in the sentence is
    // therefore NPIT-AD01 in every case, and the class alone decides which panel appears.
    for (const Case& k : cases) {
        Machine m = *machine("ad1");
        m.machineClass = k.kind;
        open(m);
        SCOPED_TRACE(machine_vocabulary::classLabel(k.kind).toStdString());
        auto* sentence = panel_->findChild<QLabel*>(QStringLiteral("fleet.factor.not_priced"));
        if (k.begins.isEmpty()) {
            EXPECT_EQ(sentence, nullptr);
            // Written as equalities so that they also state what must be absent: the dozer has an
            // hourly line and no grain lines, while the two haulers have grain lines and no hourly
            // line.
            EXPECT_EQ(k.kind == MachineClass::dozer, panel_->perHour() != nullptr);
            EXPECT_EQ(k.kind != MachineClass::dozer, !panel_->lines().isEmpty());
        } else {
            ASSERT_TRUE(sentence);
            EXPECT_TRUE(sentence->text().startsWith(k.begins)) << sentence->text().toStdString();
            EXPECT_TRUE(sentence->text().contains(" so NPIT-AD01 has no BCM figure of its own."));
            EXPECT_TRUE(panel_->lines().isEmpty());
            EXPECT_TRUE(panel_->addButton()->isHidden());
        }
    }
}

// The last line stands for every material without a line of its own and is there even when no row
// exists. The 17.5 for coal does not apply to it, since one class figure for coal cannot speak for
// all materials, so the readout is a dash.
TEST_F(MachineFactorsPanelTest, AHaulerWithNoRowsHasOneClassFigureLine) {
    openHauler();
    ASSERT_EQ(titles(), QStringList{"Anything else"});
    _GrainLine* line = panel_->line("default");
    EXPECT_FALSE(line->custom());
    EXPECT_FALSE(buttonShown(line));
    EXPECT_EQ(line->caption()->text(),
              "No class figure covers every material. Remove this and each material goes back to its own class "
              "figure at NPIT, then to the material\u2019s own.");
    EXPECT_EQ(line->readout()->value(), "\u2014");
    // The object name carries the grain's slug, then id and figure of the standing row, then id
    // and figure of today's row. With neither row filed, all four are null.
    EXPECT_EQ(line->objectName(), "fleet.factor.default.null:null|null:null");
}

// The rows are filed out of order on purpose. Waste, rehandle, coal must come out as coal,
// rehandle, waste, so the order comes from the kinds and not from the list. The second case also
// shows that "Anything else" needs no row.
TEST_F(MachineFactorsPanelTest, LinesGoKindsThenMaterialsThenTheDefault) {
    struct Case {
        QList<MachineFactor> rows;
        QStringList titles;
    } cases[] = {
        {{perLoad("a", 20, std::nullopt, MaterialKind::waste), perLoad("b", 21, "m-rom"), perLoad("c", 22)},
         {"All waste", "ROM coal", "Anything else"}},
        {{perLoad("a", 20, std::nullopt, MaterialKind::waste), perLoad("b", 21, std::nullopt, MaterialKind::rehandle),
          perLoad("c", 22, std::nullopt, MaterialKind::coal)},
         {"All coal", "All rehandle", "All waste", "Anything else"}},
        // A material not held, and a row carrying a material and a kind:
        // keyed by the material, titled and sorted by the kind.
        {{perLoad("a", 20, "m-gone"), perLoad("b", 21, "m-ob", MaterialKind::rehandle)},
         {"All rehandle", "Material", "Anything else"}},
    };
    for (const Case& k : cases) {
        rows(k.rows);
        openHauler();
        EXPECT_EQ(titles(), k.titles);
    }
    // The panel of the last case is still open here. Its row has both a material and a kind, and
    // the lookup by material proves that the key ignores the kind that the title uses.
    EXPECT_TRUE(panel_->line("mat_m-ob"));
    EXPECT_EQ(panel_->line("mat_m-gone")->caption()->text(),
              "This material has not synced yet, so the figure it would fall back to cannot be named.");
}

// With both rows the field holds the standing 18.0 and today's 25.0 gets a row of its own with the
// chip off. With today's row alone the field holds its 25.0 and the chip starts on, so that saving
// changes that row and does not file a standing one.
TEST_F(MachineFactorsPanelTest, StandingAndTodayRowsOpenTheLine) {
    const FactorGrain coal{std::nullopt, MaterialKind::coal};
    struct Case {
        const char* name;
        QList<MachineFactor> rows;
        bool custom;
        QString field;
        bool chip;
        std::optional<QString> todayText;
    } cases[] = {
        {"standing and today",
         {perLoad("s", 18, std::nullopt, MaterialKind::coal),
          dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)},
         true, "18.0", false,
         "Just for 14 Jul \u00b7 25.0 BCM a load. It beats the standing figure today and expires on its own."},
        {"today alone",
         {dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)},
         true, "25.0", true,
         "Just for 14 Jul \u00b7 25.0 BCM a load. It beats the class figure today and expires on its own."},
        {"an old dated row never ended",
         {dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay.addDays(-3))},
         false, "", false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rows(k.rows);
        openHauler();
        _GrainLine* line = panel_->line(coal.slug());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->custom(), k.custom);
        EXPECT_EQ(line->value().text(), k.field);
        EXPECT_EQ(line->justForToday(), k.chip);
        // The chip is made with Custom mode, checked as the line stands.
        ASSERT_EQ(line->toggle() != nullptr, k.custom);
        // A line resting on the class figure has no chip until it is switched to custom. The else
        // branch switches it over to look at the chip, then switches it back so that the later
        // checks see the line as it opened.
        if (k.custom) {
            EXPECT_EQ(line->toggle()->isChecked(), k.chip);
            EXPECT_EQ(line->toggle()->text(), "Just for today (14 Jul)");
        } else {
            line->setCustom(true);
            ASSERT_TRUE(line->toggle());
            EXPECT_EQ(line->toggle()->isChecked(), k.chip);
            EXPECT_EQ(line->toggle()->text(), "Just for today (14 Jul)");
            line->setCustom(false);
        }
        // Compared as optionals so that a missing today row and a row with empty text do not pass
        // for each other.
        EXPECT_EQ(line->todayRow() ? std::optional(line->todayRow()->text()) : std::nullopt, k.todayText);
        // Binds only the lines that opened in custom mode. The line with the old dated row opens
        // on the class figure and is left out of this check.
        EXPECT_FALSE(buttonShown(line) && k.custom) << "an untouched line offers nothing";
        EXPECT_EQ(line->caption()->text(),
                  "Class figure = ADT coal at NPIT \u00b7 17.5. Remove a custom row and it goes back to that.");
    }
}

// Saving with the chip off rewrites the standing row under its own id, so its notes survive and no
// second row appears. Saving with the chip on and no row for today files a new one-day row beside
// it and leaves the standing figure alone.
TEST_F(MachineFactorsPanelTest, SavingInPlaceKeepsTheIdAndNotesAndTheChipFilesADatedRow) {
    MachineFactor standing = perLoad("s", 18, std::nullopt, MaterialKind::coal);
    standing.notes = QStringLiteral("From the survey");
    rows({standing});
    openHauler();
    _GrainLine* line = panel_->line("kind_coal");
    type(line, "20");
    ASSERT_TRUE(buttonShown(line));
    EXPECT_EQ(line->button()->text(), "Save");
    line->button()->click();
    finish();
    ASSERT_TRUE(held("s"));
    EXPECT_EQ(held("s")->factor, 20);
    EXPECT_EQ(held("s")->notes, "From the survey");
    EXPECT_EQ(held("s")->effectiveFrom, std::nullopt);
    EXPECT_EQ(c_->factorsFor("ad1").size(), 1);
    // The line was built afresh from the new row.
    line = panel_->line("kind_coal");
    EXPECT_EQ(line->value().text(), "20.0");
    EXPECT_FALSE(buttonShown(line));

    // The chip on with no today row: a new row for the production day.
    line->toggle()->click();
    type(line, "24");
    line->button()->click();
    finish();
    const QList<MachineFactor> now = c_->factorsFor("ad1");
    ASSERT_EQ(now.size(), 2);
    // Relies on a newly filed row being added at the end of the machine's list. The id check on
    // the next line guards against reading the standing row by mistake.
    const MachineFactor& today = now.last();
    EXPECT_NE(today.id, "s");
    EXPECT_EQ(today.factor, 24);
    EXPECT_EQ(today.effectiveFrom, Instant::localMidnight(kDay));
    EXPECT_EQ(today.effectiveTo, Instant::localMidnight(kDay));
    EXPECT_EQ(today.materialKind, MaterialKind::coal);
    // The new row starts without notes: "From the survey" belongs to the standing row and is not
    // carried over.
    EXPECT_EQ(today.notes, std::nullopt);
}

// A realtime change of a line's figures opens the line again where it is,
// dropping what was typed there; other rows build it afresh.
TEST_F(MachineFactorsPanelTest, AnotherFigureOnTheSameRowsOpensTheLineAgainInPlace) {
    const MachineFactor standing = perLoad("s", 18, std::nullopt, MaterialKind::coal);
    const MachineFactor today = dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay);
    // Takes the row by value, so the same standing and today rows can serve as the starting point
    // of several cases.
    const auto with = [](MachineFactor f, double figure) {
        f.factor = figure;
        return f;
    };
    struct Case {
        const char* what;
        QList<MachineFactor> before, after;
        bool inPlace;
        QString value;        // the field as the line opens again
        bool chip;            // "Just for today" on
        QString todayText;    // the today row's text, empty without one
    };
    const QString beatsStanding = QStringLiteral(" BCM a load. It beats the standing figure today and expires on its own.");
    const QString beatsClass = QStringLiteral(" BCM a load. It beats the class figure today and expires on its own.");
    const QList<Case> cases{
        {"the standing figure", {standing}, {with(standing, 19.25)}, true, "19.25", false, {}},
        {"today's figure under a standing one", {standing, today}, {standing, with(today, 26)}, true, "18.0", false,
         "Just for 14 Jul \u00b7 26.0" + beatsStanding},
        {"today's figure alone", {today}, {with(today, 27)}, true, "27.0", true, "Just for 14 Jul \u00b7 27.0" + beatsClass},
        {"a today row added", {standing}, {standing, today}, false, "18.0", false, "Just for 14 Jul \u00b7 25.0" + beatsStanding},
        {"another standing row", {standing}, {with(perLoad("s2", 19, std::nullopt, MaterialKind::coal), 19)}, false,
         "19.0", false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rows(k.before);
        openHauler();
        _GrainLine* line = panel_->line("kind_coal");
        ASSERT_TRUE(line);
        // Leaves the line as far from its opening state as it can be: text that is no figure, and
        // the mode on the class figure. Opening it again in place has to undo the text, the
        // problem and the mode together.
        type(line, "2,5");
        line->setCustom(false);
        const QPointer<_GrainLine> was(line);  // gone when the line is built afresh
        rows(k.after);
        redraw();
        _GrainLine* now = panel_->line("kind_coal");
        ASSERT_TRUE(now);
        EXPECT_EQ(!was.isNull(), k.inPlace);
        EXPECT_EQ(now == was.data(), k.inPlace);
        const auto todayRow = todayOf(k.after, now->grain(), kDay);
        // The key includes the figures, so it must change even when the widget is kept. If a kept
        // line held on to its old key, the next comparison would be made against figures that are
        // no longer there.
        EXPECT_EQ(now->key(), lineKey("kind_coal", standingOf(k.after, now->grain()), todayRow));
        EXPECT_EQ(now->objectName(), now->key());
        EXPECT_TRUE(now->custom());
        EXPECT_EQ(now->mode()->selected(), std::optional<QString>(QStringLiteral("custom")));
        EXPECT_EQ(now->value().text(), k.value);
        EXPECT_EQ(now->toggle()->isChecked(), k.chip);
        EXPECT_EQ(now->justForToday(), k.chip);
        EXPECT_FALSE(problemShown(now));
        EXPECT_FALSE(buttonShown(now)) << "an untouched line offers nothing";
        EXPECT_EQ(now->todayRow() ? now->todayRow()->text() : QString(), k.todayText);
    }

    // The dozer's line the same way.
    MachineFactor hourly = perLoad("h", 300);
    hourly.machineId = QStringLiteral("dz1");
    hourly.basis = FactorBasis::per_hour;
    rows({hourly});
    open(*machine("dz1"));
    // A QPointer turns null if the line is destroyed, which makes it possible to prove that the
    // same widget survived instead of comparing with an address that may have been reused.
    const QPointer<_PerHourLine> line(panel_->perHour());
    type(line, "2,5");
    rows({with(hourly, 320)});
    redraw();
    ASSERT_TRUE(line);
    EXPECT_EQ(panel_->perHour(), line.data());
    EXPECT_EQ(line->value().text(), "320.0");
    EXPECT_EQ(line->key(), perHourKey(with(hourly, 320)));
    EXPECT_FALSE(buttonShown(line));
}

// The words around a figure follow the class figures, materials and the
// machine's own rate where the line stands, and keep what is typed.
TEST_F(MachineFactorsPanelTest, AChangedClassFigureMaterialOrRateRetextsTheLineInPlace) {
    rows({perLoad("r", 21, "m-rom"), perLoad("k", 20, std::nullopt, MaterialKind::coal)});
    openHauler();
    const QPointer<_GrainLine> kind(panel_->line("kind_coal"));
    const QPointer<_GrainLine> rom(panel_->line("mat_m-rom"));
    ASSERT_TRUE(kind && rom);
    // Puts one line on the class figure and leaves the other in custom mode with unsaved text, so
    // that one redraw shows both the new readout and the untouched field.
    kind->setCustom(false);
    type(rom, "23");

    // The list is copied, changed and assigned back as a whole, because the assignment is what the
    // panel gets to hear about.
    QList<TruckClassFactor> classes = c_->classFactors.get();
    classes[0].factor = 19.25;
    c_->classFactors = classes;
    QList<Material> materials = c_->materials.get();
    materials[0].name = QStringLiteral("Run of mine coal");
    c_->materials = materials;
    redraw();

    ASSERT_TRUE(kind && rom) << "new words alone build no line afresh";
    EXPECT_EQ(panel_->line("kind_coal"), kind.data());
    // Readouts and captions round to one decimal, so 19.25 reads 19.3. The field of a custom line
    // does not round, as a later test shows.
    EXPECT_EQ(kind->readout()->value(), "19.3");
    EXPECT_EQ(kind->caption()->text(),
              "Class figure = ADT coal at NPIT \u00b7 19.3. Remove a custom row and it goes back to that.");
    EXPECT_EQ(titles(), (QStringList{"All coal", "Run of mine coal", "Anything else"}));
    EXPECT_EQ(rom->value().text(), "23") << "what was typed stays";
    EXPECT_TRUE(buttonShown(rom));

    // Without a class figure any more.
    c_->classFactors = QList<TruckClassFactor>{};
    redraw();
    EXPECT_EQ(kind->readout()->value(), "\u2014");
    EXPECT_EQ(kind->caption()->text(), "No class figure for ADT coal at NPIT. Remove a custom row and the load goes "
                                       "back to the material\u2019s own figure.");

    // The dozer's own rate on its record.
    Machine dz = *machine("dz1");
    open(dz);
    const QPointer<_PerHourLine> line(panel_->perHour());
    ASSERT_TRUE(line);
    // The dozer's record gives 300 until now. The changed machine is handed to the open panel
    // through setMachine(), since this rate comes with the machine and not from a factor row.
    dz.hourlyCubeRate = 340;
    panel_->setMachine(dz);
    settle();
    EXPECT_EQ(panel_->perHour(), line.data());
    EXPECT_EQ(line->readout()->value(), "340.0");
    EXPECT_TRUE(line->caption()->text().startsWith("Machine rate = 340.0 on NPIT-DZ01\u2019s own record."))
        << line->caption()->text().toStdString();
}

// The field shows at least one decimal and otherwise all the stored digits: 18 opens as "18.0",
// 0.125 as "0.125". If 18.75 were rounded to 18.8, the untouched line would look edited and a save
// would change the stored figure.
TEST_F(MachineFactorsPanelTest, TheFieldOpensWithTheStoredFigureSoAnUntouchedLineOffersNothing) {
    struct Case {
        double stored;
        QString text;
    } cases[] = {{18, "18.0"}, {18.75, "18.75"}, {0.125, "0.125"}, {2.5, "2.5"}};
    for (const Case& k : cases) {
        EXPECT_EQ(fieldText(k.stored), k.text);
        rows({perLoad("s", k.stored)});
        openHauler();
        EXPECT_EQ(panel_->line("default")->value().text(), k.text);
        EXPECT_FALSE(buttonShown(panel_->line("default"))) << k.text.toStdString();
    }
    // The hourly line too.
    MachineFactor hour = perLoad("h", 312.25);
    hour.machineId = "dz1";
    hour.basis = FactorBasis::per_hour;
    rows({hour});
    open(*machine("dz1"));
    EXPECT_EQ(panel_->perHour()->value().text(), "312.25");
    EXPECT_FALSE(buttonShown(panel_->perHour()));
}

// Text with a comma is refused and not read as 2.5 or 25. Spaces around a number are ignored, so "
// 18 " equals the stored 18 and offers nothing. An empty field is neither a problem nor something
// to save.
TEST_F(MachineFactorsPanelTest, TextThatIsNoFigureAboveZeroSaysSoAndWritesNothing) {
    rows({perLoad("s", 18)});
    openHauler();
    _GrainLine* line = panel_->line("default");
    struct Case {
        QString text;
        bool save;
        bool problem;
    } cases[] = {{"0", false, true},   {"2,5", false, true}, {"abc", false, true}, {"-3", false, true},
                 {"", false, false},   {" 18 ", false, false}, {"20", true, false}, {" 2.5 ", true, false}};
    // The chip changes what counts as a change. With it on, even the unchanged 18 offers Save,
    // because it would file a separate row for today where none exists yet.
    for (bool chip : {false, true}) {
        if (line->toggle()->isChecked() != chip) line->toggle()->click();
        for (const Case& k : cases) {
            SCOPED_TRACE(k.text.toStdString() + (chip ? " chip on" : " chip off"));
            type(line, k.text);
            EXPECT_EQ(buttonShown(line), k.save || (chip && k.text.trimmed() == "18"));
            EXPECT_EQ(problemShown(line), k.problem);
        }
    }
    // The last text typed was valid, so the problem is hidden at this point. Its wording can still
    // be read from the label.
    EXPECT_EQ(line->problem()->text(), "BCM a load is a number above zero, such as 20.");
    type(line, "0");
    // Calls save() directly, past the hidden button, because save() has to refuse a zero by
    // itself. The check for no upserts covers every text tried above as well.
    line->save();
    settle();
    EXPECT_TRUE(remote_->upserts.isEmpty());

    MachineFactor hour = perLoad("h", 300);
    hour.machineId = "dz1";
    hour.basis = FactorBasis::per_hour;
    rows({hour});
    open(*machine("dz1"));
    type(panel_->perHour(), "0");
    EXPECT_FALSE(buttonShown(panel_->perHour()));
    EXPECT_TRUE(problemShown(panel_->perHour()));
    EXPECT_EQ(panel_->perHour()->problem()->text(), "BCM an hour is a number above zero, such as 180.");
}

// A grain is taken once it has a line, either from a row or because it was added here. The default
// grain is not offered, since its line is there from the start.
TEST_F(MachineFactorsPanelTest, AddAMaterialOffersWhatIsNotTakenAndKeepsTheAddedLine) {
    rows({perLoad("a", 20, std::nullopt, MaterialKind::waste)});
    openHauler();
    panel_->addButton()->click();
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->title(), "A figure for NPIT-AD01");
    QStringList keys;
    for (QAbstractButton* b : dialog()->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith("fleet.factor.pick.")) keys << b->objectName();
    // The cancel button shares the prefix of the choices and so turns up at the end of the list.
    // All waste is missing because it has a row, while Overburden is offered even though it is a
    // waste material.
    EXPECT_EQ(keys, (QStringList{"fleet.factor.pick.kind_coal", "fleet.factor.pick.kind_rehandle",
                                 "fleet.factor.pick.mat_m-rom", "fleet.factor.pick.mat_m-ob",
                                 "fleet.factor.pick.cancel"}));
    press("fleet.factor.pick.mat_m-rom");
    ASSERT_TRUE(waitFor([this] { return panel_->line("mat_m-rom") != nullptr; }));
    // Picking only adds an empty line that rests on the class figure. It lives in the panel's own
    // list of added grains until a figure is saved, so no row is written here.
    EXPECT_FALSE(panel_->line("mat_m-rom")->custom());
    EXPECT_TRUE(remote_->upserts.isEmpty());
    // A realtime change keeps the added line.
    c_->factors.notify();
    redraw();
    EXPECT_TRUE(panel_->line("mat_m-rom"));

    // Everything taken: the sentence and only "Cancel".
    rows({perLoad("a", 20, std::nullopt, MaterialKind::waste), perLoad("b", 20, std::nullopt, MaterialKind::coal),
          perLoad("c", 20, std::nullopt, MaterialKind::rehandle), perLoad("d", 20, "m-ob")});
    redraw();
    panel_->addButton()->click();
    ASSERT_TRUE(waitDialog());
    EXPECT_TRUE(dialogTexts().contains("Every material already has a line."));
    EXPECT_EQ(dialog()->actions().size(), 1);
    press("fleet.factor.pick.cancel");
    // The count is still one, for ROM coal: cancelling the picker adds no line.
    EXPECT_EQ(panel_->added().size(), 1);
}

// Both rows have to end, because today's row beats the class figure just as the standing one does.
// One reason serves for both, and the standing row is written first.
TEST_F(MachineFactorsPanelTest, UseClassFigureEndsBothRowsInTurnAndCancelledWritesNothing) {
    rows({perLoad("s", 18, std::nullopt, MaterialKind::coal),
          dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)});
    openHauler();
    _GrainLine* line = panel_->line("kind_coal");
    line->setCustom(false);
    ASSERT_TRUE(buttonShown(line));
    EXPECT_EQ(line->button()->text(), "Use class figure");

    line->button()->click();
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(dialog()->title(), "Why is NPIT-AD01\u2019s All coal figure ending?");
    EXPECT_TRUE(dialogTexts().contains(line->caption()->text()));
    press("fleet.factor.reason.cancel");
    // Cancelling the prompt also ends the flow, so this returns. The line is unchanged and its
    // button can be pressed again below.
    finish();
    EXPECT_TRUE(remote_->upserts.isEmpty());

    line->button()->click();
    giveReason("  Typed wrong  ");
    finish();
    ASSERT_EQ(remote_->upserts.size(), 2);
    EXPECT_EQ(remote_->upserts[0].second.value("id").toString(), "s");
    EXPECT_EQ(remote_->upserts[1].second.value("id").toString(), "t");
    // The reason was typed with spaces at both ends and is stored trimmed.
    EXPECT_EQ(remote_->upserts[1].second.value("end_reason").toString(), "Typed wrong");
    EXPECT_TRUE(c_->factorsFor("ad1").isEmpty());
    EXPECT_FALSE(procedures().contains("machine_factor_restate_preview")) << "an ending offers no restatement";
}

// The prompt says what will apply once today's row is gone: the standing 18.0 if there is one,
// otherwise the class figure. Ending the day's row early writes that row alone.
TEST_F(MachineFactorsPanelTest, EndItAsksWithTheLeadOfWhatComesBack) {
    struct Case {
        QList<MachineFactor> rows;
        QString lead;
    } cases[] = {
        {{dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)},
         "After this, All coal goes back to the class figure."},
        {{perLoad("s", 18, std::nullopt, MaterialKind::coal),
          dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)},
         "After this, All coal goes back to 18.0."},
    };
    for (const Case& k : cases) {
        // Clears the writes of the previous case so that the count of one upsert below belongs to
        // this case.
        remote_->upserts.clear();
        rows(k.rows);
        openHauler();
        panel_->line("kind_coal")->todayRow()->endButton()->click();
        ASSERT_TRUE(waitDialog());
        EXPECT_EQ(dialog()->title(), "Why is the 14 Jul figure ending early?");
        EXPECT_TRUE(dialogTexts().contains(k.lead)) << dialogTexts().join(" / ").toStdString();
        giveReason("The day changed");
        finish();
        ASSERT_EQ(remote_->upserts.size(), 1);
        EXPECT_EQ(remote_->upserts[0].second.value("id").toString(), "t");
        // A standing row exists only in the case with two rows, so one comparison states both
        // outcomes: it is still held there, and it does not appear from nowhere in the other.
        EXPECT_EQ(held("s").has_value(), k.rows.size() == 2) << "the standing row is untouched";
    }
}

TEST_F(MachineFactorsPanelTest, ReasonOfSpacesDoesNothingAndTheFieldIsReleasedLater) {
    rows({perLoad("s", 18)});
    openHauler();
    panel_->line("default")->setCustom(false);
    panel_->line("default")->button()->click();
    giveReason("    ");
    EXPECT_TRUE(dialog()) << "the prompt stays";
    EXPECT_TRUE(remote_->upserts.isEmpty());
    // Counted while the prompt is still open, so the one extra timer after the cancel can only be
    // the release of the field. Moving the clock on by 400 ms runs it and brings the count back.
    const auto timers = scheduler_.pending();
    press("fleet.factor.reason.cancel");
    EXPECT_EQ(scheduler_.pending(), timers + 1) << "the field is released on the scheduler";
    scheduler_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(scheduler_.pending(), timers);
}

// A restatement is offered only after a per-load figure has been saved. An hourly save succeeds
// without asking for a preview, and a refused save stops before asking because nothing changed.
TEST_F(MachineFactorsPanelTest, PerHourSaveAndRefusedSaveOfferNoRestatement) {
    open(*machine("dz1"));
    _PerHourLine* line = panel_->perHour();
    EXPECT_EQ(line->readout()->value(), "300.0");
    EXPECT_TRUE(line->caption()->text().startsWith("Machine rate = 300.0 on NPIT-DZ01\u2019s own record."));
    line->setCustom(true);
    type(line, "180");
    line->button()->click();
    finish();
    ASSERT_TRUE(c_->perHourFor("dz1"));
    EXPECT_EQ(c_->perHourFor("dz1")->factor, 180);
    EXPECT_TRUE(procedures().isEmpty());

    openHauler();
    remote_->refuseWith = BackendError("42501", "not allowed here", 403);
    type(panel_->line("default"), "20");
    panel_->line("default")->setCustom(true);
    type(panel_->line("default"), "20");
    panel_->line("default")->button()->click();
    finish();
    EXPECT_FALSE(procedures().contains("machine_factor_restate_preview"));
    ASSERT_TRUE(panel_->notice());
    EXPECT_EQ(panel_->notice()->text(), "not allowed here");
    // The text is still "20" and not "20.0", which shows that the line was not built again from a
    // row and the user can retry without typing.
    EXPECT_EQ(panel_->line("default")->value().text(), "20") << "the line keeps what was typed";
}

QJsonArray previewOf(std::initializer_list<QJsonObject> rows) {
    QJsonArray out;
    for (const QJsonObject& r : rows) out.append(r);
    return out;
}
// One line of the preview's answer. The from and to figures are per load, while before and after
// are BCM totals for all the loads of that material. Every line belongs to shift-1, the id later
// expected in the restatement call.
QJsonObject previewRow(const QString& material, int loads, double from, double to, double before, double after) {
    return {{"shift_id", "shift-1"}, {"material_id", material}, {"loads", loads},      {"factor_from", from},
            {"factor_to", to},       {"bcm_before", before},    {"bcm_after", after}};
}

// Loads and totals are summed over the preview's lines: 3 + 1 loads make 4, 60 + 20 make 80.0 and
// 64 + 21.3 make 85.3. The BCM shown comes from the answer and is not worked out again, since 3
// loads at 21.3 would give 63.9 where the dialog shows 64.0.
TEST_F(MachineFactorsPanelTest, TheRestatementDialogNamesLoadsTotalsAndAMaterialNotHeld) {
    struct Case {
        QJsonArray preview;
        QString first;
        QStringList lines;
        QString totals;
        QString button;
        QString lead;
    } cases[] = {
        {previewOf({previewRow("m-rom", 3, 20, 21.3, 60, 64), previewRow("m-gone", 1, 20, 21.3, 20, 21.3)}),
         "4 loads on NPIT-AD01 in the shift running now were captured before this figure was filed.",
         {"ROM coal \u00b7 3 loads \u00b7 20.0 \u2192 21.3 a load \u00b7 60.0 \u2192 64.0 BCM",
          "Material \u00b7 1 load \u00b7 20.0 \u2192 21.3 a load \u00b7 20.0 \u2192 21.3 BCM"},
         "These loads total 80.0 BCM now and would total 85.3.", "Restate 4 loads \u2014 needs a reason",
         "4 loads \u00b7 80.0 \u2192 85.3 BCM"},
        {previewOf({previewRow("m-rom", 1, 20, 21.3, 20, 21.3)}),
         "1 load on NPIT-AD01 in the shift running now were captured before this figure was filed.",
         {"ROM coal \u00b7 1 load \u00b7 20.0 \u2192 21.3 a load \u00b7 20.0 \u2192 21.3 BCM"},
         "These loads total 20.0 BCM now and would total 21.3.", "Restate 1 load \u2014 needs a reason",
         "1 load \u00b7 20.0 \u2192 21.3 BCM"},
    };
    for (const Case& k : cases) {
        remote_->calls.clear();
        // The previous case saved 21.3. Going back to 20 makes the same typed figure a change
        // again, without which there would be no Save button to click.
        rows({perLoad("s", 20, "m-rom")});
        openHauler();
        remote_->callAnswer = k.preview;
        type(panel_->line("mat_m-rom"), "21.3");
        panel_->line("mat_m-rom")->button()->click();
        ASSERT_TRUE(waitDialog());
        EXPECT_EQ(dialog()->title(), "This shift has already captured on the old figure");
        EXPECT_LE(dialog()->contentWidth(), 460);
        const QStringList texts = dialogTexts();
        EXPECT_TRUE(texts.contains(k.first));
        for (const QString& l : k.lines) EXPECT_TRUE(texts.contains(l)) << l.toStdString();
        // Only the start of this text is compared, because the label may go on after the totals.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(k.totals); }));
        EXPECT_EQ(dialog()->findChild<QPushButton*>("fleet.restate.go")->text(), k.button);
        press("fleet.restate.go");
        ASSERT_TRUE(waitDialog());
        EXPECT_EQ(dialog()->title(), "Why is this shift being restated?");
        EXPECT_TRUE(dialogTexts().contains(k.lead));
        // Cancelling the reason sends nothing.
        press("fleet.factor.reason.cancel");
        finish();
        // Pressing the restate button commits to nothing yet. The restatement is sent only once a
        // reason has been given, so a cancel here leaves the preview as the single call.
        EXPECT_EQ(procedures(), QStringList{"machine_factor_restate_preview"});
    }
}

TEST_F(MachineFactorsPanelTest, LeavingThemAsCapturedSendsNothingAndAReasonRestatesWithTheOutcome) {
    rows({perLoad("s", 20, "m-rom")});
    openHauler();
    remote_->callAnswer = previewOf({previewRow("m-rom", 1, 20, 21.3, 20, 21.3)});
    type(panel_->line("mat_m-rom"), "21.3");
    panel_->line("mat_m-rom")->button()->click();
    ASSERT_TRUE(waitDialog());
    press("fleet.restate.leave");
    finish();
    EXPECT_EQ(procedures(), QStringList{"machine_factor_restate_preview"});
    // The figure is saved before the offer is made. Declining the offer concerns the loads already
    // captured and does not take the new figure back.
    EXPECT_EQ(held("s")->factor, 21.3) << "the saved figure stands";

    struct Case {
        QJsonObject outcome;
        QString message;
    } cases[] = {
        {{{"lines_restated", 1}, {"transactions_restated", 1}, {"loads_restated", 1}, {"bcm_before", 20.0},
          {"bcm_after", 21.3}},
         "1 load restated: 20.0 \u2192 21.3 BCM. The reason is on record."},
        {{{"lines_restated", 0}, {"transactions_restated", 0}, {"loads_restated", 0}}, kNothingRestated},
    };
    // Raised for each case, 22 and then 23, because a figure equal to the stored one would offer
    // no Save button.
    double figure = 22;
    for (const Case& k : cases) {
        remote_->calls.clear();
        remote_->callAnswer = previewOf({previewRow("m-rom", 1, 20, 21.3, 20, 21.3)});
        type(panel_->line("mat_m-rom"), QString::number(figure++));
        panel_->line("mat_m-rom")->button()->click();
        ASSERT_TRUE(waitDialog());
        press("fleet.restate.go");
        // The fake remote has one answer for every procedure. It is swapped after the preview has
        // been shown and before the reason sends the restatement, so each call gets the right
        // shape.
        remote_->callAnswer = k.outcome;
        giveReason("  Agreed at the morning meeting ");
        finish();
        ASSERT_EQ(procedures(), (QStringList{"machine_factor_restate_preview", "restate_machine_factor"}));
        const QJsonObject params = remote_->calls.last().params;
        EXPECT_EQ(params.value("p_reason").toString(), "Agreed at the morning meeting");
        EXPECT_EQ(params.value("p_shift_id").toString(), "shift-1");
        // The restatement names the row by its id, which is still s because the save kept the row
        // in place.
        EXPECT_EQ(params.value("p_machine_factor_id").toString(), "s");
        redraw();
        ASSERT_TRUE(panel_->notice());
        EXPECT_EQ(panel_->notice()->text(), k.message);
    }
    // Dismissed, the notice goes and the message with it.
    panel_->notice()->findChild<QToolButton*>()->click();
    redraw();
    EXPECT_EQ(panel_->notice(), nullptr);
    EXPECT_EQ(c_->error(), std::nullopt);
}

// The send is held back until the panel is hidden. The answer does contain a load, so a dialog
// would be due if the panel were still on show. The flow must still finish, without one.
TEST_F(MachineFactorsPanelTest, APageLeftAfterThePreviewIsOfferedNothing) {
    rows({perLoad("s", 20, "m-rom")});
    openHauler();
    remote_->holdSends = true;
    remote_->callAnswer = previewOf({previewRow("m-rom", 1, 20, 21.3, 20, 21.3)});
    type(panel_->line("mat_m-rom"), "21.3");
    panel_->line("mat_m-rom")->button()->click();
    panel_->hide();
    remote_->releaseSend();
    finish();
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(MachineFactorsPanelTest, WithoutTheRightAtTheSiteThePanelIsReadOnly) {
    // The right is held, but at another site than the hauler's. This checks that the panel asks
    // about the machine's own site and not about the right in general.
    grant({{kSouth, {kManage}}});
    rows({perLoad("s", 18, std::nullopt, MaterialKind::coal),
          dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay)});
    openHauler();
    EXPECT_FALSE(panel_->readOnlyNote()->isHidden());
    EXPECT_EQ(panel_->readOnlyNote()->text(), "Changing these figures needs masterdata.manage at this site.");
    EXPECT_EQ(titles(), (QStringList{"All coal", "Anything else"}));
    _GrainLine* line = panel_->line("kind_coal");
    // Without a field, the standing figure moves to the readout: 18.0, not the class figure of
    // 17.5.
    EXPECT_EQ(line->readout()->value(), "18.0");
    EXPECT_EQ(panel_->line("default") ? panel_->line("default")->readout()->value() : QString(), "—");
    EXPECT_FALSE(line->caption()->text().isEmpty());
    ASSERT_TRUE(line->todayRow());
    // Today's row is still told to a reader, but without the button to end it. The controls are
    // not built at all, so they are checked for null and not for being hidden.
    EXPECT_EQ(line->todayRow()->endButton(), nullptr);
    EXPECT_EQ(line->mode(), nullptr);
    EXPECT_EQ(line->field(), nullptr);
    EXPECT_EQ(line->toggle(), nullptr);
    EXPECT_EQ(line->button(), nullptr);
    EXPECT_TRUE(panel_->addButton()->isHidden());
    // Called past the hidden button, since addGrain() has to check the right by itself.
    panel_->addGrain();
    settle();
    EXPECT_EQ(dialog(), nullptr);

    // Granted at the site, the lines gain their controls.
    grant({{kNorth, {kManage}}});
    redraw();
    EXPECT_TRUE(panel_->readOnlyNote()->isHidden());
    EXPECT_TRUE(panel_->line("kind_coal")->mode());
    EXPECT_FALSE(panel_->addButton()->isHidden());

    grant({{kSouth, {kManage}}});
    open(*machine("dz1"));
    EXPECT_FALSE(panel_->readOnlyNote()->isHidden());
    EXPECT_EQ(panel_->perHour()->mode(), nullptr);
    EXPECT_EQ(panel_->perHour()->readout()->value(), "300.0");
}

// Rows are set once and not between the two themes, so what the light pass saves is still there in
// the dark one. Each open() starts a new panel, and with it the added Overburden line goes, so the
// picker can offer it again.
TEST_F(MachineFactorsPanelTest, ScreenshotsLightAndDark) {
    rows({perLoad("s", 18, std::nullopt, MaterialKind::coal),
          dated(perLoad("t", 25, std::nullopt, MaterialKind::coal), kDay), perLoad("d", 19.25)});
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        grant({{kOrgWide, {kManage}}});
        open(*machine("ad1"), b, {900, 1000});
        panel_->addButton()->click();
        ASSERT_TRUE(waitDialog());
        window_->grab("machine_factors_pick_" + theme + ".png");
        press("fleet.factor.pick.mat_m-ob");
        redraw();
        // Leaves the default line with text that is no figure, so the picture also shows a line
        // with its problem.
        type(panel_->line("default"), "2,5");
        window_->grab("machine_factors_hauler_" + theme + ".png");
        remote_->callAnswer = previewOf({previewRow("m-rom", 3, 18, 20, 54, 60), previewRow("m-gone", 1, 18, 20, 18, 20)});
        type(panel_->line("kind_coal"), "20");
        // Saved as Save does; in dark the figure is the one light saved, so
        // the line offers no button for it.
        panel_->line("kind_coal")->save();
        ASSERT_TRUE(waitDialog());
        window_->grab("machine_factors_restate_" + theme + ".png");
        press("fleet.restate.go");
        ASSERT_TRUE(waitDialog());
        window_->grab("machine_factors_reason_" + theme + ".png");
        press("fleet.factor.reason.cancel");
        finish();
        grant({{kSouth, {kManage}}});
        open(*machine("ad1"), b, {900, 700});
        window_->grab("machine_factors_read_only_" + theme + ".png");
        grant({{kOrgWide, {kManage}}});
        open(*machine("dz1"), b, {900, 500});
        window_->grab("machine_factors_dozer_" + theme + ".png");
    }
}

// The slug looks at the material first and the title at the kind first. A grain with both
// therefore shares the slug mat_m-rom with the plain material but is titled "All coal", and the
// two are still unequal as values.
TEST(FactorGrainTest, SlugsEqualityAndHash) {
    const FactorGrain none;
    const FactorGrain coal{std::nullopt, MaterialKind::coal};
    const FactorGrain rom{QStringLiteral("m-rom"), std::nullopt};
    const FactorGrain both{QStringLiteral("m-rom"), MaterialKind::coal};
    EXPECT_EQ(none.slug(), "default");
    EXPECT_EQ(coal.slug(), "kind_coal");
    EXPECT_EQ(rom.slug(), "mat_m-rom");
    EXPECT_EQ(both.slug(), "mat_m-rom");
    EXPECT_NE(rom, both);
    EXPECT_EQ(coal, (FactorGrain{std::nullopt, MaterialKind::coal}));
    EXPECT_EQ(qHash(coal), qHash(FactorGrain{std::nullopt, MaterialKind::coal}));
    EXPECT_NE(qHash(rom), qHash(both));
    EXPECT_EQ(titleOf(both, std::nullopt), "All coal");
    EXPECT_EQ(dayText(QDate(2026, 2, 3)), "3 Feb");
    EXPECT_EQ(lineKey("kind_coal", perLoad("s", 18.5), std::nullopt), "fleet.factor.kind_coal.s:18.5|null:null");
    EXPECT_EQ(perHourKey(std::nullopt), "fleet.factor.per_hour.null:null");
}

}  // namespace
}  // namespace qrd::test::fleet_pages

namespace qrd::test::fleet_pages {
namespace {

TEST_F(MachineFactorsPanelTest, ByKeyboardEnterSavesALineAndTheDialogsAnswerEnterAndEscape) {
    rows({perLoad("s", 20, "m-rom")});
    openHauler();
    _GrainLine* line = panel_->line("mat_m-rom");
    // The casts are needed because a braced list takes its element type from its members, and
    // these are four different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(line->mode()->button()), static_cast<QWidget*>(line->field()->lineEdit()),
                       static_cast<QWidget*>(line->toggle()), static_cast<QWidget*>(panel_->addButton())})
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    remote_->callAnswer = previewOf({previewRow("m-rom", 1, 20, 21.3, 20, 21.3)});
    line->field()->lineEdit()->setFocus();
    // Selecting the text makes the first key replace the "20.0" that is there. Without it the
    // digits would be added to the old figure.
    line->field()->lineEdit()->selectAll();
    QTest::keyClicks(line->field()->lineEdit(), "21.3");
    QTest::keyClick(line->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitDialog());
    EXPECT_EQ(held("s")->factor, 21.3);
    // Escape leaves the loads as captured.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog(), Qt::Key_Escape);
    finish();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(procedures(), QStringList{"machine_factor_restate_preview"});
    // The line built afresh keeps its place in the Tab order.
    EXPECT_EQ(factor_tabs::trail(panel_).join(", ").toStdString(),
              factor_tabs::shown(panel_).join(", ").toStdString());

    // Enter restates, and the prompt's field takes the keyboard.
    const auto reasonFor = [this](const QString& figure) -> AppTextField* {
        _GrainLine* saved = panel_->line("mat_m-rom");
        type(saved, figure);
        saved->button()->click();
        if (!waitDialog()) return nullptr;
        QTest::keyClick(dialog(), Qt::Key_Return);
        // Waits for the title and not just for a dialog, because the offer may still be open and
        // would satisfy waitDialog().
        if (!waitFor([this] { return dialog() && dialog()->title() == "Why is this shift being restated?"; }))
            return nullptr;
        auto* reason = dialog()->findChild<AppTextField*>(QStringLiteral("fleet.factor.reason"));
        return waitFor([&] { return QApplication::focusWidget() == reason->editor(); }) ? reason : nullptr;
    };
    AppTextField* field = reasonFor("22");
    ASSERT_TRUE(field);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    finish();
    // Two previews and no restatement: one from the save of 21.3 and one from 22. Escape in the
    // reason prompt cancels just as its button does.
    EXPECT_EQ(procedures(), (QStringList{"machine_factor_restate_preview", "machine_factor_restate_preview"}));

    // Enter in the prompt's field gives the reason; Shift+Enter breaks its line.
    field = reasonFor("23");
    ASSERT_TRUE(field);
    QTest::keyClicks(field->editor(), "Agreed");
    QTest::keyClick(field->editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field->editor(), "at nine");
    // The prompt is still open, so Enter with Shift went into the text and did not confirm it.
    EXPECT_TRUE(dialog());
    QTest::keyClick(field->editor(), Qt::Key_Return);
    finish();
    // Index 3 because three previews come first, one for each figure saved: 21.3, 22 and 23.
    EXPECT_EQ(procedures().value(3), "restate_machine_factor");
    EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
}  // namespace qrd::test::fleet_pages
