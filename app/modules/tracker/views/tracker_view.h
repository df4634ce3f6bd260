#pragma once
// The tracker page: the Plan destination shows the plan section; the Tracker
// destination the month section or the shift administration, with a
// segmented choice between them.
//
// The plan section (TrackerPlanTab) stacks the head, the notices, the month's
// figures (TrackerStats), the behind-plan card, the plan grid and, below
// 1000 px, the side panel in one scroll view; from 1000 px the panel docks at
// the right, and below it a sticky save bar (TrackerStickySave) stands at the
// foot while the user may edit.
//
// Every part follows the controller's observables and changes in place.
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "app/modules/tracker/views/tracker_head.h"
#include "app/modules/tracker/views/tracker_panel.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"
#include "app/modules/tracker/views/tracker_respread_notice.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace qrd {

class TrackerController;
class ShellController;
class TrackerHead;
class TrackerPanel;
class TrackerPlanGrid;
class TrackerRespreadNotice;
class TrackerMonth;
class StatStrip;
class BoardCellScope;
template <class T>
class AppSegmentedRow;
enum class TrackerSection;

// The plan's figures of the month: six tiles in a strip inside a card.
class TrackerStats : public QWidget {
    Q_OBJECT
public:
    explicit TrackerStats(TrackerController& controller, QWidget* parent = nullptr);
    StatStrip* strip() const { return strip_; }
    // The tiles' texts now, in their order: value and unit.
    QStringList values() const;
    // Tiles made since the strip was built, and tiles that took a new figure in place.
    int tilesMade() const { return tilesMade_; }
    int tilesUpdated() const { return tilesUpdated_; }
    void flush();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Tile {
        QString label, value, unit, key, tooltip;
        bool operator==(const Tile&) const = default;
    };
    QList<Tile> tiles() const;
    QWidget* make(const Tile& t);
    void schedule();

    TrackerController& c_;
    BoardCellScope* scope_ = nullptr;
    StatStrip* strip_ = nullptr;
    QList<Tile> shown_;
    bool pending_ = false;
    int tilesMade_ = 0;
    int tilesUpdated_ = 0;
};

// The save bar at the foot of the plan section on narrow screens.
class TrackerStickySave : public QWidget {
    Q_OBJECT
public:
    explicit TrackerStickySave(TrackerController& controller, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }
    void refresh();

private:
    TrackerController& c_;
    QPushButton* button_;
};

// The plan section's loading placeholder.
class TrackerSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit TrackerSkeleton(int width, QWidget* parent = nullptr);
};

// The plan section.
class TrackerPlanTab : public QWidget {
    Q_OBJECT
public:
    explicit TrackerPlanTab(TrackerController& controller, int width, QWidget* parent = nullptr);

    // The frame now: the skeleton, and whether the panel docks, the sticky
    // bar shows and the site has streams.
    bool showsSkeleton() const { return mode_.skeleton; }
    bool wide() const { return mode_.wide; }
    bool sticky() const { return mode_.sticky; }
    QScrollArea* scroll() const { return scroll_; }
    TrackerHead* head() const { return head_; }
    TrackerStats* stats() const { return stats_; }
    TrackerRespreadNotice* respread() const { return respread_; }
    TrackerPlanGrid* grid() const { return grid_; }
    TrackerPanel* panel() const { return panel_; }
    TrackerStickySave* stickySave() const { return sticky_; }
    // How many times the frame was made (a mode change).
    int frames() const { return frames_; }
    // Applies every change waiting for the next turn of the event loop.
    void flush();
    // Puts the keyboard's Tab order in the order the page reads.
    void retab();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Mode {
        bool skeleton = false;
        bool wide = false;
        bool sticky = false;
        bool streams = false;
        int margin = 20;
        bool operator==(const Mode&) const = default;
    };
    Mode modeFor(int width) const;
    void schedule();
    void scheduleRetab();
    void build(const Mode& mode);
    void refreshNotices();

    TrackerController& c_;
    Mode mode_;
    int width_;
    QPointer<QWidget> frame_;
    QPointer<QScrollArea> scroll_;
    QPointer<QVBoxLayout> column_;
    QPointer<TrackerHead> head_;
    QPointer<QWidget> error_;
    QPointer<QWidget> notice_;
    QPointer<QWidget> noFactors_;
    QPointer<QWidget> noStreams_;
    QPointer<TrackerStats> stats_;
    QPointer<TrackerRespreadNotice> respread_;
    QPointer<TrackerPlanGrid> grid_;
    QPointer<TrackerPanel> panel_;
    QPointer<TrackerStickySave> sticky_;
    QString errorText_, noticeText_, noFactorsText_, noStreamsText_;
    bool pending_ = false;
    bool retabPending_ = false;
    int frames_ = 0;
};

// The page of both destinations.
class TrackerView : public QWidget {
    Q_OBJECT
public:
    TrackerView(TrackerController& controller, ShellController* shell, QWidget* parent = nullptr);

    TrackerSection section() const;
    TrackerPlanTab* planTab() const;
    TrackerMonth* monthView() const;
    QWidget* body() const { return body_; }
    bool showsSectionChoice() const { return choice_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showSection(TrackerSection section);
    TrackerController& c_;
    ShellController* shell_;
    QVBoxLayout* box_;
    QPointer<QWidget> choiceRow_;
    AppSegmentedRow<TrackerSection>* choice_ = nullptr;
    QPointer<QWidget> body_;
    int shownSection_ = -1;
};

}  // namespace qrd
