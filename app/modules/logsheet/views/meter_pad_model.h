#pragma once
// The meter pad's rules without widgets: what the pad was given, the seven
// texts it edits, its mode, and every value, label and note it derives from
// them. The pad (meter_pad.h) draws this model and hands it each edit; the
// tests drive it alone.
//
//   MeterPadModel pad(args, Instant::currentUtc());
//   pad.setReading("12 345,6");
//   if (pad.canSave()) done(*pad.submit());
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/core/instant.h"
#include "app/records/enums.h"
#include "app/modules/logsheet/machine_hours_rules.h"

namespace qrd {

// What the pad answers. The caller files `value` as not_read when `notRead`,
// carried when `carried`, typed otherwise; a present `opening` is filed first
// as the shift's opening (its own value, reason and notRead; its other flags
// false).
struct MeterReadingResult {
    std::optional<QString> service{};
    std::optional<double> value{};
    std::optional<QString> operatorName{};
    std::optional<QString> reason{};
    bool meterBreak = false;
    std::optional<double> priorMeterHours{};
    bool notRead = false;
    bool carried = false;
    std::shared_ptr<const MeterReadingResult> opening{};

    // The source the reading is filed with.
    MeterSource source() const {
        return notRead ? MeterSource::not_read : carried ? MeterSource::carried : MeterSource::typed;
    }
    bool operator==(const MeterReadingResult& o) const;
};

// What the pad is given; the defaults are the pad's.
struct MeterPadArgs {
    MeterFace face = MeterFace::opening;
    QString fleetNo{};
    std::optional<QString> operatorName{};   // starts the operator field
    std::optional<double> last{};            // the machine's last known reading
    MachineClass machineClass = MachineClass::other;
    QStringList operatorNames{};
    bool canCorrectOpening = true;
    QString initialReason{};
    std::optional<QString> initialService{};
    std::optional<Instant> lastAt{};
    std::optional<QString> lastLabel{};
    qint64 loadsOnRecord = 0;
    std::optional<double> opening{};          // the shift's opening (closing pad)
    std::optional<MeterSource> openingSource{};
    bool requireReason = false;
    int shiftHours = 12;
    // `last` is the opening already on record (editing a filed opening): an
    // untouched figure is then not a carried reading but the one on record.
    bool lastIsOpening = false;
};

// What the pad takes: a figure, a reason for a dial that cannot be read, or
// a figure on a new meter with the old meter's final reading.
enum class PadMode { reading, cantRead, meterBreak };

// A line of the pad in a tone (the verdict's colours).
struct PadLine {
    QString text;
    MeterTone tone = MeterTone::note;
    bool operator==(const PadLine&) const = default;
};

namespace meter_pad {

// A typed figure: spaces dropped; a decimal comma ("12,5", "12 345,67") is
// taken as the point after the thousands commas go; otherwise every comma
// is a thousands comma. Nothing for empty or unreadable text.
std::optional<double> parse(const QString& text);

// The characters a figure field takes: digits, ".", "," and the space.
inline constexpr const char* kFigureInput = "[0-9., ]*";

// Up to 8 of the names: the first 8 while the text is blank, else the first
// 8 whose lower-cased form holds the trimmed, lower-cased text.
QStringList operatorMatches(const QStringList& names, const QString& text);

// The service choices of a dozer's, grader's or water truck's closing, in order.
const QStringList& serviceChoices();

// "Not read yet" with these items typed: the sentence that they are lost.
QString notKeptSentence(const QStringList& items);

}  // namespace meter_pad

class MeterPadModel {
public:
    MeterPadModel(MeterPadArgs args, Instant now);

    const MeterPadArgs& args() const { return args_; }

    // ---- the texts and toggles ------------------------------------------------
    const QString& reading() const { return reading_; }
    const QString& prior() const { return prior_; }
    const QString& seed() const { return seed_; }
    const QString& opening() const { return opening_; }
    const QString& openingReason() const { return openingReason_; }
    bool openingUnread() const { return openingUnread_; }
    bool typed() const { return typed_; }
    PadMode mode() const { return mode_; }
    const QString& reason() const { return reason_; }
    const QString& operatorText() const { return operator_; }
    const QString& service() const { return service_; }

    void setReading(const QString& text);
    void setPrior(const QString& text) { prior_ = text; }
    void setOpening(const QString& text) { opening_ = text; }
    void setOpeningReason(const QString& text) { openingReason_ = text; }
    void setReason(const QString& text) { reason_ = text; }
    void setOperator(const QString& text) { operator_ = text; }
    void setService(const QString& text) { service_ = text; }
    // "Can't be read...": cantRead back to reading, any other mode to cantRead.
    void toggleCantRead();
    // The meter-break button: reading <-> meterBreak.
    void toggleBreak();
    // The opening's "can't be read" switch; turning it on clears the opening.
    void toggleOpeningUnread();
    // The suggestion chip and "Same as opening": the figure becomes the reading.
    void useFigure(double figure);

    // ---- derived values --------------------------------------------------------
    std::optional<double> value() const { return meter_pad::parse(reading_); }
    std::optional<double> priorValue() const { return meter_pad::parse(prior_); }
    bool openingOwed() const;
    bool openingEditable() const;
    bool openingCorrected() const;
    std::optional<double> openingValue() const;
    bool openingReady() const;
    bool carried() const;
    bool belowLast() const;
    std::optional<double> sameAsOpening() const;
    bool asksService() const;
    std::optional<QString> serviceText() const;
    std::optional<QString> operatorName() const;
    std::optional<MeterVerdict> verdict() const;
    bool wantsReason() const;
    bool canSave() const;
    QString saveLabel() const;
    // The answer Save gives; nothing while Save is not allowed.
    std::optional<MeterReadingResult> submit() const;
    std::shared_ptr<const MeterReadingResult> openingResult() const;

    // ---- what the pad shows -----------------------------------------------------
    // "Old meter's final reading", "Opening reading" or "Closing reading".
    QString title() const;
    // The title, the last reading and its label joined by " · ".
    QString subtitle() const;
    QString readoutLabel() const;
    bool showsOpeningBlock() const;
    std::optional<QString> openingHint() const;
    bool openingFieldEnabled() const;
    bool openingDimmed() const;
    bool showsOpeningUnreadToggle() const { return showsOpeningBlock() && openingOwed(); }
    QString openingUnreadToggleLabel() const;
    QString openingNote() const;
    bool showsOpeningReason() const;
    QString openingReasonLabel() const;
    QString openingReasonHint() const;
    // The lines under the reading: the change over the shift, then the verdict.
    QList<PadLine> underReadout() const;
    bool showsOuts() const;
    std::optional<double> suggestion() const;
    bool showsBreakButton() const;
    QString breakLabel() const;
    bool showsOperator() const { return mode_ != PadMode::meterBreak; }
    QStringList operatorSuggestions() const { return meter_pad::operatorMatches(args_.operatorNames, operator_); }
    QStringList notKeptItems() const;
    QString notKept() const { return meter_pad::notKeptSentence(notKeptItems()); }

private:
    MeterPadArgs args_;
    Instant now_;
    QString reading_;
    QString prior_;
    QString seed_;
    QString opening_;
    QString openingReason_;
    bool openingUnread_ = false;
    bool typed_ = false;
    PadMode mode_ = PadMode::reading;
    QString reason_;
    QString operator_;
    QString service_;
};

}  // namespace qrd
