/*
 * Describes how callers steer the two side panels. The rail has no setters for selection or
 * badges, so showing another state means building a new AppSidebar, while one AppEndDrawer is kept
 * and updated through setParams. User choices come back through std::function callbacks, which may
 * be left empty: the control then does nothing.
 */
#pragma once
// The navigation rail of the wide shell (56 px, icons with tooltips), and
// the details panel at the right edge (AppEndDrawer).
#include <QSet>
#include <QWidget>
#include <functional>

#include "app/core/reactive/scheduler.h"
#include "app/core/shell/nav.h"

class QPropertyAnimation;

namespace qrd {

// One icon button of the rail, reacting to the left mouse button, Space and Enter.
class RailButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTooltipDelayMs = 400;
    RailButton(NavDestination destination, bool selected, std::function<void()> onTap, bool updateReady,
               bool unsavedChanges, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    QString tooltipText() const;
    // Either flag shows the same dot; badgeColour() tells them apart.
    bool badged() const { return updateReady_ || unsaved_; }
    QColor badgeColour() const;
    bool selected() const { return selected_; }

protected:
    bool event(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    NavDestination d_;
    bool selected_;
    std::function<void()> onTap_;
    bool updateReady_;
    bool unsaved_;
    // Held by reference, so the scheduler must outlive the button.
    Scheduler& scheduler_;
    // The tooltip wait last started, kept so that leaving or entering again can cancel it.
    Scheduler::TimerId tip_ = 0;
};

// Day or night by the theme in effect.
class ShiftDot : public QWidget {
    Q_OBJECT
public:
    explicit ShiftDot(QWidget* parent = nullptr);
    QString tooltipText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

class AppSidebar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // Position in destinations; a value outside the list highlights no button.
        int index = 0;
        std::function<void(int)> onSelect{};
        QList<NavDestination> destinations{};
        std::function<void()> onSettings{};
        std::function<void()> onWhatsNew{};
        bool updateWaiting = false;
        // Matched by destination id, unlike index.
        QSet<NavId> unsaved{};
    };
    explicit AppSidebar(Params params, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    static constexpr int kWidth = 56;
    // The number of group dividers between the destination buttons.
    int dividers() const { return dividers_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int dividers_ = 0;
};

// A drawer that takes its place in the layout by growing from zero width.
class AppEndDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 352;
    static constexpr int kDurationMs = 250;
    struct Params {
        bool open = false;
        QString title = QStringLiteral("Details");
        std::optional<QString> subtitle{};
        std::function<void()> onClose{};
        // Outer width, including the 12 px margin on both sides of the card.
        int width = kWidth;
    };
    explicit AppEndDrawer(Params params, QWidget* parent = nullptr);
    void setParams(Params params);
    bool isOpen() const { return p_.open; }
    // The panel as the mobile frame's drawer: closing without an action of
    // its own closes the drawer.
    static QWidget* asDrawer(Params params, std::function<void()> closeDrawer, QWidget* parent = nullptr);
    // Null once the drawer has closed, and replaced by each setParams call with open set, so the
    // pointer should not be kept.
    QWidget* surface() const { return surface_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuildSurface();
    Params p_;
    QWidget* surface_ = nullptr;
    QPropertyAnimation* anim_;
};

}  // namespace qrd
