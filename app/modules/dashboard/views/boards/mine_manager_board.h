#pragma once
// The board of every dashboard variant but the shift supervisor's and the
// tally clerk's: the production tiles, the chart beside the stops, "Waiting
// on me" beside the streams, the machines beside the downtime, the diesel
// tiles, the diesel cards and the month to date, in seven rows that fold by
// the width the board is given.
//
// A new board starts from its start values each time it is shown: all
// material kinds on the chart, machine classes on the machines card, an
// empty reuse cache. Its rows are built when it is first shown, as a lazily
// built list: the cards of the rows in view at once, the others a row a turn
// of the event loop after. From then on
// every change of what it reads runs the board once more (on the next turn
// of the event loop), each card keyed by its inputs: a card whose inputs are
// equal is left alone, one whose figures moved takes them in place, and only
// a card whose parts change (a row more or less, another form) is made anew.
// While the scope loads every card shows its skeleton in a slot that keeps
// the card's last height.
//
//   auto* board = new MineManagerBoard(BoardContext{.c = controller, .canOpen = canOpen, .registry = &registry});
//   auto* viewed = new MineManagerBoard(fakeSource);   // tests: figures as values
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/components/cards/machines_table.h"
#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/boards/board_kit.h"
#include "app/modules/dashboard/views/boards/mine_manager_figures.h"
#include "app/modules/dashboard/views/boards/mine_manager_texts.h"
#include "app/records/enums.h"
#include "app/theme/app_tokens.h"

class QVBoxLayout;

namespace qrd {

class BoardRow;
class SkeletonSlot;

namespace mine_manager {

// The chart card's height: the stops card keeps to it on a wide board.
inline constexpr double kChartCardHeight = 310;
inline constexpr int kStreamSegmentWidth = 186;
inline constexpr int kMachinesSegmentWidth = 148;

// The board's rows: wide from 880 px (the stops card capped by the chart).
bool wideBoard(double width);
// The stops card's cap at a board width.
std::optional<double> stopsCap(double width);

}  // namespace mine_manager

class MineManagerBoard : public QWidget {
    Q_OBJECT
public:
    // The shipped board: figures from the scope controller's aggregate.
    explicit MineManagerBoard(BoardContext context, QWidget* parent = nullptr);
    // A board over another source of figures (it outlives the board).
    explicit MineManagerBoard(MineManagerSource& source, QWidget* parent = nullptr);
    ~MineManagerBoard() override;

    MineManagerSource& source() const { return *source_; }

    // Whether a tap may open that page, each worked out once for the board's life.
    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    // The shifts page is the tracker's.
    bool openShifts() { return flags_.canOpen(NavId::tracker); }
    // Reports shown, and the session may read them (no session: the shell decides).
    bool openReports();
    // "production.confirm", read at every use; false without a session.
    bool canConfirm() const;

    // The material kind the chart shows; none: every kind.
    Observable<std::optional<MaterialKind>> streamKind;
    // Machine classes or machines on the machines card.
    Observable<MachinesView> machinesView{MachinesView::classes};

    BoardReuse& reuse() { return reuse_; }
    // The footer lines a tile's skeleton draws: what the tile last showed,
    // 1 for a tile not yet shown.
    int tileLines(const QString& tile) const { return tileLines_.value(tile, 1); }
    void noteTileLines(const QString& tile, bool footer) { tileLines_[tile] = footer ? 1 : 0; }
    // The segment controls, built on first use.
    QWidget* streamSegment() const { return streamSegment_; }
    QWidget* machinesSegment() const { return machinesSegment_; }
    // The column the rows go into.
    QVBoxLayout* body() const { return body_; }

    // Runs the board now (its rows built first when they are not yet).
    void run();
    // How many rows have their cards (all six but Month to date's, once the
    // board has run a few turns).
    int filledRows() const { return filledRows_; }
    // How often the board ran, and whether a run is queued.
    int runs() const { return runs_; }
    bool runQueued() const { return queued_; }
    // The seven rows, top to bottom (empty until built).
    QList<BoardRow*> rows() const;
    // A card's slot and what stands in it, by the card's element key
    // ("dash.today.plan"); Month to date has no slot.
    SkeletonSlot* slotOf(const QString& key) const;
    QWidget* shownIn(const QString& key) const;
    // How often the chart's points were worked out from summaries.
    int pointConversions() const { return conversions_; }
    // The figures of the last run.
    const MineManagerFigures& lastFigures() const { return last_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Card {
        QString key;          // the slot name and element key
        SkeletonSlot* slot = nullptr;
        QPointer<QWidget> shown;
    };

    void init();
    void queueRun();
    void build();
    void layRows();
    void tellCellWidths();
    // The cards of a row (0 to 5; Month to date is made with the rows).
    void fillRow(int row, const MineManagerFigures& f);
    int heightOfFilledRows() const;
    int viewHeight() const;
    BoardRow* machinesRow();
    Card& card(const QString& key);
    // Puts a piece in its card's slot; the piece it replaces goes at once.
    void place(Card& card, QWidget* piece, bool loading);

    // The cards.
    void productionTiles(const MineManagerFigures& f);
    void tile(const QString& key, const QString& cache, const QString& label, const mine_manager::TileContent& content,
              bool gauge, int subLines, bool loading, bool noteLines);
    QWidget* tileSkeleton(const QString& cache, const QString& key, const QString& label, bool gauge);
    void chart(const MineManagerFigures& f);
    const QList<HourPoint>& pointsFor(const QList<HourSummary>& hours);
    const QList<HourPoint>& dayPointsFor(const QList<DaySummary>& days, bool compact);
    void chartTap(int index);
    void stopsCard(const MineManagerFigures& f);
    void waitingCard(const MineManagerFigures& f);
    void waitingTap(mine_manager::WaitingTap tap);
    void streamsCard(const MineManagerFigures& f);
    void machinesCard(const MineManagerFigures& f);
    void downtimeCard(const MineManagerFigures& f);
    void dieselTiles(const MineManagerFigures& f);
    void burnCard(const MineManagerFigures& f);
    void stockCard(const MineManagerFigures& f);
    QWidget* ensureStreamSegment();
    QWidget* ensureMachinesSegment();

    std::unique_ptr<MineManagerSource> owned_;
    MineManagerSource* source_;
    OpenFlags flags_;
    std::optional<bool> openReports_;
    BoardReuse reuse_{QStringLiteral("build.dash.")};
    QHash<QString, int> tileLines_;
    QVBoxLayout* body_;
    QWidget* streamSegment_ = nullptr;
    QWidget* machinesSegment_ = nullptr;
    QHash<QString, Card> cards_;
    QList<BoardRow*> rows_;
    QWidget* monthToDate_ = nullptr;
    std::optional<MachinesView> rowView_;
    double gap_ = -1;
    bool built_ = false;
    // The rows whose cards are made: a lazily built list, the rows in view first.
    static constexpr int kFilledRows = 6;
    int filledRows_ = 0;
    bool queued_ = false;
    int runs_ = 0;
    bool wide_ = false;
    bool compact_ = false;
    Brightness brightness_ = Brightness::light;
    MineManagerFigures last_;
    // The chart points last worked out, kept while the summaries are the same list.
    std::optional<std::pair<QList<HourSummary>, QList<HourPoint>>> hourPoints_;
    struct DayPoints {
        QList<DaySummary> days;
        bool compact = false;
        QList<HourPoint> points;
    };
    std::optional<DayPoints> dayPoints_;
    int conversions_ = 0;
};

}  // namespace qrd
