#pragma once
// The narrowing controls of the downtime page: one machine, or one fleet
// group, of the site. On a wide page the panel stands in the side column as
// a card; on a narrow one it opens from a filter button as a drop-down. They
// only set the controller's two narrowings; every list and figure follows.
//
//   auto* panel = new DowntimeFilterPanel(controller, /*card=*/true);
//   auto* button = new DowntimeFilterDropdown(controller);
//   panel->refresh();  // after the narrowing, the stops or the machines changed
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/machine_buckets.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/records/machine.h"

namespace qrd {

class DowntimeController;
class FilterButton;
class OverlayLayer;
template <class T>
class SearchableDropdown;

// One class chip: "<label>" or "<label> · <count>"; the whole chip is the
// tap target and bears the element key.
class DowntimeClassChip : public QPushButton {
public:
    DowntimeClassChip(const QString& key, const QString& label, std::optional<int> count, bool selected,
                      std::function<void()> action, QWidget* parent = nullptr);
    bool selected() const { return selected_; }

private:
    bool selected_;
};

// "All" and one chip per bucket of the controller's class counts, wrapped
// 8 apart.
class DowntimeClassChips : public QWidget {
public:
    explicit DowntimeClassChips(DowntimeController& controller, QWidget* parent = nullptr);
    QList<DowntimeClassChip*> chips() const;
};

class DowntimeFilterPanel : public QWidget {
public:
    // card: in the page's side column (a panel card); else the drop-down's form.
    DowntimeFilterPanel(DowntimeController& controller, bool card, QWidget* parent = nullptr);

    // The picked machine's fleet number, else "Whole fleet" with no class set,
    // else the class's label.
    static QString labelOf(DowntimeController& controller);

    // Rebuilds from the controller's narrowing, machines and counts.
    void refresh();
    bool card() const { return card_; }
    SearchableDropdown<QString>* machineField() const { return machine_; }
    DowntimeClassChips* chips() const { return chips_; }
    QPushButton* clearButton() const { return clear_; }

private:
    DowntimeController& controller_;
    bool card_;
    QWidget* body_ = nullptr;
    SearchableDropdown<QString>* machine_ = nullptr;
    DowntimeClassChips* chips_ = nullptr;
    QPushButton* clear_ = nullptr;
    // What the body was made from: the same again keeps it as it is.
    struct Shown {
        QList<Machine> machines;
        QString machine;
        std::optional<MachineBucket> bucket;
        bool landed = false;
        QList<ClassCount> counts;
        int narrowings = 0;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
};

// The filter button (label of labelOf, badge of the active narrowings, a
// tune icon) and its drop-down: 460 wide, at most 320 high.
class DowntimeFilterDropdown : public QWidget {
public:
    explicit DowntimeFilterDropdown(DowntimeController& controller, QWidget* parent = nullptr);
    ~DowntimeFilterDropdown() override;

    void refresh();
    void open();
    void close();
    bool isOpen() const;
    FilterButton* button() const { return button_; }
    DowntimeFilterPanel* panel() const { return panel_; }

private:
    DowntimeController& controller_;
    FilterButton* button_ = nullptr;
    // The button's label and count as it was made.
    std::optional<std::pair<QString, int>> shown_;
    QPointer<DowntimeFilterPanel> panel_;
    QPointer<OverlayLayer> layer_;
};

}  // namespace qrd
