#pragma once
// The width of the board cell (or card) that a widget stands in, handed down
// to the tiles and cells inside so that they can choose narrow layouts.
//
//   auto* scope = new BoardCellScope(card, 320);          // card: the child
//   ... inside, a tile:  BoardCellScope::widthOf(this)    // 320, and it now follows
//   scope->setCellWidth(280);                             // the tile hears of it
//
// A widget that read the width through widthOf() depends on the scope: when
// the scope is given another width it receives a BoardCellScope::widthEvent()
// event (and its geometry is updated), so it can lay itself out again.
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace qrd {

class BoardCellScope : public QWidget {
    Q_OBJECT
public:
    // The scope takes `child` and lays it over its whole area.
    BoardCellScope(QWidget* child, double width, QWidget* parent = nullptr);

    double cellWidth() const { return width_; }
    // A new width: every dependant hears of it when it differs.
    void setCellWidth(double width);
    QWidget* child() const { return child_; }

    // The nearest scope's width up the parent chain of `place` (the place
    // itself included); none without one. The place becomes a dependant of
    // that scope.
    static std::optional<double> widthOf(QWidget* place);
    // The nearest scope itself, without depending on it.
    static BoardCellScope* nearest(const QWidget* place);
    // The event a dependant receives when the width changes.
    static QEvent::Type widthEvent();
    // The live dependants (tests).
    int dependants() const;

private:
    QPointer<QWidget> child_;
    double width_;
    QList<QPointer<QWidget>> dependants_;
};

}  // namespace qrd
