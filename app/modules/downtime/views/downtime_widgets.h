#pragma once
// The downtime page's two dialogs. The stop dialog files a stop or rewrites
// one on record and hands back a DowntimeDraft; the void dialog asks why a
// stop is withdrawn. Neither writes anything: the page passes the answer to
// the controller's logStop, correct or voidStop. Both answer nothing when
// the user cancels, presses Escape or presses outside.
//
//   editStop(this, controller_, std::nullopt, [this](std::optional<DowntimeDraft> d) {
//       if (d) controller_.logStop(d->category, d->comments, d->description, d->machineId, d->stoppedAt);
//   });
#include <QDateTime>
#include <QLabel>
#include <functional>
#include <optional>

#include "app/components/common/form_dialog.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/forms/text_controller.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/downtime/downtime_draft.h"

namespace qrd {

class StopDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<DowntimeDraft>)>;
    static constexpr int kWidth = 460;

    // existing: the stop to correct; none to log a new one.
    StopDialog(DowntimeController& controller, std::optional<Downtime> existing, Done done, QWidget* parent = nullptr);

    bool correcting() const { return existing_.has_value(); }
    DowntimeCategory cause() const { return cause_; }
    const std::optional<QString>& pick() const { return pick_; }
    const QDateTime& stoppedAt() const { return stoppedAt_; }
    const std::optional<QDateTime>& resumedAt() const { return resumedAt_; }
    const downtime_draft::Bounds& bounds() const { return bounds_; }
    bool commentsOpen() const { return commentsOpen_; }
    QString filingText() const { return filing_->text(); }
    // The message under a field; none when it shows none.
    std::optional<QString> errorOf(downtime_draft::Field field) const;

    // What the fields report.
    void chooseCause(DowntimeCategory cause);
    void choosePick(const QString& pick);
    void pickStopDate(const QDate& day);
    void pickStopTime(const QTime& time);
    void pickRestartDate(const QDate& day);
    void pickRestartTime(const QTime& time);
    void toggleComments();
    void submit() override;

    SearchableDropdown<DowntimeCategory>* causeField() const { return causeField_; }
    SearchableDropdown<QString>* machineField() const { return machineField_; }
    AppTextField* descriptionField() const { return whatField_; }
    AppDateField* stopDateField() const { return stopDate_; }
    AppTimeField* stopTimeField() const { return stopTime_; }
    AppDateField* restartDateField() const { return restartDate_; }  // null while the stop is open
    AppTimeField* restartTimeField() const { return restartTime_; }
    AppTextField* fixField() const { return fixField_; }
    AppTextField* commentsField() const { return commentsField_; }
    QPushButton* moreButton() const { return more_; }
    TextController& what() { return what_; }
    TextController& comments() { return comments_; }
    TextController& fix() { return fix_; }

private:
    void answer(bool answered) override;
    void showError(downtime_draft::Field field, const std::optional<QString>& message);
    void showFiling();
    void showTimes();

    DowntimeController& controller_;
    std::optional<Downtime> existing_;
    Done done_;
    DowntimeCategory cause_;
    std::optional<QString> pick_;
    bool userPicked_ = false;
    bool commentsOpen_ = false;
    QDateTime stoppedAt_;
    std::optional<QDateTime> resumedAt_;
    downtime_draft::Bounds bounds_;
    TextController what_;
    TextController comments_;
    TextController fix_;
    std::optional<DowntimeDraft> result_;

    SearchableDropdown<DowntimeCategory>* causeField_;
    SearchableDropdown<QString>* machineField_;
    QLabel* machineError_;
    AppTextField* whatField_;
    AppDateField* stopDate_;
    AppTimeField* stopTime_;
    QLabel* stopError_;
    AppDateField* restartDate_ = nullptr;
    AppTimeField* restartTime_ = nullptr;
    QLabel* restartError_ = nullptr;
    AppTextField* fixField_ = nullptr;
    QPushButton* more_;
    AppTextField* commentsField_;
    QLabel* filing_;
};

class VoidDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<QString>)>;
    static constexpr int kWidth = 460;

    // fleetNo: what the controller's fleetNo gives for the stop's machine.
    VoidDialog(const QString& fleetNo, const Downtime& stop, Done done, QWidget* parent = nullptr);

    QString lineText() const { return line_->text(); }
    AppTextField* reasonField() const { return field_; }
    TextController& reason() { return reason_; }
    void submit() override;

private:
    void answer(bool answered) override;

    Done done_;
    TextController reason_;
    QLabel* line_;
    AppTextField* field_;
    QString result_;
};

// The correction a draft asks of the controller: every field of the draft,
// the whole site clearing the machine.
StopChange correctionOf(const DowntimeDraft& draft);

// Shows the stop dialog over context's window.
StopDialog* editStop(QWidget* context, DowntimeController& controller, const std::optional<Downtime>& existing,
                     StopDialog::Done done);
// Shows the void dialog over context's window; done hears the trimmed reason.
VoidDialog* askVoidReason(QWidget* context, const QString& fleetNo, const Downtime& stop, VoidDialog::Done done);

}  // namespace qrd
