// The owed list (order, hidden zero counts, the count chip, a pending
// detail, the nothing-owed line, the placeholder card) and the kind rows
// (which figures count, standing words, colours, gauge, note, skeleton).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/components/cards/achievement_gauge.h"
#include "app/components/cards/card_tap.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/kind_rows.h"
#include "app/components/cards/owed_list.h"
#include "app/components/common/ledger.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "support/themed_window.h"

using namespace qrd;
using namespace qrd::test;

namespace {

// Fills just the three fields that ordering and hiding depend on; the tap handler and the detail
// keep their defaults.
OwedItem item(const char* title, int count, OwedSeverity s) {
    return {.title = QString::fromLatin1(title), .count = count, .severity = s};
}

// Reduces the rows to their titles, so one list comparison checks both which rows are shown and
// their order.
QStringList titles(const QList<OwedItem>& items) {
    QStringList out;
    for (const OwedItem& i : items) out << i.title;
    return out;
}

// visibleRows is static, so these cases need no widget. In the first case b1 (count 2) stands
// before b2 (count 4) because both are blocking and b1 was given first: the count plays no part in
// the order, and a sort that is not stable could swap equal severities.
TEST(OwedListTest, VisibleRowsGoMostSevereFirstKeepingTheGivenOrderAndDropZeroCounts) {
    using S = OwedSeverity;
    struct Case {
        const char* name;
        QList<OwedItem> items;
        QStringList shown;
    } cases[] = {
        {"info, blocking, warning, blocking",
         {item("i", 1, S::info), item("b1", 2, S::blocking), item("w", 3, S::warning), item("b2", 4, S::blocking)},
         {"b1", "b2", "w", "i"}},
        {"zero and negative counts are left out",
         {item("a", 0, S::blocking), item("b", -1, S::warning), item("c", 1, S::info)},
         {"c"}},
        {"nothing owed", {item("a", 0, S::blocking)}, {}},
        {"no items", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(OwedList::visibleRows(c.items)), c.shown);
    }
}

// One list with three rows covers the chip, the detail and the tap; a second list with nothing to
// show covers the empty state. The items are already given in severity order, so row i can be
// compared with want[i].
TEST(OwedListTest, RowsChipsPendingDetailAndTheNothingOwedLine) {
    ThemedWindow w({500, 600});
    int sent = 0;
    auto* footer = new QLabel(QStringLiteral("Confirm yesterday"));
    // The list is a child of the window, which frees it. The first item carries a detail and is
    // marked pending at once, the combination in which the placeholder must win over the text.
    auto* list = new OwedList({.title = QStringLiteral("Still owed"),
                               .items = {{.title = QStringLiteral("Unsent on this device"), .count = 1234,
                                          .onTap = [&] { ++sent; }, .severity = OwedSeverity::blocking,
                                          .detail = QStringLiteral("send now"), .detailPending = true},
                                         {.title = QStringLiteral("Hours with no record"), .count = 2,
                                          .severity = OwedSeverity::warning, .detail = QStringLiteral("08:00")},
                                         {.title = QStringLiteral("Yesterday not confirmed"), .count = 1}},
                               .emptyText = QStringLiteral("Nothing owed"),
                               .footer = footer,
                               .key = QStringLiteral("dash.clerk.owed")},
                              &w.window);
    list->show();
    EXPECT_EQ(list->objectName(), "dash.clerk.owed");
    ASSERT_EQ(list->rows().size(), 3);
    EXPECT_FALSE(list->showsNothingOwed());
    // Dividers stand between rows and not around them, so three rows give two.
    EXPECT_EQ(list->findChild<LedgerIndex*>()->dividerCount(), 2);
    const auto& s = AppThemeContext::scheme(list);
    const auto& c = AppThemeContext::appColors(list);
    // What the row at the same index must show. The count 1234 comes out grouped as "1,234", and
    // the third item names no severity, so its colours are those of the default one.
    struct Want {
        QString chip;
        QColor fill, ink;
        bool pending;
        QString detail;
    } want[] = {{"1,234", s.errorContainer, s.onErrorContainer, true, ""},
                {"2", c.warnContainer, c.onWarnContainer, false, "08:00"},
                {"1", s.surfaceContainerHigh, s.onSurfaceVariant, false, ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        OwedRow* row = list->rows()[i];
        EXPECT_EQ(row->chip()->text(), want[i].chip);
        EXPECT_EQ(row->chip()->fill(), want[i].fill);
        EXPECT_EQ(row->chip()->textColor(), want[i].ink);
        EXPECT_EQ(row->detailPending(), want[i].pending) << "a pending detail shows its placeholder over the text";
        EXPECT_EQ(row->detailText(), want[i].detail);
    }
    // The tap target is a child of the row, so the key goes to it and not to the row. Space must
    // run the item's onTap exactly once.
    auto* tap = list->rows()[0]->findChild<CardTap*>();
    tap->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tap, Qt::Key_Space);
    EXPECT_EQ(sent, 1);
    // The footer was made without a parent, so having one now shows that the list has taken it in.
    EXPECT_EQ(footer->parentWidget() != nullptr, true);

    // Every count at 0: the nothing-owed line, and the footer still.
    auto* footer2 = new QLabel(QStringLiteral("note"));
    // The item list is not empty here, but its single count of 0 leaves no visible row. The choice
    // of the nothing-owed line must therefore follow the visible rows and not the items passed in.
    OwedList none({.title = QStringLiteral("Waiting on me"), .items = {item("a", 0, OwedSeverity::blocking)},
                   .emptyText = QStringLiteral("Nothing waiting"), .footer = footer2});
    EXPECT_TRUE(none.showsNothingOwed());
    auto* text = none.findChild<QLabel*>(QStringLiteral("owed.nothing.text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Nothing waiting");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), AppThemeContext::appColors(&none).good);
    EXPECT_EQ(none.card()->footer(), footer2);
}

// Guards the row's layout against a detail that is squeezed beside other parts or clipped at the
// bottom. It needs a real window and layout, because the widths and heights are read after the
// layout has run.
TEST(OwedListTest, ADetailTakesTheRowsWidthAndIsNotCutOff) {
    ThemedWindow w({520, 400});
    auto* v = new QVBoxLayout(&w.window);
    auto* list = new OwedList({.title = QStringLiteral("Before you close"),
                               .items = {{.title = QStringLiteral("Refused by the server"),
                                          .count = 1,
                                          .severity = OwedSeverity::warning,
                                          .detail = QStringLiteral("POST downtime refused (403)")}},
                               .emptyText = QStringLiteral("Nothing owed")});
    v->addWidget(list);
    v->addStretch(1);
    // Layout requests are posted events, and handling one can post another when a label's height
    // follows its width, so a single pass may leave sizes that are not final.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(list->rows().size(), 1);
    OwedRow* row = list->rows()[0];
    auto* detail = row->findChild<QLabel*>(QStringLiteral("owed.detail"));
    ASSERT_TRUE(detail);
    auto* title = row->findChild<QLabel*>(QStringLiteral("owed.title"));
    EXPECT_EQ(detail->width(), title->width()) << "the detail stands as wide as the title";
    // heightForWidth is the height the wrapped text needs at the width it really got; anything
    // lower would hide a line.
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width())) << "all of its lines show";
    // One and a half lines is the limit between one line and two: with a spacing of 20 the bound
    // is 30, which one line meets and two lines at 40 do not.
    EXPECT_LE(detail->height(), detail->fontMetrics().lineSpacing() * 3 / 2) << "a short detail takes one line";
}

TEST(OwedListTest, ThePlaceholderCardShowsTheTitleAndItsRows) {
    // skeletonRows alone asks for the placeholder; no items are given. That must not be taken for
    // an empty list, which is why showsNothingOwed is checked to be false below.
    OwedList list({.title = QStringLiteral("Before you close"), .skeletonRows = 3, .skeletonSubtitle = true});
    EXPECT_TRUE(list.placeholder());
    EXPECT_EQ(list.card()->title(), "Before you close");
    EXPECT_EQ(list.findChildren<OwedRowSkeleton*>().size(), 3);
    EXPECT_EQ(list.findChild<LedgerIndex*>()->dividerCount(), 2);
    EXPECT_FALSE(list.showsNothingOwed());
    EXPECT_TRUE(list.findChild<SkeletonCard*>());
    // The skeleton bars carry no text, so the accessible name is what tells a screen reader that
    // the card is loading.
    EXPECT_EQ(list.findChild<SkeletonCard*>()->accessibleName(), "Loading");
}

// Variance and percent are passed in and not worked out from plan and actual, so a case can hold
// figures that a row without a plan must ignore. The label is fixed to "Coal", which the toString
// check relies on.
KindRow kind(std::optional<double> plan, double actual, std::optional<double> variance, std::optional<double> percent,
             PlanStanding standing, std::optional<QString> note = std::nullopt) {
    return {.label = QStringLiteral("Coal"), .plan = plan, .actual = actual, .variance = variance,
            .percent = percent, .standing = standing, .note = note};
}

QString textOf(const QWidget* line, const char* key) {
    auto* l = line->findChild<QLabel*>(QString::fromLatin1(key));
    return l ? l->text() : QStringLiteral("<none>");
}

TEST(KindRowsTest, WhichFiguresCountAndHowAKindStands) {
    // The lines below are built without a parent, while the expected colours come from the window,
    // so both must resolve to the same theme for the comparison to hold.
    ThemedWindow w({500, 300});
    const auto& s = AppThemeContext::scheme(&w.window);
    const auto& c = AppThemeContext::appColors(&w.window);
    struct Case {
        const char* name;
        KindRow row;
        QString plan, percent, word;
        // Whether the line holds an AchievementGauge and a VarianceCell. They are separate because
        // a plan without a standing still has a variance but gets no gauge.
        bool gauge, varCell;
        QColor percentColour;
    } cases[] = {
        {"no plan: dashes, no word, no gauge, whatever the row carries",
         kind(std::nullopt, 210, 12, 104, PlanStanding::onPlan), "\u2014", "\u2014", "<none>", false, false, s.onSurface},
        {"close at 95 %", kind(1200, 1140, -60, 95, PlanStanding::close), "1,200.0", "95.0%", "close", true, true,
         c.onWarnContainer},
        {"a plan but no standing", kind(1200, 600, -600, 50, PlanStanding::none), "1,200.0", "50.0%", "<none>", false,
         true, s.onSurface},
        {"on plan", kind(100, 104, 4, 104, PlanStanding::onPlan), "100.0", "104.0%", "on plan", true, true, c.good},
        {"behind", kind(100, 40, -60, 40, PlanStanding::behind), "100.0", "40.0%", "behind", true, true, s.error},
    };
    // The plan decides first: without one, the row's variance of 12, percent of 104 and standing
    // are all ignored. With a plan the figures show, and the standing then decides the word, the
    // gauge and the percent colour. For the close case 1140 of 1200 is 95 % and 60 short.
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        KindLine line(one.row);
        EXPECT_EQ(textOf(&line, "kindRows.plan"), one.plan);
        EXPECT_EQ(textOf(&line, "kindRows.percent"), one.percent);
        EXPECT_EQ(textOf(&line, "kindRows.standing"), one.word);
        EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("kindRows.percent"))->palette().color(QPalette::WindowText),
                  one.percentColour);
        EXPECT_EQ(line.findChild<AchievementGauge*>() != nullptr, one.gauge);
        EXPECT_EQ(line.findChild<VarianceCell*>() != nullptr, one.varCell);
        // Without a variance cell a plain label with a dash takes its place, so the column is not
        // left blank.
        if (!one.varCell) {
            EXPECT_EQ(textOf(&line, "kindRows.var"), "\u2014");
        }
        if (one.gauge) {
            const auto v = line.findChild<AchievementGauge*>()->options().value;
            // The gauge gets the percent as it is, with the marker at 100 for the plan: the
            // on-plan case passes 104, past its marker, and is not cut to 100.
            EXPECT_EQ(*v, (GaugeValue{.value = *one.row.percent, .marker = 100}));
        }
    }
    // A variance of 0 has no arrow and the muted colour; an empty note adds nothing.
    KindLine zero(kind(100, 100, 0, 100, PlanStanding::onPlan, QString()));
    auto* cell = zero.findChild<VarianceCell*>();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->showsArrow());
    EXPECT_EQ(cell->color(), s.onSurfaceVariant);
    // The note is an optional that holds a null string, so it does have a value. The line must
    // look at the text as well, or it would add an empty label.
    EXPECT_EQ(zero.findChild<QLabel*>(QStringLiteral("kindRows.note")), nullptr);
    KindLine noted(kind(100, 100, 0, 100, PlanStanding::onPlan, QStringLiteral("incl. dozer gain 120.0")));
    EXPECT_EQ(textOf(&noted, "kindRows.note"), "incl. dozer gain 120.0");
    // The text form has the label, actual, plan and standing, with plain numbers: 1140 and not the
    // grouped, one-decimal form of the row.
    EXPECT_EQ(kind(1200, 1140, -60, 95, PlanStanding::close).toString(), "KindRow(Coal 1140 of 1200, close)");
}

// Loading wins over the rows given: one row is passed, yet three placeholder kinds stand and
// lines() stays empty.
TEST(KindRowsTest, TheSkeletonAlwaysShowsThreeKinds) {
    KindRows rows({.rows = {kind(100, 50, -50, 50, PlanStanding::behind)}, .loading = true});
    const auto kinds = rows.findChildren<QWidget*>(QStringLiteral("kindRows.skeleton"));
    ASSERT_EQ(kinds.size(), 3);
    QStringList labels;
    for (auto* k : kinds) labels << textOf(k, "kindRows.label");
    // findChildren goes through the children in their order, so this comparison checks the order
    // of the kinds too.
    EXPECT_EQ(labels, QStringList({"Coal", "Waste", "Rehandle"}));
    EXPECT_EQ(rows.findChildren<AchievementGaugeSkeletonBar*>().size(), 3);
    EXPECT_EQ(rows.findChildren<KindDivider*>().size(), 2);
    EXPECT_TRUE(rows.lines().isEmpty());
    // Neither rows nor loading: nothing is drawn, and no divider is left over.
    KindRows empty(KindRowsOptions{});
    EXPECT_TRUE(empty.lines().isEmpty());
    EXPECT_TRUE(empty.findChildren<KindDivider*>().isEmpty());
}

}  // namespace
