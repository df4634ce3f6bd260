/*
 * Fills a box layout in order of a place number kept on each widget as a dynamic property, and
 * walks widgets and layouts depth first to list the Tab stops in layout order.
 */
#include "app/modules/fleet/views/placed_part.h"

#include <QBoxLayout>
#include <QLayoutItem>
#include <QVariant>
#include <QWidget>

namespace qrd {

namespace {
const char* const kPlace = "qrdPlace";
}  // namespace

void insertPlaced(QBoxLayout* box, QWidget* part, int place, Qt::Alignment alignment) {
    part->setProperty(kPlace, place);
    int index = 0;
    // With places 0 and 2 in the box, place 1 stops at index 1. The search also stops at an equal
    // place, so the newer part goes first.
    while (index < box->count() && box->itemAt(index)->widget() &&
           box->itemAt(index)->widget()->property(kPlace).toInt() < place)
        ++index;
    box->insertWidget(index, part, 0, alignment);
}

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); }

void tabStopsInOrder(QWidget* w, QList<QWidget*>& out) {
    if (takesTab(w)) out.append(w);
    if (w->layout()) tabStopsInOrder(w->layout(), out);
}

void tabStopsInOrder(QLayout* layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) tabStopsInOrder(w, out);
        else if (QLayout* l = item->layout()) tabStopsInOrder(l, out);
    }
}

}  // namespace qrd
