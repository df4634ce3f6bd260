#pragma once
// The strip that takes the place of the system title bar: a 32 px caption
// that moves the window when dragged, with the minimise, maximise or restore
// and close buttons at its right.
#include <QColor>
#include <QString>
#include <QWidget>

#include "app/core/desktop/one_shot_timer.h"
#include "app/core/desktop/window_port.h"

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

struct AppTitleBar {
    // The three window buttons side by side.
    static constexpr int windowButtonsWidth = 138;
    // Wraps `child` in an area where press-and-drag moves the window.
    static QWidget* dragRegion(QWidget* child);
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

}  // namespace qrd
