#pragma once
// AppTextField: a labelled text field editing the caller's TextController.
// One line edits in a line editor, more lines in a plain-text editor; the
// caller's validation message shows under the field.
//
//   auto* fix = new AppTextField({.label = "What fixed it?", .controller = &fix_,
//                                 .hint = "Replaced the propshaft UJ", .maxLines = 2});
//   fix->setObjectName("downtime.resume_resolution");
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <optional>

#include "app/components/forms/form_row.h"
#include "app/components/forms/text_controller.h"

namespace qrd {

enum class KeyboardKind { text, multiline, number, decimal };
enum class InputAction { none, next, done };

class AppTextField : public QWidget {
public:
    struct Params {
        QString label{};
        TextController* controller = nullptr;
        std::optional<FieldIcon> icon{};          // drawn at 19 px
        QWidget* glyph = nullptr;               // used in place of icon when both are given
        std::optional<QString> hint{};            // placeholder
        std::optional<QString> error{};           // under the field, at most 3 lines
        std::optional<KeyboardKind> keyboardType{};
        InputAction textInputAction = InputAction::none;
        bool enabled = true;
        bool autofocus = false;
        int maxLines = 1;
        std::function<void(const QString&)> onChanged{};
        std::function<void(const QString&)> onSubmitted{};
        QValidator* inputFilter = nullptr;      // applied to typing (one-line fields)
        std::optional<QString> supporting{};      // under the field, at most 2 lines
        std::optional<TextStyle> style{};         // the theme's bodyLarge by default
        std::optional<QString> labelHint{};       // the FormRow's hint
        std::optional<int> maxLength{};           // most characters; no counter is shown
        std::optional<FieldIcon> suffix{};        // trailing icon
    };

    explicit AppTextField(Params params, QWidget* parent = nullptr);

    // The keyboard kind in effect: the given one, else plain text for one
    // line and multi-line text otherwise.
    static KeyboardKind effectiveKeyboard(const std::optional<KeyboardKind>& given, int maxLines);

    // Shows or clears the caller's validation message.
    void setError(std::optional<QString> error);
    std::optional<QString> error() const { return params_.error; }
    void setSupporting(std::optional<QString> supporting);
    const std::optional<QString>& supporting() const { return params_.supporting; }
    void setEnabled(bool enabled);

    KeyboardKind keyboard() const { return effectiveKeyboard(params_.keyboardType, params_.maxLines); }
    bool isMultiline() const { return plain_ != nullptr; }
    // The editor that takes the focus (a QLineEdit or a QPlainTextEdit).
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* plainEdit() const { return plain_; }
    FormRow* row() const { return row_; }
    FieldBox* box() const { return box_; }
    // The error and supporting texts under the box, each made the first
    // time it is given a text or asked for (hidden while it has none).
    WrappedText* errorView() const;
    WrappedText* supportingView() const;
    // The character counter's text: always empty (a maximum length hides it).
    QString counterText() const { return {}; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    // The style of the editor's text: the field's own, else the theme's bodyLarge.
    TextStyle editorStyle() const;
    WrappedText* makeNote(bool error) const;
    void styleNote(WrappedText* note, bool error) const;
    void fromEditor(const QString& text);
    void submit();

    Params params_;
    QPointer<TextController> controller_;
    FieldBox* box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    QWidget* holder_ = nullptr;
    mutable WrappedText* error_ = nullptr;
    mutable WrappedText* supporting_ = nullptr;
    FormRow* row_;
    bool syncing_ = false;
    bool autofocused_ = false;
};

}  // namespace qrd
