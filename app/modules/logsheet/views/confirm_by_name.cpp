/*
 * Asks the user to type a name before a removal goes ahead, and answers with a future that turns
 * true only on a confirmed match. The form factor of the context widget picks the surface, and one
 * template then fills either surface with the same body, field and buttons. A single name test
 * both enables Remove and guards its action.
 */
#include "app/modules/logsheet/views/confirm_by_name.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/components/common/app_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/theme/app_theme.h"

namespace qrd::logsheet_widgets {

// " npit-ex01 " matches "NPIT-EX01", but blanks inside the text still count.
bool nameMatches(const QString& typed, const QString& name) {
    return typed.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
}

namespace {

// The confirmation on either surface (AppDialog or SheetDialog).
template <class Surface>
QFuture<bool> confirmOn(Surface* dialog, const QString& body, const QString& name) {
    ModalAnswer<bool> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());

    // A child of the dialog, so it lives as long as the button callbacks that hold its bare
    // pointer.
    auto* typed = new TextController(QString(), dialog);
    auto* field = new AppTextField({.label = QStringLiteral("Fleet number"), .controller = typed, .hint = name});
    field->setObjectName(QStringLiteral("logsheet.confirm.name"));
    field->lineEdit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    auto* text = plainLabel(body, t.textTheme.bodyMedium, t.scheme.onSurface);
    text->setObjectName(QStringLiteral("logsheet.confirm.body"));
    auto* content = new QWidget;
    content->setLayout(Column{text, Spacing{14}, field}.build());
    dialog->setContent(content);

    dialog->addAction(QStringLiteral("Cancel"), [answer] { answer.give(false); });
    QPushButton* remove = dialog->addAction(
        QStringLiteral("Remove"),
        [answer, typed, name] {
            // Tested again at the press, so a true answer rests on the text itself and not on the
            // button's state.
            if (nameMatches(typed->text(), name)) answer.give(true);
        },
        DialogActionStyle::danger, QStringLiteral("logsheet.confirm.action"));
    dialog->setDefaultAction(remove);
    auto refresh = [remove, typed, name] { remove->setEnabled(nameMatches(typed->text(), name)); };
    QObject::connect(typed, &TextController::textChanged, remove, refresh);
    // textChanged speaks only on an edit, so this first call sets the button for the untouched
    // field.
    refresh();
    dialog->open(field->lineEdit());
    // A dialog that ends with no answer counts as a refusal.
    return answer.future().then([](std::optional<bool> a) { return a.value_or(false); });
}

}  // namespace

QFuture<bool> confirmByName(QWidget* context, const QString& body, const QString& name, const QString& title) {
    if (isDesktop(Breakpoints::of(context))) return confirmOn(new AppDialog(title, context), body, name);
    return confirmOn(new SheetDialog(title, context), body, name);
}

}  // namespace qrd::logsheet_widgets
