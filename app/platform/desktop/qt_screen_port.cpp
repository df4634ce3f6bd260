/*
 * Lists the attached screens, primary first, and reads the cursor through Qt.
 */
#include "app/platform/desktop/qt_screen_port.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

namespace qrd {

QList<DisplayArea> QtScreenPort::displays() const {
    if (!qGuiApp) throw std::runtime_error("no application");
    QList<DisplayArea> out;
    const auto screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&out](QScreen* s) {
        const QRect avail = s->availableGeometry();
        // Position and size come from the available area, without task bars; the full screen size
        // goes beside them.
        out << DisplayArea::fromDisplay(avail.topLeft(), avail.size(), s->geometry().size(), s->devicePixelRatio());
    };
    // Added by hand because the loop below skips the primary.
    if (primary) add(primary);
    for (QScreen* s : screens) {
        if (s != primary) add(s);
    }
    return out;
}

QPointF QtScreenPort::cursor() const { return QPointF(QCursor::pos()); }

}  // namespace qrd
