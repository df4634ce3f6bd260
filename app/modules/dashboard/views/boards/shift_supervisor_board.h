#pragma once
// The shift supervisor's board. When first shown it takes the scope
// controller, remembers whether the window is live, and shows this shift's
// stops when it is not; after every change of the filter it looks again
// (`onWindow`). A window that ends while the board is shown keeps its stops
// segment until the filter next changes.
//
// Its layout: a row of "Shift pace" (7 of 12 columns, 6 of 6 at medium
// widths) and "This hour" (5 of 12, 6 of 6), one column when narrow, both as
// tall as the taller; a gap; and a split whose left column (7 of 12) holds
// "Hour by hour". Each piece of a card watches only the observables it reads
// (the scope-loading flag, the scope's revision, the filter, the clocks) and
// takes its widget from the reuse cache under its key with its inputs, so a
// change makes again only the pieces whose inputs it changed. While the
// scope loads each piece shows its loading form and each card keeps the
// height it last had at that width.
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/breakpoints.h"
#include "app/core/reactive/observable.h"
#include "app/core/reactive/workers.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/modules/dashboard/views/boards/shift_owed.h"
#include "app/modules/dashboard/views/boards/board_keys.h"
#include "app/modules/dashboard/views/boards/board_kit.h"

class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace qrd {

class BoardRow;
class BoardSplit;
class DashCard;
class PieceColumn;
class SegmentedRowBase;
class HourlyPaceChart;
class OwedList;
class ShiftSupervisorSource;
class SkeletonSlot;
class StatStrip;
class TagChip;

namespace shift_supervisor_board {

enum class Fleet { excavators, trucks, dozers };
enum class Stops { open, thisShift };
// "Excavators", "Trucks", "Dozers"; "Open", "This shift".
QString labelOf(Fleet fleet);
QString labelOf(Stops stops);

// The diesel strip's least tile width in a cell `cellWidth` wide (none: the
// screen's width): 110 when four tiles of 110 fit beside the card's 32 of
// margins, else half the room less 1, never below 1.
double dieselCellWidth(std::optional<double> cellWidth, double screenWidth);
// "TCM 1,234.5", then " · 3 pushes still open" while pushes are open.
QString streamsSubline(double tcm, int pushesOpen);

// The stops segment following the window: the live flag remembered when
// last looked at, and the segment to set when it changed.
struct StopsFollow {
    bool rememberedLive = true;
    // When first shown: remembers the flag; an ended window shows this shift's stops.
    std::optional<Stops> onShow(bool live);
    // After a filter change: a new flag picks open (live) or this shift's stops.
    std::optional<Stops> onWindow(bool live);
};

// A place on the board that shows one piece at a time, laid out at its
// width; a piece put in its place is dropped at once.
class PieceSlot : public QWidget {
    Q_OBJECT
public:
    explicit PieceSlot(const QString& name, QWidget* parent = nullptr);
    QWidget* piece() const { return piece_; }
    // Shows `piece` (none: nothing); the same piece again changes nothing.
    void put(QWidget* piece);

private:
    QVBoxLayout* column_;
    QPointer<QWidget> piece_;
};

}  // namespace shift_supervisor_board

class ShiftSupervisorBoard : public QWidget {
    Q_OBJECT
public:
    using Fleet = shift_supervisor_board::Fleet;
    using Stops = shift_supervisor_board::Stops;
    using PieceSlot = shift_supervisor_board::PieceSlot;
    using ShowLogsheet = std::function<void(const QDateTime& hour, const QString& siteCode)>;
    // Asks when a stop started again: the answer, or none when cancelled.
    using AskResume = std::function<void(QWidget* context, const QString& name, const Instant& now,
                                         const Downtime& stop,
                                         std::function<void(std::optional<downtime_bits::ResumeAnswer>)> done)>;

    // The program's board: figures from the context's scope controller.
    explicit ShiftSupervisorBoard(BoardContext context, QWidget* parent = nullptr);
    // A board over another source of the same figures (tests, bench).
    ShiftSupervisorBoard(ShiftSupervisorSource& source, OpenFlags::Source canOpen, ShowLogsheet showLogsheet,
                         QWidget* parent = nullptr);
    ~ShiftSupervisorBoard() override;

    // Null until the board is first shown, and for a board over another source.
    DashboardScopeController* controller() const { return c_; }
    ShiftSupervisorSource& source() const { return source_; }

    Observable<Fleet> fleetSegment{Fleet::excavators};
    Observable<Stops> stopsSegment{Stops::open};

    BoardReuse& reuse() { return reuse_; }
    PointsMemo& points() { return points_; }
    bool rememberedLive() const { return follow_.rememberedLive; }
    // How often the filter worker looked at the window (tests).
    int windowChecks() const { return windowChecks_; }
    bool watching() const { return bool(filterWorker_); }

    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    bool openMachineHours() { return flags_.canOpen(NavId::machineHours); }
    bool openDiesel() { return flags_.canOpen(NavId::diesel); }

    QVBoxLayout* body() const { return body_; }

    // ---- the cards, once the board was first shown
    BoardRow* firstRow() const { return row_; }
    BoardSplit* split() const { return split_; }
    DashCard* paceCard() const { return paceCard_; }
    DashCard* hourCard() const { return hourCard_; }
    // The keyboard stops of the two cards.
    CardFocus* paceStop() const { return paceStop_; }
    CardFocus* hourStop() const { return hourStop_; }
    StatStrip* tiles() const { return tiles_; }
    // The chart when it shows (none while the scope loads).
    HourlyPaceChart* chart() const;
    ChartBarKeys* barKeys() const { return barKeys_.data(); }
    // The left and right lists of the split, top to bottom.
    const QList<QWidget*>& leftCards() const { return left_; }
    const QList<QWidget*>& rightCards() const { return right_; }

    // The coal and waste card's loading form, for the card that shows the
    // streams (under "streams.sk", made once).
    QWidget* streamsLoading();

    // ---- the fleet card
    DashCard* fleetCard() const { return fleetCard_; }
    SegmentedRowBase* fleetSegments() const { return fleetSegments_; }
    // The segment's list of cards or rows (none while loading or empty).
    PieceColumn* fleetList() const { return fleetList_.data(); }

    // ---- "Down now", "Before you close", "Diesel" and "Coal / Waste this shift"
    DashCard* downCard() const { return downCard_; }
    SegmentedRowBase* stopsSegments() const { return stopsSegments_; }
    // The hours caption, once the scope has loaded.
    QLabel* downCaption() const;
    // The stop rows' column when stops show.
    PieceColumn* stopRows() const;
    // The card when it is not loading.
    OwedList* owedList() const;
    QWidget* dieselCard() const;
    QWidget* streamsCard() const;
    // The coal and waste cells.
    QWidget* coalCell() const;
    QWidget* wasteCell() const;
    // How the board asks for a resume time (the resume dialog unless told).
    void setAskResume(AskResume ask) { askResume_ = std::move(ask); }
    // Resume pressed on a stop's row.
    void resume(const Downtime& stop);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void firstShown();
    void onWindow();
    bool isLive() const;
    Instant boardHour() const;
    bool loading() const;

    // The frame and the pieces.
    void build();
    void placeFrame();
    QWidget* makePace();
    QWidget* makeHour();
    QWidget* makeHourByHour();
    void watchPace();
    void watchHour();
    void watchHourByHour();
    void showTile(int index);
    void showStanding();
    void showGauge();
    void showSubline();
    void showHourTexts();
    void showHourFigure();
    void showProRata();
    void showHourFleet();
    void showHourByHour();
    void openHour(const QList<HourSummary>& summaries, const QString& siteCode, int index);
    QWidget* makeExcavators();
    void watchExcavators();
    void showFleetCard();
    void showFleet();
    void showExcavatorCards();
    void showFleetRows(Fleet segment);
    void openSheetAt(const Instant& hour, const QString& siteCode);
    QWidget* makeDown();
    void watchDown();
    void showDownCaption();
    void showStopRows();
    void showDownNotice();
    QWidget* makeOwed();
    void showOwed();
    QWidget* makeStreams();
    void showStreams();
    QWidget* makeDiesel();
    void showDiesel();
    double dieselTileWidth();
    void fitDieselStrip();
    void watchRight();
    // The right column's controls after the left column's on the keyboard's path.
    void chainRight();
    // The board's controls right after the strip's on the keyboard's path.
    void chainKeys();
    // The fleet card's controls right after "This hour", and the chart's
    // columns after them.
    void chainFleet();

    std::unique_ptr<ShiftSupervisorSource> owned_;
    ShiftSupervisorSource& source_;
    DashboardScopeController* scope_ = nullptr;
    DashboardScopeController* c_ = nullptr;
    ShowLogsheet showLogsheet_;
    std::function<QWidget*()> keysBefore_;
    BoardReuse reuse_{QStringLiteral("build.dash.ss.")};
    std::unique_ptr<Workers> filterWorker_;
    shift_supervisor_board::StopsFollow follow_;
    OpenFlags flags_;
    PointsMemo points_;
    int windowChecks_ = 0;
    QVBoxLayout* body_;
    bool built_ = false;

    // The frame.
    double gap_ = -1;
    BoardRow* row_ = nullptr;
    QSpacerItem* rowGap_ = nullptr;
    BoardSplit* split_ = nullptr;
    QList<QWidget*> left_;
    QList<QWidget*> right_;

    // "Shift pace".
    SkeletonSlot* paceSlot_ = nullptr;
    CardFocus* paceStop_ = nullptr;
    DashCard* paceCard_ = nullptr;
    StatStrip* tiles_ = nullptr;
    QList<PieceSlot*> tileSlots_;
    QList<QPointer<QWidget>> tileSkeletons_;
    PieceSlot* gaugeSlot_ = nullptr;
    PieceSlot* sublineSlot_ = nullptr;
    QPointer<QWidget> standingSkeleton_;
    QPointer<QWidget> gaugeSkeleton_;
    QPointer<QWidget> sublineSkeleton_;
    QPointer<QWidget> subline_;

    // "This hour".
    SkeletonSlot* hourSlot_ = nullptr;
    CardFocus* hourStop_ = nullptr;
    DashCard* hourCard_ = nullptr;
    QWidget* hourTitle_ = nullptr;
    QWidget* hourSpan_ = nullptr;
    PieceSlot* figureSlot_ = nullptr;
    PieceSlot* proRataSlot_ = nullptr;
    PieceSlot* fleetSlot_ = nullptr;
    QPointer<QWidget> figureSkeleton_;
    QPointer<QWidget> proRataSkeleton_;
    QPointer<QWidget> fleetSkeleton_;

    // The fleet card.
    SkeletonSlot* excavatorsSlot_ = nullptr;
    DashCard* fleetCard_ = nullptr;
    QWidget* fleetTitle_ = nullptr;
    SegmentedRowBase* fleetSegments_ = nullptr;
    PieceSlot* fleetBody_ = nullptr;
    PieceSlot* fleetFooter_ = nullptr;
    QPointer<PieceColumn> fleetList_;
    std::optional<Fleet> listFor_;
    std::optional<FormFactor> fleetForm_;
    int fleetMakes_ = -1;

    // "Hour by hour".
    SkeletonSlot* hoursSlot_ = nullptr;
    PieceSlot* chartSlot_ = nullptr;
    QPointer<ChartBarKeys> barKeys_;

    // "Down now".
    AskResume askResume_;
    QSet<QString> asking_;
    SkeletonSlot* downSlot_ = nullptr;
    DashCard* downCard_ = nullptr;
    PieceSlot* downCaptionSlot_ = nullptr;
    SegmentedRowBase* stopsSegments_ = nullptr;
    PieceSlot* stopsBody_ = nullptr;
    PieceSlot* downNotice_ = nullptr;

    // "Before you close", "Coal / Waste this shift", "Diesel".
    PieceSlot* owedSlot_ = nullptr;
    PieceSlot* streamsSlot_ = nullptr;
    PieceSlot* coalCell_ = nullptr;
    PieceSlot* wasteCell_ = nullptr;
    PieceSlot* dieselSlot_ = nullptr;
    int brightness_ = -1;
};

}  // namespace qrd
