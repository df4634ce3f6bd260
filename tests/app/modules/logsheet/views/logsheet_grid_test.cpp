// The hour grid's arithmetic and its widget: forms, landing, taps, metrics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/theme/app_theme.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

using namespace qrd;
using namespace qrd::grid_layout;
using qrd::test::waitFor;

namespace {

// The expected sums below are written for these two sets, so a changed width in either set shifts
// the worked numbers in nearly all the layout tests.
const GridMetrics& desk = GridMetrics::desktop();
const GridMetrics& compact = GridMetrics::compactSet();

// The sets are compared field by field against literals, so a changed metric fails here first,
// before the sums built on it fail elsewhere.
TEST(GridMetricsTest, TheTwoSetsAndTheLiveCellFitsItsColumn) {
    EXPECT_EQ(GridMetrics::of(FormFactor::desktop), desk);
    EXPECT_EQ(GridMetrics::of(FormFactor::tablet), compact);
    EXPECT_EQ(GridMetrics::of(FormFactor::mobile), compact);
    EXPECT_EQ(desk, (GridMetrics{false, 164, 52, 104, 60, 72, 48, 38, 28, 30, 40}));
    EXPECT_EQ(compact, (GridMetrics{true, 104, 40, 120, 56, 0, 58, 28, 32, 24, 44}));
    // The live cell holds minus, count and plus side by side, so their widths together must stay
    // within the live column in both sets.
    for (const GridMetrics* m : {&desk, &compact}) {
        EXPECT_LE(m->minusWidth + m->countWidth + m->plusWidth, m->liveWidth);
    }
    EXPECT_EQ(desk.totalsWidth(), 132);
    EXPECT_EQ(compact.totalsWidth(), 56) << "a BCM width of 0 hides the column";
}

// A compact grid falls back to the single form only when it has a live column and a bounded width
// too small for name, totals, 2 px and hours. At 700 that leaves 700 - 104 - 56 - 2 = 538, short
// of the 560 the hours need; 722 is the first width that fits.
TEST(GridLayoutTest, FormByMetricsFocusAndOfferedWidth) {
    struct Case {
        const char* name;
        const GridMetrics* m;
        int focus;
        // An empty width means the grid is offered no limit, so the hours are taken to fit.
        std::optional<int> offered;
        Form form;
    } cases[] = {
        {"compact, 700 wide: 538 left for 560 of hours", &compact, 4, 700, Form::single},
        {"compact, 800 wide: 638 left", &compact, 4, 800, Form::scrolling},
        {"compact, exactly enough: 104+56+2+560", &compact, 4, 722, Form::scrolling},
        {"compact, one short", &compact, 4, 721, Form::single},
        {"compact without a live column", &compact, -1, 300, Form::scrolling},
        {"compact, focus past the last column", &compact, 12, 300, Form::scrolling},
        {"compact, unbounded", &compact, 4, std::nullopt, Form::scrolling},
        {"desktop never narrows", &desk, 4, 300, Form::scrolling},
    };
    // All cases use twelve hours, so focus 12 is one past the last index and counts as having no
    // live column, the same as -1.
    for (const auto& k : cases) EXPECT_EQ(formFor(*k.m, 12, k.focus, k.offered), k.form) << k.name;
    // The live column replaces an ordinary one rather than adding to it: 11 x 40 + 120 = 560.
    // Without a focus all twelve are ordinary, 12 x 40 = 480.
    EXPECT_EQ(contentWidth(compact, 12, 4), 560);
    EXPECT_EQ(contentWidth(compact, 12, -1), 480);
    // The same sum written the other way: twelve columns of 52, plus the 52 by which the live 104
    // exceeds an ordinary column, 676 in all.
    EXPECT_EQ(contentWidth(desk, 12, 0), 12 * 52 + 52);
    EXPECT_EQ(singleNameWidth(compact, 700), 522) << "700 - 56 - 2 - 120: the live column keeps its own width";
    EXPECT_EQ(singleNameWidth(compact, 396), 218) << "a phone's card";
    // The subtraction alone would give 250 - 56 - 2 - 120 = 72, so the set's own 104 takes over.
    EXPECT_EQ(singleNameWidth(compact, 250), 104) << "never below the name width";
}

// The arguments are metrics, hours, focus, visible width and the focus landed on before. An empty
// result means leave the scroll position alone, which differs from 0, a real order to go to the
// start.
TEST(GridLayoutTest, LandingPutsTheLiveColumnAtTheRightEdgeOncePerFocus) {
    // 12 desktop hours with a live column: 676 wide.
    EXPECT_EQ(landingOffset(desk, 12, 8, 400, std::nullopt), 8 * 52 + 104 - 400);
    // The live column ends at 52 + 104 = 156, well inside the 400 visible, so the raw offset of
    // -244 becomes 0.
    EXPECT_EQ(landingOffset(desk, 12, 1, 400, std::nullopt), 0) << "clamped at the start";
    EXPECT_EQ(landingOffset(desk, 12, 11, 400, std::nullopt), 676 - 400) << "clamped at the end";
    // The previous focus is what keeps a later layout pass from pulling the user's scrolling back.
    EXPECT_EQ(landingOffset(desk, 12, 8, 400, 8), std::nullopt) << "the same focus again";
    EXPECT_EQ(landingOffset(desk, 12, 9, 400, 8), 9 * 52 + 104 - 400) << "a new focus lands";
    // With 676 visible for 676 of content there is nothing to scroll, so no landing is asked for
    // even though none has happened yet.
    EXPECT_EQ(landingOffset(desk, 12, 8, 676, std::nullopt), std::nullopt) << "all fits";
}

// The running widths are 52, 156, 208 and 260. A position belongs to the first column whose
// running width is greater than it, so a left edge is inside its column and a right edge belongs
// to the next.
TEST(GridLayoutTest, TapsFallInTheColumnTheirRunningWidthPasses) {
    const QList<int> widths = columnWidths(desk, 4, 1);
    EXPECT_EQ(widths, (QList<int>{52, 104, 52, 52}));
    EXPECT_EQ(columnAt(0, widths), 0);
    EXPECT_EQ(columnAt(51.9, widths), 0);
    EXPECT_EQ(columnAt(52, widths), 1);
    EXPECT_EQ(columnAt(155.9, widths), 1);
    EXPECT_EQ(columnAt(156, widths), 2);
    // 260 is the full width of the four columns, so it already lies outside; callers must handle
    // the empty result.
    EXPECT_EQ(columnAt(260, widths), std::nullopt) << "beyond the last column";
}

TEST(GridLayoutTest, CardWidthAndSkeletonColumnsFollowThePage) {
    EXPECT_EQ(cardWidth(1440, FormFactor::desktop), 1036);
    EXPECT_EQ(cardWidth(1024, FormFactor::tablet), 1000) << "the page's width, not the window's";
    EXPECT_EQ(hourColumnsThatFit(desk, 1036), 12);
    // 396 - 104 - 56 - 2 leaves 234, which holds five whole 40 px columns; the remaining 34 px are
    // not rounded up to a sixth. No live column is counted here.
    EXPECT_EQ(hourColumnsThatFit(compact, 396), 5);
    // The name and totals alone are wider than 100, yet the count stays at one and does not drop
    // to zero or below.
    EXPECT_EQ(hourColumnsThatFit(compact, 100), 1);
}

// In the scrolling form the name column gets what is left after totals, 2 px and the full hours;
// in the single form only the live column is subtracted. Both are held at the set's own name width
// from below, as with desktop at 600, where 600 - 132 - 2 - 676 is negative.
TEST(GridLayoutTest, TheNameColumnTakesTheWidthTheHoursAndTotalsLeave) {
    struct Case {
        const char* name;
        const GridMetrics* m;
        Form form;
        int focus;
        std::optional<int> offered;
        int width;
    } cases[] = {
        {"unbounded: the set's own", &compact, Form::scrolling, 4, std::nullopt, 104},
        {"compact on a tablet card: 968 - 56 - 2 - 560", &compact, Form::scrolling, 4, 968, 350},
        {"compact, exactly the hours: the set's own", &compact, Form::scrolling, 4, 722, 104},
        {"compact without a live column: 12 x 40 of hours", &compact, Form::scrolling, -1, 800, 262},
        {"desktop wider than its hours: 1000 - 132 - 2 - 676", &desk, Form::scrolling, 4, 1000, 190},
        {"desktop narrower than its hours: never below the set's", &desk, Form::scrolling, 4, 600, 164},
        {"single: what the live column leaves", &compact, Form::single, 4, 372, 194},
        {"single, narrow", &compact, Form::single, 4, 300, 122},
        {"single, narrower than the set's own", &compact, Form::single, 4, 250, 104},
    };
    for (const auto& k : cases) EXPECT_EQ(nameWidthFor(*k.m, k.form, 12, k.focus, k.offered), k.width) << k.name;
}

// A tablet card's grid: the truck names read whole and the hour cells end
// where the totals start, at every width the grid is given in turn.
TEST(StickyGridTest, TheTruckNamesReadWholeAndNoBandStandsBeforeTheTotals) {
    test::ThemedWindow page({1100, 300});
    const QStringList fleet{QStringLiteral("NPIT-AD01"), QStringLiteral("NPIT-RD12"), QStringLiteral("NPIT-AD10")};
    QList<GridRow> rows;
    // Rows hold functions that build widgets, not widgets, so the grid can build its parts again
    // when its form or rows change. The inner lambda copies the text because it runs after this
    // call has returned.
    const auto label = [](const QString& t) {
        return [t]() -> QWidget* {
            auto* l = new QLabel(t);
            // The object name is derived from the text, which lets the checks below find a label
            // again without keeping a pointer to it.
            l->setObjectName(QStringLiteral("name.") + t);
            AppTheme::styleText(l, AppThemeContext::appText(nullptr).bodyStrong, Qt::black);
            return l;
        };
    };
    GridRow head;
    head.header = true;
    head.focus = 4;
    head.name = label(QStringLiteral("TRUCK"));
    rows << head;
    for (const QString& f : fleet) {
        GridRow truck;
        truck.focus = 4;
        truck.name = label(f);
        rows << truck;
    }
    for (GridRow& r : rows) {
        // The cells are empty widgets, so only the metrics decide the width of the hours.
        for (int i = 0; i < 12; ++i) r.cells << [] { return new QWidget; };
        r.loadsTotal = label(QStringLiteral("0"));
    }
    auto* grid = new StickyGrid(compact, rows, {}, &page.window);
    grid->show();
    // The same grid is resized in turn, which also checks that a width worked out earlier does not
    // stick. The names get 350, 282 and then 142 px, and all three widths are above the 722 where
    // the compact set would turn to the single form.
    for (const int width : {968, 900, 760}) {
        SCOPED_TRACE(width);
        grid->setGeometry(0, 0, width, grid->sizeHint().height());
        // Laying out can post further events, so the queue is run several times before anything is
        // measured.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(grid->form(), Form::scrolling);
        EXPECT_EQ(grid->nameWidth(), width - 56 - 2 - 560);
        for (const QString& f : fleet) {
            auto* name = grid->findChild<QLabel*>(QStringLiteral("name.") + f);
            ASSERT_TRUE(name);
            // The text is measured with the label's own font, so the check follows the bold style
            // set above and whatever font the machine provides.
            EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << f.toStdString();
        }
        QScrollArea* area = grid->cellsArea();
        ASSERT_TRUE(area);
        EXPECT_EQ(area->viewport()->width(), 560) << "the hours fill the band they have";
        // The header and the trucks all have a total named this way. Any one of them will do,
        // because only the left edge of their shared column is read.
        auto* zero = grid->findChild<QLabel*>(QStringLiteral("name.0"));
        ASSERT_TRUE(zero);
        // Both edges are mapped into the grid's coordinates, since the scroll area and the totals
        // have different parents and their own x values cannot be compared.
        const int cellsEnd = area->mapTo(grid, QPoint(area->width(), 0)).x();
        const int totalsStart = zero->parentWidget()->mapTo(grid, QPoint(0, 0)).x();
        EXPECT_LE(totalsStart - cellsEnd, 2) << "the totals follow the last hour, past its 1 px rule";
    }
}

TEST(DashedBorderTest, RepaintsOnlyForAnotherColour) {
    // The two borders are separate objects with equal colours, so the answer has to come from
    // comparing the colour and not the identity.
    EXPECT_FALSE(DashedBorder(Qt::red).shouldRepaint(DashedBorder(Qt::red)));
    EXPECT_TRUE(DashedBorder(Qt::red).shouldRepaint(DashedBorder(Qt::blue)));
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DashedBorder(Qt::black).paint(p, QSizeF(120, 60));
    // The painter has to finish before the image's pixels are read.
    p.end();
    // Along the straight top edge: 5 drawn, 4 open, starting where the
    // rounded rectangle's outline starts.
    int drawn = 0, open = 0;
    // The range from 20 to 99 keeps clear of the rounded corners. The conditional yields one of
    // the two counters itself, so the increment lands on whichever was chosen.
    for (int x = 20; x < 100; ++x) (qGray(image.pixel(x, 0)) < 200 ? drawn : open)++;
    // A 5 on, 4 off pattern over 80 pixels gives about 44 drawn and 36 open; the lower limits
    // leave room for softened dash ends and for where the pattern starts.
    EXPECT_GT(drawn, 30);
    EXPECT_GT(open, 20);
}

// A grid of `hours` columns: a header and one truck row, with taps recorded.
struct TapGrid {
    QStringList taps;
    // Pass -1 as the focus for a grid without a live column. The header comes first and gets no
    // tap callbacks; the truck row is last, which other tests rely on when they take only that
    // one.
    QList<GridRow> rows(int hours, int focus) {
        const auto text = [](const QString& t) { return [t]() -> QWidget* { return new QLabel(t); }; };
        GridRow head;
        head.header = true;
        head.focus = focus;
        head.name = text(QStringLiteral("TRUCK"));
        GridRow truck;
        truck.focus = focus;
        truck.name = text(QStringLiteral("DT01"));
        for (int i = 0; i < hours; ++i) {
            head.cells << text(QString::number(6 + i));
            truck.cells << text(QString::number(i));
        }
        head.loadsTotal = truck.loadsTotal = text(QStringLiteral("0"));
        truck.onTap = [this] { taps << QStringLiteral("row"); };
        truck.onTapCell = [this](int i) { taps << QStringLiteral("cell %1").arg(i); };
        return {head, truck};
    }
};

// The live column has controls of its own, so a tap on it counts as a tap on the row and reports
// no cell index.
TEST(StickyGridTest, ATapOnTheLiveColumnOrBeyondIsTheRowsTap) {
    test::ThemedWindow page({1100, 300});
    TapGrid t;
    auto* grid = new StickyGrid(desk, t.rows(4, 1), {}, &page.window);
    grid->setGeometry(0, 0, 1000, grid->sizeHint().height());
    grid->show();
    QCoreApplication::processEvents();
    auto* cells = grid->findChild<QWidget*>(QStringLiteral("logsheet.grid.cells"));
    ASSERT_TRUE(cells);
    // The truck row's cells part is the second row frame in the block.
    QWidget* truckCells = nullptr;
    // Only direct children are row frames; a deeper search would also find widgets inside the
    // cells. The header frame sits at y 0, so the one lower down is the truck's.
    for (QWidget* w : cells->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->y() > 0) truckCells = w;
    }
    ASSERT_TRUE(truckCells);
    const int y = truckCells->height() / 2;
    // The columns start at 0, 52, 156 and 208, so the four x positions below fall in columns 0, 1,
    // 2 and 3.
    QTest::mouseClick(truckCells, Qt::LeftButton, {}, QPoint(10, y));    // column 0
    QTest::mouseClick(truckCells, Qt::LeftButton, {}, QPoint(60, y));    // the live column
    QTest::mouseClick(truckCells, Qt::LeftButton, {}, QPoint(170, y));   // column 2
    QTest::mouseClick(truckCells, Qt::LeftButton, {}, QPoint(230, y));   // column 3, the last
    EXPECT_EQ(t.taps, (QStringList{"cell 0", "row", "cell 2", "cell 3"}));
    EXPECT_EQ(truckCells->width(), 260) << "the names take the width the hours leave: nothing past the last";
    // A tap past the last column (a grid whose cells are wider than its
    // hours) is the row's too.
    TapGrid wide;
    GridRow truck = wide.rows(4, 1).last();
    // Called directly because the frame on screen is exactly 260 wide and offers no spot past its
    // last column to click.
    truck.tapCellsAt(desk, 400);
    EXPECT_EQ(wide.taps, (QStringList{"row"}));
    EXPECT_EQ(grid->form(), Form::scrolling);
}

// Rows made again (a row more) give the keyboard back to the control of the
// same name when it was in the old rows, and leave it where it is otherwise.
TEST(StickyGridTest, RowsMadeAgainGiveTheKeyboardBackOnlyFromInside) {
    test::ThemedWindow page({1100, 300});
    TapGrid t;
    const auto withButton = [&](int trucks) {
        QList<GridRow> rows = t.rows(4, 1);
        // Cell 1 is the live column of the truck row. Its builder gives each new button the same
        // object name, the only link between the old button and its replacement.
        rows[1].cells[1] = [] {
            auto* b = new QPushButton(QStringLiteral("+1"));
            b->setObjectName(QStringLiteral("logsheet.plus.dt01"));
            return static_cast<QWidget*>(b);
        };
        // The added rows are plain ones, so the button's name stays unique in the grid and the
        // search for it has one possible result.
        for (int i = 1; i < trucks; ++i) rows << t.rows(4, 1).last();
        return rows;
    };
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &page.window);
    elsewhere->setGeometry(1000, 260, 90, 30);
    elsewhere->show();
    auto* grid = new StickyGrid(desk, withButton(1), {}, &page.window);
    grid->setGeometry(0, 0, 1000, grid->sizeHint().height());
    grid->show();
    QCoreApplication::processEvents();
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "from inside" : "from elsewhere");
        // A QPointer turns null when its widget is destroyed, so the test can tell a rebuilt
        // button from one that was kept.
        QPointer<QWidget> plus = grid->findChild<QWidget*>(QStringLiteral("logsheet.plus.dt01"));
        ASSERT_TRUE(plus);
        (inside ? plus.data() : static_cast<QWidget*>(elsewhere))->setFocus();
        QCoreApplication::processEvents();
        // Two trucks on the first pass and three on the second, so the row count differs from the
        // grid's current one both times and the rows cannot be updated in place.
        EXPECT_FALSE(grid->setRows(withButton(inside ? 2 : 3), {}, QString())) << "a new shape: the rows made again";
        QCoreApplication::processEvents();
        EXPECT_TRUE(plus.isNull()) << "the old button went with its rows";
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        if (inside) {
            EXPECT_EQ(now->objectName(), QStringLiteral("logsheet.plus.dt01"));
            EXPECT_TRUE(grid->isAncestorOf(now));
        } else {
            EXPECT_EQ(now, elsewhere);
        }
    }
}

TEST(StickyGridTest, ACompactGridTooNarrowShowsTheHourStripAndTheLiveColumnAlone) {
    test::ThemedWindow page({800, 400});
    TapGrid t;
    bool strip = false;
    // The builder sets a flag as well as returning a widget, so the test sees both that the grid
    // asked for the strip and that it took it in.
    auto* grid = new StickyGrid(compact, t.rows(12, 4), [&]() -> QWidget* {
        strip = true;
        auto* s = new QLabel(QStringLiteral("strip"));
        s->setObjectName(QStringLiteral("strip"));
        return s;
    }, &page.window);
    // The width is handed over directly, so the grid need not be shown or sized. It leaves 538 for
    // the 560 of hours, which selects the single form.
    grid->arrangeFor(700);
    EXPECT_EQ(grid->form(), Form::single);
    EXPECT_TRUE(strip);
    EXPECT_TRUE(grid->findChild<QWidget*>(QStringLiteral("strip")));
    // The single form has no scrolling band, so this pointer is null there and callers must check
    // it.
    EXPECT_FALSE(grid->cellsArea());
    grid->arrangeFor(800);
    EXPECT_EQ(grid->form(), Form::scrolling);
    // No events are processed after the change of form, so the old strip has to be out of the grid
    // by the time the call returns.
    EXPECT_FALSE(grid->findChild<QWidget*>(QStringLiteral("strip")));
}

TEST(StickyGridTest, TheGridLandsOnceAndLeavesTheUsersScrollingAlone) {
    test::ThemedWindow page({700, 300});
    TapGrid t;
    auto* grid = new StickyGrid(desk, t.rows(12, 9), {}, &page.window);
    grid->setGeometry(0, 0, 600, grid->sizeHint().height());
    grid->show();
    QScrollArea* area = grid->cellsArea();
    ASSERT_TRUE(area);
    QScrollBar* bar = area->horizontalScrollBar();
    const int visible = area->viewport()->width();
    // The viewport is measured, not assumed. If 300 px were visible, the live column's right edge
    // at 572 would give 272, below the end of the range at 376.
    const int expected = std::clamp(9 * 52 + 104 - visible, 0, 676 - visible);
    // The landing may arrive only after the grid has been laid out, so the test waits for the
    // value instead of reading it at once.
    ASSERT_TRUE(waitFor([&] { return bar->value() == expected; })) << bar->value() << " " << expected;
    EXPECT_EQ(grid->landedOn(), 9);
    bar->setValue(0);  // the user scrolls back
    // The new width forces another layout pass while the focus stays at 9, which is the situation
    // where a second landing would throw the user back.
    grid->resize(610, grid->height());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the same hour does not land again";
}

// 300 px is far too narrow for the hours, yet the form stays scrolling because the single form
// needs a live column to show. The landed focus stays empty too.
TEST(StickyGridTest, WithoutALiveColumnNothingLands) {
    test::ThemedWindow page({700, 300});
    TapGrid t;
    auto* grid = new StickyGrid(compact, t.rows(12, -1), {}, &page.window);
    grid->setGeometry(0, 0, 300, grid->sizeHint().height());
    grid->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->form(), Form::scrolling);
    EXPECT_FALSE(grid->landedOn());
}

// Shift+wheel moves the hour cells sideways (1.6 × the scroll delta, held
// to the band); a wheel without Shift leaves them where they are.
TEST(StickyGridTest, ShiftWheelScrollsTheCellsSideways) {
    struct Case {
        const char* name;
        int from;  // -1: the right end
        Qt::KeyboardModifiers modifiers;
        QPoint angle;
        int expected;  // -1: the right end
    } cases[] = {
        {"down with Shift", 0, Qt::ShiftModifier, {0, -120}, 160},
        {"up with Shift", 200, Qt::ShiftModifier, {0, 120}, 40},
        {"a horizontal delta with Shift", 0, Qt::ShiftModifier, {-120, 0}, 160},
        {"up at the start stays", 0, Qt::ShiftModifier, {0, 120}, 0},
        {"down at the end stays", -1, Qt::ShiftModifier, {0, -120}, -1},
        {"without Shift", 0, Qt::NoModifier, {0, -120}, 0},
    };
    for (const auto& k : cases) {
        test::ThemedWindow page({700, 300});
        TapGrid t;
        // No live column, so no landing moves the bar between setting its start value and reading
        // the result.
        auto* grid = new StickyGrid(desk, t.rows(12, -1), {}, &page.window);
        grid->setGeometry(0, 0, 600, grid->sizeHint().height());
        grid->show();
        QCoreApplication::processEvents();
        QScrollArea* area = grid->cellsArea();
        ASSERT_TRUE(area) << k.name;
        QScrollBar* bar = area->horizontalScrollBar();
        // Starting at 200 and moving 160 from 0 both need room; a shorter range would clamp the
        // values and hide a wrong distance.
        ASSERT_GT(bar->maximum(), 300) << k.name;
        bar->setValue(k.from < 0 ? bar->maximum() : k.from);
        const QPointF at(20, 10);
        // The pixel delta is left empty, so the movement can come only from the angle delta.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), k.angle, Qt::NoButton, k.modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so the bar can be read straight away.
        QCoreApplication::sendEvent(area->viewport(), &wheel);
        EXPECT_EQ(bar->value(), k.expected < 0 ? bar->maximum() : k.expected) << k.name;
        // The grid goes first, while the object its tap callbacks point to still exists.
        delete grid;
    }
}

// A part made again gives the keyboard back to its control of the same name
// only when the keyboard was inside the part (the scope) or nowhere.
TEST(FocusByNameTest, TheKeyboardComesBackFromInsideTheScopeOrNowhereButNeverFromADialog) {
    test::ThemedWindow page({800, 600});
    auto* part = new QWidget(&page.window);
    part->setGeometry(0, 0, 300, 100);
    auto* inside = new QPushButton(QStringLiteral("Inside"), part);
    inside->setObjectName(QStringLiteral("inside"));
    auto* again = new QPushButton(QStringLiteral("+1"), part);
    again->setObjectName(QStringLiteral("logsheet.plus.dt01"));
    again->move(100, 0);
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &page.window);
    elsewhere->setObjectName(QStringLiteral("elsewhere"));
    elsewhere->move(0, 200);
    auto* hidden = new QPushButton(QStringLiteral("Hidden"), part);
    hidden->setObjectName(QStringLiteral("hidden"));
    hidden->hide();
    part->show();
    elsewhere->show();
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("logsheet.plus.dt01");

    inside->setFocus();
    EXPECT_EQ(focusedNameIn(part), QStringLiteral("inside"));
    // The focus is inside the other part at this moment, so asking here gives an empty name.
    EXPECT_EQ(focusedNameIn(elsewhere), QString());
    EXPECT_TRUE(restoreFocusByName(part, name, part)) << "from inside the scope";
    EXPECT_EQ(QApplication::focusWidget(), again);

    inside->setFocus();
    EXPECT_FALSE(restoreFocusByName(part, QStringLiteral("hidden"), part)) << "a hidden control takes nothing";
    EXPECT_FALSE(restoreFocusByName(part, QStringLiteral("missing"), part));
    EXPECT_EQ(QApplication::focusWidget(), inside);

    elsewhere->setFocus();
    EXPECT_FALSE(restoreFocusByName(part, name, part)) << "a control outside the scope keeps it";
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);

    // Clearing the focus leaves the application with no focus widget, the state that can follow
    // when a focused control is destroyed.
    QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(restoreFocusByName(part, name, part)) << "from nowhere";
    EXPECT_EQ(QApplication::focusWidget(), again);

    // A dialog over the window keeps the keyboard even with the whole window as the scope.
    auto* field = new QPushButton(QStringLiteral("In the dialog"));
    OverlayLayer::openDialog(&page.window, field);
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The scope is the whole window here, so being outside the scope cannot explain the refusal;
    // the open dialog has to.
    EXPECT_FALSE(restoreFocusByName(part, name, &page.window));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

}  // namespace
