// The excavator pace card: its value types and words, the looks of each
// standing, the chips and pills, the card's height across its loading,
// pending and data forms, and a new pace taken in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cmath>
#include <QVBoxLayout>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/excavator_pace_card.h"
#include "app/components/cards/meter_figures.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "support/kit_gallery.h"
#include "support/widget_churn.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// An open shift: the opening was read and the closing is not there yet, which is what makes the
// words end in "→ running". Each call returns a fresh row, so a test can blank fields without
// touching another test.
MachineWindowRow meterRow() {
    return {.machineId = QStringLiteral("ex01"), .bucket = MachineBucket::loaders, .fleetNo = QStringLiteral("EX01"),
            .opening = 12034.2, .openingEnd = MeterEnd::read, .closing = std::nullopt,
            .closingEnd = MeterEnd::notYet, .hours = 6.0, .shiftCount = 1, .noHoursShifts = 0, .syncingShifts = 0,
            .rejectedShifts = 0, .meterBreak = false, .loads = 41, .pushes = std::nullopt, .openPushes = 0};
}

// The baseline the tests below alter. Their expected strings spell out these figures, so a change
// here, such as 41 loads or 12 to pace, has to be carried into them.
ExcavatorPace pace() {
    ExcavatorPace p;
    p.excavatorId = QStringLiteral("ex01");
    p.fleetNo = QStringLiteral("EX01");
    p.standing = PlanStanding::behind;
    p.bcm = 1210.5;
    p.target = 1500;
    p.loadsThisHour = 9;
    p.loadsThisShift = 41;
    p.loadsToPace = 12;
    p.material = QStringLiteral("Coal");
    // The two trucks differ on purpose: DT04 has loads and hours, DT07 has neither and is not
    // hauling, which agrees with the one idle truck counted below.
    p.trucks = {{.fleetNo = QStringLiteral("DT04"), .loads = 5, .hours = 5.52},
                {.fleetNo = QStringLiteral("DT07"), .hauling = false}};
    p.idleTrucks = 1;
    p.meter = meterRow();
    return p;
}

// A card placed in a window at a width, laid out.
struct Placed {
    // Declared before the column because members are initialised in this order and the column is
    // built on this window.
    ThemedWindow w;
    QVBoxLayout* column;
    explicit Placed(Brightness b = Brightness::light, int width = 460) : w({width, 600}, b) {
        column = new QVBoxLayout(&w.window);
        // Without the top alignment the layout could stretch a card into the spare height of the
        // 600 high window, and the height comparisons would measure the window instead of the
        // card.
        column->setAlignment(Qt::AlignTop);
    }
    // The layout hands the card to the window, which then owns it; a test may still delete it
    // earlier. Events are run before returning so that sizes and visibility are settled when the
    // caller reads them.
    ExcavatorPaceCard* add(ExcavatorPaceCard::Options o) {
        auto* card = new ExcavatorPaceCard(std::move(o));
        column->addWidget(card);
        card->show();
        QCoreApplication::processEvents();
        return card;
    }
};

TEST(ExcavatorPaceValues, TruckChipsCompareHoursAtTheTenthAndReadAsTheirLabel) {
    const TruckChip a{.fleetNo = QStringLiteral("DT04"), .loads = 6, .hours = 5.52};
    TruckChip b = a;
    b.hours = 5.48;  // both 5.5
    EXPECT_EQ(a, b);
    // Chips that compare equal must hash equal, or a hashed container would treat them as two. The
    // hash therefore has to use the rounded hours too, not the raw 5.52 and 5.48.
    EXPECT_EQ(qHash(a), qHash(b));
    b.hours = 5.56;  // 5.6
    EXPECT_NE(a, b);
    b = a;
    // Hours that are missing are a different state from any number of hours, so they never match
    // 5.5.
    b.hours.reset();
    EXPECT_NE(a, b);

    // The label leaves out the parts that have no value, but hours of 0.0 are a value and are
    // shown. The idle, handed over, owed and pending flags appear only in the debug text.
    struct Case {
        TruckChip chip;
        const char* label;
        const char* debug;
    } cases[] = {
        {a, "DT04 · 6 · 5.5 h", "TruckChip(DT04 · 6 · 5.5 h)"},
        {{.fleetNo = QStringLiteral("DT09")}, "DT09", "TruckChip(DT09)"},
        {{.fleetNo = QStringLiteral("DT09"), .hauling = false, .handedOver = true, .hours = 0.0, .owed = true,
          .pending = true},
         "DT09 · 0.0 h", "TruckChip(DT09 · 0.0 h idle handed over owed pending)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.chip.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(c.chip.toString(), QString::fromUtf8(c.debug));
    }
    ExcavatorPace p = pace();
    EXPECT_EQ(p.toString(), "ExcavatorPace(EX01 1210.5 of 1500, behind)");
    // An absent target is printed as "null", not as 0, which would read as a real target.
    p.target.reset();
    p.standing = PlanStanding::none;
    EXPECT_EQ(p.toString(), "ExcavatorPace(EX01 1210.5 of null, none)");
    ExcavatorPace q = p;
    // 5.49 and the original 5.52 both round to 5.5, so the pace inherits the chips' tolerance and
    // stays equal. The order of the trucks does count, as the swap below shows.
    q.trucks[0].hours = 5.49;
    EXPECT_EQ(p, q);
    q.trucks.swapItemsAt(0, 1);
    EXPECT_NE(p, q);
}

TEST(ExcavatorPaceValues, WordsOfTheCard) {
    // Zero loads to pace gives no words at all, just like a missing figure, even when the pace is
    // approximate. The tilde is added only to a text that is shown.
    struct PaceCase {
        std::optional<int> loads;
        bool approx;
        const char* text;
    } paces[] = {{std::nullopt, false, ""}, {0, true, ""}, {1, false, "1/h to pace"}, {14, true, "~14/h to pace"}};
    for (const PaceCase& c : paces) {
        ExcavatorPace p;
        p.loadsToPace = c.loads;
        p.paceApprox = c.approx;
        EXPECT_EQ(ExcavatorPaceCard::toPaceText(p), QString::fromUtf8(c.text));
    }

    // With no shift, opening or hours there is nothing to say, and the words are empty rather than
    // a row of dashes. Given hours alone, the arrow and the readings are left out and "2.5 h"
    // remains.
    MachineWindowRow none = meterRow();
    none.shiftCount = 0;
    none.opening.reset();
    none.hours.reset();
    none.openingEnd = MeterEnd::none;
    none.closingEnd = MeterEnd::none;
    MachineWindowRow hoursOnly = none;
    hoursOnly.hours = 2.5;
    struct MeterCase {
        MachineWindowRow row;
        const char* words;
    } meters[] = {{meterRow(), "12,034.2 → running · 6.0 h"}, {none, ""}, {hoursOnly, "2.5 h"}};
    for (const MeterCase& c : meters) EXPECT_EQ(ExcavatorPaceCard::meterWords(c.row), QString::fromUtf8(c.words));

    // The live material decides first. Without one, an hour of up to one material still asks for a
    // choice. A live material the hour does not hold is shown alone, two materials are joined by
    // an arrow, and of three only the last is named, after an ellipsis, even when no live material
    // is set.
    struct MaterialCase {
        std::optional<QString> live;
        QStringList hour;
        const char* text;
    } materials[] = {
        {std::nullopt, {}, "Choose a material"},
        {std::nullopt, {QStringLiteral("Coal")}, "Choose a material"},
        {QStringLiteral("Waste"), {QStringLiteral("Coal")}, "Waste"},
        {QStringLiteral("Waste"), {QStringLiteral("Coal"), QStringLiteral("Waste")}, "Coal → Waste"},
        {std::nullopt, {QStringLiteral("Coal"), QStringLiteral("Clay"), QStringLiteral("Waste")}, "… → Waste"},
    };
    for (const MaterialCase& c : materials) {
        ExcavatorPace p;
        p.material = c.live;
        p.materials = c.hour;
        EXPECT_EQ(ExcavatorPaceCard::materialText(p), QString::fromUtf8(c.text));
    }

    // A stood reason that is present but empty still counts as stood; only an absent one means the
    // machine is not standing. The idle label is left out at 0 and takes its plural from 2.
    struct StatusCase {
        std::optional<QString> down, stood;
        int idle;
        QStringList labels;
    } statuses[] = {
        {std::nullopt, std::nullopt, 0, {}},
        {std::nullopt, QString(), 1, {QStringLiteral("STOOD"), QStringLiteral("1 IDLE TRUCK")}},
        {QStringLiteral("since 07:10"), std::nullopt, 2, {QStringLiteral("DOWN"), QStringLiteral("2 IDLE TRUCKS")}},
    };
    for (const StatusCase& c : statuses) {
        ExcavatorPace p;
        p.downSince = c.down;
        p.stoodReason = c.stood;
        p.idleTrucks = c.idle;
        EXPECT_EQ(ExcavatorPaceCard::statusLabels(p), c.labels);
    }
}

TEST(ExcavatorPaceCardView, EachStandingHasItsLookAndChip) {
    Placed page;
    const auto& t = AppThemeContext::of(&page.w.window);
    struct Case {
        PlanStanding standing;
        QColor stripe;
        const char* chip;  // empty: no chip
    } cases[] = {
        {PlanStanding::onPlan, t.colors.good, "ON PLAN"},
        {PlanStanding::close, t.colors.warn, "CLOSE"},
        {PlanStanding::behind, t.scheme.error, "BEHIND"},
        {PlanStanding::none, t.scheme.outlineVariant, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.standing).toStdString());
        ExcavatorPace p = pace();
        p.standing = c.standing;
        auto* card = page.add({.pace = p});
        // The look is resolved through a widget because its colours come from the theme around
        // that widget.
        EXPECT_EQ(ExcavatorPaceCard::Look::of(card, c.standing).stripe, c.stripe);
        auto* chip = card->findChild<TagChip*>("excavatorPace.ex01.standing");
        ASSERT_TRUE(chip);
        // A standing without a label keeps its chip as a hidden widget, so the chip must be found
        // in each case and only its visibility differs. An empty string's first character is 0,
        // which makes the expected value false.
        EXPECT_EQ(chip->isVisible(), *c.chip != 0);
        if (*c.chip) {
            EXPECT_EQ(chip->text(), c.chip);
        }
        auto* compact = page.add({.pace = p, .compact = true});
        auto* words = compact->findChild<QLabel*>("excavatorPace.ex01.standingWords");
        ASSERT_TRUE(words);
        const QString label = ExcavatorPaceCard::Look::of(card, c.standing).label.toLower();
        // The separator belongs to the label: with no standing the words start straight at "12/h
        // to pace", with no stray dot in front.
        EXPECT_EQ(words->text(), label.isEmpty() ? QStringLiteral("12/h to pace") : label + QStringLiteral(" · 12/h to pace"));
        // Both cards go before the next case, so the column does not fill up with cards from
        // earlier standings.
        delete card;
        delete compact;
    }
}

TEST(ExcavatorPaceCardView, FiguresChipsAndPills) {
    Placed page(Brightness::light, 520);
    // Each case alters a fresh baseline pace, then looks at a card built from it. The ASSERT in a
    // check returns from that lambda only, so the loop still deletes the card and goes on to the
    // next case.
    struct Case {
        const char* name;
        std::function<void(ExcavatorPace&)> change;
        std::function<void(ExcavatorPaceCard*)> check;
    } cases[] = {
        {"a target", [](ExcavatorPace&) {},
         [](ExcavatorPaceCard* c) {
             EXPECT_EQ(c->findChild<QLabel*>("excavatorPace.ex01.bcm")->text(), "1,210.5 of 1,500.0 BCM");
             EXPECT_EQ(c->findChild<QLabel*>("excavatorPace.ex01.loads")->text(), "9 this hour · 41 this shift");
             EXPECT_TRUE(c->findChild<QLabel*>("excavatorPace.ex01.pace")->isVisible());
         }},
        {"no target and no pace",
         [](ExcavatorPace& p) {
             p.target.reset();
             p.loadsToPace.reset();
         },
         [](ExcavatorPaceCard* c) {
             EXPECT_EQ(c->findChild<QLabel*>("excavatorPace.ex01.bcm")->text(), "1,210.5 BCM");
             // The pace label exists even with nothing to show and is hidden instead; the lookup
             // is dereferenced without a null check and relies on that.
             EXPECT_FALSE(c->findChild<QLabel*>("excavatorPace.ex01.pace")->isVisible());
         }},
        {"stood without a reason", [](ExcavatorPace& p) { p.stoodReason = QString(); },
         [](ExcavatorPaceCard* c) {
             auto* stood = c->findChild<QWidget*>("excavatorPace.ex01.stood");
             ASSERT_TRUE(stood);
             // With an empty reason the name is the bare word, without the " · " that joins a
             // detail in the down case below. The detail label is made all the same and kept
             // hidden.
             EXPECT_EQ(stood->accessibleName(), "STOOD");
             EXPECT_FALSE(stood->findChild<QLabel*>("excavatorPace.status.detail")->isVisible());
         }},
        {"down since", [](ExcavatorPace& p) { p.downSince = QStringLiteral("since 07:10"); },
         [](ExcavatorPaceCard* c) {
             auto* down = c->findChild<QWidget*>("excavatorPace.ex01.down");
             ASSERT_TRUE(down);
             EXPECT_EQ(down->accessibleName(), "DOWN · since 07:10");
             EXPECT_TRUE(down->findChild<Dot*>()->isVisible());
         }},
        {"pills: loads key only with loads or hours, tooltip only with readings",
         [](ExcavatorPace& p) { p.trucks[0].readings = QStringLiteral("8,100.0 → 8,105.5"); },
         [](ExcavatorPaceCard* c) {
             EXPECT_TRUE(c->findChild<QLabel*>("excavatorPace.ex01.truck.DT04.loads"));
             // DT07 has neither loads nor hours, so no label in its pill carries the loads name,
             // though the pill itself is there, as the tooltip check below needs.
             EXPECT_FALSE(c->findChild<QLabel*>("excavatorPace.ex01.truck.DT07.loads"));
             EXPECT_EQ(c->findChild<QWidget*>("excavatorPace.ex01.truck.DT04")->toolTip(), "8,100.0 → 8,105.5");
             EXPECT_TRUE(c->findChild<QWidget*>("excavatorPace.ex01.truck.DT07")->toolTip().isEmpty());
             // A truck that owes nothing shows no owed dot (none is made for it).
             const auto* owed = c->findChild<QWidget*>("excavatorPace.ex01.truck.DT04.owed");
             EXPECT_TRUE(!owed || !owed->isVisible());
         }},
        {"no chip and no pill: no chips row",
         [](ExcavatorPace& p) {
             // Trucks and the idle count are separate inputs; clearing the list alone would leave
             // the idle chip from the baseline's count of 1.
             p.trucks.clear();
             p.idleTrucks = 0;
         },
         [](ExcavatorPaceCard* c) {
             EXPECT_EQ(c->findChild<QWidget*>("excavatorPace.ex01.idle"), nullptr);
             // The last part of the pattern admits no further dot, so it matches a pill such as
             // "truck.DT04" but not the parts inside it, such as "truck.DT04.loads".
             EXPECT_EQ(c->findChildren<QWidget*>(QRegularExpression("^excavatorPace\\.ex01\\.truck\\.[^.]+$")).size(), 0);
         }},
        {"a meter line of dashes still shows in the full card",
         [](ExcavatorPace& p) {
             // The row is emptied but still present. The full card then keeps its meter line,
             // while the compact card hides its own for the same values.
             p.meter->shiftCount = 0;
             p.meter->opening.reset();
             p.meter->hours.reset();
         },
         [](ExcavatorPaceCard* c) { EXPECT_TRUE(c->findChild<MeterFigures*>("excavatorPace.ex01.meter")->isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExcavatorPace p = pace();
        c.change(p);
        auto* card = page.add({.pace = p});
        c.check(card);
        delete card;
    }
}

TEST(ExcavatorPaceCardView, MaterialChipForms) {
    Placed page;
    const auto& t = AppThemeContext::of(&page.w.window);
    ExcavatorPace p = pace();
    p.material.reset();
    auto* card = page.add({.pace = p});
    auto* chip = card->findChild<QWidget*>("excavatorPace.ex01.material");
    ASSERT_TRUE(chip);
    // The label is looked up once and read again after the new pace, so the checks below also need
    // the card to rewrite this label rather than replace it.
    auto* text = chip->findChild<QLabel*>();
    EXPECT_EQ(text->text(), "Choose a material");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), t.colors.onWarnContainer);
    EXPECT_TRUE(chip->toolTip().isEmpty());
    p.materials = {QStringLiteral("Coal"), QStringLiteral("Clay"), QStringLiteral("Waste")};
    // Three materials and no live one: the chip shortens the text to the last name, the tooltip
    // carries the full sequence, and the colour changes from the warning one to the normal one
    // although no live material has been chosen.
    card->setPace(p);
    EXPECT_EQ(text->text(), "… → Waste");
    EXPECT_EQ(chip->toolTip(), "Coal → Clay → Waste");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), t.scheme.onSurface);
}

// Skeleton, pending and data cards of one form are equally high.
TEST(ExcavatorPaceCardView, TheCardKeepsItsHeightWhileItLoads) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        Placed page(Brightness::light, 520);
        ExcavatorPace data = pace();
        // The down chip is part of the compared height, so the pending and the skeleton card must
        // hold room for it as well.
        data.downSince = QStringLiteral("since 07:10");
        if (compact) {  // the second row on one line
            data.meter.reset();
            data.idleTrucks = 0;
            data.trucks.removeLast();
        }
        ExcavatorPace pending = data;
        pending.pending = true;
        // The pace and each truck carry their own pending flag; setting only the first would leave
        // the pills in their data form.
        for (TruckChip& t : pending.trucks) t.pending = true;
        // The skeleton gets an empty pace, so it has no excavator id to build names from. It must
        // have no object name and no tap surface, as there is nothing yet to find or open.
        auto* skeleton = page.add({.pace = {}, .compact = compact, .skeleton = true});
        auto* waiting = page.add({.pace = pending, .compact = compact});
        auto* loaded = page.add({.pace = data, .compact = compact});
        // The three cards share one column, so events are run once more after the last is added
        // and the heights are read from the finished layout.
        QCoreApplication::processEvents();
        EXPECT_EQ(waiting->height(), loaded->height());
        EXPECT_EQ(skeleton->height(), loaded->height());
        EXPECT_TRUE(waiting->findChild<QWidget*>("excavatorPace.ex01.pending"));
        EXPECT_FALSE(loaded->findChild<QWidget*>("excavatorPace.ex01.pending"));
        EXPECT_EQ(skeleton->tapSurface(), nullptr);
        EXPECT_TRUE(skeleton->objectName().isEmpty());
        // The pending card resolves to the data in place, at its height.
        const int before = waiting->height();
        // The same widget goes from pending to data here. Comparing with its own earlier height
        // catches a jump that the comparison between separate cards could miss.
        waiting->setPace(data);
        QCoreApplication::processEvents();
        EXPECT_EQ(waiting->height(), before);
        EXPECT_FALSE(waiting->findChild<QWidget*>("excavatorPace.ex01.pending"));
        // Taken after the pending card has resolved, so the picture shows the skeleton above two
        // data cards.
        page.w.grab(QStringLiteral("excavator_pace_heights_%1.png").arg(compact ? "compact" : "full"));
    }
}

TEST(ExcavatorPaceCardView, TheCompactCardsSecondRow) {
    Placed page(Brightness::light, 520);
    // The card's own measures for the compact form, taken under the same theme, so the row heights
    // below follow the theme instead of being fixed numbers.
    const ExcavatorPaceCard::Lines lines = ExcavatorPaceCard::Lines::of(&page.w.window, true);
    ExcavatorPace bare = pace();
    bare.trucks.clear();
    bare.idleTrucks = 0;
    // All three are needed to leave the meter nothing but dashes: the baseline has no closing, but
    // its shift, opening and hours would each still give it something to say.
    bare.meter->shiftCount = 0;
    bare.meter->opening.reset();
    bare.meter->hours.reset();
    auto* card = page.add({.pace = bare, .compact = true});
    EXPECT_FALSE(card->findChild<QLabel*>("excavatorPace.ex01.meter")->isVisible());  // nothing but dashes
    auto* words = card->findChild<QLabel*>("excavatorPace.ex01.standingWords");
    EXPECT_EQ(words->text(), "behind · 12/h to pace");
    EXPECT_LT(words->height(), int(lines.chips));  // no chip: no chips-row height
    // The same card gets its trucks, idle count and meter back. The words label found earlier must
    // survive this, since its height is read again below.
    card->setPace(pace());
    QCoreApplication::processEvents();
    EXPECT_EQ(card->findChild<QLabel*>("excavatorPace.ex01.meter")->text(), "12,034.2 → running · 6.0 h");
    // Widget heights are whole pixels while the measure may be a fraction, so the row is rounded
    // up; rounding down could cut the chips.
    EXPECT_EQ(words->height(), int(std::ceil(lines.chips)));
    // The compact card shortens the line that the full card writes as "9 this hour · 41 this
    // shift".
    EXPECT_EQ(card->findChild<QLabel*>("excavatorPace.ex01.loads")->text(), "9 hr · 41 shift");
}

TEST(ExcavatorPaceCardView, ACompactCardMadeWithoutAParentOpensNoWindowOfItsOwn) {
    // Boards make their cards first and place them after: none of its parts
    // may be shown as a top-level window meanwhile (it would take the
    // keyboard's window away from the page).
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    // The card has no parent, so it is itself a top-level widget and the one newcomer allowed.
    // Comparing with the list taken before keeps other windows of the test process out of the
    // check.
    ExcavatorPaceCard card({.pace = pace(), .compact = true});
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!before.contains(top)) {
            EXPECT_EQ(top, &card) << top->objectName().toStdString();
        }
    }
    for (const char* part : {"excavatorPace.ex01.meter", "excavatorPace.ex01.standingWords"}) {
        auto* label = card.findChild<QLabel*>(part);
        ASSERT_TRUE(label) << part;
        // Checked as well as the list above: these two labels are hidden or shown according to
        // their content, and showing one before it has a parent would open it as a window.
        EXPECT_FALSE(label->isWindow()) << part;
    }
}

TEST(ExcavatorPaceCardView, ANewPaceIsTakenIntoThePartsTheCardHas) {
    Placed page(Brightness::light, 520);
    int taps = 0;
    auto* card = page.add({.pace = pace(), .onTap = [&] { ++taps; }});
    auto* dt04 = card->findChild<QWidget*>("excavatorPace.ex01.truck.DT04");
    auto* dt07 = card->findChild<QWidget*>("excavatorPace.ex01.truck.DT07");

    ExcavatorPace figures = pace();
    figures.bcm = 1300;
    figures.loadsThisHour = 10;
    figures.standing = PlanStanding::close;
    figures.trucks[0].loads = 6;
    figures.material = QStringLiteral("Waste");
    // Figures, standing, a truck's loads and the material all change, yet no widget may be made.
    // The card has to write into its existing parts, which keeps focus and pointers to them valid.
    EXPECT_EQ(churnOf(card, [&] { card->setPace(figures); }).made, 0);
    EXPECT_EQ(card->findChild<QLabel*>("excavatorPace.ex01.truck.DT04.loads")->text(), "DT04 · 6 · 5.5 h");
    EXPECT_EQ(card->findChild<TagChip*>("excavatorPace.ex01.standing")->text(), "CLOSE");

    ExcavatorPace more = figures;
    more.trucks.append({.fleetNo = QStringLiteral("DT11"), .loads = 1});
    // The price of one pill: the pill itself plus everything under it. It is measured on DT04 and
    // expected of DT11, which has loads but no hours, so a pill must have the same number of
    // widgets whatever its truck carries.
    const int pillWidgets = 1 + int(dt04->findChildren<QWidget*>().size());
    const Churn added = churnOf(card, [&] { card->setPace(more); });
    EXPECT_EQ(added.made, pillWidgets);
    EXPECT_EQ(added.dropped, 0);

    ExcavatorPace fewer = more;
    // Taken from the middle of the list, so that matching pills by position would show: DT11 moves
    // from index 2 to 1 and must keep its pill, with nothing made.
    fewer.trucks.removeAt(1);  // DT07 goes; its neighbours stay
    const Churn dropped = churnOf(card, [&] { card->setPace(fewer); });
    EXPECT_EQ(dropped.made, 0);
    // DT07 has no loads or hours but costs as many widgets as DT04. From here on its old pointer
    // is dangling and must not be followed.
    EXPECT_EQ(dropped.dropped, int(dt04->findChildren<QWidget*>().size()) + 1);
    // The same address as at the start shows that the pill was kept through three updates, not
    // rebuilt under the same name.
    EXPECT_EQ(card->findChild<QWidget*>("excavatorPace.ex01.truck.DT04"), dt04);
    EXPECT_EQ(card->findChild<QWidget*>("excavatorPace.ex01.truck.DT07"), nullptr);
    (void)dt07;
    // A pace equal to the one already shown must leave the widgets alone, so repeated updates cost
    // no rebuilding.
    const Churn same = churnOf(card, [&] { card->setPace(fewer); });
    EXPECT_EQ(same.made + same.dropped, 0);

    // Keyboard: Tab reaches the card, Enter and Space tap it.
    card->tapSurface()->setFocus();
    QTest::keyClick(card->tapSurface(), Qt::Key_Return);
    QTest::keyClick(card->tapSurface(), Qt::Key_Space);
    // Waits up to two seconds with events running, so a tap that is reported a little after its
    // key press still counts. Two taps are expected, one for each key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return taps == 2; }, 2000)) << taps;
}

// The gallery's open stops run to its clock: a tick moves only their
// durations, and the older stop stands under its day.
TEST(ExcavatorPaceCardView, TheGallerysStopsFollowItsClock) {
    {
        ThemedWindow w({1440, 900}, Brightness::dark);
        auto* gallery = new KitGallery(nullptr, {}, &w.window);
        // The gallery is a plain child with no layout around it, so it has to be given the
        // window's size by hand.
        gallery->setGeometry(w.window.rect());
        gallery->show();
        QCoreApplication::processEvents();
        auto* g1 = gallery->findChild<OpenStopRow*>("dash.stop.g1");
        ASSERT_TRUE(g1);
        EXPECT_EQ(g1->runningLine(), "1h 5m · since 08:55");
        // The set of widgets is taken before the tick and compared after it. Equal sets mean that
        // the rows were rewritten in place, with none made or removed.
        const QSet<QWidget*> before = widgetsUnder(gallery);
        // 600 seconds are ten minutes, so 1h 5m becomes 1h 15m, while the start at 08:55 stays.
        // The test moves the gallery's clock itself and does not wait for real time.
        gallery->stopClock_.set(gallery->stopClock_.get().addSecs(600));
        QCoreApplication::processEvents();
        EXPECT_EQ(g1->runningLine(), "1h 15m · since 08:55");
        EXPECT_EQ(widgetsUnder(gallery), before);
        EXPECT_EQ(gallery->findChild<QLabel*>("dash.stops.more"), nullptr);
        // The day in the object name keeps its normal spelling, while the heading shown is in
        // capitals.
        auto* older = gallery->findChild<QLabel*>("dash.stops.unclosed.Tue 3 Mar");
        ASSERT_TRUE(older);
        EXPECT_EQ(older->text(), "UNCLOSED SINCE TUE 3 MAR");
    }
}

}  // namespace
