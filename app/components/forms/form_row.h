#pragma once
// FormRow: the labelled frame around any field. The label is upper-cased in
// fieldLabel; an optional hint follows on the same line, cut with an
// ellipsis; 6 px under them, the field.
//
//   new FormRow("Started again", row, "optional");
#include <QWidget>
#include <optional>

#include "app/components/forms/field_parts.h"

namespace qrd {

class FormRow : public QWidget {
public:
    FormRow(const QString& label, QWidget* child, std::optional<QString> hint = std::nullopt,
            QWidget* parent = nullptr);

    // The label as shown: upper-cased.
    static QString labelText(const QString& label) { return label.toUpper(); }

    ElidedLabel* labelView() const { return label_; }
    ElidedLabel* hintView() const { return hint_; }  // null without a hint
    QWidget* child() const { return child_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    ElidedLabel* label_;
    ElidedLabel* hint_ = nullptr;
    QWidget* child_;
};

}  // namespace qrd
