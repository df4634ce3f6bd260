/*
 * Supplies the number-field helpers and the four dialogs of the diesel page: void reason,
 * signature, pump reading and tank dip. Each entry function at the end builds a dialog on the
 * window of its context and presents it. A dialog's submit checks the input and either shows a
 * message on the field and stays open, or stores result_ and then calls finishWith(true). Its
 * answer hands done_ that result, or nullopt when the dialog was not answered. The two number
 * dialogs also keep warned_ between attempts, so a later check knows which value the user has
 * already been warned about.
 */
#include "app/modules/diesel/views/diesel_widgets.h"

#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "app/components/common/form_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_number_text.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// Runs on each edit, mostly with nothing to change, so an equal error returns early. The dialog is
// refitted only when the message really appears, changes or goes, since that alters the height of
// the field.
void showError(AppTextField* field, std::optional<QString> error) {
    if (field->error() == error) return;
    field->setError(std::move(error));
    refitDialog(field);
}

QLabel* mutedLine(const QString& text, QWidget* context) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    const AppThemeData& t = AppThemeContext::of(context);
    AppTheme::styleText(label, t.text.detail, t.scheme.onSurfaceVariant);
    return label;
}

QLabel* bodyLine(const QString& text, QWidget* context) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    const AppThemeData& t = AppThemeContext::of(context);
    AppTheme::styleText(label, t.textTheme.bodyMedium, t.scheme.onSurface);
    return label;
}

// Shows the check's message and keeps the value warned about, or takes its
// value; true when the dialog may close.
bool settle(const diesel_number_text::NumberCheck& check, AppTextField* field, std::optional<double>& warned,
            double& result) {
    // Overwritten on every attempt, also with an empty value, so a warning from an earlier Save
    // doesn't linger once a check no longer reports one. The caller has finished its check by now,
    // so replacing the value that was passed to it does no harm.
    warned = check.warned;
    // The value decides, not the message: without a value the dialog stays open and result keeps
    // what it held before.
    if (!check.value) {
        showError(field, check.message);
        return false;
    }
    result = *check.value;
    return true;
}

}  // namespace

// The validator matches the pattern against the whole text, so the pattern needs no anchors. The
// parent owns the validator, which must live as long as the field using it.
QValidator* makeDieselNumberInput(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(diesel_number_text::kDieselNumberInput)),
                                           parent);
}

// The note derived from the text comes first; the caption fills the line only when the text yields
// no note. With neither, the supporting line is cleared.
void showDieselNumberNote(AppTextField* field, const QString& text, const std::optional<QString>& caption) {
    auto line = diesel_number_text::noteFor(text);
    if (!line) line = caption;
    // Compared with what the field holds: asking for its view would make it.
    if (field->supporting() == line) return;
    field->setSupporting(std::move(line));
    refitDialog(field);
}

// The caption is a function, called again at each change of the text, so it may depend on state
// that moves while the user types. An empty one counts as no caption.
void followDieselNumber(AppTextField* field, TextController* text, NumberCaption caption) {
    auto show = [field, text, caption = std::move(caption)] {
        showDieselNumberNote(field, text->text(), caption ? caption() : std::nullopt);
    };
    // With the field as context object the connection ends when the field is destroyed, so the
    // captured pointer isn't used afterwards.
    QObject::connect(text, &TextController::textChanged, field, show);
    // A field that opens with a value already in it has had no textChanged yet, so its first note
    // is set here.
    show();
}

// Puts the picked hour and minute on the local day of "at", then lets resolveStopDay settle the
// day within the shift. For a shift from 6 May 18:00 to 7 May 06:00, with "at" on 6 May 22:30,
// picking 02:15 gives the candidate 6 May 02:15, before the shift began. The bounds passed along
// are 6 May 18:00 and 7 May 05:59. "at" and both shift bounds must be valid times, as the
// conversions are dereferenced without a test.
QDateTime dieselTimeInShift(const QDateTime& at, const QDateTime& picked, const QDateTime& shiftStart,
                            const QDateTime& shiftEnd) {
    // Only hour and minute are taken from the pick: its date and its seconds are dropped.
    const QDateTime onDay(at.toLocalTime().date(), QTime(picked.time().hour(), picked.time().minute()));
    const Instant t = *Instant::fromQDateTime(onDay);
    const Instant earliest = *Instant::fromQDateTime(shiftStart.toLocalTime());
    // The end of the shift is not part of it: with an end at 18:00 the latest time is 17:59.
    const Instant latest = *Instant::fromQDateTime(shiftEnd.toLocalTime().addSecs(-60));
    return downtime_bits::resolveStopDay(t, earliest, latest).toQDateTime().toLocalTime();
}

// Builds the number input shared by the pump and dip dialogs. The value controller belongs to the
// caller, and the owner keeps the validator. Without onEnter the field gets no action key.
AppTextField* numberField(const QString& label, const QString& key, TextController* value, QWidget* owner,
                          std::function<void()> onEnter, NumberCaption caption, bool autofocus) {
    auto* field = new AppTextField({.label = label,
                                    .controller = value,
                                    .keyboardType = KeyboardKind::decimal,
                                    .textInputAction = onEnter ? InputAction::done : InputAction::none,
                                    .autofocus = autofocus,
                                    .onSubmitted = [onEnter](const QString&) {
                                        // Calling an empty std::function throws, so the test is
                                        // needed for fields built without onEnter.
                                        if (onEnter) onEnter();
                                    },
                                    .inputFilter = makeDieselNumberInput(owner)});
    field->setObjectName(key);
    // Typing clears the message of the last Save.
    QObject::connect(value, &TextController::textChanged, field, [field] { showError(field, std::nullopt); });
    // Connected after the slot that clears the error, so on an edit the old message goes first and
    // the note is worked out next.
    followDieselNumber(field, value, std::move(caption));
    return field;
}

// ---- the shared frame ----

int dieselDialogWidth(const QWidget* context) {
    // Without a context the width is worked out from 0, so dialogBodyWidth must cope with a window
    // of no width.
    const QWidget* top = context ? context->window() : nullptr;
    return dialogBodyWidth(top ? top->width() : 0);
}

// ---- void ----

DieselVoidDialog::DieselVoidDialog(const QString& fillText, bool refile, Done done, QWidget* parent)
    : FormDialog(refile ? QStringLiteral("Void and file again") : QStringLiteral("Void this fill"),
                   refile ? QStringLiteral("Void and file again") : QStringLiteral("Void the fill"), parent),
      done_(std::move(done)) {
    // The refile flag changes the title, the button and the explanation only. Checking and
    // answering are the same in both cases, so opening the form again is left to whoever receives
    // the answer.
    setObjectName(QStringLiteral("diesel.void_dialog"));
    confirmButton()->setObjectName(QStringLiteral("diesel.void.confirm"));
    confirmButton()->setProperty("variant", QStringLiteral("danger"));
    field_ = new AppTextField({.label = QStringLiteral("Reason"),
                               .controller = &reason_,
                               .maxLines = 2,
                               .onChanged = [this](const QString&) { showError(field_, std::nullopt); }});
    field_->setObjectName(QStringLiteral("diesel.void.reason"));
    // The quick reasons wrap onto a second row in a narrow window.
    auto* chips = new QWidget;
    auto* row = new WrapLayout(6, chips);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& reason : kQuickReasons) {
        auto* chip = new QPushButton(reason);
        chip->setObjectName(QStringLiteral("diesel.void.quick.") + reason);
        chip->setProperty("variant", QStringLiteral("outlined"));
        connect(chip, &QPushButton::clicked, this, [this, reason] { pickQuick(reason); });
        row->addWidget(chip);
    }
    auto* body = new QWidget;
    body->setLayout(Column{
        mutedLine(fillText, parent),
        Spacing{10},
        bodyLine(refile ? QStringLiteral("The fill stays on record, struck through, and the form opens with its "
                                         "figures so you can file it right.")
                        : QStringLiteral("The fill stays on record, struck through. File it again if the figures "
                                         "were wrong."),
                 parent),
        Spacing{12},
        chips,
        Spacing{12},
        field_,
    }.build());
    setBody(body, dieselDialogWidth(parentWidget()));
}

// Replaces whatever was typed, and doesn't submit: the user can still edit the reason before
// confirming. The error is cleared here directly instead of relying on the field's onChanged.
void DieselVoidDialog::pickQuick(const QString& reason) {
    reason_.setText(reason);
    showError(field_, std::nullopt);
}

// The reason is trimmed first, so one of blanks alone is refused like an empty one. result_ has to
// be set before finishWith, because answer reads it.
void DieselVoidDialog::submit() {
    const QString why = reason_.text().trimmed();
    if (why.isEmpty()) {
        showError(field_, QStringLiteral("Say why. It is what explains the struck line."));
        return;
    }
    result_ = why;
    finishWith(true);
}

void DieselVoidDialog::answer(bool answered) {
    callBack("diesel void dialog", done_, answered ? std::optional<QString>(result_) : std::nullopt);
}

// ---- sign ----

DieselSignDialog::DieselSignDialog(const QStringList& checks, int refusedFills, const QString& line, Done done,
                                   QWidget* parent)
    : FormDialog(QStringLiteral("Sign the sheet"), QStringLiteral("Sign the sheet"), parent),
      needsNote_(!checks.isEmpty() || refusedFills > 0),
      done_(std::move(done)) {
    // needsNote_ is fixed at construction from the checks and the refused fills. It decides both
    // whether the warning box and note field exist and whether submit insists on a note, so the
    // two can't disagree.
    setObjectName(QStringLiteral("diesel.sign_dialog"));
    confirmButton()->setObjectName(QStringLiteral("diesel.sign.confirm"));
    const AppThemeData& t = AppThemeContext::of(parent);
    QBoxLayout* content = Column{
        mutedLine(line, parent),
        Spacing{10},
        bodyLine(QStringLiteral("Signing locks the pump readings, the dip and the reference. Fills that arrive late "
                                "from a device offline still land, and the sheet says so."),
                 parent),
    }.build();
    if (needsNote_) {
        boxLines_ = checks;
        // All refused fills share one line, after the checks: two checks and three refused fills
        // make three lines in the box.
        if (refusedFills > 0) boxLines_ << diesel_number_text::refusedFillsText(refusedFills);
        // The warning box, in the warning container (made in the dialog, whose theme its colour is known by).
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("diesel.sign.checks"));
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->setSpacing(6);
        for (const QString& text : boxLines_) {
            auto* mark = new QLabel(QStringLiteral("⚠"));
            AppTheme::styleText(mark, t.textTheme.bodyMedium, t.colors.warn);
            auto* label = new QLabel(text);
            label->setWordWrap(true);
            AppTheme::styleText(label, t.textTheme.bodyMedium, t.colors.onWarnContainer);
            auto* row = new QWidget;
            row->setLayout(Row{mark, Flex{label, 1}}.spacing(8).align(Qt::AlignTop).build());
            lines->addWidget(row);
        }
        AppTheme::setSurface(box, {.fill = t.colors.warnContainer, .border = {}, .radius = 12});
        field_ = new AppTextField({.label = QStringLiteral("Note on the checks"),
                                   .controller = &note_,
                                   .maxLines = 3,
                                   .onChanged = [this](const QString&) { showError(field_, std::nullopt); }});
        field_->setObjectName(QStringLiteral("diesel.sign.note"));
        content->addSpacing(12);
        content->addWidget(box);
        content->addSpacing(12);
        content->addWidget(field_);
    }
    auto* body = new QWidget;
    // Up to here the layout belongs to no widget, which is why the box and the note could still be
    // appended. setLayout makes the widgets in it children of the body, including the box created
    // under the dialog.
    body->setLayout(content);
    setBody(body, dieselDialogWidth(parentWidget()));
}

// With nothing to explain there is no note field, and the sheet is signed with an empty note. That
// still reaches done_ as a present value, distinct from the nullopt of a cancelled dialog.
void DieselSignDialog::submit() {
    const QString note = field_ ? note_.text().trimmed() : QString();
    if (needsNote_ && note.isEmpty()) {
        showError(field_, QStringLiteral("Say what you found. It is signed with the sheet."));
        return;
    }
    result_ = note;
    finishWith(true);
}

void DieselSignDialog::answer(bool answered) {
    callBack("diesel sign dialog", done_, answered ? std::optional<QString>(result_) : std::nullopt);
}

// ---- pump reading ----

DieselPumpDialog::DieselPumpDialog(PumpReadingRequest request, Done done, QWidget* parent)
    : FormDialog(request.title, QStringLiteral("Save"), parent),
      request_(std::move(request)),
      value_(request_.initial ? diesel_entry_rules::dieselNumber(*request_.initial) : QString()),
      done_(std::move(done)) {
    // The base class reads the title before request is moved into request_, and value_ then reads
    // request_. Members are initialised in the order of their declaration, so request_ must stay
    // declared ahead of value_.
    setObjectName(QStringLiteral("diesel.pump_dialog"));
    confirmButton()->setObjectName(QStringLiteral("diesel.pump.save"));
    field_ = numberField(QStringLiteral("Pump meter"), QStringLiteral("diesel.pump.value"), &value_, this,
                         [this] { submit(); });
    QBoxLayout* content = Column{field_}.build();
    if (request_.hint) {
        content->addSpacing(6);
        content->addWidget(mutedLine(*request_.hint, parent));
    }
    auto* body = new QWidget;
    body->setLayout(content);
    setBody(body, dieselDialogWidth(parentWidget()));
}

// Reached by Enter in the field as well as by the button. warned_ goes into the check and comes
// back through settle, so a second Save tells the check which number was warned about at the
// first.
void DieselPumpDialog::submit() {
    const auto check = diesel_number_text::checkPumpReading(value_.text(), request_.min, request_.max, request_.softMin,
                                                            request_.belowSoftMin, warned_);
    if (settle(check, field_, warned_, result_)) finishWith(true);
}

// The optional keeps a reading of 0 apart from a dialog closed without an answer.
void DieselPumpDialog::answer(bool answered) {
    callBack("diesel pump dialog", done_, answered ? std::optional<double>(result_) : std::nullopt);
}

// ---- dip ----

DieselDipDialog::DieselDipDialog(DipRequest request, Done done, QWidget* parent)
    : FormDialog(QStringLiteral("Dip the tank"), QStringLiteral("Save the dip"), parent),
      request_(std::move(request)),
      value_(request_.current ? diesel_entry_rules::dieselNumber(*request_.current) : QString()),
      at_(request_.at.toLocalTime()),
      done_(std::move(done)) {
    setObjectName(QStringLiteral("diesel.dip_dialog"));
    confirmButton()->setObjectName(QStringLiteral("diesel.dip.save"));
    // The empty onEnter means the field's own submit handler does nothing here, unlike in the pump
    // dialog; the time is still to be set below it.
    field_ = numberField(QStringLiteral("Dip (L)"), QStringLiteral("diesel.dip.value"), &value_, this, {});
    time_ = new AppTimeField({.label = QStringLiteral("Time"),
                              .value = at_,
                              .onChanged = [this](const QDateTime& d) { pickTime(d); },
                              .pickerTitle = QStringLiteral("WHEN WAS IT DIPPED?")});
    time_->setObjectName(QStringLiteral("diesel.dip.time"));
    auto* body = new QWidget;
    body->setLayout(Column{
        field_,
        Spacing{6},
        mutedLine(diesel_number_text::dipHint(request_.capacityL), parent),
        Spacing{12},
        time_,
    }.build());
    setBody(body, dieselDialogWidth(parentWidget()));
}

// Each pick starts from the day the last one resolved to, not from the day first requested. The
// field is then set to the resolved time, because the picker's own value may carry another date.
void DieselDipDialog::pickTime(const QDateTime& picked) {
    at_ = dieselTimeInShift(at_, picked, request_.shiftStart, request_.shiftEnd);
    time_->setValue(at_);
}

// Only the litres are checked. The time was settled in pickTime, or is still request_.at in local
// time if none was picked, so the caller should pass a time within the shift.
void DieselDipDialog::submit() {
    const auto check = diesel_number_text::checkDip(value_.text(), request_.capacityL, warned_);
    if (settle(check, field_, warned_, result_)) finishWith(true);
}

void DieselDipDialog::answer(bool answered) {
    callBack("diesel dip dialog", done_, answered ? std::optional<DipAnswer>(DipAnswer{at_, result_}) : std::nullopt);
}

// ---- entry points ----

DieselVoidDialog* askDieselVoidReason(QWidget* context, const QString& fillText, DieselVoidDialog::Done done,
                                      bool refile) {
    // The parent is the window and not the context, so a page rebuild that deletes the context
    // widget doesn't delete the dialog with it. The context must not be null; the same holds for
    // the other entry functions.
    auto* dialog = new DieselVoidDialog(fillText, refile, std::move(done), context->window());
    return presentDialog(context, dialog, nullptr);
}

DieselSignDialog* showSignSheetDialog(QWidget* context, const QStringList& checks, int refusedFills,
                                      const QString& line, DieselSignDialog::Done done) {
    auto* dialog = new DieselSignDialog(checks, refusedFills, line, std::move(done), context->window());
    return presentDialog(context, dialog, nullptr);
}

DieselPumpDialog* showPumpReadingDialog(QWidget* context, PumpReadingRequest request, DieselPumpDialog::Done done) {
    auto* dialog = new DieselPumpDialog(std::move(request), std::move(done), context->window());
    return presentDialog(context, dialog, dialog->valueField()->editor());
}

DieselDipDialog* showDipDialog(QWidget* context, DipRequest request, DieselDipDialog::Done done) {
    auto* dialog = new DieselDipDialog(std::move(request), std::move(done), context->window());
    return presentDialog(context, dialog, dialog->valueField()->editor());
}

}  // namespace qrd
