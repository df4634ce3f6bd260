#include "app/records/operator.h"

namespace qrd {

QString Operator::fold(const QString& text) {
    // simplified() trims and makes every run of Unicode white space one blank.
    return text.simplified().toLower();
}

}  // namespace qrd
