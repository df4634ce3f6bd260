// The machine editor over the fleet controller: a new ADT through its three
// steps by the page's own controls, filed with its BCM a load; Next and Back
// keeping what was typed; a refused machine taking no figure with it and an
// offline one taking it; the save button's states; an account of no
// organisation; an edit keeping its stamps; the size chooser's modes; the
// class's parts and sentences; the suggestion lists; the keys; and
// screenshots light and dark.
#include "app/modules/fleet/views/machine_editor_view.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/suggesting_field.h"
#include "app/modules/fleet/machine_draft.h"
#include "app/modules/fleet/views/machine_factors_panel.h"
#include "app/data/remote_authoritative.h"
#include "support/artefacts.h"
#include "support/await_future.h"
#include "support/wait_for.h"
#include "tests/app/modules/fleet/views/factor_tabs.h"
#include "tests/app/modules/fleet/views/fleet_page_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test::fleet_pages {
namespace {

using namespace machine_editor;
using namespace machine_editor_page;
using namespace std::chrono_literals;

class MachineEditorViewTest : public FleetPageOn<MachineEditorView> {
protected:

    MachineEditorView& open(const std::optional<Machine>& machine, QSize size = {1440, 1000},
                            Brightness b = Brightness::light) {
        c_->openEditor(machine, machine.has_value());
        return showPage(size, b);
    }
    bool drawable() const override { return c_->draft() != nullptr; }
    MachineDraft& draft() { return *c_->draft(); }
    template <class T>
    void pick(SearchableDropdown<T>* choice, const T& value) {
        int row = -1;
        for (int i = 0; i < choice->options().size(); ++i)
            if (choice->options()[i].value == value) row = i;
        ASSERT_GE(row, 0);
        choice->openMenu();
        choice->pickRow(row);
        redraw();
    }
    QString problem() {
        return page_->problem() && page_->problem()->isVisibleTo(page_) ? page_->problem()->text() : QString();
    }
    bool shown(const QString& key) {
        for (QWidget* w : page_->findChildren<QWidget*>(key))
            if (w->isVisibleTo(page_)) return true;
        return false;
    }
    QList<QPair<QString, QJsonObject>> sent(const QString& table) {
        QList<QPair<QString, QJsonObject>> out;
        for (const auto& u : remote_->upserts)
            if (u.first == table) out.append(u);
        return out;
    }
    void finishSave() {
        ASSERT_TRUE(waitFor([&] { return page_->lastSave().isFinished(); }));
        redraw();
    }
    // A new truck at North Pit up to its last step.
    void truckOnLastStep(const QString& fleetNo = QStringLiteral("NPIT-AD09")) {
        open(std::nullopt);
        pick(page_->siteChoice(), kNorth);
        draft().fleetNo.setText(fleetNo);
        pick(page_->classChoice(), MachineClass::adt);
        page_->next();
        page_->next();
        redraw();
        ASSERT_EQ(draft().step, 2);
    }
};

TEST_F(MachineEditorViewTest, ANewAdtGoesThroughItsThreeStepsAndIsFiledWithItsLoad) {
    open(std::nullopt);
    EXPECT_EQ(page_->title()->text(), "Add a machine");
    EXPECT_EQ(page_->stepBar()->title()->text(), "WHAT IS IT");
    EXPECT_EQ(page_->stepBar()->subtitle()->text(), "The pit, its number, and what kind of machine");
    EXPECT_EQ(page_->body()->objectName(), "machine.step.0");
    EXPECT_FALSE(page_->backButton()->isVisibleTo(page_));
    EXPECT_TRUE(page_->nextButton()->isVisibleTo(page_));
    EXPECT_FALSE(page_->saveButton()->isVisibleTo(page_));

    // Next stays with the first problem of the step.
    page_->next();
    EXPECT_EQ(problem(), kPickPit);
    pick(page_->siteChoice(), kNorth);
    EXPECT_EQ(page_->siteChoice()->shownText(), "NPIT  \u00b7  North Pit");
    draft().fleetNo.setText("   ");
    page_->next();
    EXPECT_EQ(problem(), kNameIt);
    EXPECT_EQ(draft().step, 0);
    draft().fleetNo.setText("NPIT-AD09");
    pick(page_->classChoice(), MachineClass::adt);
    EXPECT_EQ(page_->classChoice()->shownText(), "ADT");
    page_->next();
    EXPECT_EQ(problem(), QString()) << "a passed step clears the problem";
    EXPECT_EQ(page_->body()->objectName(), "machine.step.1");
    EXPECT_EQ(page_->stepBar()->title()->text(), "WHICH ONE");
    EXPECT_FALSE(shown("machine.registration")) << "an ADT is no road vehicle";
    draft().make.setText("Bell");

    // Back and Next keep what was typed.
    page_->back();
    EXPECT_EQ(page_->body()->objectName(), "machine.step.0");
    EXPECT_EQ(draft().fleetNo.text(), "NPIT-AD09");
    EXPECT_EQ(page_->classChoice()->selected(), MachineClass::adt);
    page_->next();
    EXPECT_EQ(draft().make.text(), "Bell");
    page_->next();
    EXPECT_EQ(page_->stepBar()->title()->text(), "WHAT IT CARRIES");
    EXPECT_TRUE(shown("machine.bcm_a_load"));
    EXPECT_FALSE(shown("machine.rate"));
    EXPECT_TRUE(shown("machine.speed_loaded"));
    EXPECT_FALSE(shown("machine.tray_m3")) << "a new truck is priced by its load";
    EXPECT_EQ(page_->note()->text(), kPerLoadNote);
    EXPECT_TRUE(page_->saveButton()->isVisibleTo(page_));
    EXPECT_EQ(page_->saveButton()->text(), "Add machine");
    EXPECT_FALSE(page_->nextButton()->isVisibleTo(page_));

    page_->save();
    EXPECT_EQ(problem(), kNeedsLoad);
    EXPECT_TRUE(remote_->upserts.isEmpty());
    draft().bcmALoad.setText("20");
    page_->save();
    finishSave();

    const auto machines = sent("machines");
    ASSERT_EQ(machines.size(), 1);
    const QJsonObject row = machines[0].second;
    EXPECT_EQ(row.value("fleet_no").toString(), "NPIT-AD09");
    EXPECT_EQ(row.value("bcm_method").toString(), "none");
    EXPECT_TRUE(row.value("hourly_cube_rate").isNull());
    EXPECT_EQ(row.value("org_id").toString(), kOrg);
    EXPECT_EQ(row.value("make").toString(), "Bell");
    const auto figures = sent("machine_factors");
    ASSERT_EQ(figures.size(), 1) << "filed after the machine";
    EXPECT_EQ(figures[0].second.value("machine_id").toString(), row.value("id").toString());
    EXPECT_EQ(figures[0].second.value("factor").toDouble(), 20);
    EXPECT_EQ(figures[0].second.value("basis").toString(), "per_load");
    EXPECT_TRUE(figures[0].second.value("material_id").isNull());
    EXPECT_EQ(c_->draft(), nullptr) << "the editor closed";
    EXPECT_EQ(shell_->page(), ShellPage::fleet);
}

TEST_F(MachineEditorViewTest, ARefusedTruckTakesNoFigureAndAQueuedOneDoes) {
    truckOnLastStep("NPIT-AD01");
    draft().bcmALoad.setText("20");
    remote_->holdSends = true;
    page_->save();
    redraw();
    EXPECT_EQ(page_->saveButton()->text(), "Saving...");
    EXPECT_FALSE(page_->saveButton()->isEnabled());
    // The grace passes; the figure still waits for the machine's outcome.
    scheduler_.advance(600ms);
    redraw();
    EXPECT_FALSE(page_->lastSave().isFinished());
    EXPECT_TRUE(c_->saving());
    EXPECT_TRUE(sent("machine_factors").isEmpty());
    remote_->refuseWith = BackendError("23505", "duplicate key value", 409);
    remote_->releaseSend();
    finishSave();
    EXPECT_EQ(problem(), FleetController::kFleetNoUsed);
    EXPECT_TRUE(sent("machine_factors").isEmpty());
    ASSERT_NE(c_->draft(), nullptr) << "the editor stays open with everything typed";
    EXPECT_EQ(draft().bcmALoad.text(), "20");
    EXPECT_EQ(page_->saveButton()->text(), "Add machine");
    EXPECT_TRUE(page_->saveButton()->isEnabled());

    // Cut off: the queue keeps both, the machine first.
    remote_->holdSends = false;
    remote_->refuseWith.reset();
    remote_->failSends = true;
    draft().fleetNo.setText("NPIT-AD10");
    page_->save();
    finishSave();
    EXPECT_EQ(c_->draft(), nullptr);
    const auto machines = sent("machines");
    ASSERT_FALSE(machines.isEmpty());
    EXPECT_EQ(machines.last().second.value("fleet_no").toString(), "NPIT-AD10");
    EXPECT_EQ(sent("machine_factors").size(), 1);
    bool listed = false;
    for (const Machine& m : c_->machines()) listed = listed || m.fleetNo == "NPIT-AD10";
    EXPECT_TRUE(listed) << "the list shows it at once";
}

TEST_F(MachineEditorViewTest, AFigureRefusedAfterItsMachineSaysSoAndKeepsTheEditorOpen) {
    truckOnLastStep();
    draft().bcmALoad.setText("20");
    // The machine is taken; its figure is refused.
    remote_->onSend = [this] {
        if (!remote_->upserts.isEmpty() && remote_->upserts.last().first == "machine_factors")
            remote_->refuseWith = BackendError("23505", "duplicate key value", 409);
    };
    page_->save();
    finishSave();
    EXPECT_EQ(problem(), figureNotFiled("NPIT-AD09", FleetController::kFigureFiled));
    EXPECT_NE(c_->draft(), nullptr);
    EXPECT_EQ(sent("machines").size(), 1);
}

TEST_F(MachineEditorViewTest, AnAccountOfNoOrganisationAddsNothing) {
    truckOnLastStep();
    draft().bcmALoad.setText("20");
    AppUser user = *auth_->user();
    user.orgId = std::nullopt;
    auth_->user = user;
    page_->save();
    redraw();
    EXPECT_EQ(problem(), kNoOrganisation);
    EXPECT_TRUE(remote_->upserts.isEmpty());
    EXPECT_NE(c_->draft(), nullptr);
}

TEST_F(MachineEditorViewTest, AnExistingMachineShowsEveryPartAndKeepsItsStamps) {
    Machine ad = *machine("ad1");
    ad.createdAt = Instant::utc(2025, 5, 1, 8, 0);
    ad.updatedAt = Instant::utc(2026, 1, 2, 3, 4);
    fill({ad});
    open(ad);
    EXPECT_EQ(page_->title()->text(), "Edit NPIT-AD01");
    EXPECT_EQ(page_->stepBar(), nullptr);
    for (const char* key : {"machine.site", "machine.fleet_no", "machine.make", "machine.tray_m3",
                            "machine.contractor", "machine.bcm_method", "machine.capacity", "machine.load_factor"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(shown(key));
    }
    EXPECT_FALSE(shown("machine.bcm_a_load"));
    EXPECT_FALSE(shown("machine.back"));
    EXPECT_TRUE(page_->factorsPanel() && page_->factorsPanel()->isVisibleTo(page_));
    EXPECT_EQ(page_->saveButton()->text(), "Save changes");
    // The method decides what its block asks for.
    pick(page_->methodChoice(), BcmMethod::hourly_rate);
    EXPECT_TRUE(shown("machine.hourly_rate"));
    EXPECT_FALSE(shown("machine.capacity"));
    page_->save();
    redraw();
    EXPECT_EQ(problem(), kRateNeedsFigure);
    pick(page_->methodChoice(), BcmMethod::truck_capacity);

    // A fleet number of spaces is refused on save.
    draft().fleetNo.setText("  ");
    page_->save();
    redraw();
    EXPECT_EQ(problem(), kEnterFleetNo);
    draft().fleetNo.setText("NPIT-AD01");

    // A typo does not erase the stored tray; a zero bucket does not pass.
    draft().capacity.setText("abc");
    page_->save();
    redraw();
    EXPECT_EQ(problem(), notANumber("Tray capacity (m3)"));
    EXPECT_TRUE(remote_->upserts.isEmpty());
    draft().capacity.setText("35");

    draft().contractor.setText("Kestrel Plant");
    page_->save();
    finishSave();
    const auto machines = sent("machines");
    ASSERT_EQ(machines.size(), 1);
    EXPECT_EQ(machines[0].second.value("contractor").toString(), "Kestrel Plant");
    EXPECT_FALSE(machines[0].second.value("created_at").isNull()) << "an edit sends back the stamp it holds";
    EXPECT_EQ(c_->byId("ad1")->createdAt, ad.createdAt);
    EXPECT_EQ(c_->draft(), nullptr);
    EXPECT_EQ(shell_->page(), ShellPage::machineDetail) << "back to the page it came from";
}

TEST_F(MachineEditorViewTest, TheSizeChooserOpensTypingForASizeItDoesNotOfferAsWritten) {
    struct Case {
        const char* what;
        double bucket;
        bool typing;
        const char* text;
    };
    for (const Case& k : {Case{"a bucket of 3", 3, true, "3.0"}, Case{"a bucket of 2.5", 2.5, false, "2.5"}}) {
        SCOPED_TRACE(k.what);
        Machine fel = *machine("ex1");
        fel.machineClass = MachineClass::fel;
        fel.bucketSizeM3 = k.bucket;
        open(fel);
        _SizeField* f = page_->sizeField("machine.bucket_m3");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->typing(), k.typing);
        if (k.typing) {
            EXPECT_EQ(f->field()->lineEdit()->text(), k.text);
        } else {
            EXPECT_EQ(f->chooser()->selected(), QString(k.text));
            EXPECT_EQ(f->chooser()->shownText(), "2.5 m3");
            // "Other..." empties the field and types.
            pick(f->chooser(), _SizeField::kOtherValue);
            EXPECT_TRUE(f->typing());
            EXPECT_EQ(draft().bucketSize.text(), "");
            EXPECT_TRUE(f->field()->isVisibleTo(page_));
        }
        window_.reset();
    }
}

TEST_F(MachineEditorViewTest, EachClassShowsItsOwnPartsSentenceAndLists) {
    open(std::nullopt);
    pick(page_->siteChoice(), kNorth);
    draft().fleetNo.setText("X1");
    struct Case {
        MachineClass kind;
        QString note;
        QStringList shown, hidden;
    };
    const Case cases[] = {
        {MachineClass::grader, kNoFigureNote, {}, {"machine.bcm_a_load", "machine.rate", "machine.speed_loaded"}},
        {MachineClass::excavator, kPerHourNote, {"machine.rate"}, {"machine.bcm_a_load", "machine.tank_l"}},
        {MachineClass::water_truck, kNoFigureNote, {"machine.tank_l"}, {"machine.rate"}},
        {MachineClass::rd, kPerLoadNote, {"machine.bcm_a_load", "machine.speed_empty"}, {"machine.tank_l"}},
    };
    draft().step = 2;
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.kind));
        draft().machineClass = k.kind;
        redraw();
        EXPECT_EQ(page_->note()->text(), k.note);
        for (const QString& key : k.shown) EXPECT_TRUE(shown(key)) << key.toStdString();
        for (const QString& key : k.hidden) EXPECT_FALSE(shown(key)) << key.toStdString();
    }
    // The rate list begins with 180 and 200; a dozer's hint speaks of pushing.
    draft().machineClass = MachineClass::dozer;
    redraw();
    SuggestingField* rate = page_->suggesting("machine.rate");
    rate->lineEdit()->setFocus();
    redraw();
    EXPECT_EQ(rate->offered().mid(0, 3), (QStringList{"180", "200", "300"}));
    EXPECT_EQ(rate->lineEdit()->placeholderText(), "What an hour of pushing is worth");
    // The model list narrows to the typed make's machines.
    draft().step = 1;
    draft().make.setText(" liebherr ");
    redraw();
    SuggestingField* model = page_->suggesting("machine.model");
    draft().model.clear();
    model->lineEdit()->setFocus();
    redraw();
    EXPECT_EQ(model->offered(), QStringList{"R9400"});
    SuggestingField* make = page_->suggesting("machine.make");
    draft().make.clear();
    make->lineEdit()->setFocus();
    redraw();
    EXPECT_EQ(make->offered().mid(0, 4), (QStringList{"Liebherr", "Bell", "Caterpillar", "Komatsu"}));
    // Every class but other, then other; the closed field shows the label.
    const auto& options = page_->classChoice()->options();
    EXPECT_EQ(options.first().label, "Excavator");
    EXPECT_EQ(options.last().label, "Other");
    EXPECT_EQ(options.last().detail, "Anything else - you will be asked what it is");
    EXPECT_EQ(options.size(), 28);
}

TEST_F(MachineEditorViewTest, TheKeyboardWalksTheStepAndEnterMovesOnEscapeLeaves) {
    open(std::nullopt);
    QStringList walk;
    for (QWidget* w : page_->tabWalk()) {
        QWidget* keyed = w;
        while (keyed && !keyed->objectName().startsWith("machine.")) keyed = keyed->parentWidget();
        const QString key = keyed ? keyed->objectName() : QString();
        if (walk.isEmpty() || walk.last() != key) walk << key;
    }
    EXPECT_EQ(walk, (QStringList{"machine.site", "machine.fleet_no", "machine.class", "machine.cancel", "machine.next"}));

    // Enter moves on, and saves on the last step.
    pick(page_->siteChoice(), kNorth);
    draft().fleetNo.setText("NPIT-GR09");
    pick(page_->classChoice(), MachineClass::grader);
    page_->findChild<AppTextField*>("machine.fleet_no")->lineEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    redraw();
    EXPECT_EQ(draft().step, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    redraw();
    EXPECT_EQ(draft().step, 2);
    EXPECT_TRUE(remote_->upserts.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    finishSave();
    EXPECT_EQ(sent("machines").size(), 1);
    EXPECT_EQ(c_->draft(), nullptr);

    // Escape leaves without saving.
    window_.reset();
    open(*machine("ad1"));
    draft().contractor.setText("Someone");
    page_->findChild<AppTextField*>("machine.fleet_no")->lineEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(c_->draft(), nullptr);
    EXPECT_EQ(sent("machines").size(), 1);
}

// An existing hauler's page makes none of a new machine's fields nor those
// of the other classes and methods; one asked for later is made in its
// place, and the Tab key reaches it there.
TEST_F(MachineEditorViewTest, FieldsOfOtherMachinesAreMadeWhenFirstShownInTheirPlaceAndTabOrder) {
    open(*machine("ad1"));
    auto made = [&](const char* key) { return page_->findChild<QWidget*>(QString::fromLatin1(key)) != nullptr; };
    for (const char* key : {"machine.bcm_a_load", "machine.rate", "machine.other_type", "machine.registration",
                            "machine.bucket_m3", "machine.hourly_rate", "machine.bucket_size", "machine.bucket_factor"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(made(key));
    }
    ASSERT_NE(page_->sizeField("machine.tray_m3"), nullptr);
    EXPECT_EQ(page_->sizeField("machine.bucket_m3"), nullptr);
    EXPECT_TRUE(shown("machine.capacity"));
    EXPECT_TRUE(shown("machine.speed_loaded"));
    // What the Tab key walks, by the field each stop belongs to.
    auto walk = [&] {
        QStringList out;
        for (QWidget* w : page_->tabWalk()) {
            QWidget* keyed = w;
            while (keyed && !keyed->objectName().startsWith("machine.")) keyed = keyed->parentWidget();
            QString key = keyed ? keyed->objectName() : QString();
            if (key.endsWith(".field")) key.chop(6);  // a suggesting field's own box
            if (out.isEmpty() || out.last() != key) out << key;
        }
        return out;
    };
    auto after = [&](const QString& key) {
        const QStringList w = walk();
        const qsizetype at = w.indexOf(key);
        return at >= 0 && at + 1 < w.size() ? w[at + 1] : QString();
    };
    EXPECT_EQ(after("machine.engine_model"), "machine.tray_m3");
    EXPECT_EQ(after("machine.bcm_method"), "machine.capacity");

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* made;
        const char* before;  // the stop the Tab key leaves for it
    };
    const Case cases[] = {
        {"the hourly method", [&] { pick(page_->methodChoice(), BcmMethod::hourly_rate); }, "machine.hourly_rate",
         "machine.bcm_method"},
        {"the bucket method", [&] { pick(page_->methodChoice(), BcmMethod::bucket_factor); }, "machine.bucket_size",
         "machine.bcm_method"},
        {"another kind of machine", [&] { pick(page_->classChoice(), MachineClass::other); }, "machine.other_type",
         "machine.class"},
        {"a light vehicle", [&] { pick(page_->classChoice(), MachineClass::ldv); }, "machine.registration",
         "machine.engine_model"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        EXPECT_TRUE(shown(k.made));
        EXPECT_EQ(after(k.before), k.made) << walk().join(" ").toStdString();
        // Its line sits in the part's column where the field belongs.
        QWidget* field = page_->findChild<QWidget*>(QString::fromLatin1(k.made));
        QWidget* keyed = page_->findChild<QWidget*>(QString::fromLatin1(k.before));
        ASSERT_TRUE(field && keyed);
        EXPECT_GT(field->mapTo(page_, QPoint(0, 0)).y(), keyed->mapTo(page_, QPoint(0, 0)).y());
    }
    // The last field of the page still hands Tab to the factors panel and the buttons.
    const QStringList w = walk();
    EXPECT_LT(w.indexOf("machine.status"), w.indexOf("machine.bcm_method"));
    EXPECT_EQ(w.last(), "machine.save");
}

// Every part a figure line shows only in some states, made now, then the
// line put back as it stood: the page as one whose parts were all made
// when it was built.
void makeEveryLinePart(MachineFactorsPanel* panel) {
    for (_GrainLine* line : panel->lines()) {
        const bool custom = line->custom();
        const QString text = line->value().text();
        line->setCustom(true);        // the field and the chip
        line->value().setText("0");   // the problem
        line->value().setText("99");  // the button
        line->setCustom(false);       // the read-only box
        line->setCustom(true);
        line->value().setText(text);
        line->setCustom(custom);
    }
}

// The widgets of a line's layout, nested rows flattened, in the order they stand.
QList<QWidget*> standing(QLayout* layout) {
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget()) out << w;
        else if (QLayout* l = layout->itemAt(i)->layout()) out << standing(l);
    }
    return out;
}

// A figure line makes its field, read-only box, chip, button and problem
// the first time each shows, in its place: the page so made looks as one
// whose parts were all made at once, as it opens, after a line goes to its
// class figure and back, after another goes to Custom and after a bad
// figure shows its problem, light and dark; and Tab meets the parts made
// late in their places.
TEST_F(MachineEditorViewTest, FigureLinePartsMadeWhenFirstShownLookAsPartsMadeAtOnce) {
    MachineFactor coal;
    coal.id = QStringLiteral("s");
    coal.orgId = kOrg;
    coal.machineId = QStringLiteral("ad1");
    coal.materialKind = MaterialKind::coal;
    coal.basis = FactorBasis::per_load;
    coal.factor = 18;
    RemoteAuthoritative().mirror(QList<MachineFactor>{coal});
    c_->factors = QList<MachineFactor>{coal};
    const Machine ad = *machine("ad1");
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        SCOPED_TRACE(theme.toStdString());
        QList<QImage> lazy, made;
        for (bool early : {false, true}) {
            open(ad, {1440, 1000}, b);
            MachineFactorsPanel* panel = page_->factorsPanel();
            ASSERT_TRUE(panel);
            _GrainLine* kind = panel->line("kind_coal");
            _GrainLine* other = panel->line("default");
            ASSERT_TRUE(kind && other);
            if (early) {
                makeEveryLinePart(panel);
                redraw();
            } else {
                // Custom: the field and the chip, no box, no button, no problem.
                EXPECT_TRUE(kind->field() && kind->toggle());
                EXPECT_FALSE(kind->readout() || kind->button() || kind->problem());
                // The class figure: the box alone.
                EXPECT_TRUE(other->readout());
                EXPECT_FALSE(other->field() || other->toggle() || other->button() || other->problem());
            }
            QList<QImage>& shots = early ? made : lazy;
            const auto shot = [&] {
                redraw();
                shots << page_->body()->widget()->grab().toImage();
            };
            shot();
            pick(kind->mode(), QStringLiteral("class"));
            shot();
            pick(kind->mode(), QStringLiteral("custom"));
            shot();
            pick(other->mode(), QStringLiteral("custom"));
            shot();
            other->value().setText("2,5");
            shot();
            // The page's own problem, under the closing part.
            draft().fleetNo.setText("  ");
            page_->save();
            shot();
            ASSERT_TRUE(page_->problem() && page_->problem()->isVisible());
            const QList<QWidget*> body = standing(page_->body()->widget()->layout());
            EXPECT_EQ(body.indexOf(page_->problem()), body.indexOf(page_->factorsPanel()->parentWidget()) + 1);
            if (early) continue;
            // Made as they showed, under their names.
            ASSERT_TRUE(kind->readout() && kind->button() && other->field() && other->toggle() && other->problem());
            EXPECT_EQ(other->field()->objectName(), "fleet.factor.default.value");
            EXPECT_EQ(other->toggle()->objectName(), "fleet.factor.default.today_toggle");
            EXPECT_EQ(other->problem()->objectName(), "fleet.factor.default.problem");
            EXPECT_EQ(kind->button()->objectName(), "fleet.factor.kind_coal.save");
            // In their places: the title, the controls (mode, field, box,
            // chip, button), the problem, the caption; those made so far.
            for (_GrainLine* line : {kind, other}) {
                QList<QWidget*> expected{line->findChild<QLabel*>(), line->mode(), line->field(), line->readout(),
                                         line->toggle(), line->button(), line->problem(), line->caption()};
                expected.removeAll(nullptr);
                EXPECT_EQ(standing(line->layout()), expected) << line->grain().slug().toStdString();
            }
            EXPECT_TRUE(other->problem()->isVisible());
            other->value().setText("21");
            redraw();
            ASSERT_TRUE(other->button() && other->button()->isVisible());
            EXPECT_EQ(factor_tabs::trail(panel).join(", ").toStdString(),
                      factor_tabs::shown(panel).join(", ").toStdString());
            other->value().setText("2,5");
        }
        // Without the right at the site: the read-only note under the sentence.
        grant({{kSouth, {kManage}}});
        open(ad, {1440, 1000}, b);
        const MachineFactorsPanel* readOnly = page_->factorsPanel();
        ASSERT_TRUE(readOnly->readOnlyNote() && readOnly->readOnlyNote()->isVisible());
        const QList<QWidget*> panelParts = standing(readOnly->layout());
        EXPECT_EQ(panelParts.indexOf(readOnly->readOnlyNote()), panelParts.indexOf(readOnly->sentence()) + 1);
        redraw();
        page_->body()->widget()->grab().save(
            artefactPath(QStringLiteral("machine_editor_lines_read_only_%1.png").arg(theme)));
        grant({{kOrgWide, {kManage}}});
        ASSERT_EQ(lazy.size(), made.size());
        for (qsizetype i = 0; i < lazy.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lazy[i].size(), made[i].size());
            if (lazy[i] == made[i]) continue;
            ADD_FAILURE() << "the page made as it shows differs from the page made at once";
            lazy[i].save(artefactPath(QStringLiteral("machine_editor_lines_made_late_%1_%2.png").arg(theme).arg(i)));
            made[i].save(artefactPath(QStringLiteral("machine_editor_lines_made_early_%1_%2.png").arg(theme).arg(i)));
        }
        for (qsizetype i = 0; i < lazy.size(); ++i)
            lazy[i].save(artefactPath(QStringLiteral("machine_editor_lines_%1_%2.png").arg(theme).arg(i)));
    }
}

TEST_F(MachineEditorViewTest, ScreenshotsOfTheStepsAnExistingHaulerAndANarrowEditor) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const QString theme = b == Brightness::light ? "light" : "dark";
        open(std::nullopt, {1440, 1000}, b);
        window_->grab(QStringLiteral("machine_editor_step0_%1.png").arg(theme));
        page_->next();
        redraw();
        window_->grab(QStringLiteral("machine_editor_step0_problem_%1.png").arg(theme));
        pick(page_->siteChoice(), kNorth);
        draft().fleetNo.setText("NPIT-AD09");
        pick(page_->classChoice(), MachineClass::adt);
        page_->next();
        redraw();
        window_->grab(QStringLiteral("machine_editor_step1_%1.png").arg(theme));
        page_->next();
        redraw();
        page_->save();
        redraw();
        window_->grab(QStringLiteral("machine_editor_step2_%1.png").arg(theme));
        EXPECT_TRUE(test::ownSheets<>(page_).isEmpty());
        window_.reset();

        open(*machine("ad1"), {1440, 1900}, b);
        window_->grab(QStringLiteral("machine_editor_hauler_%1.png").arg(theme));
        window_.reset();
        open(*machine("ex1"), {800, 1400}, b);
        window_->grab(QStringLiteral("machine_editor_800_%1.png").arg(theme));
        window_.reset();
    }
}

}  // namespace
}  // namespace qrd::test::fleet_pages
