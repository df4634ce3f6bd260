#pragma once
// The one-line strip above every dashboard board: the board menu (when the
// user has two boards or more), the filters button whose label sums up the
// scope on view and which opens the filters panel, a GO LIVE pill while the
// board is off its live window, and the refresh control at the right end.
//
// The bar keeps no filter of its own: every choice builds a whole new
// DashboardFilter and hands it to the apply action (the page passes the scope
// controller's apply). The strip is built once; a new state or refresh
// status goes into its parts as they stand.
//
//   auto* bar = new DashboardFilterBar({.state = state, .apply = apply, .status = status,
//                                       .refresh = refresh, .interval = 60, .onInterval = setSeconds});
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"
#include "app/theme/app_tokens.h"

namespace qrd {

class FilterButton;
class FiltersPanel;
class OverlayLayer;
class RoundIconButton;
class ShellMenu;

using ApplyFilter = std::function<void(const DashboardFilter&)>;

namespace dashboard_filter_bar {
// Runs the action once, after the frame being drawn.
void afterFrame(QObject* context, std::function<void()> action);
}  // namespace dashboard_filter_bar

// The GO LIVE pill: primary, 28 high, a skip-forward icon and "GO LIVE";
// compact, the icon alone with the tooltip "Go live".
class LivePill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    explicit LivePill(std::function<void()> onTap, QWidget* parent = nullptr);
    static TextStyle labelStyle(const AppThemeData& theme);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool compact_ = false;
};

// The caption that says how fresh the board is and the round refresh
// button; a long press or a secondary click opens the interval menu when
// there is an interval action.
class RefreshControl : public QWidget {
    Q_OBJECT
public:
    struct Params {
        RefreshStatus status{};
        int captionWidth = 0;
        std::function<void()> refresh{};
        int interval = 60;
        std::function<void(int)> onInterval{};  // none: no interval menu
    };
    explicit RefreshControl(Params params, QWidget* parent = nullptr);

    void setStatus(const RefreshStatus& status);
    void setCaptionWidth(int width);
    const RefreshStatus& status() const { return p_.status; }
    bool hasIntervalAction() const { return bool(p_.onInterval); }
    QLabel* caption() const { return caption_; }
    RoundIconButton* button() const { return button_; }
    // The gesture surface around the button ("dash.refresh").
    QWidget* gestures() const { return gestures_; }
    // Opens the interval menu below the control; none without an interval action.
    ShellMenu* pickInterval();
    static constexpr int kLongPressMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintCaption();
    void place();

    Params p_;
    QLabel* caption_;
    QWidget* gestures_;
    RoundIconButton* button_;
    QTimer hold_;
};

class DashboardFilterBar;

// The strip's row ("dash.strip.row"): lays its parts out by the width steps
// and takes every new state and status in place.
class FilterStrip : public QWidget {
    Q_OBJECT
public:
    FilterStrip(DashboardFilterBar& bar, QWidget* parent = nullptr);

    void setState(const DashboardFilterState& state);
    void setStatus(const RefreshStatus& status);
    const DashboardFilterState& state() const { return state_; }
    const dashboard_filter_bar::StripLayout& laidOut() const { return layout_; }

    FilterButton* boardButton() const { return board_; }
    FilterButton* filtersButton() const { return filters_; }
    QWidget* filtersBox() const { return filtersBox_; }
    LivePill* pill() const { return pill_; }
    RefreshControl* refreshControl() const { return refresh_; }

    // The board menu, when shown.
    ShellMenu* openBoardMenu();
    // The filters drop-down with its panel.
    FiltersPanel* openFilters();
    FiltersPanel* openPanel() const;
    void closeFilters();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void place();

    // A text's width as last measured.
    struct Measured {
        QString text;
        int width = 0;
        bool valid = false;
    };
    struct Widths {
        Measured board, summary, count, pill, caption;
    };

    DashboardFilterBar& bar_;
    DashboardFilterState state_;
    Widths widths_;
    dashboard_filter_bar::StripMeasure measure_;
    dashboard_filter_bar::StripLayout layout_;
    FilterButton* board_;
    QWidget* filtersBox_;
    QWidget* summaryBox_;
    FilterButton* filters_;
    LivePill* pill_;
    RefreshControl* refresh_;
    QPointer<OverlayLayer> filtersLayer_;
    QPointer<FiltersPanel> panel_;
};

class DashboardFilterBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        const Observable<DashboardFilterState>& state;
        ApplyFilter apply;
        const Observable<RefreshStatus>& status;
        std::function<void()> refresh{};
        int interval = 60;                      // seconds; 0: off
        std::function<void(int)> onInterval{};  // none on the tally clerk's board
    };
    explicit DashboardFilterBar(Inputs inputs, QWidget* parent = nullptr);

    static QString summary(const DashboardFilterState& state) { return dashboard_filter_bar::summary(state); }
    // The height the page keeps for the bar.
    static int extentOf(const QWidget* context);

    const Observable<DashboardFilterState>& stateValue() const { return in_.state; }
    const Observable<RefreshStatus>& statusValue() const { return in_.status; }
    void apply(const DashboardFilter& filter) const;
    void refresh() const;
    int interval() const { return in_.interval; }
    const std::function<void(int)>& onInterval() const { return in_.onInterval; }
    FilterStrip* strip() const { return strip_; }

private:
    Inputs in_;
    FilterStrip* strip_;
};

}  // namespace qrd
