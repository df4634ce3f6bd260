#pragma once
// The cells of a unit's hour grid: the live cell of the selected hour in a
// truck row (+1, − and the count, or the break or refused face), the cell of
// an hour a truck is not on, a past hour's count, the hour heads, the hour
// totals and the hour strip of the compact grid. Commands start through
// logsheet_widgets::fire; the cells keep no state of their own.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QLabel;
class QPushButton;

namespace qrd {

class CardFlows;
struct GridMetrics;

// A focusable face that is one tap: a click, Space or Enter runs it.
class TapFace : public QWidget {
    Q_OBJECT
public:
    explicit TapFace(std::function<void()> onTap, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> onTap_;
};

// What a cell needs to know of its card.
struct CellContext {
    LogsheetController* controller = nullptr;
    CardFlows* flows = nullptr;
    QString unitId;
    QString unitFleetNo;
    bool compact = false;
};

// Selects the unit on the desktop grid unless it is selected already.
void focusCard(const CellContext& cell);
// Moves the sheet to an hour (focusing the card first when asked); an
// upcoming hour is refused with a sentence instead.
void openHour(const CellContext& cell, const Instant& hour, bool withUnit);

class LiveCell : public QWidget {
    Q_OBJECT
public:
    LiveCell(CellContext cell, HourLine line, bool mayCapture, HourState state, const GridMetrics& metrics,
             QWidget* parent = nullptr);

    // 0 controls, 1 break face, 2 refused face.
    int shownFace() const { return shownFace_; }
    QPushButton* minusButton() const { return minus_; }
    QPushButton* plusButton() const { return plus_; }
    QWidget* countView() const { return count_; }
    QWidget* face() const { return face_; }

    // The button presses and the count's correction, as the keys run them.
    void pressPlus();
    void pressMinus();
    void askToCorrect(std::optional<qint64> start);
    // Takes the hour line of a later state in place: the count, the undo
    // button and the face follow it. False (nothing changed) for another
    // truck or hour.
    bool take(const HourLine& line, bool mayCapture, HourState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build() { showFace(false); }
    // contentMoved: the line changed, so a face that stays is brought up to date.
    void showFace(bool contentMoved);
    void showCount();
    void clear();
    void tapBreak();
    void tapRefused();
    // The hour still takes captures; otherwise the user is told why.
    bool stillTakes();
    QString key() const;

    CellContext cell_;
    HourLine line_;
    bool mayCapture_;
    HourState state_;
    const GridMetrics& metrics_;
    Instant hour_;
    QPushButton* minus_ = nullptr;
    QPushButton* plus_ = nullptr;
    QWidget* count_ = nullptr;
    QLabel* countText_ = nullptr;
    QWidget* face_ = nullptr;
    int shownFace_ = -1;
    std::optional<bool> minusLive_;  // the undo icon's tint: loads to take off
    std::optional<bool> countMuted_;
};

// A dash where the truck is not on the hour; in the selected column a tap
// puts it on (or tells why not), and the face, faceHeight high as the live
// cell's faces, takes the keyboard.
QWidget* notOnHourCell(const CellContext& cell, const Machine& truck, const Instant& hour, bool selectedColumn,
                       int faceHeight = 0);
// A past hour's net loads: the count, a muted 0, or the fatigue icon when a
// break closes the hour and it has no loads.
QWidget* pastCell(qint64 loads, bool breakCloses);
// The head of an hour column; a tap opens the hour.
QWidget* hourHead(const CellContext& cell, const Instant& hour, const QString& text, bool selected,
                  bool breakCloses);

// What answers an hour that has no loads: a stop or a fatigue break.
struct HourAnswer {
    bool isBreak = false;
    QString text;
};
std::optional<HourAnswer> answeredBy(LogsheetController& c, const QString& unitId, const Instant& hour);

struct TotalCellParams {
    std::optional<HourAnswer> answer;
    qint64 loads = 0;
    double bcm = 0;
    std::optional<double> target;
    std::optional<QString> note;
    std::function<void()> onTap;
    bool upcoming = false;
};
QWidget* totalCell(TotalCellParams params);
// Puts new figures into a total cell made by totalCell when it keeps its
// look (marks, standing, a muted 0); false when it must be made again.
bool retakeTotalCell(QWidget* cell, const TotalCellParams& params);

// The strip of hour buttons above a card narrowed to the selected hour.
QWidget* hourStrip(const CellContext& cell, const QList<Instant>& hours, const Instant& selected,
                   const std::function<qint64(const Instant&)>& loadsAt,
                   const std::function<std::optional<QString>(const Instant&)>& noteAt,
                   std::function<void(const Instant&)> onLongPress);

}  // namespace qrd
