#pragma once
// The strip that takes the place of the system title bar: a 32 px caption
// that moves the window when dragged, with the minimise, maximise or restore
// and close buttons at its right.
#include <QColor>
#include <QString>
#include <QWidget>

#include "app/platform/desktop/one_shot_timer.h"
#include "app/components/shell/title_bar_controls.h"
#include "app/platform/desktop/window_port.h"
#include "app/core/shell_sync_state.h"
#include "app/core/shift_pattern.h"

#include <QPointer>
#include <functional>
#include <optional>

class QLabel;

namespace qrd {

// The caption's colours. Light until the theme hands over its own.
struct CaptionColours {
    QColor surface;      // the strip
    QColor text;         // the title, muted
    QColor hover;        // a button under the pointer
    QColor icon;         // a button's icon
    QColor dangerHover;  // the close button under the pointer
    QColor dangerIcon;   // its icon then

    static CaptionColours light();
    static CaptionColours dark();
};


class WindowButton : public QWidget {
    Q_OBJECT
public:
    enum class Icon { dash, square, overlappingSquares, cross };
    static constexpr int buttonWidth = 46;
    static constexpr int tooltipDelayMs = 600;

    WindowButton(Icon icon, QString label, bool danger, int height, Scheduler& scheduler = Scheduler::system(),
                 QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    Icon icon() const { return icon_; }
    void setIcon(Icon icon);
    bool hovered() const { return hover_; }
    void setColours(const CaptionColours& c);

signals:
    void tapped();

protected:
    bool event(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void showTooltip();

    Icon icon_;
    QString label_;
    bool danger_;
    bool hover_ = false;
    CaptionColours colours_ = CaptionColours::light();
    OneShotTimer tooltipTimer_;
};

class WindowButtons : public QWidget {
    Q_OBJECT
public:
    WindowButtons(WindowPort& window, int height = 32, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    WindowButton* minimiseButton() const { return minimise_; }
    WindowButton* maximiseButton() const { return maximise_; }
    WindowButton* closeButton() const { return close_; }
    bool maximised() const { return maximised_; }
    void setColours(const CaptionColours& c);

private:
    void setMaximised(bool maximised);

    WindowPort& window_;
    WindowButton* minimise_;
    WindowButton* maximise_;
    WindowButton* close_;
    bool maximised_ = false;
};

class WindowCaptionStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 32;

    WindowCaptionStrip(const QString& title, WindowPort& window, Scheduler& scheduler = Scheduler::system(),
                       QWidget* parent = nullptr);

    WindowButtons* buttons() const { return buttons_; }
    QWidget* dragArea() const { return dragArea_; }
    void setColours(const CaptionColours& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CaptionColours colours_ = CaptionColours::light();
    QLabel* title_;
    QWidget* dragArea_;
    WindowButtons* buttons_;
};

class AccountSource;

// The top of every shell page: the caption strip, the 60 px title row (the
// brand mark, the wordmark, the sync pill, the site switcher, alerts, search
// and the account menu; compact: alerts, More and account), and an optional
// bottom area (the ruler bar or a page's header row).
class AppTitleBar : public QWidget {
    Q_OBJECT
public:
    // The three window buttons side by side.
    static constexpr int windowButtonsWidth = 138;
    static constexpr int kHeight = 92;
    static constexpr int rowHeight = 60;
    // Wraps `child` in an area where press-and-drag moves the window.
    static QWidget* dragRegion(QWidget* child);

    struct Params {
        QString title = QStringLiteral("QRD");
        shell::SyncState syncState = shell::SyncState::synced;
        int pending = 0;
        QList<MineSite> sites{};
        std::optional<MineSite> site{};
        std::function<void(const MineSite&)> onSite{};
        std::function<void()> onMenu{};
        std::function<void()> onAlerts{};
        int unread = 0;
        std::function<void()> onProfile{};
        std::function<void()> onSettings{};
        std::function<void()> onSignOut{};
        QuitOffer quit{};  // "Quit QRD" in the account and More menus while offered
        bool compact = false;
        int bottomHeight = 54;
        WindowPort* window = nullptr;       // none: a plain caption without buttons
        AccountSource* account = nullptr;   // none: a plain "Account" button
    };
    explicit AppTitleBar(Params params, QWidget* parent = nullptr);

    // Rebuilds the title row from new inputs; the bottom area is kept.
    void setParams(Params params);
    const Params& params() const { return p_; }
    // Hangs `bottom` under the title row (none removes it); the bar does not
    // own it.
    void setBottom(QWidget* bottom);
    QWidget* bottom() const { return bottom_; }
    // 92, plus the bottom height while a bottom area hangs.
    int preferredHeight() const;
    QWidget* titleRow() const { return row_; }
    // The wordmark of the compact row is shown only with 48 px to spare.
    static bool wordmarkFits(int available) { return available >= 48; }

private:
    void buildRow();
    Params p_;
    QWidget* caption_ = nullptr;
    QWidget* inner_ = nullptr;
    QWidget* rowHost_ = nullptr;
    QWidget* row_ = nullptr;
    QWidget* bottomHost_ = nullptr;
    QPointer<QWidget> bottom_;
};

}  // namespace qrd
