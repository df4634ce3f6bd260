#pragma once
// The meter pad: the one place an hour-meter reading is typed. It draws a
// MeterPadModel (meter_pad_model.h), hands it every edit, and answers one
// MeterReadingResult that the caller records, or nothing when the pad was
// closed or "Not read yet" was chosen. It writes nothing itself.
//
//   meter_pad::showMeterPad(this, {.face = MeterFace::closing, .fleetNo = "NPIT-AD03", ...},
//                           [](std::optional<MeterReadingResult> r) { if (r) record(*r); });
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/modules/logsheet/views/meter_pad_model.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qrd {

class AppTextField;
class ModalSurface;
class DropdownWithOther;
class SuggestingField;

// How another dialog embeds the pad: an extra field under the header, and
// actions that take the place of closing the pad.
struct MeterPadEmbedding {
    QWidget* topField = nullptr;
    std::function<void()> onCancel{};  // Cancel runs it instead of closing
    std::function<void()> onBack{};    // a back arrow in the header runs it
};

class MeterPad : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<MeterReadingResult>)>;
    static constexpr int kMaxWidth = 420;

    using Embedding = MeterPadEmbedding;

    // done is called once: with the result on Save, with nothing on Close,
    // Cancel, Escape and "Not read yet".
    MeterPad(MeterPadArgs args, bool asSheet, Done done, QWidget* parent = nullptr, Embedding embedding = {},
             Instant now = Instant::currentUtc());
    ~MeterPad() override;

    const MeterPadModel& model() const { return model_; }
    bool asSheet() const { return asSheet_; }

    // Save: answers when saving is allowed, else does nothing.
    void submit();
    // Close, Cancel and Escape.
    void dismiss();
    // "Not read yet": closes with nothing.
    void notReadYet();

    // The dialog or sheet the pad was opened on: an answer closes it, and
    // its closing any other way answers nothing.
    void standOn(ModalSurface* host);

    QString saveText() const;
    AppTextField* readout() const { return readout_; }
    // The whole pad unscrolled, 420 wide; the dialog cuts it to the window.
    QSize sizeHint() const override;

private:
    QWidget* buildHead(const Embedding& embedding);
    QWidget* buildBody(QWidget* topField);
    QWidget* buildFoot();
    void refresh();
    void showReadoutText();
    void finish(std::optional<MeterReadingResult> result);

    MeterPadModel model_;
    bool asSheet_;
    Done done_;
    std::function<void()> onCancel_;
    QPointer<ModalSurface> host_;
    bool finished_ = false;
    bool writing_ = false;  // the pad's own writes into the texts
    const char* footRole_ = "logsheetFoot";

    TextController readoutText_;
    TextController openingText_;
    TextController openingReasonText_;
    TextController reasonText_;
    TextController operatorText_;
    TextController serviceText_;

    QWidget* head_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* foot_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* openingBlock_ = nullptr;
    AppTextField* openingField_ = nullptr;
    QPushButton* openingToggle_ = nullptr;
    QLabel* openingNote_ = nullptr;
    AppTextField* openingReasonField_ = nullptr;
    AppTextField* readout_ = nullptr;
    QPushButton* sameAsOpening_ = nullptr;
    QWidget* under_ = nullptr;
    QLabel* change_ = nullptr;
    QLabel* verdict_ = nullptr;
    QWidget* underGap_ = nullptr;
    QWidget* outs_ = nullptr;
    QPushButton* suggestion_ = nullptr;
    QPushButton* break_ = nullptr;
    AppTextField* reasonField_ = nullptr;
    QWidget* operatorRow_ = nullptr;
    SuggestingField* operatorField_ = nullptr;
    DropdownWithOther* serviceField_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* saveLabel_ = nullptr;
    QPushButton* cantRead_ = nullptr;
    QLabel* notKept_ = nullptr;
};

// The pad as the second step of another dialog (pick a machine, then read
// it): an opening pad with the given facts, the dialog's extra field under
// its header, and done, cancel and back in place of closing.
class MeterPadStep : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget* topField = nullptr;
        QString fleetNo{};
        MachineClass machineClass = MachineClass::other;
        MeterPad::Done onDone{};
        std::function<void()> onCancel{};
        std::optional<double> last{};
        std::optional<Instant> lastAt{};
        std::optional<QString> lastLabel{};
        int shiftHours = 12;
        qint64 loadsOnRecord = 0;
        bool asSheet = false;
        std::function<void()> onBack{};
        QStringList operatorNames{};
    };
    explicit MeterPadStep(Params params, QWidget* parent = nullptr, Instant now = Instant::currentUtc());
    MeterPad* pad() const { return pad_; }

    // The pad's arguments for these facts.
    static MeterPadArgs argsOf(const Params& params);

private:
    MeterPad* pad_;
};

namespace meter_pad {

// The sheet's share of the window's height.
inline constexpr double kSheetFraction = 0.92;

// The desktop dialog's width and the sheet's height in a window of that size.
int dialogWidth(const QSize& window);
int sheetHeight(const QSize& window, int keyboard = 0);

// Opens the pad over context's window: a dialog at most 420 wide on the
// desktop, a bottom sheet elsewhere; done gets the answer once.
MeterPad* showMeterPad(QWidget* context, MeterPadArgs args, MeterPad::Done done,
                       Instant now = Instant::currentUtc());

}  // namespace meter_pad
}  // namespace qrd
