#pragma once
// The widgets of a view that still carry a style sheet of their own. The
// theme reaches every widget of the logsheet through its font and palette,
// a role of the application's sheet or a surface painted for it, so a view
// built and shown holds none.
#include <QStringList>
#include <QWidget>

namespace qrd::test {

// "Class#name: sheet" for each widget under `root` (and root) with a sheet.
inline QStringList ownSheets(const QWidget* root) {
    QStringList out;
    if (!root) return out;
    QList<const QWidget*> all{root};
    for (const QWidget* w : root->findChildren<QWidget*>()) all << w;
    for (const QWidget* w : all) {
        if (w->styleSheet().isEmpty()) continue;
        out << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() + QStringLiteral(": ") +
                   w->styleSheet().left(120);
    }
    return out;
}

}  // namespace qrd::test
