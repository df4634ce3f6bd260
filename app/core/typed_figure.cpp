/*
 * Strips commas and white space, then parses in the C locale so the system's locale cannot change
 * the result.
 */
#include "app/core/typed_figure.h"

#include <QLocale>
#include <cmath>

namespace qrd::typed_figure {

std::optional<double> read(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if (c != u',' && !c.isSpace()) s.append(c);
    }
    if (s.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    // Text such as "inf" can parse successfully, hence the second test.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace qrd::typed_figure
