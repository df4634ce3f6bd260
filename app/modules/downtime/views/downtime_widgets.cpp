/*
 * Builds the form that logs or corrects a stop and the form that voids one, and opens each over
 * the window of the widget that asked. Picks and typed text are kept in the dialog's own members,
 * which the fields show and write back to. On submit those values go through the checks in
 * downtime_draft: a refusal puts its message by the field and leaves the form open, a pass stores
 * the result and finishes the dialog. The answer step then hands the result to the caller's
 * callback, or none when the form was not answered. The controller is only read here, for times,
 * bounds and machines; acting on a draft or a reason is left to the callback.
 */
#include "app/modules/downtime/views/downtime_widgets.h"

#include <QPushButton>

#include "app/components/common/layout_builders.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using downtime_draft::Field;
using downtime_draft::kWholeSite;

// Pairs a cause with its hint only; the label shown above the hint comes from downtime_bits, so
// wording a cause means looking in both places.
struct CauseText {
    DowntimeCategory cause;
    const char* hint;
};
// The nine causes in their stored order, with the hint the list shows.
const CauseText kCauses[] = {
    {DowntimeCategory::engineering, "Breakdown, service, daily inspection"},
    {DowntimeCategory::diesel_filling, "Diesel filling, waiting for diesel"},
    {DowntimeCategory::production, "Ramp building, cleaning the loading face"},
    {DowntimeCategory::meeting, "Toolbox talk, safety meeting, keys"},
    {DowntimeCategory::relocation, "Tramming between blocks"},
    {DowntimeCategory::late_start_up, "Preparing the loading area"},
    {DowntimeCategory::blasting, "The pit is on stop for a blast"},
    {DowntimeCategory::weather, "Rain, lightning, mist, poor visibility"},
    {DowntimeCategory::dust, "Bowser suppressing dust"},
};
// The cause list never offers a search box: it has fewer entries than this.
constexpr int kCauseSearchFrom = 12;

// Keeps the order of kCauses, so moving a row there moves it in the dropdown. A cause without a
// row in that table cannot be picked.
QList<DropdownOption<DowntimeCategory>> causeOptions() {
    QList<DropdownOption<DowntimeCategory>> out;
    for (const auto& c : kCauses) {
        out.append({.value = c.cause,
                    .glyph = std::nullopt,
                    .label = downtime_bits::categoryLabel(c.cause),
                    .detail = QString::fromUtf8(c.hint),
                    .search = std::nullopt});
    }
    return out;
}

// The whole-site entry comes first and carries kWholeSite where the others carry a machine id, so
// one string value covers both kinds of choice. With no machines at all the list still has that
// one entry.
QList<DropdownOption<QString>> machineOptions(const QList<Machine>& machines) {
    QList<DropdownOption<QString>> out{
        {.value = kWholeSite,
         .glyph = std::nullopt,
         .label = QStringLiteral("Whole site"),
         .detail = QStringLiteral("Nothing is loading -- a blast, weather, a meeting"),
         .search = std::nullopt}};
    for (const auto& m : machines) {
        out.append({.value = m.id,
                    .glyph = m.machineClass,
                    .label = m.fleetNo,
                    .detail = enumName(m.machineClass).toUpper(),
                    .search = std::nullopt});
    }
    return out;
}

// The dialog holds and compares its times as local date-times, so each stored instant passes
// through here before it reaches a field or the form.
QDateTime localOf(const Instant& at) { return at.toLocal().toQDateTime(); }

QLabel* textLine(const QString& text, const TextStyle& style, const QColor& color) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    AppTheme::styleText(label, style, color);
    return label;
}

// An error line under a group of fields: hidden while empty.
QLabel* errorLine(const AppThemeData& t) {
    // Starts hidden as well as empty: errorOf takes a hidden line to mean no error, so the
    // visibility is the state and not just its look.
    QLabel* label = textLine(QString(), t.text.detail, t.colors.danger);
    label->hide();
    return label;
}

// The date and the time field side by side, 3 to 2, in a body `width`
// wide; where either would show less than its whole text there, the time
// goes under the date.
QWidget* dateAndTime(AppDateField* date, AppTimeField* time, int width) {
    constexpr int kGap = 10;
    const int room = width - kGap;
    // Width 400 leaves room 390, which gives the date 234 and the time 156. A time field that asks
    // for 160 is then too wide for its share, so the two are stacked although the date would fit.
    const bool stacked = room * 3 / 5 < date->sizeHint().width() || room * 2 / 5 < time->sizeHint().width();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("downtime.date_time"));
    // Leaves the chosen arrangement readable from outside, since the layout itself does not say
    // why it was picked.
    row->setProperty("stacked", stacked);
    if (stacked) row->setLayout(Column{date, time}.spacing(kGap).build());
    else row->setLayout(Row{Flex{date, 3}, Flex{time, 2}}.spacing(kGap).align(Qt::AlignTop).build());
    return row;
}

}  // namespace

// ---- the stop dialog -------------------------------------------------------

StopDialog::StopDialog(DowntimeController& controller, std::optional<Downtime> existing, Done done, QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Correct this stop") : QStringLiteral("Log a stop"),
                 existing ? QStringLiteral("Save") : QStringLiteral("Log the stop"), parent),
      controller_(controller),
      existing_(std::move(existing)),
      done_(std::move(done)),
      cause_(existing_ ? existing_->category : DowntimeCategory::engineering),
      what_(existing_ ? existing_->description : QString()),
      comments_(existing_ ? existing_->comments.value_or(QString()) : QString()),
      fix_(existing_ ? existing_->resolution.value_or(QString()) : QString()) {
    setObjectName(QStringLiteral("downtime.stop_dialog"));
    confirmButton()->setObjectName(QStringLiteral("downtime.save"));
    const AppThemeData& t = AppThemeContext::of(parent);

    if (existing_) {
        // A stored stop without a machine is a whole-site stop, so it becomes the kWholeSite entry
        // and not an empty pick.
        pick_ = existing_->machineId.value_or(kWholeSite);
        // What the stop was filed against counts as chosen: a new cause alone
        // must not move a machine's stop onto the whole site, or back.
        userPicked_ = true;
        stoppedAt_ = localOf(existing_->stoppedAt);
        // Stays empty for a stop that is still down, which is what later decides whether the
        // restart fields are built.
        if (existing_->resumedAt) resumedAt_ = localOf(*existing_->resumedAt);
    } else {
        // For a new stop the machine field follows the cause until the user picks one; userPicked_
        // marks that moment.
        pick_ = downtime_draft::pickForCause(cause_);
        stoppedAt_ = controller_.now();
    }
    // Needs stoppedAt_ set above: a correction passes its stored stop time along with the allowed
    // span, while a new stop passes only the span.
    const StopBounds allowed = controller_.stopBounds(existing_);
    bounds_ = downtime_draft::widened({allowed.earliest, allowed.latest},
                                      existing_ ? std::optional<QDateTime>(stoppedAt_) : std::nullopt);

    // The callbacks capture this and read the members when they fire, so they may name fields that
    // are created further down.
    causeField_ = new SearchableDropdown<DowntimeCategory>(
        {.options = causeOptions(),
         .value = cause_,
         .onChanged = [this](const DowntimeCategory& c) { chooseCause(c); },
         .label = QStringLiteral("Cause"),
         .searchFrom = kCauseSearchFrom});
    causeField_->setObjectName(QStringLiteral("downtime.cause"));

    machineField_ = new SearchableDropdown<QString>({.options = machineOptions(controller_.pickableMachines()),
                                                     .value = pick_,
                                                     .onChanged = [this](const QString& p) { choosePick(p); },
                                                     .label = QStringLiteral("Machine"),
                                                     .hint = QStringLiteral("Pick the machine, or the whole site")});
    machineField_->setObjectName(QStringLiteral("downtime.machine"));
    machineError_ = errorLine(t);

    // The field edits what_ directly, and submit reads the text from there. Each keystroke clears
    // the description's error, so a refusal does not linger over text that has since changed.
    whatField_ = new AppTextField({.label = QStringLiteral("Description"),
                                   .controller = &what_,
                                   .hint = QStringLiteral("Propshaft broken"),
                                   .onChanged = [this](const QString&) { showError(Field::description, std::nullopt); }});
    whatField_->setObjectName(QStringLiteral("downtime.description"));

    // The date field is limited to whole days only. The hours at either end of the span are dealt
    // with when a time is picked and again at submit, both of which are given bounds_.
    stopDate_ = new AppDateField({.label = QStringLiteral("Date"),
                                  .value = stoppedAt_,
                                  .onChanged = [this](const QDateTime& d) { pickStopDate(d.date()); },
                                  .first = bounds_.earliest.date(),
                                  .last = bounds_.latest.date()});
    stopDate_->setObjectName(QStringLiteral("downtime.stopped_on"));
    stopTime_ = new AppTimeField({.label = QStringLiteral("Time"),
                                  .value = stoppedAt_,
                                  .onChanged = [this](const QDateTime& d) { pickStopTime(d.time()); },
                                  .pickerTitle = QStringLiteral("WHEN DID IT STOP?")});
    stopTime_->setObjectName(QStringLiteral("downtime.stopped_at"));
    stopError_ = errorLine(t);
    // The body's width as the dialog shows it over this window.
    const int shownWidth = bodyWidthIn(kWidth, parent ? parent->window()->width() : 0);

    // The layout is kept in a variable because the restart block and the comments block are
    // appended to it below; the order of those calls is the order on the page.
    QBoxLayout* content = Column{
        new FormRow(QStringLiteral("Why"), causeField_),
        Spacing{14},
        new FormRow(QStringLiteral("What stopped"), machineField_),
        Spacing{6},
        machineError_,
        Spacing{14},
        new FormRow(QStringLiteral("What happened"), whatField_),
        Spacing{14},
        new FormRow(QStringLiteral("Stopped at"), dateAndTime(stopDate_, stopTime_, shownWidth)),
        Spacing{6},
        stopError_,
    }.build();

    // Only a stop that already has an end gets these fields. For one still down, the code that
    // touches them later has to test the pointers first, as showTimes, showError and chooseCause
    // do.
    if (resumedAt_) {
        // The last day must not fall before the stored restart. With the clock at 23:58 on the 3rd
        // and a restart stored as 00:02 on the 4th, the later of the two keeps the 4th selectable.
        const QDateTime restartLast = std::max(controller_.clock(), *resumedAt_);
        restartDate_ = new AppDateField({.label = QStringLiteral("Date"),
                                         .value = *resumedAt_,
                                         .onChanged = [this](const QDateTime& d) { pickRestartDate(d.date()); },
                                         .first = bounds_.earliest.date(),
                                         .last = restartLast.date()});
        restartDate_->setObjectName(QStringLiteral("downtime.resumed_on"));
        restartTime_ = new AppTimeField({.label = QStringLiteral("Time"),
                                         .value = *resumedAt_,
                                         .onChanged = [this](const QDateTime& d) { pickRestartTime(d.time()); },
                                         .pickerTitle = QStringLiteral("WHEN DID IT START AGAIN?")});
        restartTime_->setObjectName(QStringLiteral("downtime.resumed_at"));
        restartError_ = errorLine(t);
        // Label and hint both depend on the cause, so chooseCause has to set them again when it
        // changes.
        fixField_ = new AppTextField({.label = downtime_bits::resolutionAsk(cause_),
                                      .controller = &fix_,
                                      .hint = downtime_bits::resolutionHint(cause_),
                                      .maxLines = 2});
        fixField_->setObjectName(QStringLiteral("downtime.resolution"));
        content->addLayout(Column{
            Spacing{14},
            new FormRow(QStringLiteral("Started again"), dateAndTime(restartDate_, restartTime_, shownWidth)),
            Spacing{6},
            restartError_,
            Spacing{14},
            fixField_,
            Spacing{6},
            textLine(QStringLiteral("A correction rewords this. Emptying it leaves the words as they are -- a fix "
                                    "can be reworded, not withdrawn."),
                     t.text.detail, t.scheme.onSurfaceVariant),
        }.build());
    }

    more_ = new QPushButton(QStringLiteral("Add a comment"));
    more_->setObjectName(QStringLiteral("downtime.more"));
    more_->setProperty("variant", QStringLiteral("text"));
    connect(more_, &QPushButton::clicked, this, [this] { toggleComments(); });
    // Hidden at first even when the stop already has comments. The text is loaded into comments_
    // either way and submit sends it whether or not the field was ever opened.
    commentsField_ = new AppTextField({.label = QStringLiteral("Comments"), .controller = &comments_, .maxLines = 2});
    commentsField_->setObjectName(QStringLiteral("downtime.comments"));
    commentsField_->hide();
    filing_ = new QLabel;
    filing_->setWordWrap(true);
    filing_->setObjectName(QStringLiteral("downtime.filing"));
    content->addLayout(Column{
        Spacing{10},
        Row{more_, Stretch{}},
        commentsField_,
        Spacing{14},
        filing_,
        Spacing{6},
        textLine(existing_ ? QStringLiteral("The version you are replacing stays on record.")
                           : QStringLiteral("The machine stays down until you resume it here."),
                 t.text.detail, t.scheme.onSurfaceVariant),
    }.build());

    // Setting the layout makes body the parent of the widgets placed in it, so they are destroyed
    // with it.
    auto* body = new QWidget;
    body->setLayout(content);
    setBody(body, kWidth);
    // Has to come after filing_ is created, since it writes the first text and colour into that
    // label.
    showFiling();
}

// Gives the message now shown for a field, or none. The description keeps its error inside its
// text field; the other three use a separate label, and a restart label that was not built counts
// as no error.
std::optional<QString> StopDialog::errorOf(Field field) const {
    const QLabel* line = nullptr;
    switch (field) {
    case Field::description: return whatField_->error();
    case Field::machine: line = machineError_; break;
    case Field::stoppedAt: line = stopError_; break;
    case Field::resumedAt: line = restartError_; break;
    }
    // isHidden asks whether the line itself was hidden, not whether it is on screen, so the answer
    // is also right before the dialog has been shown.
    if (!line || line->isHidden()) return std::nullopt;
    return line->text();
}

void StopDialog::showError(Field field, const std::optional<QString>& message) {
    // Setting what is already there stops here. Clearing runs on each keystroke and pick, and
    // would otherwise refit the dialog each time.
    if (errorOf(field) == message) return;
    if (field == Field::description) {
        whatField_->setError(message);
    } else {
        QLabel* line = field == Field::machine ? machineError_ : field == Field::stoppedAt ? stopError_ : restartError_;
        // The restart line is missing for a stop that is still down, so there is nowhere to show a
        // message for it.
        if (!line) return;
        line->setText(message.value_or(QString()));
        line->setVisible(message.has_value());
    }
    // Showing or hiding a line changes the height the body needs, so the dialog is fitted again
    // after either.
    refitDialog(this);
}

// Says what the stop will be filed against. It reads pick_, so it must run after each change of
// it; with no pick yet the fleet number is passed empty.
void StopDialog::showFiling() {
    const auto line = downtime_draft::filingLine(pick_, pick_ ? controller_.fleetNo(*pick_) : QString());
    const AppThemeData& t = AppThemeContext::of(this);
    filing_->setText(line.text);
    AppTheme::styleText(filing_, t.text.detail, line.warning ? t.colors.warn : t.scheme.onSurfaceVariant);
}

// stoppedAt_ and resumedAt_ hold the truth and the fields only display them. Date and time fields
// are both written, because the draft helpers work on the whole date-time and the result may
// differ from what was picked.
void StopDialog::showTimes() {
    stopDate_->setValue(stoppedAt_);
    stopTime_->setValue(stoppedAt_);
    if (resumedAt_ && restartDate_) {
        restartDate_->setValue(*resumedAt_);
        restartTime_->setValue(*resumedAt_);
    }
}

// Before any choice of machine, a new cause also moves the machine field to the pick that belongs
// to it. Once userPicked_ is set, as it is from the start in a correction, the cause changes
// alone.
void StopDialog::chooseCause(DowntimeCategory cause) {
    cause_ = cause;
    causeField_->setValue(cause_);
    if (!userPicked_) {
        pick_ = downtime_draft::pickForCause(cause_);
        machineField_->setValue(pick_);
        showFiling();
    }
    if (fixField_) {
        // The fix field asks what this cause asks.
        fixField_->row()->labelView()->setText(FormRow::labelText(downtime_bits::resolutionAsk(cause_)));
        fixField_->plainEdit()->setPlaceholderText(downtime_bits::resolutionHint(cause_).value_or(QString()));
    }
}

// Sets userPicked_ for the rest of the dialog's life; nothing sets it back, so picking the same
// entry again also ends the following of the cause.
void StopDialog::choosePick(const QString& pick) {
    pick_ = pick;
    userPicked_ = true;
    machineField_->setValue(pick_);
    showError(Field::machine, std::nullopt);
    showFiling();
}

// Only the day is taken from the field's value; the time of day comes from stoppedAt_. No bounds
// are passed here, so the span is left to the check at submit.
void StopDialog::pickStopDate(const QDate& day) {
    stoppedAt_ = downtime_draft::withStopDate(stoppedAt_, day);
    showTimes();
    showError(Field::stoppedAt, std::nullopt);
}

// Unlike a date pick, this one hands over bounds_, so the helper can weigh the new time against
// the allowed span.
void StopDialog::pickStopTime(const QTime& time) {
    stoppedAt_ = downtime_draft::withStopTime(stoppedAt_, time, bounds_);
    showTimes();
    showError(Field::stoppedAt, std::nullopt);
}

// resumedAt_ must hold a value before it is dereferenced. A correction never gives an end to a
// stop that has none; that is the resume action's work.
void StopDialog::pickRestartDate(const QDate& day) {
    if (!resumedAt_) return;
    resumedAt_ = downtime_draft::withRestartDate(*resumedAt_, day);
    showTimes();
    showError(Field::resumedAt, std::nullopt);
}

// Reads the clock at the moment of the pick, not the value from when the dialog was built, so a
// form left open for ten minutes is measured against the later time.
void StopDialog::pickRestartTime(const QTime& time) {
    if (!resumedAt_) return;
    resumedAt_ = downtime_draft::withRestartTime(*resumedAt_, time, controller_.clock());
    showTimes();
    showError(Field::resumedAt, std::nullopt);
}

// Collapsing only hides the field: the text stays in comments_ and is still submitted.
void StopDialog::toggleComments() {
    commentsOpen_ = !commentsOpen_;
    more_->setText(commentsOpen_ ? QStringLiteral("Less") : QStringLiteral("Add a comment"));
    commentsField_->setVisible(commentsOpen_);
    if (commentsOpen_) commentsField_->editor()->setFocus(Qt::TabFocusReason);
    refitDialog(this);
}

// Collects the members into one form and lets downtime_draft::check decide. The clock is read
// afresh, so time spent filling in the form counts.
void StopDialog::submit() {
    downtime_draft::Form form;
    form.correcting = correcting();
    form.bounds = bounds_;
    form.clock = controller_.clock();
    form.cause = cause_;
    form.pick = pick_;
    form.description = what_.text();
    form.stoppedAt = stoppedAt_;
    form.comments = comments_.text();
    form.resumedAt = resumedAt_;
    // The end as it was stored, untouched by edits, goes beside the edited one in resumedAt. For
    // example, a restart moved from 10:00 to 10:20 arrives as stored 10:00 and resumed 10:20.
    if (existing_ && existing_->resumedAt) form.storedResumedAt = localOf(*existing_->resumedAt);
    form.fix = fix_.text();
    const downtime_draft::Check check = downtime_draft::check(form);
    // Without a draft the check must name a field, since it is dereferenced here. The form stays
    // open with its values as they were.
    if (!check.draft) {
        showError(*check.field, check.message);
        return;
    }
    // Stored before finishing, because answer reads result_ when it calls back.
    result_ = check.draft;
    finishWith(true);
}

// An unanswered dialog passes none even if result_ holds something, so the callback can tell a
// cancel by the empty value.
void StopDialog::answer(bool answered) {
    callBack("stop dialog", done_, answered ? result_ : std::nullopt);
}

// ---- the void dialog -------------------------------------------------------

VoidDialog::VoidDialog(const QString& fleetNo, const Downtime& stop, Done done, QWidget* parent)
    : FormDialog(QStringLiteral("Void this stop"), QStringLiteral("Void the stop"), parent), done_(std::move(done)) {
    setObjectName(QStringLiteral("downtime.void_dialog"));
    confirmButton()->setObjectName(QStringLiteral("downtime.void.confirm"));
    confirmButton()->setProperty("variant", QStringLiteral("danger"));
    const AppThemeData& t = AppThemeContext::of(parent);
    // All three values go into one arg call, which fills the places in a single pass: a fleet
    // number that itself contains a percent sign and a digit is not replaced again.
    line_ = textLine(QStringLiteral("%1 \u2014 %2, %3.")
                         .arg(fleetNo, downtime_bits::categoryLabel(stop.category),
                              downtime_bits::stampOf(stop.stoppedAt.toLocal())),
                     t.text.detail, t.scheme.onSurfaceVariant);
    field_ = new AppTextField({.label = QStringLiteral("Why"),
                               .controller = &reason_,
                               .hint = QStringLiteral("Logged against the wrong machine"),
                               .onChanged = [this](const QString&) {
                                   // Without an error there is nothing to clear, and typing would
                                   // otherwise refit the dialog on each key.
                                   if (!field_->error()) return;
                                   field_->setError(std::nullopt);
                                   refitDialog(this);
                               }});
    field_->setObjectName(QStringLiteral("downtime.void.reason"));
    auto* body = new QWidget;
    body->setLayout(Column{
        line_,
        Spacing{10},
        textLine(QStringLiteral("It leaves the down-now list, this shift's lost minutes and every board. The row is "
                                "not deleted -- it stays on record, with your name and the time against it, so a "
                                "report can still show what was filed and withdrawn."),
                 t.textTheme.bodyMedium, t.scheme.onSurface),
        Spacing{14},
        field_,
    }.build());
    setBody(body, kWidth);
}

// voidReason returns either the reason to file or none. On none the message appears under the
// field and the dialog stays open, so a stop is not voided without a reason.
void VoidDialog::submit() {
    const std::optional<QString> why = downtime_draft::voidReason(reason_.text());
    if (!why) {
        field_->setError(downtime_draft::kVoidReasonMissing);
        refitDialog(this);
        return;
    }
    result_ = *why;
    finishWith(true);
}

// result_ is a plain string here, so it is wrapped on the way out: none means the dialog was left,
// which an empty string could not say clearly.
void VoidDialog::answer(bool answered) {
    callBack("void dialog", done_, answered ? std::optional<QString>(result_) : std::nullopt);
}

// ---- entry points ------------------------------------------------------------

StopChange correctionOf(const DowntimeDraft& draft) {
    // Copies each field of the draft, not just those that differ from the stored stop, so the
    // draft must already hold the values that are to stay.
    StopChange change;
    change.category = draft.category;
    change.description = draft.description;
    // True exactly when the draft has no machine. A stop moved off a machine therefore goes out as
    // clearMachine true with an empty machineId, which states the removal outright.
    change.clearMachine = !draft.machineId;
    change.machineId = draft.machineId;
    change.comments = draft.comments;
    change.resolution = draft.resolution;
    change.resumedAt = draft.resumedAt;
    change.stoppedAt = draft.stoppedAt;
    return change;
}

StopDialog* editStop(QWidget* context, DowntimeController& controller, const std::optional<Downtime>& existing,
                     StopDialog::Done done) {
    // The parent is the whole window, not the widget that asked, so the dialog's width is worked
    // out from the window. context must not be null. The cause button is passed along as the
    // dialog's first control.
    auto* dialog = new StopDialog(controller, existing, std::move(done), context->window());
    return presentDialog(context, dialog, dialog->causeField()->button());
}

VoidDialog* askVoidReason(QWidget* context, const QString& fleetNo, const Downtime& stop, VoidDialog::Done done) {
    // Takes the fleet number ready-made, so this dialog needs no controller. The reason editor is
    // passed along, as it is the form's only input.
    auto* dialog = new VoidDialog(fleetNo, stop, std::move(done), context->window());
    return presentDialog(context, dialog, dialog->reasonField()->editor());
}

}  // namespace qrd
