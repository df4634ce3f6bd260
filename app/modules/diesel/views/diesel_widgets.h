#pragma once
// The four small dialogs of the diesel page. Each asks for one thing, checks
// what is typed, and hands it back through `done`, or nothing when the user
// cancels or dismisses it; the caller then runs the controller's command.
//
//   askDieselVoidReason(this, "EX01 · 120 L · 09:15", [this, fill](auto reason) {
//       if (reason) controller_.voidFill(fill, *reason);
//   });
#include <QDateTime>
#include <QLabel>
#include <QStringList>
#include <QValidator>
#include <functional>
#include <optional>

#include "app/components/common/form_dialog.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/text_controller.h"

class QPushButton;

namespace qrd {

// A validator that lets through only what a diesel number field takes
// ([0-9., ]), owned by parent.
QValidator* makeDieselNumberInput(QObject* parent);

// The line under a diesel number field: its caption, or, while the figure
// stored differs from the text, the note that says so.
using NumberCaption = std::function<std::optional<QString>()>;

// Shows under the field the note for text ("Reads as 12,505", "That is not
// a number."), or the caption when there is no note.
void showDieselNumberNote(AppTextField* field, const QString& text, const std::optional<QString>& caption);

// The note under a diesel number field, kept up to date as the user types.
void followDieselNumber(AppTextField* field, TextController* text, NumberCaption caption = {});

// A one-line diesel number field: a decimal keyboard, only what a diesel
// number takes, the note of what it stores, and the message of the last
// Save cleared by typing. onEnter, when given, runs on Enter; the field takes
// the focus when it is first shown unless autofocus is off.
AppTextField* numberField(const QString& label, const QString& key, TextController* value, QWidget* owner,
                          std::function<void()> onEnter, NumberCaption caption = {}, bool autofocus = true);

// A time picked for a fill or a dip: its hour and minute on the day of `at`,
// moved a day back when that lands it inside the shift [start, end less 60 s].
QDateTime dieselTimeInShift(const QDateTime& at, const QDateTime& picked, const QDateTime& shiftStart,
                            const QDateTime& shiftEnd);

// The width of a diesel dialog's body over `context`'s window: the window
// less 80, between 280 and 480 (the dialog narrows it further in a window
// too small for that).
int dieselDialogWidth(const QWidget* context);

class DieselVoidDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<QString>)>;
    static inline const QStringList kQuickReasons{QStringLiteral("Wrong machine"), QStringLiteral("Wrong litres"),
                                                  QStringLiteral("Duplicate"), QStringLiteral("Test")};

    DieselVoidDialog(const QString& fillText, bool refile, Done done, QWidget* parent = nullptr);
    void pickQuick(const QString& reason);
    void submit() override;
    AppTextField* reasonField() const { return field_; }
    TextController& reason() { return reason_; }

private:
    void answer(bool answered) override;
    TextController reason_;
    AppTextField* field_;
    Done done_;
    QString result_;
};

class DieselSignDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<QString>)>;

    DieselSignDialog(const QStringList& checks, int refusedFills, const QString& line, Done done,
                     QWidget* parent = nullptr);
    bool needsNote() const { return needsNote_; }
    // The lines of the warning box (checks, then the refused fills); empty without a box.
    QStringList boxLines() const { return boxLines_; }
    void submit() override;
    AppTextField* noteField() const { return field_; }
    TextController& note() { return note_; }

private:
    void answer(bool answered) override;
    bool needsNote_;
    QStringList boxLines_;
    TextController note_;
    AppTextField* field_ = nullptr;
    Done done_;
    QString result_;
};

struct PumpReadingRequest {
    QString title;
    std::optional<QString> hint{};
    std::optional<double> initial{};
    std::optional<double> min{};
    std::optional<double> max{};
    std::optional<double> softMin{};
    std::optional<QString> belowSoftMin{};
};

class DieselPumpDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<double>)>;

    DieselPumpDialog(PumpReadingRequest request, Done done, QWidget* parent = nullptr);
    void submit() override;
    AppTextField* valueField() const { return field_; }
    TextController& value() { return value_; }
    std::optional<QString> message() const { return field_->error(); }

private:
    void answer(bool answered) override;
    PumpReadingRequest request_;
    TextController value_;
    AppTextField* field_;
    std::optional<double> warned_;
    double result_ = 0;
    Done done_;
};

struct DipAnswer {
    QDateTime at;
    double litres = 0;
    bool operator==(const DipAnswer&) const = default;
};

struct DipRequest {
    QDateTime at;  // the dip time to start from
    std::optional<double> capacityL{};
    std::optional<double> current{};
    QDateTime shiftStart;
    QDateTime shiftEnd;
};

class DieselDipDialog final : public FormDialog {
public:
    using Done = std::function<void(std::optional<DipAnswer>)>;

    DieselDipDialog(DipRequest request, Done done, QWidget* parent = nullptr);
    // The time field's pick: its hour and minute on the day of the dip time,
    // moved a day back when that lands it inside the shift.
    void pickTime(const QDateTime& picked);
    QDateTime at() const { return at_; }
    void submit() override;
    AppTextField* valueField() const { return field_; }
    AppTimeField* timeField() const { return time_; }
    TextController& value() { return value_; }
    std::optional<QString> message() const { return field_->error(); }

private:
    void answer(bool answered) override;
    DipRequest request_;
    TextController value_;
    AppTextField* field_;
    AppTimeField* time_;
    QDateTime at_;
    std::optional<double> warned_;
    double result_ = 0;
    Done done_;
};

// Each shows its dialog over context's window and answers through done.
DieselVoidDialog* askDieselVoidReason(QWidget* context, const QString& fillText, DieselVoidDialog::Done done,
                                      bool refile = false);
DieselSignDialog* showSignSheetDialog(QWidget* context, const QStringList& checks, int refusedFills,
                                      const QString& line, DieselSignDialog::Done done);
DieselPumpDialog* showPumpReadingDialog(QWidget* context, PumpReadingRequest request, DieselPumpDialog::Done done);
DieselDipDialog* showDipDialog(QWidget* context, DipRequest request, DieselDipDialog::Done done);

}  // namespace qrd
