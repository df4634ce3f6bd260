/*
 * Asks the user for a short text in a modal dialog and answers it through a future, with no value
 * when the dialog closes without a save. askReason chooses the surface by form factor, and the
 * askOn template builds the same field and buttons on either one. Save runs the text through
 * savableReason, so a caller that gets a value need not check it for blanks.
 */
#include "app/modules/logsheet/views/ask_reason.h"

#include <QPushButton>
#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/plain_label.h"
#include "app/components/common/sheet_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/theme/app_theme.h"

namespace qrd::logsheet_widgets {

std::optional<QString> savableReason(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

namespace {

// The dialog on either surface (AppDialog or SheetDialog).
template <class Surface>
QFuture<std::optional<QString>> askOn(Surface* dialog, const QString& hint, ReasonOptions options) {
    ModalAnswer<QString> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());

    // The text lives as long as the dialog.
    auto* text = new TextController(options.initial, dialog);
    auto* field = new AppTextField({.label = options.label,
                                    .controller = text,
                                    .hint = hint,
                                    .keyboardType = KeyboardKind::multiline,
                                    .maxLines = 3});
    field->setObjectName(QStringLiteral("logsheet.reason"));

    auto* body = new QWidget;
    if (options.subtitle) {
        auto* sub = plainLabel(*options.subtitle, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        sub->setObjectName(QStringLiteral("logsheet.reason.subtitle"));
        body->setLayout(Column{sub, Spacing{12}, field}.build());
    } else {
        body->setLayout(Column{field}.build());
    }
    dialog->setContent(body);

    // A label without a callback, or a callback without a label, leaves the button out.
    if (options.removeLabel && options.onRemove) {
        QPushButton* remove = dialog->addAction(
            *options.removeLabel,
            // The callback runs before the dialog closes: whoever waits on the
            // answer (nothing) is told at the close and must see what it did.
            [dialog, onRemove = options.onRemove] {
                onRemove();
                dialog->dismiss();
            },
            DialogActionStyle::text, QStringLiteral("logsheet.reason.remove"));
        AppTheme::setInk(remove, t.colors.danger);
    }
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->dismiss(); });
    // On a blank text the press gives no answer and the dialog stays up, so the user can type on
    // or cancel.
    QPushButton* save = dialog->addAction(
        QStringLiteral("Save"),
        [answer, text] {
            if (const auto reason = savableReason(text->text())) answer.give(*reason);
        },
        DialogActionStyle::filled, QStringLiteral("logsheet.reason.save"));
    dialog->setDefaultAction(save);
    dialog->open(field->editor());
    // Selects a prefilled text so that typing replaces it at once. The editor pointer can be null,
    // hence the test.
    if (auto* plain = field->plainEdit()) plain->selectAll();
    return answer.future();
}

}  // namespace

// The context must not be null: the form factor is read from it, and it is handed to the dialog,
// whose parent supplies the theme.
QFuture<std::optional<QString>> askReason(QWidget* context, const QString& hint, const QString& title,
                                          ReasonOptions options) {
    if (isDesktop(Breakpoints::of(context))) return askOn(new AppDialog(title, context), hint, std::move(options));
    return askOn(new SheetDialog(title, context), hint, std::move(options));
}

}  // namespace qrd::logsheet_widgets
