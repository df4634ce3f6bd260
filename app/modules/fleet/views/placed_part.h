#pragma once
// A part made after its box was filled, put in its place among the parts
// made before it: each part carries its place, and one goes in before the
// first part of a later place (or before the first item that is no part,
// such as a closing stretch).
//
//   insertPlaced(row, field, 1, Qt::AlignTop);   // after place 0, before 2
//
// Tab then meets the parts in the order they stand, not the order they were
// made in: tabStopsInOrder lists them so for QWidget::setTabOrder.
#include <QList>
#include <Qt>

class QBoxLayout;
class QLayout;
class QWidget;

namespace qrd {

void insertPlaced(QBoxLayout* box, QWidget* part, int place, Qt::Alignment alignment = {});

// Whether Tab stops on the widget itself (not on a widget standing in for it).
bool takesTab(const QWidget* w);
// The controls Tab stops on in `w` (itself first) or under `layout`, in the
// order they stand in the layouts, hidden ones included, appended to `out`.
void tabStopsInOrder(QWidget* w, QList<QWidget*>& out);
void tabStopsInOrder(QLayout* layout, QList<QWidget*>& out);

}  // namespace qrd
