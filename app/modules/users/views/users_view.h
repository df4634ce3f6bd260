#pragma once
// The people page: a searchable grid of everyone in the organisation with
// their site, crew, roles, permissions, status and when they were last
// seen; status changes one by one from a row's menu or for the ticked rows
// in bulk; a row opens the person page. Everything it shows and does comes
// from UsersController; the page keeps no state of its own but the grid's
// sort.
//
// The grid paints its cells (500 people redraw within a frame); its rows
// are keyed by the person, so a change keeps the keyboard's place and the
// scroll. Only people the signed-in user may manage (never themselves) can
// be ticked or offered the status menu.
#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/components/data/app_data_grid.h"
#include "app/components/data/painted_grid.h"
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/records/app_user.h"
#include "app/records/enums.h"
#include "app/theme/app_tokens.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace qrd {

class AppDialog;
class AppTextField;
class AuthService;
class UsersController;

namespace users_view {

inline const QString kNoAccess = QStringLiteral("You do not have access to user administration.");
inline const QString kAskAdmin = QStringLiteral("Ask an Administrator if you need it.");
inline const QString kNobodyMatches = QStringLiteral("Nobody matches that search");
inline const QString kNobodyHere = QStringLiteral("Nobody here yet");
inline const QString kSearchHint = QStringLiteral("Name, work email or employee number");
inline const QString kChangeStatus = QStringLiteral("Change status");
inline const QString kBulkText = QStringLiteral(
    "They will not be able to sign in. Everything they have already captured stays exactly as it is, and their name "
    "keeps resolving on past logsheets.");
inline constexpr int kToolbarEdge = 600;
inline constexpr int kSkeletonRows = 6;

// "Invited", "Active", "Suspended", "Deactivated".
QString statusLabel(UserStatus status);
// 2026-03-07 in local time; empty when never seen.
QString lastSeenText(const std::optional<Instant>& seen);
// "12 people".
QString countText(qsizetype visible);
// "Deactivate 3 people?"
QString bulkTitle(qsizetype selected);

// One column of the grid.
struct PeopleColumn {
    QString key;
    QString header;
    int width;
    bool sortable;
};
// The columns in order: the tick column ("_tick", 52) first with
// user.manage, then NAME ... LAST SEEN and the actions column.
QList<PeopleColumn> columns(bool ticks);
// Each column's width for a grid `room` wide: a stored width (never for
// the tick and actions columns), else the default; the e-mail column fills
// what the others leave (never under its 260) while no width is stored.
QList<int> columnWidths(const QList<PeopleColumn>& columns, const std::function<std::optional<qreal>(const QString&)>& stored,
                        bool anyStored, int room);

// One sort column: a tapped header sorts ascending, a second tap flips it.
struct SortKey {
    QString key;
    bool ascending = true;
    bool operator==(const SortKey&) const = default;
};
QList<SortKey> toggledSort(QList<SortKey> sort, const QString& key);

// The ticks after a change of the grid's ticked rows: the people of
// unticked rows leave, then each newly ticked person joins (once).
QList<AppUser> selectionAfter(const QList<AppUser>& selected, const QStringList& unticked,
                              const QList<AppUser>& ticked);

}  // namespace users_view

// One named cell of a row; a key beginning with "_" is never drawn.
struct PeopleCell {
    QString key;
    QVariant value;
};
using PeopleRow = QList<PeopleCell>;

// How one drawn cell looks.
struct CellLook {
    enum class Kind { text, chips, status, actions, tick };
    Kind kind = Kind::text;
    QString text;  // text, status label (already in capitals), the empty chips' text
    QFont font;
    QColor color;
    QStringList chips;  // shown as chips
    QString more;       // "+N", empty when none is left over
    QString moreTooltip;
    QColor fill, ink;    // chips and status
    bool menu = false;   // actions: the status menu is offered
    bool tickable = false;
    bool ticked = false;
};

struct RowLook {
    QString id;
    bool muted = false;
    QHash<QString, CellLook> cells;  // by column key
};

// The grid's rows, made afresh on every redraw from the visible people.
class _PeopleSource {
public:
    using SetStatus = std::function<void(const AppUser&, UserStatus)>;
    _PeopleSource(const QWidget* context, UsersController& controller, SetStatus setStatus,
                  const QList<AppUser>& people);

    // Every row, each with all its cells.
    const QList<PeopleRow>& rows() const;
    // One row; its crew, roles and permissions are looked up when first
    // asked (a redraw draws only the rows on screen).
    const PeopleRow& row(qsizetype i) const;
    qsizetype size() const { return rows_.size(); }
    const QString& idOf(qsizetype i) const { return people_[i].id; }
    const QList<AppUser>& people() const { return people_; }
    // The row drawn: its look cell by cell.
    RowLook buildRow(const PeopleRow& row) const;
    CellLook _cell(const QString& key, const QVariant& value, bool muted, const QString& id) const;
    const SetStatus& setStatus() const { return setStatus_; }

    static QVariant valueOf(const PeopleRow& row, const QString& key);
    // The text a cell sorts by.
    static QString sortText(const PeopleRow& row, const QString& key);

private:
    // The theme's fonts and colours the cells take, read once a redraw.
    struct Tones {
        const AppThemeData* theme = nullptr;
        QFont body, name, figures14, figures, chip;
    };
    const QWidget* context_;
    UsersController& controller_;
    Tones tones_;
    SetStatus setStatus_;
    QList<AppUser> people_;
    mutable QList<PeopleRow> rows_;
    mutable QList<bool> filled_;
    QSet<QString> selectedIds_;
};

// The grid's model over a source, in the grid's sort order; rows keyed by
// the person's id.
class PeopleModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // True when the rows kept their people and order (only their looks changed).
    bool setSource(std::shared_ptr<_PeopleSource> source, QList<users_view::PeopleColumn> columns,
                   QList<users_view::SortKey> sort);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<users_view::PeopleColumn>& columnList() const { return columns_; }
    int columnOf(const QString& key) const;
    const _PeopleSource* source() const { return source_.get(); }
    // The row's person id, and its look (made when first asked).
    QString idAt(int row) const;
    int rowOf(const QString& id) const;
    const RowLook& lookAt(int row) const;
    const CellLook* cellAt(const QModelIndex& index) const;
    const QList<users_view::SortKey>& sort() const { return sort_; }

private:
    std::shared_ptr<_PeopleSource> source_;
    QList<int> order_;
    QList<users_view::PeopleColumn> columns_;
    QList<users_view::SortKey> sort_;
    mutable QHash<int, RowLook> looks_;
};

class UsersView;

// The header: the tick-all box over the tick column, the sort marks, and
// a keyboard place (Left and Right move it, Space or Enter taps it).
class PeopleHeader : public QHeaderView {
public:
    PeopleHeader(UsersView* page, QWidget* parent = nullptr);
    int focusSection() const { return focusSection_; }
    void setFocusSection(int section);
    // The header whose keyboard place this one draws (the frozen copy's).
    void drawFocusOf(PeopleHeader* other) { focusOf_ = other; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    UsersView* page_;
    int focusSection_ = 0;
    PeopleHeader* focusOf_ = nullptr;
};

// The grid's table: Tab walks each row's tick and status menu, Enter opens
// the person, Space ticks or opens the menu.
class PeopleTable : public PaintedTable {
public:
    explicit PeopleTable(UsersView* page);
    // The keyboard's stops in row order: (row, column) pairs.
    QList<QModelIndex> stops() const;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    UsersView* page_;
};

class _Grid : public QWidget {
public:
    _Grid(UsersView* page, UsersController& controller);
    // The grid for a new source (the rows keyed, the place kept).
    void show(std::shared_ptr<_PeopleSource> source, bool ticks);
    PeopleTable* table() const { return table_; }
    QTableView* frozen() const { return frozen_; }
    PeopleModel* model() const { return model_; }
    PeopleHeader* header() const { return header_; }
    AppGridTheme* themed() const { return themed_; }
    const QList<users_view::SortKey>& sort() const { return sort_; }
    void tapHeader(int section);
    // Lays the columns out again (a stored width moved, the room changed).
    void applyColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFrozen();
    void reshow();

    UsersView* page_;
    UsersController& controller_;
    PeopleModel* model_;
    PeopleTable* table_;
    PaintedTable* frozen_;
    PeopleHeader* header_;
    PeopleHeader* frozenHeader_;
    AppGridTheme* themed_;
    std::shared_ptr<_PeopleSource> source_;
    QList<users_view::SortKey> sort_;
    bool ticks_ = false;
    bool applying_ = false;
    int frozenColumns_ = 1;
};

// The search field, the count and the Invite button: one row from 600
// wide, else the search across the top above the count and the button.
class _Toolbar : public QWidget {
public:
    _Toolbar(UsersController& controller, QWidget* parent = nullptr);
    void setCount(qsizetype visible);
    void setInvite(bool shown);
    bool oneRow() const { return oneRow_; }
    AppTextField* search() const { return search_; }
    QLabel* count() const { return count_; }
    QPushButton* invite() const { return invite_; }
    // Arranges for a width now (tests; a resize does the same).
    void arrangeFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    UsersController& controller_;
    TextController text_;
    AppTextField* search_;
    QLabel* count_;
    QPushButton* invite_;
    bool oneRow_ = true;
    bool arranged_ = false;
};

// The status menu of one row: offered only for a person the signed-in user
// may manage, never their own row.
class _RowActions {
public:
    static bool offered(const UsersController& controller, const QString& userId);
    // The menu "Set active", "Suspend", "Deactivate"; none when not offered.
    static QMenu* menu(const QString& userId, UsersController& controller, const _PeopleSource::SetStatus& setStatus,
                       QWidget* parent);
};

// What someone without "user.read" sees.
class _NoAccess : public QWidget {
public:
    explicit _NoAccess(QWidget* parent = nullptr);
};

// The bulk deactivation's question; yes deactivates the ticked people.
AppDialog* _confirmBulk(QWidget* context, UsersController& controller);

class UsersView : public QWidget {
public:
    // `auth`: the session, whose rights the page follows as they change.
    explicit UsersView(UsersController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);

    // Draws what the controller holds now (changes are drawn on the next
    // turn of the event loop; tests call this to see them at once).
    void renderNow();

    UsersController& controller() const { return controller_; }
    bool showsNoAccess() const;
    _Toolbar* toolbar() const { return toolbar_; }
    _Grid* grid() const { return grid_; }
    GridSkeleton* skeleton() const { return skeleton_; }
    QWidget* body() const;  // the skeleton, the grid or the empty state shown now
    QString emptyTitle() const { return emptyTitle_; }
    QWidget* notice() const { return notice_; }
    GridBulkBar* bulkBar() const { return bulk_; }
    QMenu* openMenu() const { return menu_; }
    std::shared_ptr<_PeopleSource> source() const { return source_; }

    // What the grid's gestures do.
    void openRow(int row);
    void toggleTick(int row);
    void tickAll();
    // The tick-all box: none, some or every tickable row ticked.
    Qt::CheckState tickAllState() const;
    void openMenuAt(int row);

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRender();
    void render();
    void renderBulk();
    void renderNotice();

    UsersController& controller_;
    Workers workers_;
    QStackedLayout* pages_;
    _NoAccess* noAccess_;
    QWidget* content_;
    QVBoxLayout* column_;
    _Toolbar* toolbar_;
    QPointer<QWidget> notice_;
    QString noticeText_;
    QPointer<GridBulkBar> bulk_;
    int bulkCount_ = -1;
    QStackedLayout* body_;
    GridSkeleton* skeleton_;
    _Grid* grid_;
    QWidget* empty_;
    QLabel* emptyLabel_;
    QString emptyTitle_;
    QPointer<QMenu> menu_;
    std::shared_ptr<_PeopleSource> source_;
    bool pending_ = false;
};

}  // namespace qrd
