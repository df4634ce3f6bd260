#include "app/components/common/retire_later.h"

#include <QWidget>

namespace qrd {

void retireLater(QWidget* part, QObject* owner) {
    if (!part) return;
    part->hide();
    part->setParent(nullptr);
    // Bound to the part: once the part has ended, the owner's end no longer
    // reaches it.
    if (owner) QObject::connect(owner, &QObject::destroyed, part, [part] { delete part; });
    part->deleteLater();
}

}  // namespace qrd
