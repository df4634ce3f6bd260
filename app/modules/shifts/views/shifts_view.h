#pragma once
// The shifts page: every shift of the organisation in a grid (date, pit,
// shift and crew, hours, tally clerk, supervisor, who worked it, status)
// with a search, the count shown, and for each row "Open logsheet", "Edit
// and roster" or "View", and the "Change status" menu that moves a shift one
// step on. "Open shift" opens the editor on a new shift. Everything it shows
// and does goes through ShiftsController; the page keeps nothing of its own
// but the grid's sort.
//
// The grid paints its cells and keys its rows by the shift, so a change
// keeps the keyboard's place and the scroll; the date column stays in place
// when the grid scrolls sideways. A row's edit right and its status menu
// follow the rights at that shift's pit.
//
// Keyboard: Tab walks the search field, "Open shift", the header (Left and
// Right move, Enter sorts), then each row's actions; Enter or Space runs
// one, the menu takes the arrows, Enter and Escape.
#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/components/data/painted_grid.h"
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/modules/shifts/shift_texts.h"
#include "app/records/shift.h"
#include "app/records/shift_assignment.h"
#include "app/records/site.h"
#include "app/records/app_user.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace qrd {

class AppGridTheme;
class AppTextField;
class AuthService;
class GridEmpty;
class GridSkeleton;
class ShiftsController;
class ShiftsView;
class TagChip;

// The shift's hours in local time: "06:00 - 18:00".
QString shiftHoursLabel(const Shift& shift);
// The fill and the text colour of a status chip in the theme.
std::pair<QColor, QColor> shiftStatusColours(ShiftStatus status, const AppThemeData& t);

// The page's parts, kept apart from the other pages' parts of the same names.
namespace shifts_page {

// One named cell of a row; a key beginning with "_" is never drawn.
struct ShiftCell {
    QString key;
    QVariant value;
};
using ShiftRow = QList<ShiftCell>;

// What a row may do, as its actions cell shows it.
struct RowOffer {
    bool writer = false;                // "Edit and roster", else "View"
    std::optional<ShiftStatus> next;    // the status menu's one move; none: no menu
};

// How one drawn cell looks.
struct CellLook {
    enum class Kind { text, roster, status, actions };
    Kind kind = Kind::text;
    QString text;          // text, status label in capitals, the empty roster's text
    QFont font;
    QColor color;
    QStringList chips;     // roster names shown as chips
    QString more;          // "+N", empty when nobody is left over
    QStringList rest;      // the names behind "+N"
    QColor fill, ink;      // status chip and roster chips
    RowOffer offer;        // actions
};

struct RowLook {
    QString id;
    QHash<QString, CellLook> cells;  // by column key
};

// What the rows look up: each site's code, each person's name and each
// shift's rostered names. Made from the controller's lists and kept while
// it holds the same ones (a search keystroke changes none of them), so a
// new source costs nothing for them.
class _ShiftLookups {
public:
    explicit _ShiftLookups(const ShiftsController& controller);
    // `previous` when the controller still holds the lists it was made
    // from, else lookups made now.
    static std::shared_ptr<const _ShiftLookups> reuse(std::shared_ptr<const _ShiftLookups> previous,
                                                      const ShiftsController& controller);
    bool madeFrom(const ShiftsController& controller) const;

    QString code(const QString& siteId) const;
    // The person's full name, else their email; "--" for an unknown person,
    // empty for none.
    QString name(const std::optional<QString>& userId) const;
    // The shift's rostered names, sorted.
    QStringList roster(const QString& shiftId) const;

private:
    QList<Site> sites_;
    QList<AppUser> users_;
    QList<ShiftAssignment> assignments_;
    QHash<QString, QString> codes_;
    QHash<QString, QString> names_;
    QHash<QString, QStringList> rosters_;  // names by shift, sorted
};

// The grid's rows over the visible shifts, made afresh from the
// controller's lists on every redraw: one row a shift in the order of
// `visible`, each with its cells by column key and the undrawn "_id" and
// "_status". A row is made when it is first asked for (drawn, or read by
// the sort), so a keystroke that shows every shift makes only the rows on
// screen; a sort reads only its columns' texts.
class _ShiftSource {
public:
    // `lookups`: the previous source's, kept when still current.
    _ShiftSource(const QWidget* context, const ShiftsController& controller, const QList<Shift>& visible,
                 std::shared_ptr<const _ShiftLookups> lookups = {});

    qsizetype size() const { return shifts_.size(); }
    // The row of the shift at i, made at the first call.
    const ShiftRow& row(qsizetype i) const;
    // Every row (each made now if it was not yet).
    QList<ShiftRow> rows() const;
    // How many rows are made so far.
    qsizetype rowsMade() const;
    const QString& idOf(qsizetype i) const { return shifts_[i].id; }
    const Shift& shiftAt(qsizetype i) const { return shifts_[i]; }
    const std::shared_ptr<const _ShiftLookups>& lookups() const { return lookups_; }
    // The row drawn: its look cell by cell.
    RowLook buildRow(qsizetype i) const;
    // The text the cell of the row at i sorts by, without making the row.
    QString sortText(qsizetype i, const QString& key) const;

    static QVariant valueOf(const ShiftRow& row, const QString& key);

private:
    struct Tones {
        const AppThemeData* theme = nullptr;
        QFont date, figures, body, chip;
    };
    QVariant value(qsizetype i, const QString& key) const;
    CellLook cell(const QString& key, const QVariant& value, qsizetype row) const;
    const QWidget* context_;
    const ShiftsController& controller_;
    Tones tones_;
    QList<Shift> shifts_;
    std::shared_ptr<const _ShiftLookups> lookups_;
    mutable std::vector<std::optional<ShiftRow>> rows_;
};

// The grid's model over a source, in the grid's sort order; rows keyed by
// the shift's id.
class ShiftsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // True when the rows kept their shifts and order (only their looks changed).
    bool setSource(std::shared_ptr<_ShiftSource> source, QList<shifts::SortKey> sort);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<shifts::ShiftColumn>& columnList() const { return columns_; }
    int columnOf(const QString& key) const;
    const _ShiftSource* source() const { return source_.get(); }
    QString idAt(int row) const;
    int rowOf(const QString& id) const;
    const RowLook& lookAt(int row) const;
    const CellLook* cellAt(const QModelIndex& index) const;
    const QList<shifts::SortKey>& sort() const { return sort_; }

private:
    std::shared_ptr<_ShiftSource> source_;
    QList<int> order_;
    QList<shifts::ShiftColumn> columns_ = shifts::columns();
    QList<shifts::SortKey> sort_;
    mutable QHash<int, RowLook> looks_;
};

// The actions of one row: "Open logsheet", "Edit and roster" or "View", and
// for a writer of a shift that can move on the "Change status" menu. Given
// the shift's id and the controller; a shift the controller no longer holds
// gets no actions.
class _RowActions {
public:
    enum class Action { logsheet, edit, status };
    // The one move the page offers a shift in `status`; pending approval
    // moves on only for someone who may approve.
    static std::optional<ShiftStatus> _nextStates(ShiftStatus status, bool mayApprove);
    // What the row of that shift may do now; none for a shift not held.
    static std::optional<RowOffer> offer(const QString& shiftId, const ShiftsController& controller);
    static RowOffer offerFor(const Shift& shift, const ShiftsController& controller);
    static int count(const RowOffer& offer) { return offer.next ? 3 : 2; }
    static QString tooltip(Action action, const RowOffer& offer);
    // The icon's box in an actions cell of `n` actions, right-aligned.
    static QRect box(const QRect& cell, int index, int n);
    // The action at a point of the cell, if any.
    static std::optional<Action> at(const QRect& cell, const QPoint& point, const RowOffer& offer);
    // The "Change status" menu of that shift; none when it offers no move.
    static QMenu* menu(const QString& shiftId, ShiftsController& controller, QWidget* parent);
};

// The roster cell's chips: where each is drawn and what its tooltip reads.
struct ChipPlace {
    QRect box;
    QString text;
    QString tooltip;  // plain names, one a line
    bool more = false;
};
QList<ChipPlace> rosterChips(const CellLook& cell, const QRect& rect);

// The header: the sort marks and a keyboard place (Left and Right move it,
// Space or Enter sorts by it).
class _Header : public QHeaderView {
public:
    _Header(ShiftsView* page, QWidget* parent = nullptr);
    int focusSection() const { return focusSection_; }
    void setFocusSection(int section);
    // The header whose keyboard place this one draws (the frozen copy's).
    void drawFocusOf(_Header* other) { focusOf_ = other; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ShiftsView* page_;
    int focusSection_ = 0;
    _Header* focusOf_ = nullptr;
};

// The grid's table: Tab walks each row's actions, Enter or Space runs the
// one the keyboard is on, Up and Down keep to the same action.
class ShiftsTable : public PaintedTable {
public:
    struct Stop {
        int row = -1;
        int action = -1;
        bool operator==(const Stop&) const = default;
    };
    explicit ShiftsTable(ShiftsView* page);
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
    ShiftsView* page_;
    Stop place_;
};

class _Grid : public QWidget {
public:
    _Grid(ShiftsView* page, ShiftsController& controller);
    // The grid for a new source (the rows keyed, the place and scroll kept).
    void show(std::shared_ptr<_ShiftSource> source);
    ShiftsTable* table() const { return table_; }
    PaintedTable* frozen() const { return frozen_; }
    ShiftsModel* model() const { return model_; }
    _Header* header() const { return header_; }
    AppGridTheme* themed() const { return themed_; }
    const QList<shifts::SortKey>& sort() const { return sort_; }
    void tapHeader(int section);
    // Lays the columns out again (a stored width moved, the room changed).
    void applyColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFrozen();
    void reshow();

    ShiftsView* page_;
    ShiftsController& controller_;
    ShiftsModel* model_;
    ShiftsTable* table_;
    PaintedTable* frozen_;
    _Header* header_;
    _Header* frozenHeader_;
    AppGridTheme* themed_;
    std::shared_ptr<_ShiftSource> source_;
    QList<shifts::SortKey> sort_;
    bool applying_ = false;
};

// The search field, the count, and "Open shift", the "READ ONLY" tag or
// nothing: one row from 600 wide, else the search across the top above the
// count and the button or tag.
class _Toolbar : public QWidget {
public:
    enum class End { add, readOnly, none };
    explicit _Toolbar(ShiftsController& controller, QWidget* parent = nullptr);
    void setCount(qsizetype visible);
    void setEnd(End end);
    End end() const { return end_; }
    bool oneRow() const { return oneRow_; }
    AppTextField* search() const { return search_; }
    QLabel* count() const { return count_; }
    QPushButton* add() const { return add_; }
    TagChip* readOnly() const { return readOnly_; }
    void arrangeFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    ShiftsController& controller_;
    TextController text_;
    AppTextField* search_;
    QLabel* count_;
    QPushButton* add_;
    TagChip* readOnly_;
    End end_ = End::none;
    bool oneRow_ = true;
    bool arranged_ = false;
};

}  // namespace shifts_page

class ShiftsView : public QWidget {
public:
    // `auth`: the session, whose rights the page follows as they change
    // (none: the controller's).
    explicit ShiftsView(ShiftsController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);

    // Draws what the controller holds now (changes are drawn on the next
    // turn of the event loop; tests call this to see them at once).
    void renderNow();

    ShiftsController& controller() const { return controller_; }
    shifts_page::_Toolbar* toolbar() const { return toolbar_; }
    shifts_page::_Grid* grid() const { return grid_; }
    GridSkeleton* skeleton() const { return skeleton_; }
    QWidget* body() const;  // the skeleton, the grid or the empty state shown now
    QString emptyTitle() const { return emptyTitle_; }
    QWidget* notice() const { return notice_; }
    QMenu* openMenu() const { return menu_; }
    std::shared_ptr<shifts_page::_ShiftSource> source() const { return source_; }

    // What the grid's gestures do.
    void runAction(int row, shifts_page::_RowActions::Action action);
    void openMenuAt(int row);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRender();
    void render();
    void renderNotice();

    ShiftsController& controller_;
    Workers workers_;
    QVBoxLayout* column_;
    shifts_page::_Toolbar* toolbar_;
    QPointer<QWidget> notice_;
    QString noticeText_;
    QStackedLayout* body_;
    GridSkeleton* skeleton_;
    shifts_page::_Grid* grid_;
    QWidget* empty_;
    QLabel* emptyLabel_ = nullptr;
    QString emptyTitle_;
    QPointer<QMenu> menu_;
    std::shared_ptr<shifts_page::_ShiftSource> source_;
    bool pending_ = false;
};

}  // namespace qrd
