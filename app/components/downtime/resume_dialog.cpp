/*
 * Asks when a stopped machine started again and what was done about it. Both pickers edit one
 * instant, at_: each change goes through set(), which writes it back to both fields, clears the
 * time error and redraws the status line. Submitting checks that instant and the typed text, then
 * either shows one error and stays open or stores result_ and finishes. answer() hands the outcome
 * to the callback, which askResumeTime() installs before the dialog is presented.
 */
#include "app/components/downtime/resume_dialog.h"

#include <QPushButton>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kContentWidth = 420;

// The fields edit local days and hours, so the conversion happens here for every value they are
// given.
QDateTime toQt(const Instant& at) { return at.toLocal().toQDateTime(); }
}  // namespace

// at_ starts as a copy of latest_, and mustAnswer_ reads stop_ after the argument was moved into
// it. Members are initialised in the order the class declares them, so latest_ and stop_ must be
// declared ahead of those two.
ResumeDialog::ResumeDialog(Downtime stop, Instant latest, QString name, QWidget* parent)
    : FormDialog(downtime_bits::resumeTitle(name), QStringLiteral("Resume"), parent),
      stop_(std::move(stop)),
      latest_(latest.toLocal()),
      at_(latest_),
      mustAnswer_(stop_.category == DowntimeCategory::engineering),
      status_(new QLabel),
      timeError_(new QLabel) {
    setObjectName(QStringLiteral("downtime.resume_dialog"));
    cancelButton()->setObjectName(QStringLiteral("downtime.resume_cancel"));
    confirmButton()->setObjectName(QStringLiteral("downtime.resume_save"));
    const AppThemeData& t = AppThemeContext::of(parent);
    // The picker is bounded by whole days only. A time on the stop's day can still lie before the
    // stop, which the status line and submit() deal with.
    const QDate stopDay = stop_.stoppedAt.toLocal().date();
    dateField_ = new AppDateField({.label = QStringLiteral("Date"), .value = toQt(at_),
                                   .onChanged = [this](const QDateTime& d) { pickDate(d); },
                                   .first = stopDay, .last = latest_.date()});
    dateField_->setObjectName(QStringLiteral("downtime.resume_on"));
    timeField_ = new AppTimeField({.label = QStringLiteral("Time"), .value = toQt(at_),
                                   .onChanged = [this](const QDateTime& d) { pickTime(d); },
                                   .pickerTitle = QStringLiteral("WHEN DID IT START AGAIN?")});
    timeField_->setObjectName(QStringLiteral("downtime.resume_time"));
    // The field works on resolution_ through a pointer, and submit() reads the text from there, so
    // the member has to stay alive as long as the field is used.
    resolutionField_ = new AppTextField({.label = downtime_bits::resolutionAsk(stop_.category),
                                         .controller = &resolution_,
                                         .hint = downtime_bits::resolutionHint(stop_.category),
                                         .maxLines = 2,
                                         .onChanged = [this](const QString&) {
                                             // An error goes away at the first edit after it, not
                                             // at the next submit. The pointer is read when the
                                             // callback runs, by which time the field has been
                                             // assigned.
                                             if (resolutionField_->error()) resolutionField_->setError(std::nullopt);
                                         }});
    resolutionField_->setObjectName(QStringLiteral("downtime.resume_resolution"));

    auto* stopped = new QLabel(downtime_bits::resumeStoppedLine(stop_));
    AppTheme::styleText(stopped, t.textTheme.bodyMedium, t.scheme.onSurface);
    auto* when = new QWidget;
    when->setLayout(Row{Flex{dateField_, 3}, Flex{timeField_, 2}}.spacing(10).align(Qt::AlignTop).build());
    auto* explanation = new QLabel(downtime_bits::resumeExplanation(stop_.category));
    explanation->setWordWrap(true);
    AppTheme::styleText(explanation, t.text.detail, t.scheme.onSurfaceVariant);
    timeError_->setWordWrap(true);
    AppTheme::styleText(timeError_, t.text.detail, t.colors.danger);
    timeError_->hide();

    auto* body = new QWidget;
    // The gaps of 6 and 14 - 6 around the time error add up to 14, the usual distance to the next
    // field while the error is hidden.
    body->setLayout(Column{
        stopped,
        Spacing{14},
        new FormRow(QStringLiteral("Started again"), when),
        Spacing{10},
        status_,
        Spacing{6},
        timeError_,
        Spacing{14 - 6},
        resolutionField_,
        Spacing{6},
        explanation,
    }.build());
    // The first set() comes last because it writes to the fields and labels built above; before it
    // the status line has no text.
    setBody(body, kContentWidth);
    set(at_);
}

std::optional<QString> ResumeDialog::timeError() const {
    // isHidden() reflects the explicit hide() and show() calls, so this answers correctly even
    // while the dialog itself is not on screen.
    if (timeError_->isHidden()) return std::nullopt;
    return timeError_->text();
}

void ResumeDialog::set(const Instant& at) {
    at_ = at;
    timeError_->hide();
    timeError_->clear();
    // Both fields are written because a picked time can change the day: with latest at 6 Mar
    // 01:00, picking 23:30 on 6 Mar gives 5 Mar 23:30, and the date field has to follow.
    dateField_->setValue(toQt(at_));
    timeField_->setValue(toQt(at_));
    const auto status = downtime_bits::resumeStatus(at_, stop_.stoppedAt);
    status_->setText(status.text);
    const AppThemeData& t = AppThemeContext::of(this);
    // Styled on every change, as the colour depends on which side of the stop the instant now
    // lies.
    AppTheme::styleText(status_, t.text.totalFigure, status.beforeStop ? t.colors.danger : t.colors.onWarnContainer);
}

// The day changes without any shift back. From 5 Mar 23:30 with latest at 6 Mar 01:00, picking 6
// Mar gives 6 Mar 23:30, which submit() turns down as being in the future.
void ResumeDialog::pickDate(const QDateTime& day) { set(downtime_bits::withPickedDate(at_, day.date())); }

void ResumeDialog::pickTime(const QDateTime& time) {
    set(downtime_bits::withPickedTime(at_, time.time().hour(), time.time().minute(), latest_));
}

void ResumeDialog::submit() {
    // The limit is latest_ as fixed when the dialog was built, not the clock at the moment of
    // pressing.
    const auto check = downtime_bits::checkResume(at_, stop_, latest_, resolution_.text());
    if (check.timeError) {
        timeError_->setText(*check.timeError);
        timeError_->show();
        return;
    }
    if (check.resolutionError) {
        resolutionField_->setError(check.resolutionError);
        return;
    }
    // Must be stored before finishing, because answer() takes the outcome from result_.
    result_ = check.answer;
    finishWith(true);
}

void ResumeDialog::answer(bool answered) {
    // The callback is moved out and the member cleared before the call, so it runs at most once
    // even if answer() is entered again from inside it.
    auto done = std::move(done_);
    done_ = nullptr;
    // A dialog left unanswered passes nothing on, whatever result_ holds.
    if (done) callBack("resume dialog", done, answered ? result_ : std::nullopt);
}

namespace downtime_bits {

ResumeDialog* askResumeTime(QWidget* context, const QString& name, const Instant& now, const Downtime& stop,
                            ResumeDialog::Done done) {
    // The caller's now becomes the latest time allowed and also the time first shown. The window
    // serves as parent and as the source of the theme.
    auto* dialog = new ResumeDialog(stop, now, name, context->window());
    dialog->setDone(std::move(done));
    // A press outside or Escape closes the layer: no answer.
    return presentDialog(context, dialog, dialog->timeField());
}

}  // namespace downtime_bits
}  // namespace qrd
