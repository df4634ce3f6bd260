#pragma once
// The fill form: one diesel movement of the page's holder typed, checked as
// it is typed, and saved through the diesel controller. An issue goes into a
// machine, a transfer into another tank or bowser, a delivery comes from a
// supplier; the litres are worked out from the pump meters when they are
// typed. "Save & next" keeps the form open for the next machine.
//
//   showDieselFillForm(this, controller, [](std::optional<DieselFillDraft> saved) {
//       if (saved) ...;   // stored (sent or queued)
//   }, {.kind = DieselMoveKind::delivery});
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/records/diesel_movement.h"
#include "app/records/enums.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_fill_draft.h"
#include "app/modules/diesel/diesel_fill_form_rules.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class AppTimeField;
class AsyncButton;
class DieselController;
class DropdownWithOther;
class SegmentedRowBase;
template <class T>
class SearchableDropdown;

struct DieselFillFormArgs {
    DieselMoveKind kind = DieselMoveKind::issue;
    QString replaceReason{};                  // typed in the void dialog
    std::optional<DieselMovement> replaces{};  // the fill filed again
};

class DieselFillForm : public QWidget {
public:
    using Done = std::function<void(std::optional<DieselFillDraft>)>;
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 680;
    static constexpr int kPairsFrom = 440;  // from this width pairs of fields stand side by side

    DieselFillForm(DieselController& controller, DieselFillFormArgs args, bool asSheet, Done done,
                   QWidget* parent = nullptr);
    ~DieselFillForm() override;

    // ---- state ----
    DieselMoveKind kind() const { return kind_; }
    DieselFillDraft draft() const;
    bool touched() const { return touched_; }
    bool asSheet() const { return asSheet_; }
    QString title() const;
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& savedNote() const { return savedNote_; }
    QDateTime at() const { return at_; }
    diesel_fill_form::WorkedOut workedOut() const { return workedOut_; }
    // The pump after that a short pump after stands for, while it applies.
    std::optional<double> completion() const;
    QList<DieselEntryIssue> issues() const;
    // The lines the verdict shows now: the codes of its issue lines, then
    // "needs" or "ready".
    QStringList verdictCodes() const { return verdictCodes_; }

    // ---- what the user does ----
    void setKind(DieselMoveKind kind);
    void pickMachine(const QString& id);
    void pickTarget(const QString& key);
    void pickTime(const QDateTime& picked);
    void completeMeter();
    QFuture<void> saveAndClose();
    QFuture<void> saveAndNext();
    void cancel();
    // A back request (Escape): closes while nothing is typed, else asks.
    void requestBack();

    // ---- parts (the page's tests drive them) ----
    AppTextField* beforeField() const { return beforeField_; }
    AppTextField* afterField() const { return afterField_; }
    AppTextField* litresField() const { return litresField_; }
    AppTextField* readingField() const { return readingField_; }
    AppTextField* coyNoField() const { return coyNoField_; }
    AppTimeField* timeField() const { return timeField_; }
    SearchableDropdown<QString>* machinePicker() const { return machinePicker_; }
    SearchableDropdown<QString>* targetPicker() const { return targetPicker_; }
    DropdownWithOther* driverPicker() const { return driverPicker_; }
    DropdownWithOther* workTypePicker() const { return workTypePicker_; }
    DropdownWithOther* supplierPicker() const { return supplierPicker_; }
    AsyncButton* saveButton() const { return save_; }
    AsyncButton* saveNextButton() const { return saveNext_; }
    QPushButton* completeChip() const { return chip_; }
    TextController& before() { return before_; }
    TextController& after() { return after_; }
    TextController& litres() { return litres_; }
    TextController& driver() { return driver_; }
    TextController& coyNo() { return coyNo_; }
    TextController& workType() { return workType_; }
    TextController& supplier() { return supplier_; }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHead();
    QWidget* buildBody();
    QWidget* buildFoot();
    void buildPickers();
    void orderTabs();
    QStringList driverChoices() const;
    std::optional<QString> beforeCaption() const;
    std::optional<QString> afterCaption() const;
    std::optional<QString> litresCaption() const;
    std::optional<QString> readingCaption() const;
    // Writes a text as the form's own, not as the user's typing.
    void write(TextController& text, const QString& value);
    void edited();
    void typedMeter(std::optional<DieselMeterEdited> meter);
    void resolve();
    void refresh();
    void refreshTargets();
    void refreshMeters();
    void refreshVerdict(const QList<DieselEntryIssue>& issues);
    void refreshButtons(const QList<DieselEntryIssue>& issues);
    void placePairs();
    bool picked() const;
    QString targetOf(const DieselFillDraft& draft) const;
    QString holderText() const;
    QFuture<void> save(bool next);
    void saved(bool ok, const DieselFillDraft& draft, bool next);
    void readyForNext(const DieselFillDraft& draft);
    void confirmDiscard();
    void finish(std::optional<DieselFillDraft> result);

    DieselController& controller_;
    DieselFillFormArgs args_;
    bool asSheet_;
    Done done_;

    DieselMoveKind kind_;
    std::optional<QString> machineId_;
    std::optional<QString> toKey_;
    TextController supplier_, before_, after_, litres_, reading_, driver_, coyNo_, workType_;
    QDateTime at_;
    bool touched_ = false;
    DieselMeterEdited lastMeter_ = DieselMeterEdited::after;
    diesel_fill_form::WorkedOut workedOut_ = diesel_fill_form::WorkedOut::none;
    bool beforeFirst_ = true;
    int generation_ = 0;
    std::optional<QString> savedNote_;
    std::optional<QString> error_;
    QStringList verdictCodes_;
    bool focused_ = false;
    bool finished_ = false;
    bool asking_ = false;
    bool writing_ = false;
    std::optional<bool> actionsBlocked_;

    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    SegmentedRowBase* kindRow_ = nullptr;
    QWidget* issueTarget_ = nullptr;
    QWidget* transferTarget_ = nullptr;
    QWidget* deliveryTarget_ = nullptr;
    SearchableDropdown<QString>* machinePicker_ = nullptr;
    SearchableDropdown<QString>* targetPicker_ = nullptr;
    QString machineOptionsKey_, targetOptionsKey_;
    QLabel* machineFacts_ = nullptr;
    QLabel* targetFacts_ = nullptr;
    QVBoxLayout* supplierSlot_ = nullptr;
    QVBoxLayout* driverSlot_ = nullptr;
    QVBoxLayout* workTypeSlot_ = nullptr;
    DropdownWithOther* supplierPicker_ = nullptr;
    DropdownWithOther* driverPicker_ = nullptr;
    DropdownWithOther* workTypePicker_ = nullptr;
    AppTextField* beforeField_ = nullptr;
    AppTextField* afterField_ = nullptr;
    AppTextField* litresField_ = nullptr;
    AppTextField* readingField_ = nullptr;
    AppTextField* coyNoField_ = nullptr;
    AppTimeField* timeField_ = nullptr;
    QBoxLayout* meters_ = nullptr;
    QBoxLayout* readingPair_ = nullptr;
    QBoxLayout* driverPair_ = nullptr;
    QBoxLayout* footRow_ = nullptr;
    QPushButton* chip_ = nullptr;
    QWidget* issueFields_ = nullptr;
    QWidget* verdict_ = nullptr;
    QVBoxLayout* verdictLines_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* cancel_ = nullptr;
    AsyncButton* saveNext_ = nullptr;
    AsyncButton* save_ = nullptr;
};

// Shows the form over context's window: a bottom sheet on a phone or tablet,
// a dialog of at most 520 × 680 on the desktop; neither closes on a press
// outside. done gets the saved draft, or nothing when the form closed
// without saving.
DieselFillForm* showDieselFillForm(QWidget* context, DieselController& controller, DieselFillForm::Done done,
                                   DieselFillFormArgs args = {});

}  // namespace qrd
