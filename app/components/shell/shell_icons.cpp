/*
 * Renders a named UI icon in one colour at scales 1 and 2 for QIcon to choose from; a null render
 * is skipped, so the icon may be empty.
 */
#include "app/components/shell/shell_icons.h"

#include <QPixmap>

#include "app/components/icons/app_icons.h"

namespace qrd {

QString shellIconAsset(const QString& name) { return QStringLiteral("assets/icons/ui/%1.svg").arg(name); }

QIcon shellIcon(const QString& name, int size, const QColor& color) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const QImage image = renderTintedIcon(shellIconAsset(name), size, color, dpr);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace qrd
