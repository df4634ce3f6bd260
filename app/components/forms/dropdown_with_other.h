#pragma once
// DropdownWithOther: a dropdown of known texts with an "Other..." entry
// first; picking it opens a free-text field under the dropdown, which
// starts from what was typed in the search box. The caller's controller
// holds the value either way.
//
//   auto* driver = new DropdownWithOther({.label = "Driver's name", .controller = &driver_,
//                                         .choices = drivers, .fieldKey = "diesel.fill.driver"});
#include <QPointer>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/searchable_dropdown.h"

namespace qrd {

class DropdownWithOther : public QWidget {
public:
    struct Params {
        QString label{};
        TextController* controller = nullptr;
        QStringList choices{};
        std::function<void(const QString&)> onChanged{};
        std::optional<QString> hint{};
        QString placeholder = QStringLiteral("Pick one, or Other to type");
        QString fieldKey{};
    };
    explicit DropdownWithOther(Params params, QWidget* parent = nullptr);

    // The Other entry: the marker value, "Other...", "Not on the list? Type it".
    static DropdownOption<QString> otherOption();

    // A new controller; the component follows its text from now on.
    void setController(TextController* controller);
    void setChoices(QStringList choices);
    bool inOtherMode() const;
    SearchableDropdown<QString>* dropdown() const { return dropdown_; }
    // The free-text field (hidden unless in Other mode).
    AppTextField* otherField() const { return other_; }

private:
    void rebuild();
    void pick(const QString& value);

    Params params_;
    QPointer<TextController> controller_;
    QMetaObject::Connection listening_;
    bool otherFlag_ = false;
    QString lastSearch_;
    SearchableDropdown<QString>* dropdown_;
    AppTextField* other_ = nullptr;
    TextController* placeholderController_;
};

}  // namespace qrd
