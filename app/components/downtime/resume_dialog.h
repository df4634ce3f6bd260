#pragma once
// The dialog in which a user records when a stopped machine started again,
// and what fixed it. askResumeTime shows it over the window of a widget of
// the calling page; done hears the answer, or nothing when the dialog was
// cancelled or dismissed by a press outside it.
//
//   downtime_bits::askResumeTime(this, "EX01", now, stop, [this](auto answer) {
//       if (answer) controller_.resume(stop.id, answer->at, answer->resolution);
//   });
#include <QLabel>
#include <functional>

#include "app/components/common/form_dialog.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"

namespace qrd {

class ResumeDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<downtime_bits::ResumeAnswer>)>;

    // latest: the calling page's current time; name: the fleet number,
    // "The pit" or "A machine".
    ResumeDialog(Downtime stop, Instant latest, QString name, QWidget* parent = nullptr);

    const Instant& at() const { return at_; }
    bool mustAnswer() const { return mustAnswer_; }
    QString statusText() const { return status_->text(); }
    std::optional<QString> timeError() const;
    std::optional<QString> resolutionError() const { return resolutionField_->error(); }

    // What the date and time fields report.
    void pickDate(const QDateTime& day);
    void pickTime(const QDateTime& time);
    // Resume pressed: closes with the answer or shows what is wrong.
    void submit() override;
    void setDone(Done done) { done_ = std::move(done); }

    AppDateField* dateField() const { return dateField_; }
    AppTimeField* timeField() const { return timeField_; }
    AppTextField* resolutionField() const { return resolutionField_; }
    TextController& resolution() { return resolution_; }

private:
    void answer(bool answered) override;
    void set(const Instant& at);

    Downtime stop_;
    Instant latest_;
    Instant at_;
    bool mustAnswer_;
    TextController resolution_;
    QLabel* status_;
    QLabel* timeError_;
    AppDateField* dateField_;
    AppTimeField* timeField_;
    AppTextField* resolutionField_;
    Done done_;
    std::optional<downtime_bits::ResumeAnswer> result_;
};

namespace downtime_bits {
// Shows the resume dialog as a modal dialog over context's window.
ResumeDialog* askResumeTime(QWidget* context, const QString& name, const Instant& now, const Downtime& stop,
                            ResumeDialog::Done done);
}  // namespace downtime_bits

}  // namespace qrd
