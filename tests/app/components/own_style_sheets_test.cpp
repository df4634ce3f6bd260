// The shared components take their look from the theme alone: built and
// shown (their menus, pickers and dialogs open), no widget of theirs holds a
// style sheet of its own.
#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "app/components/auth/auth_fields.h"
#include "app/components/auth/auth_shell.h"
#include "app/components/auth/otp_input.h"
#include "app/components/cards/filter_button.h"
#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/common/form_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/ledger.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/suggesting_field.h"
#include "app/components/forms/time_picker.h"
#include "app/components/shell/app_sidebar.h"
#include "app/components/shell/shell_menu.h"
#include "app/components/shell/shift_filter_button.h"
#include "app/components/shell/update_gate.h"
#include "app/components/shell/update_strip.h"
#include "app/core/reactive/registry.h"
#include "app/core/shell/mine_sites.h"
#include "app/data/services/update_service.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_updater_runtime.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

// Every widget alive but the theme's roots (which hold the theme's sheet).
void expectNoOwnSheets() {
    // Counts the widgets really examined, so that the check cannot pass on an empty list.
    int looked = 0;
    // The list covers the whole process, hidden widgets and separate top-level windows included,
    // so menus and dialogs are found without knowing who their parent is.
    for (QWidget* w : QApplication::allWidgets()) {
        // A valid property, whatever its value, marks a root that the theme was applied to.
        if (w->property("qrdBrightness").isValid()) continue;
        ++looked;
        // The message names the class, the object and the sheet's text, since a failure in a list
        // this long says little by itself.
        EXPECT_TRUE(w->styleSheet().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString() << ": "
            << w->styleSheet().toStdString();
    }
    // The floor applies to each call, so every stage of the test has to have the components alive
    // when it looks.
    EXPECT_GT(looked, 100) << "the components were built";
}

// A minimal form dialog with one text field, enough to have the base class build its title, body
// and buttons.
class PlainForm final : public FormDialog {
public:
    explicit PlainForm(QWidget* parent) : FormDialog(QStringLiteral("Reason"), QStringLiteral("Save"), parent) {
        auto* body = new QWidget;
        body->setLayout(Column{new AppTextField({.label = QStringLiteral("Why"), .controller = &why_})}.build());
        setBody(body, 360);
    }
    // Submitting finishes at once with a positive result; there is nothing to validate or save.
    void submit() override { finishWith(true); }

private:
    void answer(bool) override {}
    TextController why_;
};

// An update service with its state set by hand, so that the strip and the gate have a port to
// listen to. The registry owns the service and the plain pointer only borrows it. Members are
// destroyed in reverse order, so the registry and its service go before the runtime that the
// service was given a pointer to; keep the runtime declared first.
struct Updates {
    test::FakeUpdaterRuntime runtime;
    Registry registry;
    UpdateService* service;
    Updates() {
        UpdateService::Setup setup;
        // A loopback address, so the service is not pointed at a real feed.
        setup.feedUrl = QStringLiteral("http://127.0.0.1:1/feed");
        setup.packageVersion = QStringLiteral("1.2.0");
        setup.runtime = &runtime;
        service = &registry.put(std::make_unique<UpdateService>(std::move(setup)));
        // Installed version and readiness are written directly instead of being reached through a
        // start-up sequence. The test later raises the required version above this one to bring up
        // the gate's blocker.
        service->installed = std::optional<QString>(QStringLiteral("1.2.0"));
        service->ready = true;
    }
};

// Builds n options whose value equals their index: numbered(8) gives "Option 0" to "Option 7" with
// the values 0 to 7. The optional parts stay empty.
QList<DropdownOption<int>> numbered(int n) {
    QList<DropdownOption<int>> out;
    for (int i = 0; i < n; ++i) out.append({i, std::nullopt, QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    return out;
}

// Builds one page of shared components per brightness, then looks for style sheets at several
// moments: with the window at rest, with the update blocker up, and with each group of popups
// open. The order matters, because a popup's widgets may exist only once it has been opened.
TEST(OwnStyleSheets, NoSharedComponentHoldsOneBuiltAndShown) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::light ? "light" : "dark");
        // The service and both text controllers are declared before the window, so they are
        // destroyed after the widgets that hold pointers to them. Moving them below the window
        // would leave those widgets with dangling pointers during teardown.
        Updates updates;
        TextController note;
        TextController block;
        auto* grid = new QTableView;
        // The model is a child of the grid and goes with it.
        auto* model = new QStandardItemModel(3, 2, grid);
        model->setHorizontalHeaderLabels({QStringLiteral("Fleet"), QStringLiteral("BCM")});
        grid->setModel(model);
        // The dropdown, the suggesting field and the filter menu keep their own pointers because
        // they are opened later on; most other components are created inline in the page.
        auto* dropdown = new SearchableDropdown<int>({.options = numbered(8), .label = QStringLiteral("Machine")});
        auto* suggesting = new SuggestingField(
            {.label = QStringLiteral("Block"), .controller = &block,
             .suggestions = {QStringLiteral("Block 12"), QStringLiteral("block 7")}});
        auto* filterPanel = new QWidget;
        filterPanel->setLayout(Column{new FilterHeading(QStringLiteral("Shift"))}.build());
        auto* filterMenu = new FilterMenuButton({.menuKey = QStringLiteral("filters"),
                                                 .tagsFor = [](bool) { return QStringList{QStringLiteral("7d")}; },
                                                 .panel = filterPanel,
                                                 .panelHeight = 120});
        // One elapsed hour with 120 moved against a plan of 100, so the chart has a point to draw.
        HourPoint hour;
        hour.label = QStringLiteral("07");
        hour.bcm = 120;
        hour.plan = 100;
        hour.state = HourPointState::elapsed;
        // A day shift of twelve hours, 06:00 to 18:00, used by the filter panel.
        const TimeRange window{QDateTime(QDate(2026, 8, 31), QTime(6, 0)), QDateTime(QDate(2026, 8, 31), QTime(18, 0))};
        ShiftFilterButton::Params filterParams{
            .filter = ShellFilter(fallbackSites().first(), RulerPeriod::shift, ShiftType::day, window)};

        auto* page = new QWidget;
        // Setting the layout makes the page the parent of the widgets in it, which is why the
        // components are created with a bare new and never deleted here.
        page->setLayout(Column{
            Row{new OtpInput({}), new AuthField({.label = QStringLiteral("Password"), .obscure = true}),
                new AuthLink(QStringLiteral("Forgot password?"), [] {})},
            Row{new AuthShell({.title = QStringLiteral("Sign in"), .subtitle = QStringLiteral("Welcome"),
                               .children = {new AuthField({.label = QStringLiteral("Email")})},
                               .onBack = [] {}}),
                new LedgerIdentity(QStringLiteral("AB"), QStringLiteral("Ann Body"), QStringLiteral("Driver")),
                new AppSidebar({.destinations = navDestinations()}),
                new AppEndDrawer({.open = true})},
            Row{new FilterButton({.icon = QStringLiteral("tune"), .label = QStringLiteral("Whole fleet"), .count = 2}),
                new UpdateStrip(false, updates.service->port()), new FilterPanel(filterParams)},
            Row{new HourlyPaceChart({.points = {hour}, .title = QStringLiteral("Pace")}), new AppGridTheme(grid)},
            Row{new AppTextField({.label = QStringLiteral("Note"), .controller = &note}), suggesting, dropdown,
                filterMenu},
        }.build());
        // The gate wraps the whole page and listens to the same port as the update strip, so one
        // change to the service reaches both.
        auto* gate = new UpdateGate(page, updates.service->port());
        test::ThemedWindow w({1400, 1000}, b);
        w.window.setLayout(Column{gate}.build());
        // Built before they knew their window: the theme's switch takes the
        // window's colours into them, as it does for a change of mode.
        AppTheme::retheme(&w.window);
        QCoreApplication::processEvents();

        // This trace lasts until the end of the loop's round, so the traces further down are
        // reported in addition to it.
        SCOPED_TRACE("the window");
        expectNoOwnSheets();
        w.grab(QStringLiteral("shared_components_%1.png").arg(b == Brightness::light ? "light" : "dark"));
        // 1.3.0 is required while 1.2.0 is installed, which makes the gate put up its blocker once
        // the events have run.
        updates.service->required = std::optional<QString>(QStringLiteral("1.3.0"));
        QCoreApplication::processEvents();
        // Without the blocker the next check would only repeat the one before it.
        ASSERT_NE(gate->blocker(), nullptr);
        expectNoOwnSheets();

        // What opens over the window, each looked at while it shows: menus,
        // pickers and dialogs.
        auto settle = [] {
            // Handling one event can post another, such as a layout request followed by a paint,
            // so the queue is run several times before anything is examined.
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        };
        {
            SCOPED_TRACE("the dropdown's menu");
            dropdown->openMenu();
            settle();
            // Stops here if the menu did not open, since the check below would then say nothing
            // about it.
            ASSERT_TRUE(dropdown->isMenuOpen());
            expectNoOwnSheets();
            // Closed again so that the next popup is examined without this one.
            dropdown->closeMenu();
        }
        {
            SCOPED_TRACE("the suggestions");
            suggesting->lineEdit()->setFocus();
            // "bl" begins both suggestions, "Block 12" and "block 7", which differ in the case of
            // their first letter.
            QTest::keyClicks(suggesting->lineEdit(), QStringLiteral("bl"));
            settle();
            EXPECT_TRUE(suggesting->listShown());
            expectNoOwnSheets();
        }
        {
            SCOPED_TRACE("the filter menu");
            filterMenu->openMenu();
            settle();
            ASSERT_TRUE(filterMenu->isMenuOpen());
            expectNoOwnSheets();
            filterMenu->closeMenu();
        }
        {
            SCOPED_TRACE("the dialogs and the shell menu");
            // The time picker, the sheet, the form and the shell menu are opened on top of each
            // other and left open, so a single look covers them together. They are all given the
            // test window to belong to.
            TimePickerDialog::open(&w.window, QStringLiteral("WHEN?"), QTime(7, 30), [](const QTime&) {});
            auto* sheet = new SheetDialog(QStringLiteral("Close the shift"), &w.window);
            // An action is added so that the sheet has a styled button to examine as well as its
            // title.
            sheet->addAction(QStringLiteral("Close it"), [] {}, DialogActionStyle::filled, QStringLiteral("sheet.close"));
            sheet->open();
            presentDialog(&w.window, new PlainForm(&w.window), nullptr);
            ShellMenuEntry item;
            item.value = QStringLiteral("a");
            item.text = QStringLiteral("A");
            // The divider is a different kind of row from the item, so both kinds get built.
            ShellMenuEntry divider;
            divider.kind = ShellMenuEntry::Kind::divider;
            ShellMenu::open(&w.window, {item, divider}, 200, QPoint(10, 10), [](const QString&) {});
            settle();
            expectNoOwnSheets();
        }
    }
}

}  // namespace
}  // namespace qrd
