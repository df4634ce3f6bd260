/*
 * Builds a PlanForm and the surface around it, then opens that surface with the keyboard in the
 * form's first field. The form's close callback dismisses the surface, whatever the answer was.
 */
#include "app/modules/logsheet/views/plan_flow.h"

#include <QPointer>
#include <memory>

#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/common/app_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/modal_sheet.h"
#include "app/modules/logsheet/views/plan_form.h"

namespace qrd {

PlanForm* setPlanFlow(QWidget* context, LogsheetController& c) {
    if (!context) return nullptr;
    // The form starts on the scope already filed, or on both shifts if there is none.
    const PlanScope scope = c.filedScope().value_or(PlanScope::both);
    const bool desktop = isDesktop(Breakpoints::of(context));
    if (desktop) {
        auto* dialog = new AppDialog(QString(), context);
        auto* header = new QWidget;
        // An empty header of no height takes the place of the dialog's own, as the form brings its
        // title and close button.
        header->setFixedHeight(0);
        dialog->setHeader(header);
        QPointer<AppDialog> d = dialog;
        auto* form = new PlanForm(c, scope, false, [d](bool) {
            if (d) d->dismiss();
        });
        const QWidget* window = context->window();
        // A window 700 high gives 652, one 300 high gives 320.
        form->setMaximumHeight(std::min(PlanForm::kDialogMax.height(), std::max(320, window->height() - 48)));
        dialog->setContent(form, std::min(PlanForm::kDialogMax.width(), std::max(320, window->width() - 48)));
        dialog->open(form->firstField());
        return form;
    }
    // The form closes its sheet once it has answered.
    auto holder = std::make_shared<QPointer<ModalSheet>>();
    auto* form = new PlanForm(c, scope, true, [holder](bool) {
        if (*holder) (*holder)->dismiss();
    });
    ModalSheet::Options o;
    o.heightFraction = 0.9;
    auto* sheet = new ModalSheet(form, context, o);
    *holder = sheet;
    sheet->open(form->firstField());
    return form;
}

}  // namespace qrd
