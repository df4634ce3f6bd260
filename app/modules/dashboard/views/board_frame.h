#pragma once
// What every dashboard board lays its cards out with: BoardRow, a responsive
// row of BoardCells on a twelve-column grid (six columns at medium widths,
// one or two when narrow), and BoardSplit, two columns that fold into one
// interleaved stack below 880 px. Every width comes from the width offered
// alone, and each card is told its width through the BoardCellScope it
// stands in, so cards size their contents without measuring.
//
//   auto* row = new BoardRow({{pace, 7, 6}, {thisHour, 5, 6}}, spacing.gap, 1, /*equalHeights*/ true);
//   auto* split = new BoardSplit({fleet, hours}, {down, close}, spacing.gap, 7);
//
// The rules behind the two are plain functions over plain values
// (board_frame::rowPlan, splitPlan, lineHeights), tested on their own.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace qrd {

class BoardCellScope;

namespace board_frame {

inline constexpr double kWideFrom = 880;
inline constexpr double kMediumFrom = 560;

enum class WidthClass { narrow, medium, wide };

// Wide from 880, medium from 560, narrow below; a width that is not a number is narrow.
WidthClass widthClassOf(double width);
// 12, 6 or the narrow column count (at least 1).
int columnsOf(WidthClass widthClass, int narrowColumns);

// What the rules need of a cell.
struct CellSpan {
    int wideSpan = 12;
    int mediumSpan = 6;
    std::optional<double> minHeight{};
    bool operator==(const CellSpan&) const = default;
};

// The cell's span for the class, clamped to 1..columns (1 when narrow).
int spanOf(const CellSpan& cell, WidthClass widthClass, int columns);

// Where one cell of a row goes: its line, its left edge and the width it is
// told; its least height when its line holds more than one cell.
struct CellPlace {
    int line = 0;
    double x = 0;
    double width = 0;
    std::optional<double> minHeight{};
    bool operator==(const CellPlace&) const = default;
};

struct RowPlan {
    WidthClass widthClass = WidthClass::narrow;
    int columns = 1;
    double columnWidth = 0;
    int lines = 0;
    QList<CellPlace> cells;  // in the cells' order
};

// The lines and widths of a row at the offered width.
RowPlan rowPlan(const QList<CellSpan>& cells, double width, double gap, int narrowColumns);

// The height of each line for the cells' own heights (in the plan's order):
// the tallest cell, each cell at least its minHeight where it has one.
QList<double> lineHeights(const RowPlan& plan, const QList<double>& cellHeights);
// The row's whole height: its lines with the gap between them; 0 without a line.
double rowHeight(const QList<double>& lineHeights, double gap);

struct SplitPlan {
    bool stacked = true;  // one interleaved stack
    double left = 0;      // the left column's width (the whole width when stacked)
    double right = 0;     // the right column's width (the whole width when stacked)
    double rightX = 0;
    bool operator==(const SplitPlan&) const = default;
};

// Below 880 px one stack; from 880 px seven (leftSpan) columns of twelve on
// the left, a gap, the rest on the right.
SplitPlan splitPlan(double width, double gap, int leftSpan);

// a1, b1, a2, b2, …; the rest of the longer list follows in order.
template <class T>
QList<T> interleave(const QList<T>& a, const QList<T>& b) {
    QList<T> out;
    out.reserve(a.size() + b.size());
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (i < a.size()) out.append(a[i]);
        if (i < b.size()) out.append(b[i]);
    }
    return out;
}

// The height a widget asks for at a width.
int heightAt(const QWidget* widget, int width);

}  // namespace board_frame

// What BoardRow and BoardSplit share: cells in BoardCellScopes, laid out
// again whenever a card asks for another size.
class BoardFrameBox : public QWidget {
    Q_OBJECT
public:
    explicit BoardFrameBox(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const final;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // The height at a width, worked out anew (heightForWidth keeps the last).
    virtual int measuredHeight(int width) const = 0;
    // A scope over `child`, watched for new size requests.
    BoardCellScope* cellFor(QWidget* child);
    virtual void place() = 0;
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pending_ = false;
    // The last width asked for and its height, until a card asks for another size.
    mutable std::optional<std::pair<int, int>> measured_;
};

// One card of a BoardRow: its spans on twelve and on six columns and the
// least height it keeps beside other cards.
struct BoardCell {
    QWidget* child = nullptr;
    int wideSpan = 12;
    int mediumSpan = 6;
    std::optional<double> minHeight{};
};

// The cards of one board row, laid out by the width offered.
class BoardRow : public BoardFrameBox {
    Q_OBJECT
public:
    BoardRow(QList<BoardCell> cells, double gap, int narrowColumns = 1, bool equalHeights = false,
             QWidget* parent = nullptr);

    // The scope each cell stands in, in the cells' order.
    const QList<BoardCellScope*>& scopes() const { return scopes_; }
    double gap() const { return gap_; }
    int narrowColumns() const { return narrowColumns_; }
    bool equalHeights() const { return equalHeights_; }
    // The plan of the last layout.
    const board_frame::RowPlan& plan() const { return plan_; }

protected:
    int measuredHeight(int width) const override;
    void place() override;

private:
    struct Laid {
        board_frame::RowPlan plan;
        QList<double> lines;
        QList<double> cellHeights;
        double height = 0;
    };
    Laid measure(int width) const;

    QList<board_frame::CellSpan> spans_;
    QList<BoardCellScope*> scopes_;
    double gap_;
    int narrowColumns_;
    bool equalHeights_;
    board_frame::RowPlan plan_;
};

// Two columns of cards that fold into one interleaved stack below 880 px.
class BoardSplit : public BoardFrameBox {
    Q_OBJECT
public:
    BoardSplit(QList<QWidget*> left, QList<QWidget*> right, double gap, int leftSpan = 7, QWidget* parent = nullptr);

    template <class T>
    static QList<T> interleave(const QList<T>& a, const QList<T>& b) {
        return board_frame::interleave(a, b);
    }

    const QList<BoardCellScope*>& leftScopes() const { return left_; }
    const QList<BoardCellScope*>& rightScopes() const { return right_; }
    // The scopes top to bottom as the last layout stacked them (both columns
    // in reading order: the left column first when side by side).
    QList<BoardCellScope*> readingOrder() const;
    const board_frame::SplitPlan& plan() const { return plan_; }

protected:
    int measuredHeight(int width) const override;
    void place() override;

private:
    static int stackHeight(const QList<BoardCellScope*>& stack, int width, double gap);
    void placeStack(const QList<BoardCellScope*>& stack, int x, int width, double toldWidth);

    QList<BoardCellScope*> left_;
    QList<BoardCellScope*> right_;
    double gap_;
    int leftSpan_;
    board_frame::SplitPlan plan_;
};

}  // namespace qrd
