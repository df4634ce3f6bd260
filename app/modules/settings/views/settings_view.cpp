/*
 * Builds the settings page once, in the constructor, as a column of sections inside a scroll area.
 * Services are looked up in the registry, and a missing one drops its section or leaves it with
 * fallback values. The theme and refresh rows work in both directions: a click writes to the
 * service, and a change in the service moves the selection. Rights are read only during
 * construction, so a later change of role needs a new view. After that, resizing recomputes the
 * margins.
 */
#include "app/modules/settings/views/settings_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/components/common/small_controls.h"
#include "app/core/env.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/data/services/update_service.h"
#include "app/modules/dashboard/dashboard_refresh_preference.h"
#include "app/modules/settings/views/updates_section.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/platform/theme_service.h"

namespace qrd {

namespace settings_page {

namespace {

QList<QWidget*> doorRows(const QList<SettingsDoor>& doors, const std::function<void(const SettingsDoor&)>& open) {
    QList<QWidget*> rows;
    for (const SettingsDoor& door : doors) {
        // Each row keeps its own copies of open and door, so the list passed in need not outlive
        // this call. With an empty open a click does nothing.
        auto* row = new LedgerIndexRow(door.title, door.detail, [open, door] {
            if (open) open(door);
        });
        row->setObjectName(door.key);
        rows.append(row);
    }
    return rows;
}

AppSegmentedRow<ThemeMode>* themeChoice(ThemeService* theme) {
    // Without a theme service the row shows System and a click changes nothing in the app.
    auto* row = new AppSegmentedRow<ThemeMode>(
        {.options = {ThemeMode::system, ThemeMode::light, ThemeMode::dark},
         .selected = theme ? theme->mode() : ThemeMode::system,
         .labelOf = [](const ThemeMode& m) {
             return m == ThemeMode::light  ? QStringLiteral("Light")
                    : m == ThemeMode::dark ? QStringLiteral("Dark")
                                           : QStringLiteral("System");
         },
         .iconOf = [](const ThemeMode& m) -> std::optional<FieldIcon> {
             return m == ThemeMode::light  ? FieldIcon::sun
                    : m == ThemeMode::dark ? FieldIcon::moon
                                           : FieldIcon::brightnessAuto;
         },
         .onChanged = [theme](const ThemeMode& m) {
             if (theme) theme->set(m);
         }});
    row->setObjectName(QStringLiteral("settings.theme"));
    row->setIconSize(16);
    return row;
}

AppSegmentedRow<int>* refreshChoice(DashboardRefreshPreference& preference) {
    // The click handler holds the preference by reference, so the preference must outlive the row.
    auto* row = new AppSegmentedRow<int>({.options = kRefreshChoices,
                                          .selected = preference.seconds(),
                                          .labelOf = [](const int& s) { return DashboardRefreshPreference::labelOf(s); },
                                          .iconOf = {},
                                          .onChanged = [&preference](const int& s) { preference.set(s); }});
    row->setObjectName(QStringLiteral("settings.dashRefresh"));
    row->setMaximumWidth(360);
    return row;
}

// The row at its natural width against the left edge, the rest left empty.
QWidget* leftAligned(QWidget* child) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(child, 1);
    row->addStretch(0);
    return box;
}

QList<QWidget*> aboutChildren(const QList<AboutFact>& facts) {
    QList<QWidget*> children;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        const AboutFact& f = facts[i];
        // The third argument is true for the last fact only: with four facts, i = 3 gives 4 == 4.
        // The index also forms the object name, so reordering the facts renames their rows.
        auto* fact = new LedgerFact(f.label, f.value, i + 1 == facts.size(), f.selectable);
        fact->setObjectName(QStringLiteral("settings.about.") + QString::number(i));
        children.append(fact);
    }
    auto* gap = new QWidget;
    gap->setFixedHeight(12);
    children.append(gap);
    // The addresses are read only once an environment is selected; until then both links get an
    // empty string.
    auto* legal = new LegalLinks(kLegalCaption, Env::isSelected() ? Env::termsUrl() : QString(),
                                 Env::isSelected() ? Env::privacyUrl() : QString());
    legal->setObjectName(QStringLiteral("settings.legal"));
    children.append(legal);
    return children;
}

}  // namespace

_Administration::_Administration(const QList<SettingsDoor>& doors, std::function<void(const SettingsDoor&)> open,
                                 bool first)
    : LedgerSection(kAdministration, {new LedgerIndex(doorRows(doors, open))}, kAdministrationSubtitle, first) {
    setObjectName(QStringLiteral("settings.administration"));
}

_Appearance::_Appearance(ThemeService* theme, bool first)
    : LedgerSection(kAppearance, {themeChoice(theme)}, kAppearanceSubtitle, first) {
    setObjectName(QStringLiteral("settings.appearance"));
    // The row went straight into the base constructor, so it is found again by object name. The
    // name must stay the same as in themeChoice.
    choice_ = findChild<AppSegmentedRow<ThemeMode>*>(QStringLiteral("settings.theme"));
    if (theme && choice_) {
        // The row is the connection's context object, so Qt drops the connection when the row is
        // destroyed and the captured pointer is not used after that.
        QObject::connect(theme, &ThemeService::modeChanged, choice_, [row = choice_](ThemeMode m) { row->setSelected(m); });
    }
}

_DashboardRefresh::_DashboardRefresh(DashboardRefreshPreference& preference)
    : LedgerSection(kRefresh, {leftAligned(refreshChoice(preference))}, kRefreshSubtitle),
      choice_(findChild<AppSegmentedRow<int>*>(QStringLiteral("settings.dashRefresh"))),
      workers_(Scheduler::system(), QStringLiteral("settings refresh")) {
    setObjectName(QStringLiteral("settings.refresh"));
    // Keeps the row in step when the preference is changed elsewhere. The callback uses choice_
    // directly, so the name searched for above must match the one refreshChoice sets.
    workers_.ever(preference.seconds, [this](int s) { choice_->setSelected(s); });
}

_About::_About(const QList<AboutFact>& facts) : LedgerSection(kAbout, aboutChildren(facts), kAboutSubtitle) {
    setObjectName(QStringLiteral("settings.about"));
}

}  // namespace settings_page

using namespace settings_page;

SettingsView::SettingsView(Registry& registry, std::function<QDateTime()> now, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("settings"));
    QVBoxLayout* list = ledgerPage(this, QStringLiteral("settings"), 720);
    // Read after ledgerPage, which has to have installed the scrolled widget by now; placeMargins
    // relies on it.
    content_ = widget();

    auto* auth = registry.tryFind<AuthService>();
    const QList<SettingsDoor> doors =
        auth ? settingsDoors([auth](const QString& code) { return auth->can(code); }, auth->isSuperAdmin())
             : QList<SettingsDoor>{};
    // A QPointer turns null when the controller is destroyed, so a door clicked after that does
    // nothing.
    QPointer<ShellController> shell(registry.tryFind<ShellController>());
    if (!doors.isEmpty()) {
        sections_.append(new _Administration(
            doors,
            [shell](const SettingsDoor& door) {
                if (shell) (shell.data()->*door.open)();
            },
            true));
    }
    // The list is still empty here when no door was open to the user; Appearance then takes the
    // first-section flag that Administration would carry.
    sections_.append(new _Appearance(registry.tryFind<ThemeService>(), sections_.isEmpty()));
    if (auth && auth->can(QStringLiteral("dashboard.read")))
        sections_.append(new _DashboardRefresh(DashboardRefreshPreference::find(registry)));
    if (auto* updates = registry.tryFind<UpdateService>()) sections_.append(new UpdatesSection(*updates, now));
    if (auto* device = registry.tryFind<DeviceService>()) {
        sections_.append(new _About(aboutFacts(device->description(), device->deviceUuid())));
    } else {
        // Empty inputs keep the section and its four rows, and the install ID then reads "Not
        // known".
        sections_.append(new _About(aboutFacts({}, {})));
    }
    for (QWidget* s : sections_) list->addWidget(s);
    // Takes up the spare height, so a short page stays at the top.
    list->addStretch(1);
    placeMargins();
}

void SettingsView::placeMargins() {
    const int m = ledgerMargin(this);
    const QMargins want(m, m, m, m);
    // Changing margins makes the layout run again, so a resize that keeps the same margin leaves
    // it alone.
    if (content_->layout()->contentsMargins() != want) content_->layout()->setContentsMargins(want);
}

void SettingsView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    placeMargins();
}

}  // namespace qrd
