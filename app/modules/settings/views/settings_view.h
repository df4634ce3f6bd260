#pragma once
// The settings page: the administration doors the user's rights open, the
// two things this computer remembers (the theme and the dashboard's refresh),
// the Updates section while the update service is registered, and the facts
// of this install. It keeps nothing of its own: what depends on rights is
// decided when the page is built; the two choices follow their services,
// also when they change elsewhere.
#include <QDateTime>
#include <QScrollArea>
#include <functional>

#include "app/components/common/ledger.h"
#include "app/components/forms/filter_controls.h"
#include "app/core/reactive/workers.h"
#include "app/core/theme_mode.h"
#include "app/modules/settings/settings_rules.h"

class QVBoxLayout;

namespace qrd {

class DashboardRefreshPreference;
class DeviceService;
class Registry;
class ThemeService;

namespace settings_page {

inline const QString kAdministration = QStringLiteral("Administration");
inline const QString kAdministrationSubtitle = QStringLiteral("Only what your role lets you open is listed here.");
inline const QString kAppearance = QStringLiteral("Appearance");
inline const QString kAppearanceSubtitle = QStringLiteral("Remembered on this device, not on your account.");
inline const QString kRefresh = QStringLiteral("Dashboard refresh");
inline const QString kRefreshSubtitle = QStringLiteral(
    "How often an open dashboard fetches new figures. Off still refreshes on demand and on the hour. Remembered on "
    "this device.");
inline const QString kAbout = QStringLiteral("About this install");
inline const QString kAboutSubtitle = QStringLiteral("Quote these when reporting a problem.");
inline const QString kLegalCaption = QStringLiteral("QRD is provided under the");
inline const QList<int> kRefreshChoices{30, 60, 120, 0};

// The doors as an index; a row hosts its page through `open`.
class _Administration : public LedgerSection {
public:
    _Administration(const QList<SettingsDoor>& doors, std::function<void(const SettingsDoor&)> open, bool first);
};

// "System", "Light" and "Dark": the service's mode selected, a choice applied at once.
class _Appearance : public LedgerSection {
public:
    _Appearance(ThemeService* theme, bool first);
    AppSegmentedRow<ThemeMode>* choice() const { return choice_; }

private:
    AppSegmentedRow<ThemeMode>* choice_ = nullptr;
};

// 30 s, 60 s, 120 s and Off, following the preference.
class _DashboardRefresh : public LedgerSection {
public:
    explicit _DashboardRefresh(DashboardRefreshPreference& preference);
    AppSegmentedRow<int>* choice() const { return choice_; }

private:
    AppSegmentedRow<int>* choice_;
    Workers workers_;
};

class _About : public LedgerSection {
public:
    explicit _About(const QList<AboutFact>& facts);
};

}  // namespace settings_page

class SettingsView : public QScrollArea {
public:
    // now: the local time the Updates section's sentence reads (none: the system clock).
    explicit SettingsView(Registry& registry, std::function<QDateTime()> now = {}, QWidget* parent = nullptr);

    // The sections from the top (for tests).
    QList<QWidget*> sections() const { return sections_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeMargins();

    QWidget* content_;
    QList<QWidget*> sections_;
};

}  // namespace qrd
