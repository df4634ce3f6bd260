// The shift report's sections on an offscreen window: the pairs side by side
// from 1100 px and stacked under it, the trucks' place on a narrow and a wide
// page, a stop still down in the alert colour and first in the hand-over,
// record texts kept plain, a shift with nothing to draw, a table that
// scrolls sideways, the tiles' rows, and a new report taken in place, drawn
// as the same report made anew would be.
#include "app/modules/reports/views/shift_report_sections.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/components/cards/stat_tile.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/theme/app_theme.h"
#include "support/fixed_tz.h"
#include "tests/app/modules/reports/export/shift_report_sample.h"

namespace qrd::test {
namespace {

using shift_report_sample::sample;

// Each test looks at one window at a time. The window owns the content through Qt parentage, so
// content_ is a plain pointer that stays good only until the next show().
class ShiftSectionsView : public ::testing::Test {
protected:
    // Times in the expected texts, such as 16:30, are local ones, so the zone is held for the
    // whole test. Being declared before window_, it is also destroyed after it.
    FixedTz tz_{"Africa/Johannesburg"};
    std::unique_ptr<QWidget> window_;
    ShiftReportContent* content_ = nullptr;

    // Builds a new window around the report and drops the one before, so a pointer taken from an
    // earlier call dangles after this one. The content does not measure itself here: the caller
    // decides wide or narrow from the width and passes it in, 1100 giving true and 1099 false.
    ShiftReportContent& show(const ShiftReport& report, int width, Brightness brightness = Brightness::light) {
        window_ = std::make_unique<QWidget>();
        AppTheme::applyTo(window_.get(), brightness);
        auto* v = new QVBoxLayout(window_.get());
        v->setContentsMargins(0, 0, 0, 0);
        content_ = new ShiftReportContent(report, width >= shift_report_sections::kWideFrom);
        v->addWidget(content_);
        // The stretch takes what is left of the 4000 px, so the content keeps its own height and
        // the gaps measured between cards are the layout's own.
        v->addStretch(1);
        window_->resize(width, 4000);
        window_->show();
        settle();
        return *content_;
    }
    // A layout pass can post further events, so one round may not be enough; four are run. The
    // qWait also delivers deferred deletes, which processEvents alone leaves waiting, so widgets
    // dropped with deleteLater are gone afterwards.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(1);
        }
    }
    QWidget* keyed(const QString& key) const { return window_->findChild<QWidget*>(key); }
    // Places are given in the window's coordinates, so cards with different parents can be
    // compared directly. A key that is not found gives an empty QRect.
    QRect placeOf(const QString& key) const {
        QWidget* w = keyed(key);
        return w ? QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()) : QRect();
    }
};

TEST_F(ShiftSectionsView, ThePairsStandSideBySideFrom1100PxAndStackUnderIt) {
    show(sample(), 1100);
    const QRect streams = placeOf("reports.shift.streams");
    const QRect diggers = placeOf("reports.shift.diggers");
    EXPECT_EQ(streams.top(), diggers.top()) << "aligned at the top";
    EXPECT_NEAR(streams.width(), diggers.width(), 1) << "two equal halves";
    // QRect::right() is left + width - 1, hence the extra 1. A card at 0 of width 100 has its
    // right at 99, and a neighbour at 110 leaves 110 - 99 - 1 = 10 px between them. The same holds
    // for bottom() in the stacked case.
    EXPECT_EQ(diggers.left() - streams.right() - 1, shift_report_sections::kGap);
    EXPECT_EQ(placeOf("reports.shift.downtime").top(), placeOf("reports.shift.handover").top());

    // One pixel less is enough to stack the pair, and with the window's margins at 0 each card
    // then has the full 1099 px.
    show(sample(), 1099);
    const QRect narrowStreams = placeOf("reports.shift.streams");
    const QRect narrowDiggers = placeOf("reports.shift.diggers");
    EXPECT_EQ(narrowStreams.left(), narrowDiggers.left());
    EXPECT_EQ(narrowDiggers.top() - narrowStreams.bottom() - 1, shift_report_sections::kGap) << "one above the other";
    EXPECT_EQ(narrowStreams.width(), 1099);
}

TEST_F(ShiftSectionsView, WithoutTrucksTheMachinesFollowTheHandOverOrStandInTheRightHalf) {
    ShiftReport r = sample();
    r.trucks.clear();
    show(r, 800);
    // The card may be missing or merely hidden; both count as no trucks.
    EXPECT_FALSE(keyed("reports.shift.trucks") && keyed("reports.shift.trucks")->isVisible());
    EXPECT_EQ(placeOf("reports.shift.machines").top() - placeOf("reports.shift.handover").bottom() - 1,
              shift_report_sections::kGap)
        << "the machines card directly after the hand-over";

    show(r, 1440);
    EXPECT_FALSE(keyed("reports.shift.trucks") && keyed("reports.shift.trucks")->isVisible());
    // Past 720 px the machines card is still in the right half, so it was not widened or moved
    // left to fill the trucks' place.
    EXPECT_GT(placeOf("reports.shift.machines").left(), 1440 / 2) << "the left half stays empty";

    show(sample(), 1440);
    EXPECT_TRUE(keyed("reports.shift.trucks")->isVisible());
    EXPECT_LT(placeOf("reports.shift.trucks").left(), placeOf("reports.shift.machines").left());
}

TEST_F(ShiftSectionsView, AStopStillDownIsInTheAlertColourAndFirstInTheHandOver) {
    ShiftReport r = sample();
    // With a single stop left, there is exactly one time label to find, and the first hand-over
    // item must be about that stop.
    r.stops = {r.stops[1]};  // the hose, still down
    // The minutes by cause are a field of their own in the report and do not follow from an edit
    // to the stops, so they are set to match by hand.
    r.minutesByCause = {{DowntimeCategory::engineering, 90}};
    // The colour is compared with the scheme read from the content after each show, so the check
    // holds for both brightnesses without naming a colour.
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        show(r, 1024, b);
        const ColorScheme& s = AppThemeContext::scheme(content_);
        const auto whens = content_->findChildren<QLabel*>("reports.shift.stop.when");
        ASSERT_EQ(whens.size(), 1);
        // The length shown is 90 minutes although the two times lie 150 minutes apart, so it
        // cannot be taken for their difference.
        EXPECT_EQ(whens[0]->text(), QStringLiteral("16:30 \u2013 19:00 \u00B7 1 h 30"));
        EXPECT_EQ(whens[0]->palette().color(QPalette::WindowText), s.error);
        const auto items = content_->findChildren<QLabel*>("reports.shift.handover.item");
        ASSERT_FALSE(items.isEmpty());
        EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("EX02 still down"))) << items[0]->text().toStdString();
        EXPECT_EQ(items[0]->palette().color(QPalette::WindowText), s.error);
    }
    ShiftReport ended = sample();
    // Whether a stop is open and whether it is listed as still down are separate fields, so both
    // are changed to make a report that agrees with itself.
    ended.stops[1].open = false;
    ended.stillDown.clear();
    show(ended, 1024);
    for (QLabel* when : content_->findChildren<QLabel*>("reports.shift.stop.when"))
        EXPECT_EQ(when->palette().color(QPalette::WindowText), AppThemeContext::scheme(content_).onSurfaceVariant);
}

TEST_F(ShiftSectionsView, RecordTextsStayPlainText) {
    ShiftReport r = sample();
    r.streams[0].name = QStringLiteral("<b>Coal</b>");
    r.stops[1].description = QStringLiteral("<i>Hose</i> & <u>pump</u>");
    // The hand-over reads its own copy of the stop, so the marked-up description has to be put
    // there as well.
    r.stillDown[0].description = r.stops[1].description;
    r.clerkName = QStringLiteral("<font color=red>Thandi</font>");
    show(r, 1440);
    int marked = 0;
    for (QLabel* label : content_->findChildren<QLabel*>()) {
        // A QLabel left at its default format guesses rich text from tags like these and would
        // swallow them. Labels without a '<' have nothing to prove and are passed over.
        if (!label->text().contains(u'<')) continue;
        ++marked;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    // The stream's name is not among the three: it is a table cell rather than a label, and is
    // checked through shownText below.
    EXPECT_GE(marked, 3) << "the clerk, the stop and the hand-over item";
    auto* table = content_->findChild<ShiftTable*>("reports.shift.streams.table");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->shownText(0, 0), QStringLiteral("<b>Coal</b>"));
    // One label with the right text is enough, wherever that stop stands in the list. The dash and
    // the cause before it are added by the section, with the record's own text following
    // untouched.
    bool seen = false;
    for (QLabel* label : content_->findChildren<QLabel*>("reports.shift.stop.what"))
        seen = seen || label->text() == QStringLiteral("Engineering \u2014 <i>Hose</i> & <u>pump</u>");
    EXPECT_TRUE(seen);
}

TEST_F(ShiftSectionsView, AShiftWithNoStreamDiggerOrStopHasNothingToDraw) {
    ShiftReport r = sample();
    r.streams.clear();
    r.diggers.clear();
    r.stops.clear();
    r.stillDown.clear();
    r.minutesByCause.clear();
    show(r, 1440);
    for (const char* key : {"reports.shift.streams.empty", "reports.shift.diggers.empty"})
        EXPECT_TRUE(keyed(key) && keyed(key)->isVisible()) << key;
    EXPECT_EQ(static_cast<QLabel*>(keyed("reports.shift.streams.empty"))->text(), "Nothing to draw for this shift.");
    EXPECT_FALSE(keyed("reports.shift.downtime.empty")->isVisible()) << "the downtime card says nothing of it";
    // The full sample has four plots; the streams, the diggers and the downtime each lose theirs
    // when their lists are empty.
    EXPECT_EQ(content_->plots().size(), 1) << "only production by hour has something to draw";
    auto* streams = content_->findChild<ShiftTable*>("reports.shift.streams.table");
    auto* diggers = content_->findChild<ShiftTable*>("reports.shift.diggers.table");
    ASSERT_TRUE(streams && diggers);
    // The streams table adds a total row to its streams, 0 + 1 = 1, while the diggers table has no
    // such row and comes out empty.
    EXPECT_EQ(streams->table().rows.size(), 1) << "the total row alone";
    EXPECT_TRUE(diggers->table().rows.isEmpty());
    EXPECT_TRUE(diggers->isVisible()) << "a table holding only its header";
}

TEST_F(ShiftSectionsView, ATableUnder86PxAColumnScrollsSideways) {
    show(sample(), 420);
    auto* table = content_->findChild<ShiftTable*>("reports.shift.diggers.table");
    ASSERT_TRUE(table);
    // Makes sure that the case is the one meant: six columns at 86 px need 516 px, more than a 420
    // px window can give.
    ASSERT_LT(table->width(), 6 * shift_report_sections::kColumnNeeds);
    EXPECT_TRUE(table->scrolls());
    EXPECT_EQ(table->contentWidth(), 6 * shift_report_sections::kColumnNeeds);
    EXPECT_TRUE(table->scrollBar()->isVisible());
    // The bar runs over just the hidden part: a table 400 px wide with 516 px of content would
    // scroll from 0 to 116.
    EXPECT_EQ(table->scrollBar()->maximum(), table->contentWidth() - table->width());
    EXPECT_EQ(table->height(), table->heightForWidth(table->width())) << "room for its bar";
    show(sample(), 1440);
    // The first table went with its window, so it has to be looked up again in the new one.
    table = content_->findChild<ShiftTable*>("reports.shift.diggers.table");
    EXPECT_FALSE(table->scrolls());
    EXPECT_FALSE(table->scrollBar()->isVisible());
}

// A cell shows its whole text while it fits the cell less the 8 px gap
// between two columns' texts, in the first column and the others alike, and
// cuts it only past that.
TEST_F(ShiftSectionsView, ACellCutsItsTextOnlyPastItsRoom) {
    // The table is built alone, outside the report, so that its width and its cells can be set
    // exactly.
    window_ = std::make_unique<QWidget>();
    AppTheme::applyTo(window_.get(), Brightness::light);
    auto* table = new ShiftTable({.header = {QStringLiteral("Machine"), QStringLiteral("BCM")},
                                  .rows = {{QString(), QString()}},
                                  .widths = {1, 1}},
                                 window_.get());
    // No layout manages the table, so this geometry stands: 400 px wide, and as high as the table
    // itself asks for.
    table->setGeometry(0, 0, 400, table->heightForWidth(400));
    window_->resize(420, 200);
    window_->show();
    settle();
    const QList<int> widths = shift_report_sections::columnWidths({1, 1}, table->contentWidth());
    // The measuring font has to be the one the cells are drawn in, scaling included, or the text
    // built below would not sit at the edge of the room.
    const QFontMetrics fm(AppTheme::scaled(table, AppThemeContext::of(table).textTheme.bodyMedium));
    for (int column : {0, 1}) {
        const int room = widths[column] - 8;
        QString fits;
        // Fills the room with eights and then uses up the rest with ones, which are narrower in
        // many fonts. With 8 px and 5 px digits and a room of 190, 23 eights make 184, a single
        // one makes 189, and a second would not fit.
        for (const QChar c : {u'8', u'1'})
            while (fm.horizontalAdvance(fits + c) <= room) fits += c;
        // Without this check a short text would pass as whole and prove nothing about where the
        // cut begins.
        ASSERT_GT(fm.horizontalAdvance(fits), room - 8) << "a text within 8 px of the room";
        const struct {
            QString text;
            bool whole;
        } cases[] = {{fits, true}, {fits + u'8', false}};
        // The first text just fits and must be shown whole; with one more eight it is past the
        // room, 197 against 190 in the numbers above, and must be shown cut.
        for (const auto& k : cases) {
            shift_report_sections::Table t = table->table();
            t.rows[0][column] = k.text;
            table->setTable(t);
            EXPECT_EQ(table->shownText(0, column) == k.text, k.whole) << column << " " << k.text.toStdString();
        }
    }
}

TEST_F(ShiftSectionsView, TheTilesFillRowsOfSixThreeOrTwo) {
    // Six tiles make one row of six, two rows of three or three rows of two; the widths are the
    // two sides of each change, at 1100 and at 700 px.
    const QList<std::pair<int, int>> cases{{1100, 1}, {1099, 2}, {700, 2}, {699, 3}};
    for (const auto& [width, rows] : cases) {
        show(sample(), width);
        // Tiles of one row share a y, so the number of distinct values is the number of rows.
        QSet<int> tops;
        const auto tiles = keyed("reports.shift.tiles")->findChildren<StatTile*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(tiles.size(), 6);
        for (StatTile* t : tiles) tops.insert(t->y());
        EXPECT_EQ(tops.size(), rows) << width;
        const int columns = shift_report_sections::tileColumns(width);
        // The gaps come off before the width is shared out, and the division drops the remainder:
        // with six columns and a gap of 10 px, (1100 - 50) / 6 gives 175.
        EXPECT_EQ(tiles[0]->width(), (width - (columns - 1) * shift_report_sections::kTileGap) / columns) << width;
    }
}

TEST_F(ShiftSectionsView, ANewReportIsTakenInPlace) {
    ShiftReportContent& content = show(sample(), 1440);
    const QList<QWidget*> plots = content.plots();
    ASSERT_EQ(plots.size(), 4);
    // The counters keep running from the first drawing, so they are noted here and only the
    // difference is judged.
    const int heading = content.redraws("reports.shift.heading");
    const int streams = content.redraws("reports.shift.streams.table");
    const int stops = content.redraws("reports.shift.stops");
    ShiftReport more = sample();
    // These two values reach the first tile and the streams table but neither the heading nor the
    // stops, which therefore must not be redrawn.
    more.actualBcm = 4300;
    more.streams[0].actualBcm = 1050;
    content.setReport(more, true);
    settle();
    // The lists hold pointers, so equality means the very same plot widgets in the same order.
    EXPECT_EQ(content.plots(), plots) << "the plots are kept and given their new plots";
    EXPECT_EQ(content.redraws("reports.shift.heading"), heading) << "the heading did not change";
    EXPECT_EQ(content.redraws("reports.shift.stops"), stops);
    EXPECT_EQ(content.redraws("reports.shift.streams.table"), streams + 1);
    content.setReport(more, true);
    EXPECT_EQ(content.redraws("reports.shift.streams.table"), streams + 1) << "the same report changes nothing";
    auto* first = keyed("reports.shift.tiles")->findChildren<StatTile*>(QString(), Qt::FindDirectChildrenOnly).first();
    EXPECT_EQ(first->valueText(), "4,300");
}


// Another shift of the same shape: every text and colour of the heading, the
// verdict, the stops, the hand-over and the diesel differs, but not how many
// lines, stops, items and rows there are.
ShiftReport sameShape() {
    ShiftReport r = sample();
    r.shift.status = ShiftStatus::approved;
    r.shift.crew = CrewCode::C;
    r.actualBcm = 5400;
    r.coalBcm = 1400;
    r.wasteBcm = 4000;
    r.loads = 540;
    // A stop is reopened by all three fields together: the flag, the missing end and the new
    // length.
    r.stops[0].open = true;
    r.stops[0].resumedAt.reset();
    r.stops[0].minutes = 150;
    r.stops[1].open = false;
    r.stops[1].description = QStringLiteral("Fan belt");
    // Copied after the edits above, so that the hand-over gets the reopened stop with its 150
    // minutes and not the old one.
    r.stillDown = {r.stops[0]};
    r.engineeringLossBcm = 90;
    r.operationalLossBcm = 310;
    r.closingsOwed = {QStringLiteral("DT02")};
    r.fleetLines[0].availability = 71.5;
    r.diesel = DieselTotals{.issuedL = 2650, .issues = 5, .machines = 4};
    return r;
}

// Another shape: a stop fewer and none down, a clerk named, no diesel.
ShiftReport otherShape() {
    ShiftReport r = sample();
    r.stops = {r.stops[0]};
    r.minutesByCause = {{DowntimeCategory::blasting, 120}};
    r.stillDown.clear();
    r.clerkName = QStringLiteral("Thandi Mokoena");
    // Totals left at their defaults stand for no diesel, and the diesel widget is then taken away.
    r.diesel = DieselTotals{};
    return r;
}

TEST_F(ShiftSectionsView, ANewReportIsDrawnAsTheSameReportMadeAnew) {
    const QStringList sections{"reports.shift.heading", "reports.shift.verdict", "reports.shift.stops",
                               "reports.shift.handover", "reports.shift.machines"};
    const struct {
        const char* name;
        ShiftReport report;
        bool inPlace;  // the sections' widgets stand
    } cases[] = {{"the same shape", sameShape(), true}, {"another shape", otherShape(), false}};
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            ShiftReportContent& content = show(sample(), 1440, b);
            QList<int> before;
            for (const QString& key : sections) before << content.redraws(key);
            // A QPointer turns null when its widget is destroyed, which tells a widget updated in
            // place from one made anew under the same key.
            const QList<QPointer<QWidget>> held{keyed("reports.shift.status"), keyed("reports.shift.verdict.line"),
                                                keyed("reports.shift.stop"), keyed("reports.shift.handover.item"),
                                                keyed("reports.shift.diesel")};
            content.setReport(k.report, true);
            settle();
            // Exactly one redraw for each section: none would leave old values standing, and two
            // would mean that work was done twice.
            for (int i = 0; i < sections.size(); ++i)
                EXPECT_EQ(content.redraws(sections[i]), before[i] + 1) << sections[i].toStdString() << " changed";
            if (k.inPlace) {
                for (const QPointer<QWidget>& w : held) EXPECT_TRUE(w) << "kept";
                EXPECT_EQ(keyed("reports.shift.stop"), held[2].data());
            } else {
                EXPECT_FALSE(held[2]) << "the stops were made anew";
                EXPECT_FALSE(held[4]) << "the diesel went";
            }
            // The updated window has to be grabbed before show() puts another in its place.
            const QImage taken = window_->grab().toImage();
            // Moved out so that show() does not destroy it; content still refers into this window
            // until the pass ends.
            std::unique_ptr<QWidget> kept = std::move(window_);
            show(k.report, 1440, b);
            const QImage fresh = window_->grab().toImage();
            ASSERT_EQ(taken.size(), fresh.size());
            // The images are compared pixel by pixel, so a colour, margin or font left over from
            // the earlier report would show up.
            EXPECT_TRUE(taken == fresh) << "drawn as the report made anew";
        }
    }
    // And back: the first report taken again over the other is drawn as it was.
    ShiftReportContent& content = show(sameShape(), 1440);
    // The way back matters too: a stop closed again or a text that returns must leave no trace of
    // the report between.
    content.setReport(sample(), true);
    settle();
    const QImage back = window_->grab().toImage();
    show(sample(), 1440);
    EXPECT_TRUE(back == window_->grab().toImage());
}

}  // namespace
}  // namespace qrd::test
