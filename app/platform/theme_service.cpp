#include "app/platform/theme_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace qrd {

PaletteAppearance::PaletteAppearance(QObject* parent) : SystemAppearance(parent) {
    // The system's palette as the program found it, before a theme of its
    // own replaced the application's.
    if (qGuiApp) {
        dark_ = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
        qGuiApp->installEventFilter(this);
    }
}

bool PaletteAppearance::isDark() const { return dark_; }

bool PaletteAppearance::eventFilter(QObject* watched, QEvent* event) {
    // The program's own theme is not the system's appearance (the theme marks
    // the application "qrdApplyingTheme" while it sets it): reading it back
    // would keep a dark theme dark after "system" was chosen on a light system.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange && !qGuiApp->property("qrdApplyingTheme").toBool()) {
        const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
        if (dark != dark_) {
            dark_ = dark;
            emit changed();
        }
    }
    return false;
}

ThemeService::ThemeService(Preferences& prefs, SystemAppearance& system, QObject* parent)
    : QObject(parent), prefs_(prefs), system_(system) {
    dark_ = dark();
    connect(&system_, &SystemAppearance::changed, this, [this] { publishDark(); });
}

ThemeService& ThemeService::init() {
    try {
        if (auto stored = prefs_.string(key)) {
            mode_ = tryEnumByName<ThemeMode>(*stored).value_or(ThemeMode::system);
        }
    } catch (const std::exception&) {
        // An unreadable store keeps the mode it has.
    }
    dark_ = dark();
    return *this;
}

bool ThemeService::dark() const {
    switch (mode_) {
        case ThemeMode::light:
            return false;
        case ThemeMode::dark:
            return true;
        case ThemeMode::system:
            break;
    }
    return system_.isDark();
}

void ThemeService::set(ThemeMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged(mode_);
    publishDark();
    try {
        prefs_.setString(key, enumName(mode_));
    } catch (const std::exception&) {
        // Kept for this run only.
    }
}

void ThemeService::publishDark() {
    const bool now = dark();
    if (now == dark_) return;
    dark_ = now;
    emit darkChanged(dark_);
}

}  // namespace qrd
