#include "app/modules/fleet/views/placed_part.h"

#include <QBoxLayout>
#include <QVariant>
#include <QWidget>

namespace qrd {

namespace {
const char* const kPlace = "qrdPlace";
}  // namespace

void insertPlaced(QBoxLayout* box, QWidget* part, int place, Qt::Alignment alignment) {
    part->setProperty(kPlace, place);
    int index = 0;
    while (index < box->count() && box->itemAt(index)->widget() &&
           box->itemAt(index)->widget()->property(kPlace).toInt() < place)
        ++index;
    box->insertWidget(index, part, 0, alignment);
}

}  // namespace qrd
