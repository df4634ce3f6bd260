/*
 * Combines a searchable list of choices with a free text field for an answer that is not on it.
 * The text controller holds the answer in both cases; rebuild derives the dropdown's value and the
 * visibility of the text field from it, from otherFlag_ and from the choices. It runs on each
 * change the controller signals, on new choices and after a pick.
 */
#include "app/components/forms/dropdown_with_other.h"

#include <QTimer>

#include "app/components/common/layout_builders.h"

namespace qrd {

DropdownOption<QString> DropdownWithOther::otherOption() {
    return {forms::otherMarker(), std::nullopt, QStringLiteral("Other..."), QStringLiteral("Not on the list? Type it"),
            QStringLiteral("other")};
}

DropdownWithOther::DropdownWithOther(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), placeholderController_(new TextController(QString(), this)) {
    controller_ = params_.controller ? params_.controller : placeholderController_;
    dropdown_ = new SearchableDropdown<QString>({
        .options = {},
        .value = std::nullopt,
        .onChanged = [this](const QString& v) { pick(v); },
        .label = params_.label,
        .hint = params_.placeholder,
        .searchFrom = forms::kDefaultSearchFrom,
        .showDetail = false,
        .labelled = true,
        .alwaysMatch = forms::otherMarker(),
        .onSearchText = [this](const QString& text) { lastSearch_ = text; },
    });
    dropdown_->setObjectName(params_.fieldKey);
    setLayout(Column{dropdown_}.build());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setFocusProxy(dropdown_);
    // Done last, since it connects to the controller and runs the first rebuild, which fills the
    // dropdown made above.
    setController(controller_);
}

void DropdownWithOther::setController(TextController* controller) {
    if (listening_) disconnect(listening_);
    controller_ = controller ? controller : placeholderController_;
    // The text field was tied to the previous controller when it was made, so it is dropped and
    // rebuild makes a new one if needed. Deleting it later lets a signal of its own that led here
    // finish first.
    if (other_) {
        other_->deleteLater();
        other_ = nullptr;
    }
    listening_ = connect(controller_, &TextController::textChanged, this, [this] { rebuild(); });
    rebuild();
}

void DropdownWithOther::setChoices(QStringList choices) {
    params_.choices = std::move(choices);
    rebuild();
}

bool DropdownWithOther::inOtherMode() const {
    return forms::otherMode(otherFlag_, controller_ ? controller_->text() : QString(), params_.choices);
}

void DropdownWithOther::rebuild() {
    if (!controller_) return;
    const QString text = controller_->text();
    const bool other = inOtherMode();
    // The entry for typing an answer comes first, ahead of the caller's choices; alwaysMatch names
    // its marker to the search.
    QList<DropdownOption<QString>> options{otherOption()};
    for (const QString& c : params_.choices) options.append({c, std::nullopt, c, std::nullopt, std::nullopt});
    dropdown_->setOptions(options);
    dropdown_->setValue(other ? std::optional<QString>(forms::otherMarker()) : forms::matchChoice(text, params_.choices));
    // Made the first time it is needed and then just hidden or shown. rebuild also runs while the
    // user types in it, so replacing it here would lose the focus and cursor.
    if (other && !other_) {
        other_ = new AppTextField({.label = forms::otherFieldLabel(params_.label),
                                   .controller = controller_,
                                   .hint = params_.hint,
                                   .textInputAction = InputAction::next,
                                   .maxLines = 1,
                                   .onChanged = [this](const QString& t) { callBack("dropdown with other", params_.onChanged, t); }});
        other_->setObjectName(forms::otherFieldKey(params_.fieldKey));
        other_->setContentsMargins(0, 8, 0, 0);
        layout()->addWidget(other_);
    }
    if (other_) other_->setVisible(other);
}

// Handles a choice from the dropdown. Picking the marker turns what was searched for into the
// answer: after a search for " Hopper " the text becomes "Hopper" and stays open to editing.
void DropdownWithOther::pick(const QString& value) {
    if (value.isNull()) return;
    if (value == forms::otherMarker()) {
        const QString text = lastSearch_.trimmed();
        // Set before the text, because setText can run rebuild at once through the controller's
        // signal, and that reads the flag. The explicit rebuild shows the new mode even if setText
        // signals nothing.
        otherFlag_ = true;
        controller_->setText(text);
        rebuild();
        callBack("dropdown with other", params_.onChanged, text);
        QPointer<DropdownWithOther> self = this;
        // The focus waits for the event loop, as the text field may have been made just now and
        // the pick is still being handled. By then the field may be gone or hidden again, hence
        // the checks.
        QTimer::singleShot(0, this, [self] {
            if (self && self->other_ && self->other_->isVisible()) self->other_->editor()->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    // Cleared before the text is set for the same reason: a rebuild in between would still see the
    // flag of the typed answer.
    otherFlag_ = false;
    controller_->setText(value);
    rebuild();
    callBack("dropdown with other", params_.onChanged, value);
}

}  // namespace qrd
