#pragma once
// Which widgets of a page still hold a style sheet of their own.
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/components/cards/filter_button.h"
#include "app/components/common/form_dialog.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"

namespace qrd::test {

// The widgets under root holding a style sheet of their own, by name and
// class, joined; empty when there is none. The parts of the shared
// components (a text field's editor, a picker and its menu, the filter
// button, the grid, the dialog frame's scroll area) are theirs to bring to the
// theme and are left out.
inline QString ownSheetsOutsideSharedParts(const QWidget* root) {
    const auto shared = [root](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
            if (const auto* dialog = dynamic_cast<const FormDialog*>(p); dialog && static_cast<const QWidget*>(dialog->scrollArea()) == w)
                return true;
        }
        for (const QWidget* p = w; p && p != root; p = p->parentWidget()) {
            if (dynamic_cast<const AppTextField*>(p) || dynamic_cast<const DropdownBase*>(p) ||
                dynamic_cast<const FilterButton*>(p) || dynamic_cast<const AppGridTheme*>(p) ||
                p->objectName().startsWith(QLatin1String("dropdown.")))
                return true;
        }
        return false;
    };
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->styleSheet().isEmpty() && !shared(w))
            out << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
    }
    return out.join(QStringLiteral(", "));
}

}  // namespace qrd::test
