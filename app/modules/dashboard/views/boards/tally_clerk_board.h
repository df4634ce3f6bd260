#pragma once
// The tally clerk's board: how the hour in view goes against its target,
// the shift so far, the hours strip, the clerk's pairs (or everyone's) with
// their trucks, and whether this device's captures reached the server. A
// split of two columns, the left seven of twelve: "This hour", "Shift so
// far" and "Hours" on the left, "My pairs" and "Sync" on the right; one
// interleaved column below 880 px. "Still owed" heads the right column.
//
// Every creation starts on the clerk's own pairs (the show-all flag false)
// with an empty reuse cache and points memo. Each piece watches only what it
// reads and takes its widget from the reuse cache under its key with its
// inputs: a quiet tick makes nothing, a load makes again (or updates in
// place) only the pieces that hold it. While the scope loads each piece shows
// its loading form and the cards keep their heights.
//
//   auto* board = new TallyClerkBoard(BoardContext{.c = controller, ...});
//   auto* viewed = new TallyClerkBoard(fakeSource, canOpen, showLogsheet);   // tests
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/boards/board_kit.h"

class QVBoxLayout;

namespace qrd {

class BoardSplit;
class CardFocus;
class DashCard;
class HoursStrip;
class OwedList;
class PieceColumn;
class SegmentedRowBase;
class ShiftSupervisorSource;
class SkeletonSlot;
class SyncLine;

namespace shift_supervisor_board {
class PieceSlot;
}

class TallyClerkBoard : public QWidget {
    Q_OBJECT
public:
    using PieceSlot = shift_supervisor_board::PieceSlot;
    using ShowLogsheet = std::function<void(const QDateTime& hour, const QString& siteCode)>;

    // The program's board: figures from the context's scope controller.
    explicit TallyClerkBoard(BoardContext context, QWidget* parent = nullptr);
    // A board over another source of the same figures (tests, bench).
    TallyClerkBoard(ShiftSupervisorSource& source, OpenFlags::Source canOpen, ShowLogsheet showLogsheet,
                    QWidget* parent = nullptr);
    ~TallyClerkBoard() override;

    ShiftSupervisorSource& source() const { return source_; }

    // True: every excavator on "My pairs"; false: only the clerk's own.
    Observable<bool> showAll{false};

    BoardReuse& reuse() { return reuse_; }
    PointsMemo& points() { return points_; }

    bool openLogsheet() { return flags_.canOpen(NavId::logsheet); }
    bool openDowntime() { return flags_.canOpen(NavId::downtime); }
    bool openMachineHours() { return flags_.canOpen(NavId::machineHours); }

    QVBoxLayout* body() const { return body_; }

    // ---- the cards, once the board was first shown
    BoardSplit* split() const { return split_; }
    const QList<QWidget*>& leftCards() const { return left_; }
    const QList<QWidget*>& rightCards() const { return right_; }
    DashCard* hourCard() const { return hourCard_; }
    DashCard* hoursCard() const { return hoursCard_; }
    DashCard* pairsCard() const { return pairsCard_; }
    DashCard* syncCard() const { return syncCard_; }
    CardFocus* hourStop() const { return hourStop_; }
    CardFocus* soFarStop() const;
    // The strip when it shows (none while loading or before the shift started).
    HoursStrip* strip() const;
    // The All/Mine control when it shows.
    SegmentedRowBase* pairsFilter() const;
    // The pair rows when they show.
    PieceColumn* pairRows() const { return pairRows_.data(); }
    SyncLine* syncLine() const;
    // "Still owed" when it is not loading.
    OwedList* owedList() const;
    // The hour every per-hour figure is taken at.
    Instant hourInView() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loading() const;
    bool mayOpen() const;
    void build();
    void placeFrame();
    void makeCards();
    void watch();
    void showHourFigure();
    void showHourGauge();
    void showSoFar();
    void showHours();
    void showPairsFilter();
    void showPairRows();
    void showSync();
    void showStillOwed();
    void openAt(const Instant& hour, const QString& siteCode);
    // The board's controls after the strip's, card by card in reading order.
    void chainKeys();
    // Again after a piece was made.
    void chainIfMade(int makesBefore);

    std::unique_ptr<ShiftSupervisorSource> owned_;
    ShiftSupervisorSource& source_;
    ShowLogsheet showLogsheet_;
    std::function<QWidget*()> keysBefore_;
    BoardReuse reuse_{QStringLiteral("build.dash.clerk.")};
    OpenFlags flags_;
    PointsMemo points_;
    QVBoxLayout* body_;
    bool built_ = false;

    double gap_ = -1;
    BoardSplit* split_ = nullptr;
    QList<QWidget*> left_;
    QList<QWidget*> right_;
    std::optional<bool> stacked_;

    SkeletonSlot* hourSlot_ = nullptr;
    DashCard* hourCard_ = nullptr;
    CardFocus* hourStop_ = nullptr;
    PieceSlot* figureSlot_ = nullptr;
    PieceSlot* gaugeSlot_ = nullptr;
    SkeletonSlot* soFarSlot_ = nullptr;
    PieceSlot* soFarPiece_ = nullptr;
    SkeletonSlot* hoursSlot_ = nullptr;
    DashCard* hoursCard_ = nullptr;
    PieceSlot* hoursBody_ = nullptr;
    int hoursWidth_ = -1;
    SkeletonSlot* pairsSlot_ = nullptr;
    DashCard* pairsCard_ = nullptr;
    PieceSlot* filterSlot_ = nullptr;
    PieceSlot* pairsBody_ = nullptr;
    QPointer<PieceColumn> pairRows_;
    DashCard* syncCard_ = nullptr;
    PieceSlot* syncBody_ = nullptr;
    PieceSlot* owedSlot_ = nullptr;
};

}  // namespace qrd
