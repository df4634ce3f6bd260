// The hourly report's two faces and the narrow filter button over a
// controller fed with North Pit's day shift of 5 March 2026, offscreen: what
// each face shows for the edge cases of an hour, that a change remakes only
// the parts it touches, the keyboard, and the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "app/components/cards/step_button.h"
#include "app/components/common/section_card.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/modules/reports/views/hourly_report_faces.h"
#include "app/modules/reports/whatsapp_spans.h"
#include "support/artefacts.h"
#include "tests/app/modules/reports/views/hourly_view_fixture.h"
#include "tests/app/modules/shell/views/own_sheets.h"

namespace qrd::test {
namespace {

using namespace hourly_test;
namespace hf = hourly_report_faces;

// Each piece of a document's text with its font, a block to a line.
std::string pieces(const QTextDocument& document) {
    // A block without text still adds an empty string here, so a blank line counts in the
    // comparison. Two documents give the same string only when they have the same number of blocks
    // in the same order.
    QStringList out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        QStringList line;
        // A fragment is a run of characters that share one format, so text, font and the places
        // where the font changes are all compared. Colour is not part of the font, so a difference
        // in colour alone would not show.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            line << it.fragment().text() + u'@' + it.fragment().charFormat().font().toString();
        out << line.join(u'|');
    }
    return out.join(u'\n').toStdString();
}

// Holds the faces under test as borrowed pointers into window_, their parent. A test calls
// buildWide() or buildFigures() once its captures are in world_, picks an hour or a filter on c_,
// calls settle() and then reads the widgets.
class HourlyFacesTest : public HourlyViewFixture {
protected:
    // buildWide() sets all four pointers, buildFigures() only figures_. A test on the narrow page
    // must therefore stay away from the other three, and from freshPieces(), which reads message_.
    HourlyWindowControls* controls_ = nullptr;
    HourlyDiggerChips* chips_ = nullptr;
    HourlyMessageFace* message_ = nullptr;
    HourlyFiguresFace* figures_ = nullptr;

    void SetUp() override {
        // The base goes first because the lines below write into its world_. No controller runs
        // yet: the build methods start it, so a test can still add captures of its own before it
        // builds.
        HourlyViewFixture::SetUp();
        // 10:00 runs at 10:40: EX01 loads coal and overburden, EX02 stands.
        world_.load(kEx1, kT3, kWaste, at(10), at(10, 25));
        // The tags in this reason and in the hose's description are deliberate. A label that took
        // its text as rich text would swallow them, and the checks on the exact text would fail.
        world_.stood(kEx2, at(10), QStringLiteral("No trucks <b>at all</b>"));
        // No digger is named, which makes this a stop of the whole pit. It ended at 08:30, so it
        // lies outside the 10:00 hour and shows that the day works list more than the picked hour.
        world_.stop(std::nullopt, DowntimeCategory::weather, QStringLiteral("Lightning over the pit"), at(8), at(8, 30));
        world_.stop(kEx1, DowntimeCategory::engineering, QStringLiteral("Hydraulic hose <i>burst</i>"), at(10, 5));
        // The missing closing reading is what the totals card must show as "end owed".
        world_.rollover(kDz1, 1200, std::nullopt, 150, at(7));
    }
    // The wide page: the controls and chips over both faces side by side.
    void buildWide(int width = 1440, Brightness brightness = Brightness::light) {
        // Starts the controller over whatever world_ holds by now, so captures meant for the first
        // report must be added before this call.
        startController();
        QVBoxLayout* v = openWindow(width, 1300, brightness);
        controls_ = new HourlyWindowControls(*c_, width - 48, window_.get());
        chips_ = new HourlyDiggerChips(*shown_, window_.get());
        v->addWidget(controls_);
        v->addWidget(chips_);
        auto* faces = new QHBoxLayout;
        message_ = new HourlyMessageFace(*shown_, true, 24, window_.get());
        figures_ = new HourlyFiguresFace(*shown_, true, 24, window_.get());
        // Equal stretch factors share the width evenly between the two faces, and the stretch on
        // the row itself gives them the height that the controls and chips leave.
        faces->addWidget(message_, 1);
        faces->addWidget(figures_, 1);
        v->addLayout(faces, 1);
        showWindow();
    }
    // The narrow page: one face that grows with the page.
    void buildFigures(int width, Brightness brightness = Brightness::light) {
        startController();
        QVBoxLayout* v = openWindow(width, 2400, brightness);
        // Without margins the face is exactly as wide as the window, which the delay layout test
        // needs to hit its threshold to the pixel.
        v->setContentsMargins(0, 0, 0, 0);
        figures_ = new HourlyFiguresFace(*shown_, false, 16, window_.get());
        v->addWidget(figures_);
        // The stretch takes up the spare height of the 2400 px window, so the face is not pulled
        // taller than its content.
        v->addStretch(1);
        showWindow();
    }
    // Searches the whole tree under the window and gives null when no widget has that name. Asking
    // for an absent card is therefore a valid check, but a result that is read further must exist.
    QWidget* card(const QString& key) const { return window_->findChild<QWidget*>(key); }
    // The value shown in the row keyed `key` (or labelled `label`) of a card.
    static QString valueIn(QWidget* card, const QString& label) {
        // The first label found in a row is taken as its caption and compared in capitals, so
        // "Actual" finds the row captioned "ACTUAL". The first matching row wins.
        for (auto* row : card->findChildren<KeyValueRow*>()) {
            const auto labels = row->findChildren<QLabel*>();
            if (!labels.isEmpty() && labels.first()->text() == label.toUpper()) return row->valueLabel()->text();
        }
        // A missing row comes back as readable text and not as an empty string. A failed
        // comparison then names the label, and a test can expect the absence itself, as with "<no
        // row Actual rate/h>" in the running hour.
        return QStringLiteral("<no row %1>").arg(label);
    }
    // The pieces of a document made afresh from the controller's message:
    // the same texts in the same fonts, a block to a line.
    std::string freshPieces() const {
        QTextDocument fresh;
        // Takes the text style from message_'s own theme, so the fonts can match those in the
        // face. The controller must hold a body at this point, since it is dereferenced unchecked.
        whatsapp_spans::intoDocument(whatsAppSpans(*c_->body(), AppThemeContext::appText(message_).factValue), fresh);
        return pieces(fresh);
    }
};

TEST_F(HourlyFacesTest, EachHourShowsItsNotesCardsAndTheMessageAsPasted) {
    buildWide(1200);
    // One expected picture of the page per hour. The lists are compared in order, so they pin the
    // sequence of the notes and cards as well as their presence.
    struct Case {
        const char* what;
        QDateTime hour;
        QSet<QString> dropped;
        QStringList notes;      // their keys
        QStringList diggerCards;
        QString totalsSubtitle;
    } cases[] = {
        {"a past hour", localAt(9), {}, {}, {"EX01", "EX02"}, {}},
        {"the running hour", localAt(10), {}, {"reports.hourly.note.running"}, {"EX01", "EX02"}, {}},
        {"a filtered running hour",
         localAt(10),
         {kEx2},
         {"reports.hourly.note.running", "reports.hourly.note.filtered"},
         {"EX01"},
         "For the diggers shown, not the pit."},
        {"nothing captured", localAt(12), {}, {"reports.hourly.note.empty"}, {}, {}},
    };
    // The cases share one window, so each also tests the change from the case before. The third,
    // for instance, must add the filtered note and take EX02's card away, and the fourth must undo
    // the filter.
    for (const Case& k : cases) {
        c_->hiddenDiggers = k.dropped;
        c_->pickedHour = k.hour;
        settle();
        // A report exists even for 12:00, where nothing was captured: it simply has no diggers,
        // which the size check at the end of the loop confirms.
        const HourlyReport r = *c_->report();
        QStringList notes;
        for (HourlyNote* n : message_->notes()) notes << n->objectName();
        EXPECT_EQ(notes, k.notes) << k.what;
        QString pasted;
        // Only the text of the runs is used here, so a default style is enough. The fonts are
        // checked separately through pieces().
        for (const TextRun& run : whatsAppSpans(*c_->body(), TextStyle{})) pasted += run.text;
        EXPECT_EQ(message_->body()->toPlainText(), pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
            << k.what << ": the text as pasted, its marks drawn";
        // Line by line as a document made afresh from the same text.
        EXPECT_EQ(pieces(*message_->body()->document()), freshPieces()) << k.what;
        QStringList cards;
        for (QWidget* w : figures_->cards()) cards << w->objectName();
        // The header, totals and day works stand in every case, with the digger cards between
        // header and totals. For 12:00 the list shrinks to those three.
        QStringList wanted{"reports.hourly.header"};
        for (const QString& fleet : k.diggerCards) wanted << "reports.hourly.digger_card." + fleet;
        wanted << "reports.hourly.totals" << "reports.hourly.day_works";
        EXPECT_EQ(cards, wanted) << k.what;
        // The subtitle label may be missing altogether. That reads as an empty string below, which
        // is what the unfiltered cases expect.
        auto* subtitle = card("reports.hourly.totals")->findChild<QLabel*>(QStringLiteral("panelHeader.subtitle"));
        EXPECT_EQ(subtitle ? subtitle->text() : QString(), k.totalsSubtitle) << k.what;
        EXPECT_EQ(valueIn(card("reports.hourly.header"), "Hour"), hourly_report_controls::span(k.hour)) << k.what;
        EXPECT_EQ(r.diggers.size(), k.diggerCards.size()) << k.what;
    }
    for (QWidget* part : {static_cast<QWidget*>(message_), static_cast<QWidget*>(figures_)})
        EXPECT_EQ(test::ownSheets(part), QStringList{});
}

// At 10:40 EX01 has a coal load and an overburden load of 10.0 BCM each, hence 20.0 both on its
// card and in the totals.
TEST_F(HourlyFacesTest, TheDiggerCardsOfARunningHour) {
    buildWide(1200);
    c_->pickedHour = localAt(10);
    settle();
    QWidget* ex1 = card("reports.hourly.digger_card.EX01");
    QWidget* ex2 = card("reports.hourly.digger_card.EX02");
    ASSERT_TRUE(ex1 && ex2);
    // The running hour: "Actual" with the minutes, no rate rows.
    EXPECT_EQ(valueIn(ex1, "Actual"), "20.0 BCM, 40 min into the hour");
    // The rate rows are left out altogether while the hour runs, not shown empty, so valueIn()
    // answers with its text for a missing row.
    EXPECT_EQ(valueIn(ex1, "Actual rate/h"), "<no row Actual rate/h>");
    // One load of each kind: "1 load", keyed by the digger and the kind.
    auto* coal = ex1->findChild<KeyValueRow*>(QStringLiteral("reports.hourly.kind.EX01.coal"));
    ASSERT_NE(coal, nullptr);
    // Only the start of the value is pinned; whatever follows the quantity is left open.
    EXPECT_TRUE(coal->valueLabel()->text().startsWith("1 load · 10.0 BCM")) << coal->valueLabel()->text().toStdString();
    // Its stop, with the cause glyph while the markers are on.
    auto* glyph = ex1->findChild<QLabel*>(QStringLiteral("reports.hourly.delay.glyph"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->text(), "\U0001F527");
    // EX02 stood: its tag and reason, as typed.
    auto* tag = ex2->findChild<TagChip*>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), "STOOD");
    EXPECT_EQ(valueIn(ex2, "Stood"), "No trucks <b>at all</b>");
    for (QWidget* face : {static_cast<QWidget*>(message_), static_cast<QWidget*>(figures_)}) {
        // Each label in both faces must be set to plain text. Qt's automatic format would guess
        // from the content and could draw a typed "<b>" as bold.
        for (QLabel* l : face->findChildren<QLabel*>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
    // "Total BCM" carries no band while the hour runs, even with the markers on.
    EXPECT_EQ(valueIn(card("reports.hourly.totals"), "Total BCM"), "20.0");
    // The whole pit's stop in the day works.
    QStringList machines;
    for (auto* l : card("reports.hourly.day_works")->findChildren<QLabel*>(QStringLiteral("reports.hourly.delay.machine")))
        machines << l->text();
    // The pit's stop of 08:00 to 08:30 is listed although 10:00 is picked, followed by EX01's open
    // stop from 10:05.
    EXPECT_EQ(machines, (QStringList{"The pit", "EX01"}));
    ASSERT_NE(card("reports.hourly.whole_stop_note"), nullptr);
    // A rollover without its closing reading.
    auto* rollover = card("reports.hourly.totals")->findChild<KeyValueRow*>(QStringLiteral("reports.hourly.rollover.0"));
    ASSERT_NE(rollover, nullptr);
    EXPECT_EQ(rollover->valueLabel()->text(), "from 1,200.0, end owed");
}

// Sets a load entered late beside one with a known minute: EX02 shows "08:00 (hour only)" with a
// help mark, while EX01 shows "06:20" and must not carry the mark.
TEST_F(HourlyFacesTest, ALoadKnownOnlyByItsHourCarriesTheHelpMark) {
    // EX02's first load, of 08:00, was captured after that hour ended.
    world_.load(kEx2, kT2, kCoal, at(8), at(9, 15));
    buildWide(1200);
    c_->pickedHour = localAt(9);
    settle();
    QWidget* ex1 = card("reports.hourly.digger_card.EX01");
    QWidget* ex2 = card("reports.hourly.digger_card.EX02");
    ASSERT_TRUE(ex1 && ex2);
    EXPECT_EQ(valueIn(ex2, "First load"), "08:00 (hour only)");
    auto* help = ex2->findChild<QWidget*>(QStringLiteral("reports.hourly.hour_only"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), hf::kHourOnlyHelp);
    EXPECT_EQ(valueIn(ex1, "First load"), "06:20");
    EXPECT_EQ(ex1->findChild<QWidget*>(QStringLiteral("reports.hourly.hour_only")), nullptr);
}

// Uses 09:00 because the rate rows, and so the band, are missing from a running hour. The counters
// and the header pointer are taken before the first switch and compared after the last.
TEST_F(HourlyFacesTest, MarkersOffTakeTheBandAndCauseGlyphsAndRemakeOnlyTheCardsThatShowThem) {
    buildWide(1200);
    c_->pickedHour = localAt(9);
    settle();
    QWidget* ex1 = card("reports.hourly.digger_card.EX01");
    ASSERT_NE(ex1, nullptr);
    EXPECT_EQ(valueIn(ex1, "Actual rate/h"), "10.0 \U0001F534") << "10 of a 100 an hour plan";
    EXPECT_EQ(valueIn(ex1, "Planned rate/h"), "100.0");
    const int builds = figures_->builds();
    const int notes = message_->noteBuilds();
    const int whole = message_->wholeSets();
    // Kept to compare identity later: the same pointer afterwards means the card was left in place
    // and not remade with equal content.
    QWidget* header = card("reports.hourly.header");

    // The whole row turns them off; the box turns them on again; Enter and Space act.
    struct Step {
        // Each step toggles the markers and names the state expected afterwards. They start on and
        // there are five toggles, so the loop ends with them off, which the checks after it rely
        // on.
        const char* what;
        std::function<void()> act;
        bool on;
    } steps[] = {
        {"the row tapped", [&] { QTest::mouseClick(message_->markers(), Qt::LeftButton, {}, QPoint(200, 10)); }, false},
        {"the box ticked", [&] { message_->markers()->box()->click(); }, true},
        {"Space", [&] { QTest::keyClick(message_->markers(), Qt::Key_Space); }, false},
        {"Enter", [&] { QTest::keyClick(message_->markers(), Qt::Key_Return); }, true},
        {"Space again", [&] { QTest::keyClick(message_->markers(), Qt::Key_Space); }, false},
    };
    message_->markers()->setFocus(Qt::TabFocusReason);
    for (const Step& s : steps) {
        s.act();
        settle();
        // The controller, the tick box and the stored preference must agree after each way of
        // switching, so a path that updates just one of them fails here.
        EXPECT_EQ(c_->markers(), s.on) << s.what;
        EXPECT_EQ(message_->markers()->box()->isChecked(), s.on) << s.what;
        EXPECT_EQ(prefs_.json(HourlyReportController::kMarkersKey), std::optional(QJsonValue(s.on))) << s.what;
    }
    // Looked up again because the card was remade when its band went; the earlier pointer may no
    // longer be valid. The number 10.0 stays and only the glyph after it goes.
    ex1 = card("reports.hourly.digger_card.EX01");
    EXPECT_EQ(valueIn(ex1, "Actual rate/h"), "10.0");
    EXPECT_EQ(card("reports.hourly.day_works")->findChild<QLabel*>(QStringLiteral("reports.hourly.delay.glyph")), nullptr);
    EXPECT_EQ(card("reports.hourly.header"), header) << "the header shows no marker: kept";
    EXPECT_EQ(message_->noteBuilds(), notes) << "the notes did not change";
    EXPECT_GT(figures_->builds(), builds);
    EXPECT_FALSE(message_->body()->toPlainText().contains("\U0001F534"));
    // The lines the switch changed were set again alone, as a fresh document would show them.
    EXPECT_EQ(pieces(*message_->body()->document()), freshPieces());
    EXPECT_EQ(message_->wholeSets(), whole) << "the markers change glyphs, never the number of lines";

    // The clock moving inside the same minute changes nothing shown.
    const int now = figures_->builds();
    const int sets = message_->bodySets();
    // The fixture's clock and the controller's own time move together, so the two do not disagree
    // when the page settles.
    clockNow_ = clockNow_.addSecs(10);
    c_->now = clockNow_;
    settle();
    EXPECT_EQ(figures_->builds(), now);
    EXPECT_EQ(message_->bodySets(), sets);
}

TEST_F(HourlyFacesTest, ADelaysSpanStandsBesideItsDescriptionFrom520PxOnAndUnderItBelow) {
    struct Case {
        int width;
        bool beside;
    };
    // The window widths are chosen around the 16 px handed to the face for each side: 552 - 2 * 16
    // = 520 puts the span beside the description, 551 leaves 519 and puts it underneath.
    for (const Case& k : {Case{420, false}, Case{552, true}, Case{551, false}, Case{1000, true}}) {
        buildFigures(k.width);
        c_->pickedHour = localAt(10);
        settle();
        const auto entries = card("reports.hourly.day_works")->findChildren<QWidget*>(QStringLiteral("reports.hourly.delay"));
        // The two entries are the pit's weather stop and EX01's hose.
        ASSERT_EQ(entries.size(), 2) << k.width;
        for (QWidget* entry : entries) {
            auto* description = entry->findChild<QLabel*>(QStringLiteral("reports.hourly.delay.description"));
            auto* span = entry->findChild<QLabel*>(QStringLiteral("reports.hourly.delay.span"));
            ASSERT_TRUE(description && span);
            // Beside means that the span starts above the description's bottom edge, so the two
            // overlap in height. Underneath, the span starts at or below that edge.
            EXPECT_EQ(span->y() < description->geometry().bottom(), k.beside) << k.width;
            if (!k.beside) {
                EXPECT_EQ(span->x(), 84) << "indented by the machine column";
            }
        }
        // Each width gets a controller and a window of its own, so the old ones go before the next
        // round builds again.
        dropAll();
    }
}

TEST_F(HourlyFacesTest, TabWalksTheControlsTheChipsAndTheMarkersRow) {
    buildWide(1440);
    controls_->date()->setFocus(Qt::TabFocusReason);
    // Takes more steps than the eight names compared below, so what follows the markers row in the
    // tab order is left open. Joining the names makes a failure print the whole order at once.
    const QStringList reached = tabWalk(14);
    EXPECT_EQ(reached.mid(0, 8).join(u' ').toStdString(),
              QStringList({"reports.hourly.date", "reports.hourly.shift", "reports.hourly.prev", "reports.hourly.hour",
                           "reports.hourly.next", "reports.hourly.digger.EX01", "reports.hourly.digger.EX02",
                           "reports.hourly.markers"})
                  .join(u' ')
                  .toStdString());
}

TEST_F(HourlyFacesTest, TheFilterButtonOpensOnEnterFollowsAPickInsideAndClosesOnEscape) {
    startController();
    QVBoxLayout* v = openWindow(420, 860, Brightness::light);
    auto* filters = new HourlyFilterButton(*shown_, window_.get());
    v->addWidget(filters);
    v->addStretch(1);
    showWindow();
    FilterMenuButton* button = filters->button();
    EXPECT_EQ(button->objectName(), "reports.hourly.filters");
    // Nothing was picked, and at 10:40 the report stands on 09:00 to 10:00, the last full hour.
    // The tags keep a fixed order of date, shift, hour and diggers, which the indexes below depend
    // on.
    EXPECT_EQ(filters->tags(), (QStringList{"5 Mar", "Day", "09:00 - 10:00", "2 diggers"}));

    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    settle();
    ASSERT_TRUE(button->isMenuOpen());
    // The controls must live inside the menu itself, so that using them counts as a click within
    // the panel and does not close it.
    ASSERT_TRUE(button->menu()->isAncestorOf(filters->controls()));
    EXPECT_TRUE(filters->controls()->isVisible());
    EXPECT_TRUE(filters->chips()->isVisible());
    EXPECT_LE(button->menu()->height(), 420);

    // A pick inside: the panel and the tags show it at once, and it stays open.
    filters->controls()->prev()->click();
    // Read without settle() in between, because the panel and the tags have to follow in the same
    // turn as the click.
    EXPECT_EQ(filters->controls()->hours()->selected(), std::optional(localAt(8)));
    EXPECT_EQ(filters->tags()[2], "08:00 - 09:00");
    EXPECT_EQ(filters->tags().size(), 3) << "one digger at 08:00, none dropped: no diggers tag";
    EXPECT_FALSE(filters->chips()->isVisible());
    // Back to 09:00, where two diggers bring the chips and the fourth tag back. Dropping the
    // second chip then changes that tag from "2 diggers" to "1 of 2 diggers".
    filters->controls()->next()->click();
    filters->chips()->chips()[1]->click();
    EXPECT_EQ(filters->tags()[3], "1 of 2 diggers");
    EXPECT_TRUE(button->isMenuOpen());
    // Ends here after a failure, so no picture is saved of a panel in the wrong state.
    if (QTest::currentTestFailed()) return;

    EXPECT_TRUE(window_->grab().save(test::artefactPath(QStringLiteral("hourly_filters_open_420_light.png"))));

    // Goes to whichever widget holds the focus, as a real key press would, and not straight to the
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(button->isMenuOpen());
    EXPECT_EQ(test::ownSheets(filters), QStringList{});
}

TEST_F(HourlyFacesTest, ThePictures) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const QString tone = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        // A filtered report in its running hour at 1440.
        buildWide(1440, b);
        c_->pickedHour = localAt(10);
        c_->hiddenDiggers = QSet<QString>{kEx2};
        settle();
        // A dropped chip fades, so the picture waits for the last one, EX02, to finish. Otherwise
        // it would catch a colour halfway and differ from run to run.
        QTRY_VERIFY(!chips_->chips().last()->fading());
        EXPECT_TRUE(window_->grab().save(test::artefactPath("hourly_faces_1440_" + tone + ".png")));
        dropAll();

        // The figures face at 420, the spans under their descriptions.
        buildFigures(420, b);
        c_->pickedHour = localAt(10);
        settle();
        // The window was opened 2400 px high to leave room; this trims it to its content, and the
        // picture then has no empty area below the cards.
        window_->resize(420, window_->sizeHint().height());
        settle();
        EXPECT_TRUE(window_->grab().save(test::artefactPath("hourly_figures_420_" + tone + ".png")));
        dropAll();

        // The filter panel open at 420.
        startController();
        QVBoxLayout* v = openWindow(420, 860, b);
        auto* filters = new HourlyFilterButton(*shown_, window_.get());
        v->addWidget(filters);
        v->addStretch(1);
        showWindow();
        c_->hiddenDiggers = QSet<QString>{kEx2};
        settle();
        filters->button()->openMenu();
        settle();
        QTRY_VERIFY(!filters->chips()->chips().last()->fading());
        EXPECT_TRUE(window_->grab().save(test::artefactPath("hourly_filters_420_" + tone + ".png")));
        dropAll();
    }
}

}  // namespace
}  // namespace qrd::test
