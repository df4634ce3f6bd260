// The machine editor's rules: what each step and the save refuse, in the
// order the user meets them, with every sentence; the machine a draft
// writes (a new ADT, an excavator with its rate, a grader, the fields a
// change of class drops, the years, an edit keeping its stamps); the first
// figure of a new truck; the size chooser's modes; and the suggestion lists.
#include "app/modules/fleet/machine_editor_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace qrd::test {
namespace {

using namespace machine_editor;

const QString kSite = QStringLiteral("site-n");
// A fixed moment passed in as the present, so the stamps written can be compared exactly.
const Instant kNow = Instant::utc(2026, 7, 14, 8, 0);

// A new machine at North Pit with its fleet number typed.
std::unique_ptr<MachineDraft> newDraft(MachineClass c, const QString& fleetNo = QStringLiteral("NPIT-AD09")) {
    // Fields other than these three are left as a fresh draft has them, so a case types just what
    // it is about. A new truck from here still lacks its load and a new excavator its rate, which
    // the save refuses.
    auto d = std::make_unique<MachineDraft>();
    d->siteId = kSite;
    d->fleetNo.setText(fleetNo);
    d->machineClass = c;
    return d;
}

// An existing truck whose values differ on purpose from those a new machine gets: inactive, in
// use, an identity source of "group", and stamps other than kNow. An edit that reset one of them
// to the new machine's value would show up.
Machine stored() {
    Machine m;
    m.id = "ad1";
    m.orgId = "org-1";
    m.siteId = kSite;
    m.fleetNo = "NPIT-AD01";
    m.machineClass = MachineClass::adt;
    m.bcmMethod = BcmMethod::truck_capacity;
    m.capacityM3 = 30;
    m.loadFactor = 0.9;
    m.status = MachineStatus::in_use;
    m.active = false;
    m.identitySource = "group";
    m.sourceRef = "row 12";
    m.notes = "Came with the pit";
    m.inServiceOn = Instant::utc(2025, 1, 2);
    m.createdAt = Instant::utc(2025, 1, 1, 9, 0);
    m.updatedAt = Instant::utc(2026, 2, 3, 4, 5);
    return m;
}

// Without an existing machine the draft is written as a new one, with the organisation, id and
// time given here. With one, the stored id and stamps are kept, so "new-id" and kNow must not turn
// up in the result.
Machine written(const MachineDraft& d, const std::optional<Machine>& existing = std::nullopt) {
    return machineOf(d, existing, {"org-1", "new-id", kNow});
}

TEST(MachineEditorRules, EachStepAndTheSaveRefuseInTheOrderTheUserMeetsThem) {
    struct Case {
        const char* what;
        MachineClass kind;
        bool isNew;
        std::function<void(MachineDraft&)> change;
        std::optional<QString> what0;  // Next on the first step
        // Expected from both the last step and the save itself; empty means that the draft may be
        // saved.
        std::optional<QString> save;
    };
    const auto none = std::optional<QString>();
    // The first step and the save do not put their questions in the same order: with neither site
    // nor fleet number, Next asks for the pit but the save asks for the fleet number. A new truck
    // must carry a load and a new excavator or dozer a rate, where zero, a negative or words count
    // as missing; an existing machine is not held to that. A bucket of 0 is refused as a size
    // before the bucket method's needs are looked at, while an hourly rate of 0 is left to the
    // method and gets its sentence. Hours may be 0 but not less.
    const Case cases[] = {
        {"no site", MachineClass::adt, true, [](MachineDraft& d) { d.siteId.reset(); }, kPickPit, kChooseSite},
        {"an empty site id", MachineClass::adt, true, [](MachineDraft& d) { d.siteId = QString(); }, kPickPit,
         kChooseSite},
        {"a fleet number of spaces", MachineClass::adt, true, [](MachineDraft& d) { d.fleetNo.setText("   "); },
         kNameIt, kEnterFleetNo},
        {"neither", MachineClass::adt, true,
         [](MachineDraft& d) { d.siteId.reset(), d.fleetNo.setText(" "); }, kPickPit, kEnterFleetNo},
        {"a truck without its load", MachineClass::adt, true, [](MachineDraft&) {}, none, kNeedsLoad},
        {"a load of 0", MachineClass::rdt, true, [](MachineDraft& d) { d.bcmALoad.setText("0"); }, none, kNeedsLoad},
        {"a load of words", MachineClass::tipper, true, [](MachineDraft& d) { d.bcmALoad.setText("twenty"); }, none,
         kNeedsLoad},
        {"a truck with its load", MachineClass::adt, true, [](MachineDraft& d) { d.bcmALoad.setText(" 20 "); }, none,
         none},
        {"an excavator without a rate", MachineClass::excavator, true, [](MachineDraft&) {}, none, kNeedsRate},
        {"a dozer at -5 an hour", MachineClass::dozer, true, [](MachineDraft& d) { d.rate.setText("-5"); }, none,
         kNeedsRate},
        {"an excavator at 180", MachineClass::excavator, true, [](MachineDraft& d) { d.rate.setText("180"); }, none,
         none},
        {"a grader", MachineClass::grader, true, [](MachineDraft&) {}, none, none},
        // The typed figures: numbers, sizes above zero (after the figure a
        // new machine must carry, before the method's needs).
        {"a year of 2019.5", MachineClass::grader, true, [](MachineDraft& d) { d.year.setText("2019.5"); }, none,
         kYearNotWhole},
        {"a year of words", MachineClass::grader, true, [](MachineDraft& d) { d.year.setText("twenty"); }, none,
         kYearNotWhole},
        {"a tray of 30m3", MachineClass::adt, false, [](MachineDraft& d) { d.capacity.setText("30m3"); }, none,
         notANumber("Tray capacity (m3)")},
        {"a tray of abc on a new truck", MachineClass::adt, true,
         [](MachineDraft& d) { d.bcmALoad.setText("20"), d.capacity.setText("abc"); }, none,
         notANumber("Tray capacity (m3)")},
        {"a bucket of 0", MachineClass::excavator, false,
         [](MachineDraft& d) { d.method = BcmMethod::bucket_factor, d.bucketSize.setText("0"), d.bucketFactor.setText("0.85"); },
         none, aboveZero("Bucket size (m3)")},
        {"a bucket of -3", MachineClass::fel, false, [](MachineDraft& d) { d.bucketSize.setText("-3"); }, none,
         aboveZero("Bucket size (m3)")},
        {"a bucket factor of 0", MachineClass::excavator, false, [](MachineDraft& d) { d.bucketFactor.setText("0"); },
         none, aboveZero("Bucket factor")},
        {"a load factor of -0.9", MachineClass::rdt, false, [](MachineDraft& d) { d.loadFactor.setText("-0.9"); },
         none, aboveZero("Load factor")},
        {"a tank of 0", MachineClass::water_truck, true, [](MachineDraft& d) { d.tankCapacity.setText("0"); }, none,
         aboveZero("Tank capacity (litres)")},
        {"a speed loaded of 0", MachineClass::adt, true,
         [](MachineDraft& d) { d.bcmALoad.setText("20"), d.speedLoaded.setText("0"); }, none,
         aboveZero("Speed loaded (km/h)")},
        {"a speed empty of words", MachineClass::rd, true,
         [](MachineDraft& d) { d.bcmALoad.setText("20"), d.speedEmpty.setText("fast"); }, none,
         notANumber("Speed empty (km/h)")},
        {"an hourly cube rate of words", MachineClass::grader, false, [](MachineDraft& d) { d.rate.setText("x"); },
         none, notANumber("Hourly cube rate")},
        {"hours of -1", MachineClass::grader, true, [](MachineDraft& d) { d.hoursOnArrival.setText("-1"); }, none,
         kHoursBelowZero},
        {"hours of 0", MachineClass::grader, true, [](MachineDraft& d) { d.hoursOnArrival.setText("0"); }, none,
         none},
        {"hours of words", MachineClass::grader, true, [](MachineDraft& d) { d.hoursOnArrival.setText("lots"); },
         none, notANumber("Hours on arrival")},
        // Fields the class does not write are not asked about.
        {"speeds of words on an excavator", MachineClass::excavator, true,
         [](MachineDraft& d) { d.rate.setText("180"), d.speedLoaded.setText("fast"); }, none, none},
        {"a tank of words on a dozer", MachineClass::dozer, true,
         [](MachineDraft& d) { d.rate.setText("300"), d.tankCapacity.setText("big"); }, none, none},
        // The method's needs, on an existing machine.
        {"bucket factor with no factor", MachineClass::excavator, false,
         [](MachineDraft& d) { d.method = BcmMethod::bucket_factor, d.bucketSize.setText("6"); }, none,
         kBucketNeedsBoth},
        {"bucket factor with both", MachineClass::excavator, false,
         [](MachineDraft& d) { d.method = BcmMethod::bucket_factor, d.bucketSize.setText("6"), d.bucketFactor.setText("0.85"); },
         none, none},
        {"truck capacity with no capacity", MachineClass::adt, false,
         [](MachineDraft& d) { d.method = BcmMethod::truck_capacity, d.loadFactor.setText("0.9"); }, none,
         kTruckNeedsBoth},
        {"hourly rate without a rate", MachineClass::dozer, false,
         [](MachineDraft& d) { d.method = BcmMethod::hourly_rate; }, none, kRateNeedsFigure},
        {"hourly rate of 0", MachineClass::dozer, false,
         [](MachineDraft& d) { d.method = BcmMethod::hourly_rate, d.rate.setText("0"); }, none,
         kRateNeedsFigure},
        {"an existing truck with no figure", MachineClass::adt, false, [](MachineDraft&) {}, none, none},
        {"an existing fleet number of spaces", MachineClass::adt, false, [](MachineDraft& d) { d.fleetNo.setText("  "); },
         kNameIt, kEnterFleetNo},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh draft for each case, so text typed by one cannot leak into the next.
        auto d = newDraft(k.kind);
        k.change(*d);
        EXPECT_EQ(stepProblem(*d, Step::what, k.isNew), k.what0);
        // The middle step lets all of these drafts through, even those with an unreadable year or
        // figure; such problems wait for the last step.
        EXPECT_EQ(stepProblem(*d, Step::which, k.isNew), std::nullopt);
        // The last step must give the same answer as the save, including the site and fleet number
        // problems that belong to the first step. If the two drifted apart, the user could pass
        // the last step and then be refused.
        EXPECT_EQ(stepProblem(*d, Step::carries, k.isNew), k.save);
        EXPECT_EQ(validate(*d, k.isNew), k.save);
    }
}

// Spelled out in full because the table above compares with the same constants and helpers the
// rules use, and so would not notice a changed word.
TEST(MachineEditorRules, TheSentencesReadInFull) {
    EXPECT_EQ(aboveZero("Bucket size (m3)"), "Bucket size (m3) must be above zero.");
    EXPECT_EQ(notANumber("Tray capacity (m3)"), "Tray capacity (m3) must be a number, such as 2.5.");
    EXPECT_EQ(figureNotFiled("NPIT-AD09", QStringLiteral("That figure is already filed for this machine.")),
              "NPIT-AD09 was added, but its BCM a load could not be filed: That figure is already filed for this "
              "machine.. Open it from the fleet and file the figure.");
    // With no reason to pass on, the sentence says "unknown error" in its place, so the user still
    // learns that the machine was added and the figure was not.
    EXPECT_EQ(figureNotFiled("NPIT-AD09", std::nullopt),
              "NPIT-AD09 was added, but its BCM a load could not be filed: unknown error. Open it from the fleet and "
              "file the figure.");
    EXPECT_EQ(kNoOrganisation, "This account belongs to no organisation, so it cannot add machines.");
    EXPECT_EQ(stepTitle(Step::what), "What is it");
    EXPECT_EQ(stepSubtitle(Step::carries), "The measurement, and who runs it");
}

// A load typed for a new truck does not go onto the machine. The machine is written with no
// method, and the load becomes a separate figure tied to it by id, so both have to be checked.
TEST(MachineEditorRules, ANewAdtIsWrittenWithoutAMethodAndFilesItsLoad) {
    auto d = newDraft(MachineClass::adt, "  NPIT-AD09 ");
    d->bcmALoad.setText("20");
    d->capacity.setText("30");
    d->make.setText(" Bell ");
    // Spaces alone are written as no contractor at all, not as an empty string; text with words in
    // it is trimmed, as the make shows.
    d->contractor.setText("  ");
    d->speedLoaded.setText("22.5");
    const Machine m = written(*d);
    EXPECT_EQ(m.id, "new-id");
    EXPECT_EQ(m.orgId, "org-1");
    EXPECT_EQ(m.fleetNo, "NPIT-AD09");
    // The tray capacity typed above is stored, but it does not switch the machine to the truck
    // capacity method.
    EXPECT_EQ(m.bcmMethod, BcmMethod::none);
    EXPECT_EQ(m.hourlyCubeRate, std::nullopt);
    EXPECT_EQ(m.capacityM3, 30);
    EXPECT_EQ(m.make, "Bell");
    EXPECT_EQ(m.contractor, std::nullopt);
    EXPECT_EQ(m.speedLoadedKmh, 22.5);
    EXPECT_EQ(m.identitySource, "machine");
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.status, MachineStatus::available);
    EXPECT_EQ(m.createdAt, kNow) << "the server replaces it with its own";
    EXPECT_EQ(m.updatedAt, std::nullopt);

    // The figure takes its machine and organisation ids from the machine just written, so that
    // machine has to be made first.
    const auto f = firstFigureOf(*d, true, m, "fig-1");
    // The checks below read through the optional, so the test must stop here if no figure came
    // back.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, "fig-1");
    EXPECT_EQ(f->machineId, "new-id");
    EXPECT_EQ(f->orgId, "org-1");
    EXPECT_EQ(f->factor, 20);
    EXPECT_EQ(f->basis, FactorBasis::per_load);
    // The first figure is filed without material, dates or notes.
    EXPECT_FALSE(f->materialId || f->materialKind || f->effectiveFrom || f->effectiveTo || f->notes);
    // No figure for an edit, a machine not priced per load, or none typed.
    EXPECT_FALSE(firstFigureOf(*d, false, m, "fig-1"));
    // The same draft gave a figure a moment ago; a load of 0 counts as none typed.
    d->bcmALoad.setText("0");
    EXPECT_FALSE(firstFigureOf(*d, true, m, "fig-1"));
    auto ex = newDraft(MachineClass::excavator);
    ex->bcmALoad.setText("20");
    // The machine passed is still the ADT from above and a load is typed, so it is the excavator
    // draft's class that rules the figure out.
    EXPECT_FALSE(firstFigureOf(*ex, true, m, "fig-1"));
}

TEST(MachineEditorRules, AnExcavatorIsPricedByItsRateAndAGraderByNothing) {
    auto ex = newDraft(MachineClass::excavator);
    // Nobody picks a method for a new excavator: typing the rate is enough, and writing the draft
    // sets hourly_rate because of the class.
    ex->rate.setText("180");
    const Machine m = written(*ex);
    EXPECT_EQ(m.bcmMethod, BcmMethod::hourly_rate);
    EXPECT_EQ(m.hourlyCubeRate, 180);
    auto gr = newDraft(MachineClass::grader);
    EXPECT_EQ(written(*gr).bcmMethod, BcmMethod::none);
    EXPECT_EQ(pricingOf(*gr), PricedBy::nothing);
    // An existing machine keeps the draft's method.
    Machine s = stored();
    // A new truck would be written with no method, as shown in the ADT test above. Passing the
    // stored machine makes this an edit, and the method the draft was opened with survives.
    MachineDraft kept(s);
    EXPECT_EQ(written(kept, s).bcmMethod, BcmMethod::truck_capacity);
}

// Text typed under the first class stays in the draft when the class changes, and what the new
// class does not carry is left out when the machine is written. Clearing the fields at the change
// would lose them for a user who switches back.
TEST(MachineEditorRules, AChangeOfClassDropsWhatTheNewClassDoesNotCarryAndKeepsTheRegistration) {
    struct Case {
        const char* what;
        MachineClass from, to;
        std::function<void(MachineDraft&)> type;
        std::function<void(const Machine&)> check;
    };
    // The excavator and dozer cases also type a rate, since a new one is refused without it and
    // the check before writing would fail. Two cases run the other way: a tank or kind typed while
    // the class was grader is written once the class carries it. The registration is kept even on
    // a grader.
    const Case cases[] = {
        {"speeds of an ADT, then an excavator", MachineClass::adt, MachineClass::excavator,
         [](MachineDraft& d) { d.speedLoaded.setText("25"), d.speedEmpty.setText("35"), d.rate.setText("180"); },
         [](const Machine& m) {
             EXPECT_EQ(m.speedLoadedKmh, std::nullopt);
             EXPECT_EQ(m.speedEmptyKmh, std::nullopt);
         }},
        {"a water truck's tank, then a dozer", MachineClass::water_truck, MachineClass::dozer,
         [](MachineDraft& d) { d.tankCapacity.setText("18000"), d.rate.setText("300"); },
         [](const Machine& m) { EXPECT_EQ(m.tankCapacityL, std::nullopt); }},
        {"a water truck keeps its tank", MachineClass::grader, MachineClass::water_truck,
         [](MachineDraft& d) { d.tankCapacity.setText("18000"); },
         [](const Machine& m) { EXPECT_EQ(m.tankCapacityL, 18000); }},
        {"an LV's registration, then a grader", MachineClass::lv, MachineClass::grader,
         [](MachineDraft& d) { d.registration.setText(" KST 123 GP "); },
         [](const Machine& m) { EXPECT_EQ(m.registrationNo, "KST 123 GP"); }},
        {"a truck's tray, then an excavator", MachineClass::adt, MachineClass::excavator,
         [](MachineDraft& d) { d.capacity.setText("30"), d.rate.setText("180"); },
         [](const Machine& m) { EXPECT_EQ(m.capacityM3, std::nullopt); }},
        {"an other's kind, then a grader", MachineClass::other, MachineClass::grader,
         [](MachineDraft& d) { d.otherType.setText("Generator"); },
         [](const Machine& m) { EXPECT_EQ(m.otherType, std::nullopt); }},
        {"an other keeps its kind", MachineClass::grader, MachineClass::other,
         [](MachineDraft& d) { d.otherType.setText(" Generator "); },
         [](const Machine& m) { EXPECT_EQ(m.otherType, "Generator"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto d = newDraft(k.from);
        k.type(*d);
        // The class has to change after the typing; set earlier, the case would not show what
        // happens to figures left from the class before.
        d->machineClass = k.to;
        EXPECT_EQ(validate(*d, true), std::nullopt);
        k.check(written(*d));
    }
}

TEST(MachineEditorRules, YearsAreWholeAndOnlyAnEmptyFieldWritesNone) {
    struct Case {
        const char* year;
        std::optional<qint64> written;
        bool refused;
    };
    // A year is judged by its value, not its spelling, so "2019.0" passes and is written as 2019,
    // while 2019.5 is refused.
    for (const Case& k : {Case{"2019", 2019, false}, Case{" 2019 ", 2019, false}, Case{"2019.0", 2019, false},
                          Case{"", std::nullopt, false}, Case{"  ", std::nullopt, false},
                          Case{"2019.5", std::nullopt, true}, Case{"nineteen", std::nullopt, true}}) {
        SCOPED_TRACE(k.year);
        auto d = newDraft(MachineClass::grader);
        d->year.setText(k.year);
        EXPECT_EQ(validate(*d, true) == kYearNotWhole, k.refused);
        // A refused year is also written as none, just like an empty field. Writing does not
        // report the difference, so a caller has to validate first or the user's text is dropped
        // without a word.
        EXPECT_EQ(written(*d).yearBuilt, k.written);
    }
}

// The draft is opened from the stored machine and written back over it. What the user did not
// touch has to come through unchanged, including things the new-machine path would set afresh.
TEST(MachineEditorRules, AnEditKeepsTheMachinesIdFlagsRecordAndStamps) {
    const Machine s = stored();
    MachineDraft d(s);
    d.contractor.setText("Kestrel Plant");
    // The stored capacity retyped in another spelling: "30.0" is read as a number, so the value
    // written is still 30.
    d.capacity.setText("30.0");
    ASSERT_EQ(validate(d, false), std::nullopt);
    const Machine m = written(d, s);
    EXPECT_EQ(m.id, "ad1");
    EXPECT_EQ(m.orgId, "org-1");
    // A new machine starts active and available; an edit must not bring a machine that was taken
    // out of use back to that.
    EXPECT_FALSE(m.active);
    EXPECT_EQ(m.status, MachineStatus::in_use);
    EXPECT_EQ(m.contractor, "Kestrel Plant");
    EXPECT_EQ(m.capacityM3, 30);
    EXPECT_EQ(m.identitySource, "group") << "no make or model given";
    EXPECT_EQ(m.sourceRef, "row 12");
    EXPECT_EQ(m.notes, "Came with the pit");
    EXPECT_EQ(m.inServiceOn, s.inServiceOn);
    EXPECT_EQ(m.createdAt, s.createdAt);
    // The update stamp is the stored one, not the time passed in for writing.
    EXPECT_EQ(m.updatedAt, s.updatedAt);
    // A model is enough on its own to turn the identity source from "group" to "machine"; the make
    // is still missing here.
    d.model.setText("A40G");
    EXPECT_EQ(written(d, s).identitySource, "machine");
}

TEST(MachineEditorRules, TheSizeChooserTypesASizeItDoesNotOfferAsWritten) {
    struct Case {
        const char* text;
        bool typing;
    };
    // The match is on the text after trimming, not on the number: "3" is offered, but "3.0" has
    // the same value and still opens for typing, so the user sees the text as it was written. A
    // blank field opens the list.
    for (const Case& k : {Case{"", false}, Case{"  ", false}, Case{"3", false}, Case{"2.5", false},
                          Case{" 2.5 ", false}, Case{"3.0", true}, Case{"2.75", true}, Case{"abc", true}}) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(startsTyping(k.text, kBucketSizes), k.typing);
    }
    // What a stored bucket opens with.
    Machine ex = stored();
    ex.bucketSizeM3 = 3;
    // Since "3" by itself would open the list, a stored 3 must come out of the draft spelled some
    // other way. A stored 2.5 reads the same as the size on offer, so it opens the list.
    EXPECT_TRUE(startsTyping(MachineDraft(ex).bucketSize.text(), kBucketSizes));
    ex.bucketSizeM3 = 2.5;
    EXPECT_FALSE(startsTyping(MachineDraft(ex).bucketSize.text(), kBucketSizes));
    // The text for a size on offer has no decimals when it is whole, which is the spelling the
    // match above depends on.
    EXPECT_EQ(sizeText(5000), "5000");
    EXPECT_EQ(sizeText(1.5), "1.5");
}

// A null pointer leaves the field unset, while an empty string sets it to empty text, so the lists
// can be tried against both a missing make and a blank one.
Machine made(const char* make, const char* model, const char* engineMake = nullptr, const char* engineModel = nullptr) {
    Machine m;
    if (make) m.make = QString::fromUtf8(make);
    if (model) m.model = QString::fromUtf8(model);
    if (engineMake) m.engineMake = QString::fromUtf8(engineMake);
    if (engineModel) m.engineModel = QString::fromUtf8(engineModel);
    return m;
}

TEST(MachineEditorRules, TheMakeAndModelListsPutTheFleetFirstAndNarrowByTheTypedMake) {
    // The awkward entries are deliberate: makes with spaces around them, one that differs by case
    // alone, a machine with blank make and model, and a repeated make and model.
    const QList<Machine> fleet{made(" Volvo ", "A40G", "Volvo", "D16"), made("Bell", "B60E", "Mercedes-Benz", "OM"),
                               made("Komatsu ", "PC2000", "Cummins", "QSK60"), made("volvo", "A45G"),
                               made("", " "), made("Volvo", "A40G")};
    const QStringList makes = makeSuggestions(fleet);
    // Fleet makes come in the order they are first met, trimmed, with the blank one left out, and
    // the built-in list follows. Case counts when doubles are removed, so "Volvo" and "volvo" both
    // stay.
    EXPECT_EQ(makes.mid(0, 5), (QStringList{"Volvo", "Bell", "Komatsu", "volvo", "Caterpillar"}));
    EXPECT_EQ(makes.count("Volvo"), 1);
    EXPECT_EQ(makes.count("Bell"), 1);
    // The fleet adds four makes. Three of them, Volvo, Bell and Komatsu, are also built in and are
    // listed once, hence the 3 taken off; "volvo" matches no built-in spelling.
    EXPECT_EQ(makes.size(), 4 + kBuiltInMakes.size() - 3);
    EXPECT_EQ(makes.last(), "MAN");
    EXPECT_EQ(makeSuggestions({}), kBuiltInMakes);

    // An empty make narrows nothing, so models of all makes are listed in the order first met, the
    // second A40G and the blank one left out.
    EXPECT_EQ(modelSuggestions(fleet, ""), (QStringList{"A40G", "B60E", "PC2000", "A45G"}));
    // Narrowing ignores case and outer spaces, unlike the removal of doubles in the make list, so
    // models filed under both spellings are found.
    EXPECT_EQ(modelSuggestions(fleet, "  VOLVO "), (QStringList{"A40G", "A45G"}));
    // A make the fleet does not have gives an empty list; it does not fall back to all models.
    EXPECT_EQ(modelSuggestions(fleet, "Liebherr"), QStringList());

    // The "volvo" A45G and the last two machines have no engine make and add nothing. Cummins
    // takes its place from the fleet, and the built-in makes follow.
    EXPECT_EQ(engineMakeSuggestions(fleet).mid(0, 4), (QStringList{"Volvo", "Mercedes-Benz", "Cummins", "Caterpillar"}));
    EXPECT_EQ(engineMakeSuggestions({}), kBuiltInEngineMakes);
    EXPECT_EQ(engineModelSuggestions(fleet, "cummins"), QStringList{"QSK60"});
    EXPECT_EQ(kBuiltInMakes.first(), "Caterpillar");
    EXPECT_EQ(kBuiltInEngineMakes.last(), "Detroit Diesel");
}

TEST(MachineEditorRules, TheFigureListsAscendEachFigureOnce) {
    Machine a = made("Cat", "D10");
    a.hourlyCubeRate = 300;
    Machine b = made("Cat", "D11");
    b.hourlyCubeRate = 180;
    Machine c = made("Cat", "6060");
    c.hourlyCubeRate = 150.5;
    Machine d = made("Cat", "D9");
    d.hourlyCubeRate = 0;
    // The two rates offered even to an empty fleet come first, then the fleet's own in ascending
    // order, which is why 150.5 follows 200. The fleet's 180 merges with the offered one, the rate
    // of 0 is left out, and the machine passed twice counts once.
    EXPECT_EQ(rateSuggestions({a, b, c, d, a}), (QStringList{"180", "200", "150.5", "300"}));
    EXPECT_EQ(rateSuggestions({}), (QStringList{"180", "200"}));

    auto classRow = [](const QString& site, double f) {
        TruckClassFactor t;
        t.siteId = site;
        t.factor = f;
        return t;
    };
    // The basis defaults to a load, so the one figure counted by the hour stands out in the list
    // below.
    auto figure = [](double f, FactorBasis basis = FactorBasis::per_load) {
        MachineFactor m;
        m.factor = f;
        m.basis = basis;
        return m;
    };
    // One row belongs to another site and one has a factor of 0; neither may be offered for kSite.
    const QList<TruckClassFactor> classes{classRow(kSite, 20), classRow(kSite, 14), classRow("site-s", 35),
                                          classRow(kSite, 0)};
    const QList<MachineFactor> figures{figure(22.5), figure(20), figure(300, FactorBasis::per_hour), figure(-1)};
    // Class rows for the site and the machines' own figures merge into one ascending list. The 20
    // found in both appears once, and the hourly 300 and the -1 are left out.
    EXPECT_EQ(loadSuggestions(classes, figures, kSite), (QStringList{"14", "20", "22.5"}));
    // Without a site no class row can match, so 14 and 35 are both absent and the machines'
    // figures stand alone.
    EXPECT_EQ(loadSuggestions(classes, figures, std::nullopt), (QStringList{"20", "22.5"}));

    Machine k1 = made("Cat", "D10");
    k1.contractor = " Zebra Hire ";
    Machine k2 = made("Cat", "D10");
    k2.contractor = "Kestrel Plant";
    Machine k3 = made("Cat", "D10");
    k3.contractor = "Zebra Hire";
    // Names are trimmed before doubles are removed, so the two Zebra Hire entries become one. The
    // list is sorted, not in fleet order, since Kestrel Plant comes first, and the machine without
    // a contractor adds no blank entry.
    EXPECT_EQ(contractorSuggestions({k1, k2, k3, made("a", "b")}), (QStringList{"Kestrel Plant", "Zebra Hire"}));
}

}  // namespace
}  // namespace qrd::test
