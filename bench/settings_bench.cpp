// A theme switch chosen on the settings page with the profile page open
// behind it (both built, the profile hidden under the settings page, as the
// shell keeps them), against the same switch over an empty window: the
// segment pressed, the theme service applying the mode to the running
// application, and the window painted. Goal: under 100 ms, and within 2x of
// the empty window's switch in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStackedLayout>
#include <QTemporaryDir>

#include "app/core/env.h"
#include "app/core/preferences.h"
#include "app/core/reactive/futures.h"
#include "app/core/reactive/registry.h"
#include "app/data/services/auth_service.h"
#include "app/data/services/device_service.h"
#include "app/modules/profile/controllers/profile_controller.h"
#include "app/modules/profile/views/profile_view.h"
#include "app/modules/settings/views/settings_view.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/platform/theme_service.h"
#include "app/theme/app_theme.h"
#include "fakes/fake_http_client.h"

namespace qrd {
namespace {

// A fixed light system appearance, so the desktop the benchmark runs on has no say in the result.
class StillAppearance final : public SystemAppearance {
public:
    bool isDark() const override { return false; }
};

// Fixed answers in place of the real machine's, so the device service is set up the same way
// wherever the benchmark runs.
class Info final : public DeviceInfo {
public:
    DevicePlatform platform() const override { return DevicePlatform::linux; }
    QString machineId() const override { return {}; }
    QString hostName() const override { return QStringLiteral("pit-office-3"); }
    QString productName() const override { return QStringLiteral("Debian GNU/Linux"); }
    QString productVersion() const override { return QStringLiteral("12"); }
    std::optional<QString> manufacturer() const override { return std::nullopt; }
    QString packageName() const override { return QStringLiteral("qrd"); }
    QString version() const override { return QStringLiteral("1.4.0"); }
    QString buildNumber() const override { return QStringLiteral("27"); }
};

// Gives the profile page an organisation and two sites without a database. Its futures are already
// finished, so no load is left to land in the timed loop.
class Mirror final : public ProfileStore {
public:
    bool configured() const override { return true; }
    ProfileMirror local() override {
        ProfileMirror m;
        // The id is the code in lower case: NPIT gets npit.
        for (const char* code : {"NPIT", "SPIT"}) {
            Site s;
            s.id = QString::fromLatin1(code).toLower();
            s.code = QString::fromLatin1(code);
            m.sites.append(s);
        }
        m.org = Org{QStringLiteral("org-1"), QStringLiteral("KES"), QStringLiteral("Kestrel Coal"), std::nullopt};
        return m;
    }
    QFuture<void> refresh() override { return readyFuture(); }
    QFuture<void> saveDetails(const AppUser&) override { return readyFuture(); }
};

// Four computers for the profile page to list, with d0 as the one in use. The flag passed to
// myDevices makes no difference here.
class Devices final : public ProfileDevices {
public:
    QFuture<QList<Device>> myDevices(bool) override {
        QList<Device> out;
        for (int i = 0; i < 4; ++i) {
            Device d;
            d.id = QStringLiteral("d%1").arg(i);
            d.deviceUuid = QStringLiteral("uuid-%1").arg(i);
            d.name = QStringLiteral("computer-%1").arg(i);
            d.osVersion = QStringLiteral("Windows 11");
            out.append(d);
        }
        return readyFuture(out);
    }
    bool isThisDevice(const Device& d) const override { return d.id == QLatin1String("d0"); }
    QFuture<void> revoke(const QString&) override { return readyFuture(); }
};

// The program's theme service over a store in memory, re-theming the
// application as the program's composition root wires it.
struct Themes {
    MemoryPreferences prefs;
    StillAppearance system;
    // Owned by the registry; this pointer only borrows it.
    ThemeService* service;
    explicit Themes(Registry& registry) {
        service = &registry.put<ThemeService>(std::make_unique<ThemeService>(prefs, system));
        service->init();
        // Connected after init(), so a change signalled during start-up does not re-theme the
        // application. The handler runs inside the signal, on the same thread, so its cost counts
        // towards the switch that caused it.
        QObject::connect(service, &ThemeService::darkChanged, service,
                         [](bool dark) { AppTheme::applyToApplication(dark ? Brightness::dark : Brightness::light); });
    }
};

void paint(QWidget& window) {
    // Pending layout requests are delivered first so the window is painted with its new geometry.
    // repaint() then paints at once, where update() would only queue it and leave the painting out
    // of the measurement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

// The baseline: it calls the service directly and has no page to restyle, so it measures the theme
// change itself plus one bare window.
void BM_ThemeSwitchOverAnEmptyWindow(benchmark::State& state) {
    Registry registry;
    Themes themes(registry);
    QWidget window;
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        // Flipped every time, so each iteration asks for the other mode: the first goes dark, the
        // second light, and so on.
        dark = !dark;
        themes.service->set(dark ? ThemeMode::dark : ThemeMode::light);
        paint(window);
    }
    // The theme applies to the whole application, and an odd number of iterations ends in dark.
    // Going back to light gives the next benchmark the same start.
    themes.service->set(ThemeMode::light);
}
BENCHMARK(BM_ThemeSwitchOverAnEmptyWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThemeSwitchFromSettingsWithProfileBehind(benchmark::State& state) {
    EnvValues env;
    env.appEnv = QStringLiteral("prod");
    env.refreshSeconds = 60;
    // The selection outlives this function's own objects, which is why it is cleared again at the
    // end.
    Env::use(env);
    QTemporaryDir dir;
    Registry registry;
    registry.put<Preferences>(std::make_unique<MemoryPreferences>(), Lifetime::permanent);
    Themes themes(registry);
    fakes::FakeHttpClient http;
    AuthSetup setup;
    // The same fake client serves the auth and the device service, so neither reaches a network.
    setup.auth = &http;
    auto& auth = registry.put<AuthService>(std::make_unique<AuthService>(setup));
    AppUser me;
    me.id = QStringLiteral("me");
    me.email = QStringLiteral("orgadmin@kestrel.test");
    me.fullName = QStringLiteral("Otto Org");
    // The signed-in user, role and permissions are set directly instead of through a sign-in, and
    // before the controllers and pages that are built on them.
    auth.user = std::optional<AppUser>(me);
    auth.grants = QList<RoleGrant>{{"super_admin", "Super Admin", "org", std::nullopt}};
    auth.permissions = QSet<QString>{"user.read", "site.read", "site.manage", "dashboard.read"};
    registry.put<ShellController>(std::make_unique<ShellController>());
    Info info;
    MemoryPreferences devicePrefs;
    registry.put<DeviceService>(std::make_unique<DeviceService>(
        DeviceSetup{dir.path(), "http://backend", "key", &http, nullptr, &devicePrefs, &info})).init();
    Mirror mirror;
    Devices devices;
    // Borrows the registry, store and devices declared above. The window is declared after it, so
    // it is destroyed first, and the pages are gone before the controller they were given.
    ProfileController profile({.registry = &registry, .store = &mirror, .devices = &devices});
    profile.onInit();

    QWidget window;
    window.resize(1440, 900);
    auto* stack = new QStackedLayout(&window);
    // StackAll keeps both pages visible, with the current one raised. The default mode would hide
    // the profile page, and a hidden page takes less part in a switch.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(new ProfileView(profile));
    auto* settings = new SettingsView(registry);
    stack->addWidget(settings);
    stack->setCurrentWidget(settings);
    window.show();
    // Lets the first show, layout and paint finish, so they do not count towards the first switch.
    QApplication::processEvents();
    // Found by its object name, so renaming it on the settings page makes this null and the case
    // is skipped with an error.
    auto* choice = settings->findChild<SegmentedRowBase*>(QStringLiteral("settings.theme"));
    if (!choice) {
        state.SkipWithError("no theme choice on the settings page");
        return;
    }
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        // Segment 2 is pressed for dark and 1 for light. click() emits at once, so the press, the
        // service and the restyling all happen before paint() is called.
        choice->segment(dark ? 2 : 1)->click();
        paint(window);
    }
    themes.service->set(ThemeMode::light);
    // The number of widgets under the window, to set the time against the size of what was
    // restyled.
    state.counters["widgets"] = int(window.findChildren<QWidget*>().size());
    window.hide();
    Env::clearSelection();
}
BENCHMARK(BM_ThemeSwitchFromSettingsWithProfileBehind)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qrd
