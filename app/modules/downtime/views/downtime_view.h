#pragma once
// The downtime page: for the site and window of the shell filter, what is
// down now, the stops of the shift or period, where the time went and, with
// one machine picked, that machine's history. A user with capture rights
// logs, resumes, corrects and voids stops from it. The page holds no state
// of its own beyond which actions are running: everything comes from the
// DowntimeController, and the page rebuilds whenever what it reads changes.
//
//   auto* page = new DowntimeView(registry.find<DowntimeController>(), {}, parent);
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/records/downtime.h"

class QScrollArea;
class QVBoxLayout;

namespace qrd {

class DowntimeController;
class DowntimeFilterDropdown;
class DowntimeFilterPanel;
class ShellController;

// The dialogs behind the page's actions. Each opens its dialog over the
// page's window, passes the answer to the controller and calls `done` once
// the dialog and the command are over (also when the dialog is cancelled).
struct DowntimeDialogs {
    using Done = std::function<void()>;
    // A stop to correct, or none to log a new one.
    std::function<void(QWidget*, DowntimeController&, const std::optional<Downtime>&, Done)> editStop{};
    std::function<void(QWidget*, DowntimeController&, const Downtime&, Done)> resume{};
    std::function<void(QWidget*, DowntimeController&, const Downtime&, Done)> voidStop{};

    // The program's own dialogs.
    static DowntimeDialogs program();
};

// The closed stops' column widths for a grid `room` wide while the user has
// stored none: each column at its own width (its compact one on a compact
// page) and "WHAT HAPPENED" filling the rest, never under 280. Short of room
// for that, the other columns give way toward their compact widths; in a
// grid too narrow even then, the grid scrolls sideways.
QList<int> closedColumnWidths(int room, bool compact);

class DowntimeView : public QWidget {
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kSideWidth = 300;
    static constexpr int kCompactBelow = 900;

    // shell: whose filter the page follows (none: the controller follows it).
    DowntimeView(DowntimeController& controller, DowntimeDialogs dialogs = DowntimeDialogs::program(),
                 QWidget* parent = nullptr, ShellController* shell = nullptr);
    ~DowntimeView() override;

    bool wide() const { return wide_; }
    bool compact() const { return compact_; }
    // Whether an action is running (its button shows a spinner and takes no
    // presses): "log", "resume.<id>", "correct.<id>", "void.<id>".
    bool busy(const QString& action) const { return busy_.contains(action); }
    // Builds the page again now instead of at the next turn of the event loop.
    void rebuildNow();
    DowntimeFilterPanel* sidePanel() const { return side_; }
    DowntimeFilterDropdown* filterDropdown() const { return dropdown_; }

    // The page's actions.
    void log();
    void resume(const Downtime& stop);
    void correct(const Downtime& stop);
    void voidStop(const Downtime& stop);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();
    void run(const QString& key, const std::function<void(DowntimeDialogs::Done)>& action);
    QWidget* buildContent();

    DowntimeController& controller_;
    DowntimeDialogs dialogs_;
    QSet<QString> busy_;
    bool wide_ = false;
    bool compact_ = false;
    bool scheduled_ = false;
    bool built_ = false;
    QScrollArea* sideScroll_ = nullptr;
    DowntimeFilterPanel* side_ = nullptr;
    DowntimeFilterDropdown* dropdown_ = nullptr;
    QScrollArea* mainScroll_ = nullptr;
    QPointer<QWidget> content_;
};

}  // namespace qrd
