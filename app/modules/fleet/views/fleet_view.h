#pragma once
// The machine register: one grid row per machine of every site with a
// search, the count shown, and for a user who may manage the fleet the
// actions that add, edit, deactivate, reactivate and delete machines, one at
// a time or ticked in bulk. A row opens the machine page. Everything it
// shows and does goes through FleetController; the page keeps nothing but
// the grid's sort.
//
// The grid paints its cells and keys its rows by the machine, so a change
// keeps the keyboard's place and the scroll. A row's actions and its tick
// follow the right at that machine's site; "Add machine" and the tick column
// follow the right anywhere in the organisation.
#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/data/painted_grid.h"
#include "app/core/reactive/workers.h"
#include "app/modules/fleet/fleet_texts.h"
#include "app/records/machine.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace qrd {

class AppDialog;
class AppGridTheme;
class AppTextField;
class AuthService;
class FleetController;
class GlyphIcon;
class GridSkeleton;
class FleetView;

// The page's parts, kept apart from the other pages' parts of the same names.
namespace fleet_list {

// How one drawn cell looks.
struct FleetCellLook {
    enum class Kind { text, type, status, actions, tick };
    Kind kind = Kind::text;
    QString text;  // shown as it is ("--" for an empty text, the status in capitals)
    QFont font;
    QColor color;
    QColor fill, ink;       // the status chip
    MachineClass glyph{};   // the type cell
    bool offered = false;   // actions and tick: the user may manage this machine
    bool active = true;     // actions: "Deactivate", else "Reactivate"
    bool ticked = false;
};

// The grid's rows over the visible machines, in the grid's sort order, each
// with its fifteen cells; rows keyed by the machine's id. Made again on
// every redraw; the rows' looks are made when first drawn.
class _MachineSource : public QAbstractTableModel {
public:
    // The four things a row can do, each given the machine's id; each looks
    // the machine up first and does nothing when it is gone.
    struct Actions {
        std::function<void(const QString&)> open, edit, toggleActive, remove;
    };
    struct Sort {
        QString key;
        bool ascending = true;
        bool operator==(const Sort&) const = default;
    };
    using Cells = QList<QPair<QString, QVariant>>;

    _MachineSource(FleetController& controller, const QWidget* context, QObject* parent = nullptr);

    // The rows for the machines; true when they kept their machines and
    // order (only their looks changed).
    bool setMachines(const QList<Machine>& visible, bool ticks, std::optional<Sort> sort);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<fleet_texts::FleetColumn>& columnList() const { return columns_; }
    int columnOf(const QString& key) const;
    // The row's fifteen cells, in order (made when first asked).
    const Cells& cellsAt(int row) const;
    QVariant cell(int row, const QString& key) const;
    QString idAt(int row) const;
    int rowOf(const QString& id) const;
    const Machine& machineAt(int row) const { return machines_[row]; }
    // Whether the user may manage the row's machine (its actions and tick).
    bool offeredAt(int row) const;
    bool ticks() const { return ticks_; }
    const std::optional<Sort>& sort() const { return sort_; }
    const FleetCellLook* lookAt(const QModelIndex& index) const;
    // A row's look, cell by cell (made when first asked).
    QHash<QString, FleetCellLook> buildRow(int row) const;

    Actions actions;

private:
    Cells cellsOf(const Machine& machine) const;
    FleetController& controller_;
    const QWidget* context_;
    QList<fleet_texts::FleetColumn> columns_;
    QList<Machine> machines_;
    mutable QList<std::optional<Cells>> rows_;
    QList<bool> offered_;
    QSet<QString> selectedIds_;
    std::optional<Sort> sort_;
    bool ticks_ = false;
    mutable QHash<int, QHash<QString, FleetCellLook>> looks_;
};

// A column header: the tick-all box, the sort mark and the keyboard's place.
// Tab walks the sortable headers one by one; Space or Enter taps one.
class _Header : public QHeaderView {
public:
    explicit _Header(FleetView* page, QWidget* parent = nullptr);
    int focusSection() const { return focusSection_; }
    void setFocusSection(int section);
    // The keyboard's stops: the tick-all box and the sortable headers.
    QList<int> stops() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    FleetView* page_;
    int focusSection_ = -1;
};

// The row actions: "Edit", "Deactivate" or "Reactivate", and "Delete", each
// a 17 px icon with its label as tooltip; nothing for a machine the user may
// not manage.
class _RowActions {
public:
    enum class Action { edit, toggle, remove };
    static constexpr int kCount = 3;
    static QString label(Action action, bool active);
    static QString asset(Action action, bool active);
    // The icon's box in an actions cell, right-aligned.
    static QRect box(const QRect& cell, int index);
    // The action at a point of the cell, if any.
    static std::optional<Action> at(const QRect& cell, const QPoint& point);
};

// The grid's table: Tab walks each row's tick and actions, Enter opens the
// machine (or runs the action the keyboard is on), Space ticks.
class FleetTable : public PaintedTable {
public:
    struct Stop {
        int row = -1;
        int column = -1;
        int action = -1;  // the row action, on the actions column
        bool operator==(const Stop&) const = default;
    };
    explicit FleetTable(FleetView* page);
    QList<Stop> stops() const;
    const Stop& place() const { return place_; }
    void setPlace(const Stop& stop);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    FleetView* page_;
    Stop place_;
};

class _Grid : public QWidget {
public:
    _Grid(FleetView* page, FleetController& controller);
    // The rows for the visible machines; the place and scroll kept.
    void show(const QList<Machine>& visible, bool ticks);
    FleetTable* table() const { return table_; }
    _MachineSource* source() const { return source_; }
    _Header* header() const { return header_; }
    AppGridTheme* themed() const { return themed_; }
    void tapHeader(int section);
    void applyColumns();
    // Ticks the rows whose machine is in `selected`, unless the ticked rows
    // are those already (the grid's state).
    void matchTicks();
    QStringList tickedIds() const { return ticked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FleetView* page_;
    FleetController& controller_;
    _MachineSource* source_;
    FleetTable* table_;
    _Header* header_;
    AppGridTheme* themed_;
    bool applying_ = false;
    QStringList ticked_;  // the grid's ticked rows, by machine id, in row order
};

// The search field, the title and "Add machine": one row from 640 wide,
// else the search across the top above the title and the button.
class _Toolbar : public QWidget {
public:
    explicit _Toolbar(FleetController& controller, QWidget* parent = nullptr);
    void setCount(std::optional<qsizetype> count);
    void setAdd(bool shown);
    bool oneRow() const { return oneRow_; }
    AppTextField* search() const { return search_; }
    QLabel* title() const { return title_; }
    QPushButton* add() const { return add_; }
    void arrangeFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    FleetController& controller_;
    AppTextField* search_;
    QLabel* title_;
    QPushButton* add_;
    bool oneRow_ = true;
    bool arranged_ = false;
};

// The ticked count, "Clear", "Deactivate" and "Delete <n>": one row from
// 520 wide, else the actions under the count, at the end, wrapping.
class _BulkBar : public QWidget {
public:
    _BulkBar(FleetView* page, FleetController& controller, QWidget* parent = nullptr);
    void setCount(qsizetype count);
    bool oneRow() const { return oneRow_; }
    QLabel* text() const { return text_; }
    QPushButton* clear() const { return clear_; }
    QPushButton* deactivate() const { return deactivate_; }
    QPushButton* remove() const { return delete_; }
    void arrangeFor(int width);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    GlyphIcon* icon_;
    QLabel* text_;
    QPushButton* clear_;
    QPushButton* deactivate_;
    QPushButton* delete_;
    QWidget* actions_;
    bool oneRow_ = true;
    bool arranged_ = false;
};

// The centred empty state: an excavator and what is missing.
class _Empty : public QWidget {
public:
    explicit _Empty(QWidget* parent = nullptr);
    void setAnyHeld(bool any);
    QString title() const;

private:
    QLabel* title_;
};

// The two confirmations; yes deletes.
AppDialog* _confirmDelete(QWidget* context, FleetController& controller, const Machine& machine);
AppDialog* _confirmBulkDelete(QWidget* context, FleetController& controller);

}  // namespace fleet_list

class FleetView : public QWidget {
public:
    explicit FleetView(FleetController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);

    // Draws what the controller holds now (changes are drawn on the next
    // turn of the event loop; tests call this to see them at once).
    void renderNow();

    FleetController& controller() const { return controller_; }
    fleet_list::_Toolbar* toolbar() const { return toolbar_; }
    fleet_list::_Grid* grid() const { return grid_; }
    GridSkeleton* skeleton() const { return skeleton_; }
    fleet_list::_Empty* empty() const { return empty_; }
    QWidget* body() const;  // the skeleton, the grid or the empty state shown now
    QWidget* banner() const { return banner_; }
    fleet_list::_BulkBar* bulkBar() const { return bulk_; }

    // What the grid's gestures do.
    void openRow(int row);
    void toggleTick(int row);
    void tickAll();
    Qt::CheckState tickAllState() const;
    void runAction(int row, fleet_list::_RowActions::Action action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRender();
    void render();
    void renderBanner();
    // The deactivations and reactivations asked while another write held
    // the controller: each runs in turn once the one before has finished.
    void runWaitingToggles();

    FleetController& controller_;
    AuthService* auth_;
    Workers workers_;
    QVBoxLayout* column_;
    fleet_list::_Toolbar* toolbar_;
    QPointer<QWidget> banner_;
    QString bannerText_;
    fleet_list::_BulkBar* bulk_;
    QStackedLayout* body_;
    GridSkeleton* skeleton_;
    fleet_list::_Grid* grid_;
    fleet_list::_Empty* empty_;
    bool pending_ = false;
    struct WaitingToggle {
        QString id;
        bool active;
    };
    QList<WaitingToggle> waitingToggles_;
};

}  // namespace qrd
