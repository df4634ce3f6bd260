/*
 * Exercises form controls as a user at the keyboard or mouse would: the searchable dropdown, its
 * variant with free text, the segmented row, the date and time field and the filter button. They
 * are placed in a shown window, driven by events or by values from the caller, and checked for
 * what they show, what they report through their callbacks and where the focus ends. Menus and
 * pickers follow one another through the event loop, so several steps run the pending events
 * before looking for the next widget. Two tests watch paint events through a filter, since there
 * the amount of repainting is the point.
 */
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/forms/dropdown_with_other.h"
#include "app/records/enums.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/month_calendar.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/time_picker.h"
#include "app/theme/app_theme.h"
#include "support/artefacts.h"
#include "support/fixed_tz.h"
#include "window_fixture.h"

namespace qrd {
namespace {

using Window = test::FormWindow;

// Options valued 0 to n - 1 and labelled "Option 0" onwards, with no machine class, detail or
// search text, for tests where only the count or the position matters.
QList<DropdownOption<int>> numbered(int n) {
    QList<DropdownOption<int>> out;
    for (int i = 0; i < n; ++i)
        out.append({i, std::nullopt, QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    return out;
}

// The fields are value, machine class, label, detail and search text. Six entries are just enough
// for the search box, and they differ so that a query can hit a label, a detail or the separate
// search text.
QList<DropdownOption<QString>> crews() {
    return {
        {QStringLiteral("a"), std::nullopt, QStringLiteral("Crew A"), QStringLiteral("Day"), std::nullopt},
        {QStringLiteral("b"), std::nullopt, QStringLiteral("Crew B"), QStringLiteral("Night"), std::nullopt},
        {QStringLiteral("c"), std::nullopt, QStringLiteral("Crew C"), std::nullopt, std::nullopt},
        {QStringLiteral("d"), MachineClass::excavator, QStringLiteral("EX01"), QStringLiteral("Excavator"), std::nullopt},
        {QStringLiteral("x"), std::nullopt, QStringLiteral("Something"), std::nullopt, QStringLiteral("other")},
        {QStringLiteral("f"), std::nullopt, QStringLiteral("Crew F"), std::nullopt, std::nullopt},
    };
}

TEST(SearchableDropdown, TheSearchBoxShowsFromSixOptions) {
    // The box appears when the count reaches searchFrom: 5 of 6 is too few, 6 of 6 is enough, and
    // 9 falls short of a limit of 12.
    for (const auto& [count, searchFrom, expected] :
         {std::tuple{5, 6, false}, std::tuple{6, 6, true}, std::tuple{9, 12, false}}) {
        auto* dd = new SearchableDropdown<int>({.options = numbered(count), .label = QStringLiteral("Machine"),
                                                .searchFrom = searchFrom});
        Window w({dd});
        dd->openMenu();
        ASSERT_TRUE(dd->isMenuOpen());
        EXPECT_EQ(dd->searchBox() != nullptr, expected) << count;
        EXPECT_EQ(w.root.findChild<QLineEdit*>(QStringLiteral("dropdown.search")) != nullptr, expected);
        // A long list must stay inside the limit instead of growing the menu; the 2 is what the
        // menu adds to its entries.
        EXPECT_LE(dd->menu()->height(), forms::kMenuMaxHeight + 2);
    }
}

TEST(SearchableDropdown, EmptyListShowsItsPlaceholderAndNeverOpens) {
    auto* dd = new SearchableDropdown<int>({.options = {}, .label = QStringLiteral("Machine")});
    Window w({dd});
    EXPECT_EQ(dd->shownText(), QStringLiteral("Nothing to choose from"));
    // With no options the control is inactive, so neither key nor click may open an empty menu.
    EXPECT_FALSE(dd->isActive());
    QTest::keyClick(dd->button(), Qt::Key_Space);
    QTest::mouseClick(dd->button(), Qt::LeftButton);
    EXPECT_FALSE(dd->isMenuOpen());
}

TEST(SearchableDropdown, KeyboardOpensFiltersByHaystackPicksAndCloses) {
    std::optional<QString> picked;
    QString searched;
    auto* dd = new SearchableDropdown<QString>({.options = crews(),
                                                .onChanged = [&](const QString& v) { picked = v; },
                                                .label = QStringLiteral("Crew"),
                                                .onSearchText = [&](const QString& s) { searched = s; }});
    Window w({dd});
    EXPECT_EQ(dd->shownText(), QStringLiteral("Select"));
    dd->button()->setFocus();
    // Alt+Down opens the menu with the focus in the search box, so typing can start at once.
    QTest::keyClick(dd->button(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(dd->isMenuOpen());
    QLineEdit* search = dd->searchBox();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search crew"));
    EXPECT_EQ(dd->shownEntries().size(), 6);
    // The query is trimmed and matched without regard to case: this one is searched as "crew b".
    QTest::keyClicks(search, QStringLiteral(" CREW b"));
    EXPECT_EQ(dd->shownEntries(), QStringList{QStringLiteral("Crew B")});
    // keyClicks adds to the text in the box, so it is emptied before each new query.
    search->clear();
    // "night" is in no label; Crew B is found by its detail.
    QTest::keyClicks(search, QStringLiteral("night"));
    EXPECT_EQ(dd->shownEntries(), QStringList{QStringLiteral("Crew B")});
    search->clear();
    QTest::keyClicks(search, QStringLiteral("the"));  // the search text "other" replaces label and detail
    EXPECT_EQ(dd->shownEntries(), QStringList{QStringLiteral("Something")});
    search->clear();
    QTest::keyClicks(search, QStringLiteral("zzz"));
    EXPECT_TRUE(dd->showsNoMatches());
    search->clear();
    QTest::keyClicks(search, QStringLiteral("crew"));
    EXPECT_EQ(dd->shownEntries().size(), 4);
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_dropdown_search.png")));
    // The first match, Crew A, is already current, so one Down reaches Crew B.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picked, QStringLiteral("b"));
    EXPECT_EQ(searched, QStringLiteral("crew"));
    EXPECT_FALSE(dd->isMenuOpen());
    // The closed control joins label and detail; an option without a detail shows its label alone.
    EXPECT_EQ(dd->shownText(), QStringLiteral("Crew B  \u00B7  Night"));
    EXPECT_TRUE(dd->button()->hasFocus());
    // Closing without a pick and opening again starts with an empty search.
    QTest::keyClick(dd->button(), Qt::Key_Return);
    ASSERT_TRUE(dd->isMenuOpen());
    QTest::keyClicks(dd->searchBox(), QStringLiteral("ex"));
    QTest::keyClick(dd->searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(dd->isMenuOpen());
    QCoreApplication::processEvents();
    dd->openMenu();
    EXPECT_TRUE(dd->searchBox()->text().isEmpty());
    EXPECT_EQ(dd->shownEntries().size(), 6);
    dd->closeMenu();
}

TEST(SearchableDropdown, ShortListPicksWithArrowsAlone) {
    std::optional<int> picked;
    // Three options are below the default search limit, so the list itself takes the focus; with
    // labelled off there is no row around the control.
    auto* dd = new SearchableDropdown<int>({.options = numbered(3), .value = 0,
                                            .onChanged = [&](const int& v) { picked = v; },
                                            .label = QStringLiteral("Shift"), .labelled = false});
    Window w({dd});
    EXPECT_EQ(dd->row(), nullptr);
    dd->button()->setFocus();
    QTest::keyClick(dd->button(), Qt::Key_F4);
    ASSERT_TRUE(dd->isMenuOpen());
    EXPECT_TRUE(dd->menuList()->hasFocus());
    EXPECT_EQ(dd->menu()->height(), 3 * forms::kMenuEntryHeight + 2);
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_dropdown_short.png")));
    // The list starts at the selected value 0, so two steps down reach 2.
    QTest::keyClick(dd->menuList(), Qt::Key_Down);
    QTest::keyClick(dd->menuList(), Qt::Key_Down);
    QTest::keyClick(dd->menuList(), Qt::Key_Return);
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(dd->selected(), 2);
}

TEST(SearchableDropdown, AValueFromTheCallerReplacesTheSelection) {
    auto* dd = new SearchableDropdown<int>({.options = numbered(3), .value = 1, .label = QStringLiteral("Shift")});
    Window w({dd});
    EXPECT_EQ(dd->shownText(), QStringLiteral("Option 1"));
    dd->setValue(2);
    EXPECT_EQ(dd->shownText(), QStringLiteral("Option 2"));
    // An empty value takes the selection away, and the placeholder comes back.
    dd->setValue(std::nullopt);
    EXPECT_EQ(dd->shownText(), QStringLiteral("Select"));
}

// What the window's backing store holds: the picture as the event loop last
// painted it, not a fresh render as grab() makes.
QImage shownPicture(QWidget& window) {
    // Posted update requests go out first, so a repaint still waiting reaches the window before
    // its picture is taken.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Both pictures in the comparison are turned into this format, since QImage equality also
    // looks at the format.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A new pick repaints the closed dropdown's text alone, clear of its frame,
// and the window then shows what a fresh render of it shows: in both themes,
// focused or not, with a field icon or none, the placeholder and a text cut
// short among the picks.
TEST(SearchableDropdown, ANewPickRepaintsItsTextAloneAndShowsWhatAFreshRenderShows) {
    // Adds up the areas painted on the watched widget; it returns false so that the event still
    // reaches the widget and gets drawn.
    struct Regions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    };
    QList<DropdownOption<int>> options = numbered(3);
    // Too long for the box, so its text is cut short when value 2 is shown.
    options[2].label = QStringLiteral("A long name of a crew that the box cannot show in full at its width");
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (bool focused : {false, true}) {
            for (std::optional<FieldIcon> icon : {std::optional<FieldIcon>(), std::optional(FieldIcon::search)}) {
                SCOPED_TRACE(testing::Message() << "theme " << int(b) << " focused " << focused << " icon "
                                                << icon.has_value());
                auto* dd = new SearchableDropdown<int>({.options = options, .label = QStringLiteral("Crew"), .icon = icon});
                // Somewhere else to put the focus in the rounds where the dropdown must not have
                // it.
                auto* other = new QPushButton(QStringLiteral("Elsewhere"));
                Window w({dd, Aligned{other, Qt::AlignLeft}}, {360, 240});
                AppTheme::applyTo(&w.root, b);
                (focused ? dd->button() : static_cast<QWidget*>(other))->setFocus();
                // The first painting after showing, theming and focusing is done here, before the
                // filter goes on, so that it is not counted.
                shownPicture(w.root);
                Regions regions;
                dd->button()->installEventFilter(&regions);
                const QRect frame = dd->button()->rect();
                // Each step starts from the one before: 2 after 1 repaints, 2 after 2 must not,
                // and nullopt brings the placeholder.
                struct Step {
                    std::optional<int> value;
                    bool repainted;
                } steps[] = {{1, true}, {2, true}, {2, false}, {std::nullopt, true}, {0, true}};
                for (const Step& step : steps) {
                    SCOPED_TRACE(testing::Message() << "value " << step.value.value_or(-1));
                    regions.painted = QRegion();
                    dd->setValue(step.value);
                    // The window is read before grab() below, which renders anew and would itself
                    // send paint events.
                    const QImage shown = shownPicture(w.root);
                    EXPECT_EQ(!regions.painted.isEmpty(), step.repainted);
                    // An empty region passes, for the step without a repaint; otherwise the
                    // painted area must stay 2 pixels clear of each edge of the button.
                    EXPECT_TRUE(regions.painted.isEmpty() ||
                                frame.adjusted(2, 2, -2, -2).contains(regions.painted.boundingRect()))
                        << regions.painted.boundingRect().x() << "," << regions.painted.boundingRect().y() << " "
                        << regions.painted.boundingRect().width() << "x" << regions.painted.boundingRect().height();
                    const QImage fresh = w.root.grab().toImage().convertToFormat(QImage::Format_RGB32);
                    ASSERT_EQ(shown.size(), fresh.size());
                    EXPECT_EQ(shown, fresh);
                }
                // The filter is a local of this round and ends before the window does, so it is
                // taken off first.
                dd->button()->removeEventFilter(&regions);
            }
        }
    }
}

TEST(DropdownWithOther, TheControllerTextChoosesTheEntry) {
    // The control is given the address of this controller, which is declared before the window so
    // as to outlive it. Its text matches "Dozer" without regard to case.
    TextController text(QStringLiteral("dozer"));
    auto* dd = new DropdownWithOther({.label = QStringLiteral("Machine"), .controller = &text,
                                      .choices = {QStringLiteral("Grader"), QStringLiteral("Dozer")},
                                      .fieldKey = QStringLiteral("diesel.fill.machine")});
    Window w({dd});
    EXPECT_EQ(dd->dropdown()->objectName(), QStringLiteral("diesel.fill.machine"));
    EXPECT_EQ(dd->dropdown()->shownText(), QStringLiteral("Dozer"));
    // Either no free field yet or a hidden one is accepted while a listed choice is selected.
    EXPECT_FALSE(dd->otherField() && dd->otherField()->isVisible());
    // A text that is not among the choices selects Other and appears in the free field, whose name
    // is the field key with ".other" added.
    text.setText(QStringLiteral("Tipper"));
    EXPECT_EQ(dd->dropdown()->shownText(), QStringLiteral("Other..."));
    ASSERT_TRUE(dd->otherField());
    EXPECT_TRUE(dd->otherField()->isVisible());
    EXPECT_EQ(dd->otherField()->lineEdit()->text(), QStringLiteral("Tipper"));
    EXPECT_EQ(dd->otherField()->objectName(), QStringLiteral("diesel.fill.machine.other"));
    EXPECT_EQ(dd->otherField()->row()->labelView()->text(), QStringLiteral("OTHER MACHINE"));
    text.setText(QString());
    EXPECT_EQ(dd->dropdown()->shownText(), QStringLiteral("Pick one, or Other to type"));
}

TEST(DropdownWithOther, SearchingThenPickingOtherTurnsTheSearchIntoTheValue) {
    TextController text;
    QStringList reported;
    QStringList choices;
    for (const char* c : {"Grader", "Dozer", "Loader", "Roller", "Crane", "Bowser"}) choices << QString::fromLatin1(c);
    auto* dd = new DropdownWithOther({.label = QStringLiteral("Machine"), .controller = &text, .choices = choices,
                                      .onChanged = [&](const QString& v) { reported << v; },
                                      .fieldKey = QStringLiteral("diesel.fill.machine")});
    Window w({dd});
    dd->dropdown()->button()->setFocus();
    QTest::keyClick(dd->dropdown()->button(), Qt::Key_Space);
    ASSERT_TRUE(dd->dropdown()->searchBox());
    QTest::keyClicks(dd->dropdown()->searchBox(), QStringLiteral("tip "));
    // Other stays in the list although the query does not match it, so a text found in no choice
    // still leaves something to pick.
    EXPECT_EQ(dd->dropdown()->shownEntries(), QStringList{QStringLiteral("Other...")});
    EXPECT_FALSE(dd->dropdown()->showsNoMatches());
    QTest::keyClick(dd->dropdown()->searchBox(), Qt::Key_Return);
    // Picking Other takes the query as the value, trimmed, and reports it once.
    EXPECT_EQ(text.text(), QStringLiteral("tip"));
    EXPECT_EQ(reported, QStringList{QStringLiteral("tip")});
    QCoreApplication::processEvents();
    ASSERT_TRUE(dd->otherField());
    // The focus moves to the free field once the pending events have run, and the typing below
    // extends "tip" to "tipper".
    EXPECT_TRUE(dd->otherField()->lineEdit()->hasFocus());
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_dropdown_other.png")));
    // Typing goes on in the free field; a listed choice hides it again.
    QTest::keyClicks(dd->otherField()->lineEdit(), QStringLiteral("per"));
    EXPECT_EQ(text.text(), QStringLiteral("tipper"));
    EXPECT_EQ(reported.last(), QStringLiteral("tipper"));
    dd->dropdown()->openMenu();
    QTest::keyClicks(dd->dropdown()->searchBox(), QStringLiteral("dozer"));
    EXPECT_EQ(dd->dropdown()->shownEntries(), (QStringList{QStringLiteral("Other..."), QStringLiteral("Dozer")}));
    // Other comes first, so one step down is needed to reach Dozer.
    QTest::keyClick(dd->dropdown()->searchBox(), Qt::Key_Down);
    QTest::keyClick(dd->dropdown()->searchBox(), Qt::Key_Return);
    EXPECT_EQ(text.text(), QStringLiteral("Dozer"));
    EXPECT_FALSE(dd->otherField()->isVisible());
}

TEST(AppSegmentedRow, TapsReportEvenTheSelectedAndReadOnlyIgnoresThem) {
    QList<QString> reported;
    auto* row = new AppSegmentedRow<QString>({.options = {QStringLiteral("Day"), QStringLiteral("Night")},
                                              .selected = QStringLiteral("Day"),
                                              .labelOf = [](const QString& s) { return s; },
                                              .onChanged = [&](const QString& s) { reported << s; }});
    auto* readOnly = new AppSegmentedRow<QString>({.options = {QStringLiteral("Day"), QStringLiteral("Night")},
                                                   .selected = QStringLiteral("Night"),
                                                   .labelOf = [](const QString& s) { return s; }});
    Window w({row, readOnly});
    EXPECT_EQ(row->segment(0)->height(), 30);
    // Day is already selected, and the click is reported all the same.
    QTest::mouseClick(row->segment(0), Qt::LeftButton);
    row->segment(0)->setFocus();
    // The arrow key moves the focus and reports nothing; Night is reported only on Space.
    QTest::keyClick(row->segment(0), Qt::Key_Right);
    EXPECT_TRUE(row->segment(1)->hasFocus());
    QTest::keyClick(row->segment(1), Qt::Key_Space);
    EXPECT_EQ(reported, (QList<QString>{QStringLiteral("Day"), QStringLiteral("Night")}));
    // Without onChanged the row is read-only: clicks pass through it and its segments take no
    // focus.
    EXPECT_TRUE(readOnly->readOnly());
    EXPECT_TRUE(readOnly->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(readOnly->segment(0)->focusPolicy(), Qt::NoFocus);
    w.root.grab().save(test::artefactPath(QStringLiteral("forms_segmented.png")));
}

TEST(AppDateTimeField, PicksDateThenTimeByKeyboardAndACancelledTimeKeepsTheValues) {
    test::FixedTz tz("Africa/Johannesburg");
    std::optional<QDateTime> reported;
    auto* field = new AppDateTimeField({.label = QStringLiteral("From"),
                                        .value = QDateTime(QDate(2026, 3, 5), QTime(7, 30)),
                                        .last = QDate(2026, 12, 31),
                                        .onChanged = [&](const QDateTime& v) { reported = v; },
                                        .withTime = true});
    Window w({field});
    EXPECT_EQ(field->text(), QStringLiteral("05 Mar  07:30"));
    // No first date was given, so the default of 1 January 2024 applies.
    EXPECT_EQ(field->earliest(), QDate(2024, 1, 1));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(field->datePicker());
    MonthCalendar* cal = field->datePicker()->calendar();
    EXPECT_TRUE(cal->hasFocus());
    // Right moves from 5 to 6 March, and Return takes it and goes on to the time.
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->timePicker());
    EXPECT_EQ(field->timePicker()->timeEdit()->displayFormat(), QStringLiteral("HH:mm"));
    // Escape here drops only the time step: the new date is reported with the old 07:30.
    QTest::keyClick(field->timePicker()->timeEdit(), Qt::Key_Escape);
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, QDateTime(QDate(2026, 3, 6), QTime(7, 30)));
    QCoreApplication::processEvents();
    // Once more, with a time typed in.
    reported.reset();
    QTest::keyClick(field, Qt::Key_Space);
    ASSERT_TRUE(field->datePicker());
    // Nothing passes the reported date back to the field, so the calendar opens at 5 March again.
    QTest::keyClick(field->datePicker()->calendar(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->timePicker());
    QTest::keyClicks(field->timePicker()->timeEdit(), QStringLiteral("1845"));
    QTest::keyClick(field->timePicker()->timeEdit(), Qt::Key_Return);
    EXPECT_EQ(reported, QDateTime(QDate(2026, 3, 5), QTime(18, 45)));
}

TEST(FilterMenuButton, CompactnessFollowsTheWidthAndThePanelStaysOpenWhileUsed) {
    // At 519 the button is compact, with one short tag and a menu as wide as itself; at 800 it
    // shows its word and the menu stops at 520.
    for (const auto& [width, menuWidth, word] : {std::tuple{519, 519, false}, std::tuple{800, 520, true}}) {
        auto* panel = new QWidget;
        auto* check = new QPushButton(QStringLiteral("Night only"));
        check->setObjectName(QStringLiteral("panel.night"));
        check->setCheckable(true);
        panel->setLayout(Column{new FilterHeading(QStringLiteral("Shift")), check}.build());
        auto* button = new FilterMenuButton({.menuKey = QStringLiteral("perf.filters"),
                                             .tagsFor = [](bool compact) {
                                                 return compact ? QStringList{QStringLiteral("7d")}
                                                                : QStringList{QStringLiteral("Last 7 days"),
                                                                              QStringLiteral("All sites")};
                                             },
                                             .panel = panel,
                                             .panelHeight = 200});
        button->setFixedWidth(width);
        Window w({Aligned{button, Qt::AlignLeft}}, {900, 600});
        EXPECT_EQ(button->showsWord(), word);
        EXPECT_EQ(button->tags().size(), word ? 2 : 1);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        ASSERT_TRUE(button->isMenuOpen());
        EXPECT_EQ(button->menu()->width(), menuWidth);
        EXPECT_LE(button->menu()->height(), 240);
        // The focus goes to the control in the panel, so the keyboard can use it at once, and
        // using it must not close the menu.
        EXPECT_TRUE(check->hasFocus());
        QTest::keyClick(check, Qt::Key_Space);
        EXPECT_TRUE(check->isChecked());
        EXPECT_TRUE(button->isMenuOpen());
        if (word) w.root.grab().save(test::artefactPath(QStringLiteral("forms_filter_menu.png")));
        QTest::keyClick(check, Qt::Key_Escape);
        EXPECT_FALSE(button->isMenuOpen());
        QCoreApplication::processEvents();
        // The panel stands in the menu while that is open and goes back to the button on closing,
        // so it is there for the next opening.
        EXPECT_EQ(panel->parentWidget(), button);
        EXPECT_TRUE(button->hasFocus());
    }
}

TEST(FilterMenuButton, AButtonEndedWithItsMenuOpenTakesItsPanelWithIt) {
    auto* panel = new QWidget;
    panel->setLayout(Column{new QPushButton(QStringLiteral("Night only"))}.build());
    // A QPointer turns null when its widget is deleted, which is how the end of the panel is seen.
    QPointer<QWidget> kept = panel;
    auto* button = new FilterMenuButton({.menuKey = QStringLiteral("perf.filters"), .tagsFor = {}, .panel = panel,
                                         .panelHeight = 200});
    Window w({Aligned{button, Qt::AlignLeft}}, {900, 600});
    button->openMenu();
    ASSERT_TRUE(button->isMenuOpen());
    ASSERT_NE(panel->parentWidget(), button) << "the panel stands in the menu";
    delete button;
    QCoreApplication::processEvents();
    EXPECT_FALSE(kept) << "ended, not handed back into the button that was ending";
}

// Asked to refresh, it repaints only when its tags read otherwise than
// those on its face.
TEST(FilterMenuButton, RefreshRepaintsOnlyTagsThatChanged) {
    // The tags lambda reads this by reference, so changing it alters the tags without telling the
    // button, which learns of it through refresh().
    QString period = QStringLiteral("Last 7 days");
    auto* button = new FilterMenuButton({.menuKey = QStringLiteral("perf.filters"),
                                         .tagsFor = [&period](bool) { return QStringList{period, QStringLiteral("All sites")}; },
                                         .panel = new QWidget});
    button->setFixedWidth(600);
    Window w({Aligned{button, Qt::AlignLeft}}, {900, 600});
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    button->installEventFilter(&paints);
    // Starts the count again, runs the waiting update requests and tells whether a paint followed.
    const auto painted = [&] {
        paints.count = 0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        return paints.count > 0;
    };
    w.root.repaint();
    // The order matters, as the third case repeats the period set by the second.
    struct Case {
        const char* what;
        QString period;
        bool repainted;
    } cases[] = {
        {"the same tags", QStringLiteral("Last 7 days"), false},
        {"another period", QStringLiteral("Last 30 days"), true},
        {"that period again", QStringLiteral("Last 30 days"), false},
    };
    for (const Case& c : cases) {
        // The first call throws away paints left from before, so that the one after refresh()
        // counts only its own.
        painted();
        period = c.period;
        button->refresh();
        EXPECT_EQ(painted(), c.repainted) << c.what;
    }
    EXPECT_EQ(button->tags().first(), QStringLiteral("Last 30 days"));
}

TEST(FilterHeading, IsUpperCasedAndTheSectionLabelIsNot) {
    FilterHeading heading(QStringLiteral("Period"));
    AppSectionLabel label(QStringLiteral("Period"), QStringLiteral("tap to drop one"));
    // The heading changes the text it holds and not just its look, so text() returns capitals.
    EXPECT_EQ(heading.text(), QStringLiteral("PERIOD"));
    EXPECT_EQ(label.labelView()->text(), QStringLiteral("Period"));
}

}  // namespace
}  // namespace qrd
