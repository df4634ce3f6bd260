#pragma once
// The controls of the title row: the site switcher, the alerts button with
// its badge, the account menu and the compact row's More menu.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/shift_pattern.h"
#include "app/theme/app_tokens.h"

namespace qrd {

class AccountSource;
class RoundIconButton;
class ShellMenu;

class SiteSwitcher : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHeader = QStringLiteral("MINE SITE");
    SiteSwitcher(QList<MineSite> sites, MineSite site, std::function<void(const MineSite&)> onChanged,
                 QWidget* parent = nullptr);
    ShellMenu* openMenu();
    // "Share is not available yet."
    static QString notAvailable(const QString& label);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void picked(const QString& value);
    QList<MineSite> sites_;
    MineSite site_;
    std::function<void(const MineSite&)> onChanged_;
};

class AlertsButton : public QWidget {
    Q_OBJECT
public:
    AlertsButton(int unread, std::function<void()> onAlerts, QWidget* parent = nullptr);
    RoundIconButton* button() const { return button_; }
    // The badge while unread > 0, else null.
    QWidget* badge() const { return badge_; }

private:
    RoundIconButton* button_;
    QWidget* badge_ = nullptr;
};

// "Quit QRD" in the account menu (and the compact row's More menu) on a
// desktop without a tray, where nothing else in the window quits: the close
// button only minimises. Offered while `offered` answers true, asked each
// time a menu opens; `quit` runs the tray's quit with its guards.
struct QuitOffer {
    std::function<bool()> offered{};
    std::function<void()> quit{};
    bool available() const { return quit && offered && offered(); }
};

class AvatarMenu : public QWidget {
    Q_OBJECT
public:
    AvatarMenu(std::function<void()> onProfile, std::function<void()> onSettings, std::function<void()> onSignOut,
               AccountSource* account, QWidget* parent = nullptr);

    static QString initialsOf(const QString& text);
    // One of five colours by a hash of the key that is the same on every run.
    static QColor colourFor(const QString& key, const AppColors& colours, const ColorScheme& scheme);

    QString displayName() const;
    QString email() const;
    void setQuitOffer(QuitOffer offer) { quit_ = std::move(offer); }
    ShellMenu* openMenu();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void follow();
    std::function<void()> onProfile_, onSettings_, onSignOut_;
    QuitOffer quit_;
    AccountSource* account_;
    RoundIconButton* plain_ = nullptr;
};

class MoreMenu : public QWidget {
    Q_OBJECT
public:
    MoreMenu(std::function<void()> onSearch, QList<MineSite> sites, std::optional<MineSite> site,
             std::function<void(const MineSite&)> onSite, QWidget* parent = nullptr);
    void setQuitOffer(QuitOffer offer) { quit_ = std::move(offer); }
    ShellMenu* openMenu();
    // What a pick does; an unknown site code is ignored.
    void picked(const QString& value);

private:
    std::function<void()> onSearch_;
    QList<MineSite> sites_;
    std::optional<MineSite> site_;
    std::function<void(const MineSite&)> onSite_;
    QuitOffer quit_;
    RoundIconButton* button_;
};

}  // namespace qrd
