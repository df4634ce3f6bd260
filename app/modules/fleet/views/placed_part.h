#pragma once
// A part made after its box was filled, put in its place among the parts
// made before it: each part carries its place, and one goes in before the
// first part of a later place (or before the first item that is no part,
// such as a closing stretch).
//
//   insertPlaced(row, field, 1, Qt::AlignTop);   // after place 0, before 2
#include <Qt>

class QBoxLayout;
class QWidget;

namespace qrd {

void insertPlaced(QBoxLayout* box, QWidget* part, int place, Qt::Alignment alignment = {});

}  // namespace qrd
