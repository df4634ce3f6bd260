#pragma once
// Remembers on this computer whether the program follows the system's
// appearance or is held light or dark, and publishes the choice; the
// application re-themes from modeChanged / darkChanged.
#include <QObject>

#include "app/core/preferences.h"
#include "app/core/theme_mode.h"

namespace qrd {

// The system's light or dark appearance.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isDark() const = 0;
signals:
    void changed();
};

// Reads the appearance from the application palette (the toolkit of this
// build reports no colour scheme of its own): a dark window colour is a dark
// system.
class PaletteAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit PaletteAppearance(QObject* parent = nullptr);
    bool isDark() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dark_ = false;
};

class ThemeService : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("theme_mode");

    ThemeService(Preferences& prefs, SystemAppearance& system, QObject* parent = nullptr);

    // Reads the stored mode; an unreadable store or an unknown name gives
    // `system`, and nothing is rewritten.
    ThemeService& init();
    // Applies the mode at once and stores it; the current mode writes nothing.
    void set(ThemeMode mode);

    ThemeMode mode() const { return mode_; }
    // Whether the dark theme shows now.
    bool dark() const;

signals:
    void modeChanged(ThemeMode mode);
    void darkChanged(bool dark);

private:
    void publishDark();

    Preferences& prefs_;
    SystemAppearance& system_;
    ThemeMode mode_ = ThemeMode::system;
    bool dark_ = false;
};

}  // namespace qrd
