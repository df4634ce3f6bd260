#pragma once
// Which widgets of a page hold a style sheet of their own: a page takes its
// looks from the theme (fonts and palette, painted surfaces, roles of the
// application's sheet), never from a sheet set on one of its widgets.
#include <QStringList>
#include <QWidget>

namespace qrd::test {

// The widgets under `root` (and root itself) with a non-empty style sheet,
// each as "objectName/ClassName: sheet". The shared kit's widgets named in
// `Kit` that still keep a sheet for their own insides are the kit's to
// change: they and what lies inside them are left out.
template <typename... Kit>
QStringList ownSheets(QWidget* root) {
    auto inKit = [root](QWidget* w) {
        for (QWidget* up = w; up; up = up->parentWidget()) {
            if ((dynamic_cast<Kit*>(up) || ...)) return true;
            if (up == root) break;
        }
        return false;
    };
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    QStringList out;
    for (QWidget* w : all) {
        if (w->styleSheet().isEmpty() || inKit(w)) continue;
        out << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className()) +
                   QStringLiteral(": ") + w->styleSheet();
    }
    return out;
}

}  // namespace qrd::test
