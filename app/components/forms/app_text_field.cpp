/*
 * Edits text in either a line editor or a plain-text editor, chosen once by maxLines, and keeps it
 * equal to a TextController. Typing runs through fromEditor into the controller and then to
 * onChanged; a change made to the controller from elsewhere is written into the editor without
 * calling onChanged. The shared flag syncing_ keeps each direction from echoing into the other.
 * The error and supporting notes are made on demand and inserted under the box, and restyle
 * reapplies fonts and colours when the theme or parent changes.
 */
#include "app/components/forms/app_text_field.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd {

KeyboardKind AppTextField::effectiveKeyboard(const std::optional<KeyboardKind>& given, int maxLines) {
    if (given) return *given;
    return maxLines > 1 ? KeyboardKind::multiline : KeyboardKind::text;
}

AppTextField::AppTextField(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      controller_(params_.controller),
      box_(new FieldBox) {
    // Without a caller's controller the field makes one as its own child. A caller's controller is
    // not owned, and the QPointer turns null if it is destroyed first, which is why later uses
    // check it.
    if (!controller_) controller_ = new TextController(QString(), this);
    const QString start = controller_->text();
    if (params_.maxLines > 1) {
        plain_ = new QPlainTextEdit;
        plain_->setFont(editorStyle().font());  // before its text, as for a line editor below
        plain_->setPlainText(start);
        // Tab then leaves the field as it does in a line editor, instead of inserting a tab
        // character.
        plain_->setTabChangesFocus(true);
        plain_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (params_.hint) plain_->setPlaceholderText(*params_.hint);
        connect(plain_, &QPlainTextEdit::textChanged, this, [this] { fromEditor(plain_->toPlainText()); });
    } else {
        // Its font before its text: a line editor lays its text out when it
        // is given it and again when its font changes (restyle gives the
        // same font, so nothing changes then).
        line_ = new QLineEdit;
        line_->setFont(editorStyle().font());
        line_->setText(start);
        if (params_.hint) line_->setPlaceholderText(*params_.hint);
        // The line editor enforces the limit itself; QPlainTextEdit has no such setting, so
        // fromEditor cuts the text for it.
        if (params_.maxLength) line_->setMaxLength(*params_.maxLength);
        // With a validator set, Qt also holds back returnPressed until the text is acceptable, so
        // submit does not run on unfinished input.
        if (params_.inputFilter) line_->setValidator(params_.inputFilter);
        connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) { fromEditor(t); });
        connect(line_, &QLineEdit::returnPressed, this, [this] { submit(); });
    }
    QWidget* ed = editor();
    AppTheme::setRole(ed, "bareEditor");
    switch (keyboard()) {
    case KeyboardKind::number: ed->setInputMethodHints(Qt::ImhDigitsOnly); break;
    case KeyboardKind::decimal: ed->setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
    case KeyboardKind::multiline: ed->setInputMethodHints(Qt::ImhMultiLine); break;
    case KeyboardKind::text: break;
    }
    if (params_.glyph) {
        box_->setLeading(params_.glyph);
    } else if (params_.icon) {
        box_->setLeading(new FieldIconView(*params_.icon, 19));
    }
    box_->setEditor(ed);
    if (params_.suffix) box_->setTrailing(new FieldIconView(*params_.suffix, 19));
    setFocusProxy(ed);

    // Handles changes that come from outside the editor; those from fromEditor arrive with
    // syncing_ set and are skipped. The comparison matters too: setting the same text again would
    // needlessly reset the cursor.
    connect(controller_, &TextController::textChanged, this, [this](const QString& text) {
        if (syncing_) return;
        syncing_ = true;
        if (line_ && line_->text() != text) line_->setText(text);
        if (plain_ && plain_->toPlainText() != text) plain_->setPlainText(text);
        syncing_ = false;
    });

    // The error and the supporting text stand under the spacing when made.
    auto* inner = Column{box_, Spacing{4}}.build();
    holder_ = new QWidget;
    holder_->setLayout(inner);
    row_ = new FormRow(params_.label, holder_, params_.labelHint);
    auto* outer = Column{row_}.build();
    setLayout(outer);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The setters follow the layout code because a note is inserted into the layout of holder_,
    // which must exist by then.
    setError(params_.error);
    setSupporting(params_.supporting);
    setEnabled(params_.enabled);
    restyle();
}

QWidget* AppTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

// Takes the editor's new text to the controller and the caller. With a maxLength of 5, pasting
// "abcdefg" into the multi-line editor leaves "abcde" in the editor, the controller and the
// callback alike.
void AppTextField::fromEditor(const QString& raw) {
    if (syncing_) return;
    QString text = raw;
    if (plain_ && params_.maxLength && text.size() > *params_.maxLength) {
        text.truncate(*params_.maxLength);
        syncing_ = true;
        plain_->setPlainText(text);
        // setPlainText puts the cursor back at the start, so without this the next typed character
        // would land in front of the text.
        plain_->moveCursor(QTextCursor::End);
        syncing_ = false;
    }
    syncing_ = true;
    if (controller_) controller_->setText(text);
    syncing_ = false;
    // The flag is already cleared here, so a callback that sets the controller's text, for
    // instance to tidy it, still reaches the editor.
    callBack("text field", params_.onChanged, text);
}

// Runs on Return in a one-line field; in the multi-line editor Return stays a line break. The
// caller is told first, then the focus moves on.
void AppTextField::submit() {
    callBack("text field", params_.onSubmitted, controller_ ? controller_->text() : QString());
    if (params_.textInputAction == InputAction::next) {
        // As Tab would: the next field, inside a dialog the next of its own.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(editor(), &tab);
    }
}

WrappedText* AppTextField::errorView() const { return error_ ? error_ : makeNote(true); }

WrappedText* AppTextField::supportingView() const { return supporting_ ? supporting_ : makeNote(false); }

// Makes a hidden note and remembers it in error_ or supporting_, which are mutable so that the
// const accessors can create it on first use.
WrappedText* AppTextField::makeNote(bool error) const {
    auto* note = new WrappedText(error ? 3 : 2);
    note->setVisible(false);
    auto* column = static_cast<QBoxLayout*>(holder_->layout());
    // The error right under the box's spacing, the supporting text last.
    column->insertWidget(error ? 2 : column->count(), note);
    styleNote(note, error);
    (error ? error_ : supporting_) = note;
    return note;
}

void AppTextField::styleNote(WrappedText* note, bool error) const {
    const AppThemeData& t = AppThemeContext::of(this);
    note->setStyle(t.text.detail, error ? t.colors.danger : t.scheme.onSurfaceVariant);
}

// An empty string counts as no error for display, though error() still returns it as given. As
// long as no error has been shown or asked for, no note is made.
void AppTextField::setError(std::optional<QString> error) {
    params_.error = std::move(error);
    const bool shown = params_.error.has_value() && !params_.error->isEmpty();
    if (!error_ && !shown) {
        box_->setError(false);
        return;
    }
    errorView()->setText(params_.error.value_or(QString()));
    error_->setVisible(shown);
    // isVisibleTo answers for the note within this field, so the box gets its error look even
    // while the window is not on screen yet.
    box_->setError(error_->isVisibleTo(this));
}

// Unlike an error, a supporting text is hidden by being absent, not by being empty.
void AppTextField::setSupporting(std::optional<QString> supporting) {
    params_.supporting = std::move(supporting);
    if (!supporting_ && !params_.supporting) return;
    supportingView()->setText(params_.supporting.value_or(QString()));
    supporting_->setVisible(params_.supporting.has_value());
}

void AppTextField::setEnabled(bool enabled) {
    params_.enabled = enabled;
    box_->setEnabled(enabled);
    editor()->setEnabled(enabled);
}

TextStyle AppTextField::editorStyle() const {
    return params_.style.value_or(AppThemeContext::of(this).textTheme.bodyLarge);
}

void AppTextField::restyle() {
    const AppThemeData& t = AppThemeContext::of(this);
    const TextStyle style = editorStyle();
    QWidget* ed = editor();
    ed->setFont(style.font());
    QPalette pal = ed->palette();
    pal.setColor(QPalette::Text, style.color.value_or(t.scheme.onSurface));
    pal.setColor(QPalette::PlaceholderText, t.scheme.onSurfaceVariant);
    ed->setPalette(pal);
    if (plain_) {
        const QFontMetrics fm(style.font());
        // Fixes the height to maxLines lines plus the document margin above and below and 2 px
        // more: with a line spacing of 20, two lines and a margin of 4 it is 40 + 8 + 2 = 50.
        plain_->setFixedHeight(fm.lineSpacing() * params_.maxLines + 2 * int(plain_->document()->documentMargin()) + 2);
    }
    if (error_) styleNote(error_, true);
    if (supporting_) styleNote(supporting_, false);
    // The cast picks out the painted icons; a caller's glyph of another type keeps its own
    // colours.
    if (auto* icon = dynamic_cast<FieldIconView*>(box_->leading())) icon->setColor(t.scheme.onSurfaceVariant);
    if (auto* icon = dynamic_cast<FieldIconView*>(box_->trailing())) icon->setColor(t.scheme.onSurfaceVariant);
}

void AppTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus on the first show only, so showing the field again does not steal it. The
    // zero timer waits until the event loop runs again, after the current show handling.
    if (params_.autofocus && !autofocused_) {
        autofocused_ = true;
        QPointer<QWidget> ed = editor();
        QTimer::singleShot(0, this, [ed] {
            if (ed) ed->setFocus(Qt::OtherFocusReason);
        });
    }
}

void AppTextField::changeEvent(QEvent* event) {
    // The theme is looked up from the widget, so a new parent can mean other fonts and colours.
    // restyle sets the palette of the editor, not of this widget, and so does not set off this
    // handler again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

}  // namespace qrd
