// The card kit takes new values in place: an update that adds or drops no
// part makes no widget anew (the widgets under each element are counted and
// compared before and after); and no widget of the kit holds a style sheet
// of its own, landed elements included, in the light and the dark theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/as_of_caption.h"
#include "app/components/cards/chart_key.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/owed_list.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/plan_card.h"
#include "app/components/common/thin_bar.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/cards/sync_line.h"
#include "app/components/data/app_data_grid.h"
#include "support/kit_gallery.h"
#include "support/widget_churn.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// All elements are built with their optional parts present and shown once. Then each is updated
// while its widgets are counted. Updates that merely change figures must leave the counts alone;
// after them come updates that do add or remove a part, with the exact number expected.
TEST(KitInPlace, NewValuesMakeNoWidgetAnew) {
    ThemedWindow w({900, 900});
    auto* host = new QWidget(&w.window);
    auto* column = new QVBoxLayout(host);
    host->setGeometry(0, 0, 880, 880);
    // Adding an element to the column makes the host its parent, so the host owns it. The element
    // comes back with its own type, which the setters called later need.
    const auto add = [&](auto* element) {
        column->addWidget(element);
        element->show();
        return element;
    };
    // Variance, plan fraction, gauge and sub are all set from the start; a part first set during
    // an update would count as a widget made.
    auto* tile = add(new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("100.0"),
                                   .unit = QStringLiteral("BCM"), .variance = 12, .varianceUnit = QStringLiteral("BCM"),
                                   .planFraction = 0.5,
                                   .gauge = AchievementGaugeOptions{.value = GaugeValue{.value = 50}},
                                   .sub = QStringLiteral("so far")}));
    auto* kinds = add(new KindRows({.rows = {{.label = QStringLiteral("Coal"), .plan = 100, .actual = 95, .variance = -5,
                                              .percent = 95, .standing = PlanStanding::close}}}));
    auto* owed = add(new OwedList({.title = QStringLiteral("Still owed"),
                                   .items = {{.title = QStringLiteral("Unsent on this device"), .count = 2,
                                              .severity = OwedSeverity::blocking, .detail = QStringLiteral("send now")}},
                                   .emptyText = QStringLiteral("Nothing owed")}));
    // The empty callback is enough to give the line its button, so the button is part of the count
    // before and after.
    auto* sync = add(new SyncLine({.queued = 1}, QDate(2026, 3, 5), [] {}));
    auto* asOf = add(new AsOfCaption({.unsent = 1}, QDate(2026, 3, 5)));
    auto* filter = add(new FilterButton({.icon = QStringLiteral("tune"), .label = QStringLiteral("Filters"), .count = 1}));
    auto* bar = add(new PlanBar({.actual = 10, .plan = 100}));
    auto* gauge = add(new AchievementGauge({.value = GaugeValue{.value = 10}}));
    auto* key = add(new ChartKey(new ChartKeyBar(Qt::red), QStringLiteral("Actual")));
    auto* card = add(new DashCard({.title = QStringLiteral("Stops"), .subtitle = QStringLiteral("a"),
                                   .children = {new CardEmptyLine({.text = QStringLiteral("Nothing stopped.")})}}));
    // This row is kept as a base: later updates copy it and change single fields, so the row
    // remains the same kind to the card.
    const PlanRow coal{.label = QStringLiteral("Coal"), .kind = QStringLiteral("coal"), .dayPlan = 200, .shiftPlan = 100,
                       .shiftHauled = 40};
    PlanCard::Options planOptions;
    planOptions.title = QStringLiteral("PLAN TODAY · 5 Mar");
    planOptions.rows = {coal};
    planOptions.caption = QStringLiteral("capacity");
    auto* plan = add(new PlanCard(planOptions));
    // The window is shown before anything is counted, so that widgets made on first showing do not
    // appear as made by an update.
    w.window.show();

    // The updates run in this order on the same elements, so each starts from what the earlier
    // ones left. The sync line first stays pending and then turns to failed, and neither step may
    // cost a widget.
    struct Case {
        const char* name;
        QWidget* element;
        std::function<void()> update;
    } cases[] = {
        {"tile figures", tile,
         [&] {
             tile->setValue(QStringLiteral("120.0"), QStringLiteral("BCM"));
             // The variance goes from 12 to 30 and keeps its sign. A change of sign would turn the
             // arrow, which is made anew, as the check after the loop shows.
             tile->setVariance(30);
             tile->setPlanFraction(0.95);
             tile->setGauge(GaugeValue{.value = 97});
             tile->setSub(QStringLiteral("since 06:00"));
             tile->setLabel(QStringLiteral("Actual now"));
         }},
        {"kind rows of the same kinds", kinds,
         [&] {
             // The list still has one row, labelled Coal and with the same standing; only the
             // figures move.
             kinds->setRows({{.label = QStringLiteral("Coal"), .plan = 100, .actual = 99, .variance = -1, .percent = 99,
                              .standing = PlanStanding::close}});
         }},
        {"owed counts", owed,
         [&] {
             // Title, severity and detail repeat the first item, so the row is the same and its
             // count goes from 2 to 3.
             owed->setItems({{.title = QStringLiteral("Unsent on this device"), .count = 3,
                              .severity = OwedSeverity::blocking, .detail = QStringLiteral("send now")}});
         }},
        {"sync line to the same standing", sync, [&] { sync->setState({.queued = 4}, QDate(2026, 3, 5)); }},
        {"sync line to another standing", sync, [&] { sync->setState({.refused = 1}, QDate(2026, 3, 5)); }},
        {"as-of caption", asOf, [&] { asOf->setValue({.unsent = 5}, QDate(2026, 3, 5)); }},
        {"filter count", filter, [&] { filter->setCount(7); }},
        {"plan bar figures", bar, [&] { bar->setFigures(60, 40, 100); }},
        {"gauge value", gauge, [&] { gauge->setValue(GaugeValue{.value = 99, .marker = 100}); }},
        {"chart key", key, [&] { key->setColour(Qt::blue); }},
        {"plan card figures", plan,
         [&] {
             PlanRow more = coal;
             // Hauled now equals the shift plan of 100, so the bar has to change its colour
             // without being replaced.
             more.shiftHauled = 100;  // met: the bar turns green
             more.stillToHaul = 60;
             plan->setRows({more});
             plan->setCaption(QStringLiteral("capacity · locked"));
         }},
        {"card title and subtitle", card,
         [&] {
             card->setTitle(QStringLiteral("Stops · 3"));
             card->setSubtitle(QStringLiteral("b"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // churnOf runs the update itself, so the change must not be applied before this call or
        // nothing would be left to measure.
        const Churn churn = churnOf(c.element, c.update);
        EXPECT_EQ(churn.made, 0);
        EXPECT_EQ(churn.dropped, 0);
    }
    // Zero churn would also come from a setter that did nothing, so the new figures are read back
    // from three of the elements.
    EXPECT_EQ(tile->valueText(), "120.0");
    EXPECT_EQ(owed->rows().first()->chip()->text(), "3");
    EXPECT_EQ(sync->sentence(), "1 refused · the server would not take them");

    // A part that comes or goes is the only thing made or dropped.
    const Churn arrow = churnOf(tile, [&] { tile->setVariance(-4); });  // the arrow turns: made anew
    EXPECT_EQ(arrow.made, 1);
    EXPECT_EQ(arrow.dropped, 1);
    // An empty sub removes its label instead of leaving a blank one: one widget dropped and none
    // made.
    const Churn noSub = churnOf(tile, [&] { tile->setSub(QString()); });
    EXPECT_EQ(noSub.made, 0);
    EXPECT_EQ(noSub.dropped, 1);
    // The day plan withdrawn: the bar goes and the tag turns to its warning form.
    const Churn unplanned = churnOf(plan, [&] {
        // The shift plan is still 100 in this copy; a day plan of 0 is enough for the row to count
        // as unplanned.
        PlanRow none = coal;
        none.dayPlan = 0;
        plan->setRows({none});
    });
    EXPECT_EQ(unplanned.made, 3) << "the warning tag, its dot and its label";
    EXPECT_EQ(unplanned.dropped, 3) << "the bar, the old tag and its label";
    EXPECT_EQ(plan->findChild<ThinBar*>(QStringLiteral("plan_card.bar")), nullptr);
    // The copy starts from coal and not from the updated row, so the hauled figure is back at 40.0
    // rather than 100.
    EXPECT_EQ(plan->findChild<QLabel*>(QStringLiteral("plan_card.detail"))->text(),
              QStringLiteral("hauled 40.0 this shift · nothing planned"));
    // The count falls from 7 to 0, and at 0 the badge is removed rather than showing a zero.
    const Churn badge = churnOf(filter, [&] { filter->setCount(0); });
    EXPECT_EQ(badge.made, 0);
    EXPECT_EQ(badge.dropped, 1);
}

// The gallery is walked once per theme, as a widget might set a sheet in one theme and not in the
// other.
TEST(KitStyle, NoWidgetOfTheKitHoldsASheetOfItsOwn) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        ThemedWindow w({1200, 900}, b);
        auto* gallery = new KitGallery(nullptr, {}, &w.window);
        gallery->setGeometry(w.window.rect());
        gallery->show();
        QCoreApplication::processEvents();
        int looked = 0;
        // findChildren searches the whole tree below the gallery, so widgets nested inside the
        // elements are looked at too.
        for (QWidget* one : gallery->findChildren<QWidget*>()) {
            ++looked;
            EXPECT_TRUE(one->styleSheet().isEmpty())
                << one->metaObject()->className() << " " << one->objectName().toStdString();
        }
        // A gallery that came up empty would pass the loop without a single check; this lower
        // bound rules that out.
        EXPECT_GT(looked, 200);
        EXPECT_GE(gallery->tappables.size(), 9);
        w.grab(QStringLiteral("kit_gallery_unit_%1.png").arg(b == Brightness::light ? "light" : "dark"));
    }
}

}  // namespace

namespace {

// While loading, the bar holds a placeholder as a child. It appears with setLoading(true) and has
// to be gone as soon as setLoading(false) returns, since no events are processed before the check.
TEST(KitInPlace, APlanBarTurnsToItsPlaceholderAndBackInPlace) {
    ThemedWindow w({400, 100});
    auto* bar = new PlanBar({.actual = 10, .plan = 100}, &w.window);
    bar->setGeometry(0, 0, 300, PlanBar::kHeight);
    bar->show();
    EXPECT_EQ(bar->findChild<SkeletonBox*>(), nullptr);
    bar->setLoading(true);
    auto* box = bar->findChild<SkeletonBox*>();
    ASSERT_TRUE(box);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->height(), 8);
    bar->setFigures(20, 40, 100);  // figures while loading wait for the bar
    // The same pointer is expected, so new figures neither remove the placeholder nor make
    // another.
    EXPECT_EQ(bar->findChild<SkeletonBox*>(), box);
    bar->setLoading(false);
    EXPECT_EQ(bar->findChild<SkeletonBox*>(), nullptr);
    // The fill comes from the figures given while loading: they were kept and take effect once the
    // bar is back.
    EXPECT_DOUBLE_EQ(bar->geometry().fill, 0.16);
}

// A tile made before it reaches a dark window draws its figure in the dark
// theme's figure colour, not in the colour of the theme it was made in.
TEST(KitStyle, ATilesFigureTakesTheColourOfTheThemeItStandsIn) {
    ThemedWindow w({400, 200}, Brightness::dark);
    auto* tile = new StatTile({.label = QStringLiteral("Actual"), .value = QStringLiteral("8,888.8")});
    // The tile is made without a parent and so outside the dark window. Moving it in must make it
    // take up the window's theme. Qt hides a widget when its parent changes, so show() has to come
    // after this.
    tile->setParent(&w.window);
    tile->setGeometry(0, 0, 300, tile->sizeHint().height());
    tile->show();
    QCoreApplication::processEvents();
    // The text style may leave its colour unset; the figure is then expected in the scheme's
    // on-surface colour.
    const QColor ink = AppThemeContext::appText(tile).kpiFigure.color.value_or(AppThemeContext::scheme(tile).onSurface);
    const QImage img = tile->findChild<QWidget*>(QStringLiteral("stat.value"))->grab().toImage();
    // Glyph edges are blended with the background, so an exact match would miss much of the
    // figure. Pixels within 24 of the ink in every channel are counted, and more than 40 of them
    // must be there for the figure to count as drawn in it.
    int near = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            near += std::abs(c.red() - ink.red()) < 24 && std::abs(c.green() - ink.green()) < 24 &&
                    std::abs(c.blue() - ink.blue()) < 24;
        }
    EXPECT_GT(near, 40) << "the figure shows in " << ink.name().toStdString();
}

}  // namespace
