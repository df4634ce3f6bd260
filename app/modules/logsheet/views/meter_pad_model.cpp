/*
 * Holds what is typed on the meter pad and works out everything the pad shows and answers, with no
 * widget involved. Edits change the texts, the flags and the mode (reading, cantRead or
 * meterBreak). The derived values are worked out again from those and from the arguments on each
 * call, so a change to the opening also moves the verdict on the closing figure. canSave decides
 * whether submit answers, and saveLabel puts the same conditions into words. submit then gathers
 * the figures, reason, operator, service and opening into one result and leaves storing it to the
 * caller.
 */
#include "app/modules/logsheet/views/meter_pad_model.h"

#include <QRegularExpression>
#include <cmath>

#include "app/core/fmt.h"

namespace qrd {

namespace {

// In hours. With 1200.0 on record, 1200.04 counts as the same figure and 1200.1 as a different
// one. The correction, carried and below-last tests share it, so changing it moves all three.
constexpr double kSame = 0.05;  // two figures within this read as one

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

// Whitespace alone becomes none, so a result never carries an empty reason, operator name or
// service.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

bool MeterReadingResult::operator==(const MeterReadingResult& o) const {
    // The openings are pointers, so they are compared by what they point at: two results built
    // separately with equal openings are equal. An opening on one side only makes them differ.
    const bool openingsEqual = (!opening && !o.opening) || (opening && o.opening && *opening == *o.opening);
    return service == o.service && value == o.value && operatorName == o.operatorName && reason == o.reason &&
           meterBreak == o.meterBreak && priorMeterHours == o.priorMeterHours && notRead == o.notRead &&
           carried == o.carried && openingsEqual;
}

namespace meter_pad {

// Turns typed text into a figure, or none when it is blank or not a plain number. Both comma
// habits are accepted: "12,5" gives 12.5, "1,234" gives 1234 and "1,234,5" gives 1234.5. A sign is
// allowed, so a negative figure can come back.
std::optional<double> parse(const QString& text) {
    QString t = text.trimmed();
    // Spaces inside the figure go too, so "12 345.6" reads as 12345.6.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    if (t.isEmpty()) return std::nullopt;
    // A last comma with one or two digits after it is a decimal comma. With three digits after it,
    // it groups thousands.
    static const QRegularExpression decimalComma(QStringLiteral(",\\d{1,2}$"));
    static const QRegularExpression thousandsComma(QStringLiteral("(?<=\\d),(?=\\d{3}\\b)"));
    if (decimalComma.match(t).hasMatch()) {
        // Grouping commas must go before the decimal comma becomes a point. Otherwise "1,234,5"
        // would turn into "1.234.5" and be refused.
        t.remove(thousandsComma);
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        t.remove(QLatin1Char(','));
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An exponent can fit the pattern and still overflow, as "1e999" does. That counts as no
    // figure.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Matches the text anywhere in a name, ignoring case, and keeps the order of the list. Blank text
// matches everything, so it gives the first eight names.
QStringList operatorMatches(const QStringList& names, const QString& text) {
    const QString needle = text.trimmed().toLower();
    QStringList out;
    for (const QString& name : names) {
        if (out.size() == 8) break;
        if (needle.isEmpty() || name.toLower().contains(needle)) out.append(name);
    }
    return out;
}

const QStringList& serviceChoices() {
    static const QStringList choices{
        QStringLiteral("Land clearing (rip, remove OB etc)"),
        QStringLiteral("Push over OB for muck pile"),
        QStringLiteral("Push over ROM for stock pile"),
        QStringLiteral("Rehabilitation (land reclamation)"),
        QStringLiteral("Construction of new access roads"),
        QStringLiteral("Maintenance and/or revamping of existing access road"),
        QStringLiteral("Prepare land for mining or rehabilitation"),
        QStringLiteral("Dust suppression"),
        QStringLiteral("Construction and maintenance of access roads (supply water for compaction)"),
        QStringLiteral("Water haulage (from source to operations)"),
    };
    return choices;
}

// Builds the warning from the phrases of notKeptItems. One item takes "is", several take "are" and
// are joined as "a, b and c". No items give an empty string.
QString notKeptSentence(const QStringList& items) {
    if (items.isEmpty()) return {};
    const QString lead = QStringLiteral("\"Not read yet\" saves nothing at all, so ");
    const QString tail = QStringLiteral(". Use Save to keep it.");
    if (items.size() == 1) return lead + items.first() + QStringLiteral(" you typed is not kept") + tail;
    const QStringList head = items.mid(0, items.size() - 1);
    return lead + head.join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last() +
           QStringLiteral(" you typed are not kept") + tail;
}

}  // namespace meter_pad

MeterPadModel::MeterPadModel(MeterPadArgs args, Instant now) : args_(std::move(args)), now_(now) {
    // A pad that is not for a closing starts with the last figure filled in; a closing pad starts
    // blank. The seed is kept so that setReading can tell an untouched figure from a typed one.
    if (args_.last && args_.face != MeterFace::closing) seed_ = Fmt::hourMeter(*args_.last);
    reading_ = seed_;
    if (args_.opening) opening_ = Fmt::hourMeter(*args_.opening);
    // A carried or unread opening comes with its reason already written. openingReady therefore
    // passes at once, and correcting such an opening needs no further explanation unless the
    // reason is cleared.
    if (args_.openingSource == MeterSource::carried) {
        openingReason_ = QStringLiteral("The opening was carried, not read at the machine");
    } else if (args_.openingSource == MeterSource::not_read) {
        openingReason_ = QStringLiteral("The dial could not be read when the shift started");
    }
    reason_ = args_.initialReason;
    operator_ = args_.operatorName.value_or(QString());
    service_ = args_.initialService.value_or(QString());
}

void MeterPadModel::setReading(const QString& text) {
    reading_ = text;
    // Typing the seed back in counts as untouched again. On a closing pad the seed is empty, so
    // any text that is not blank counts as typed.
    typed_ = text.trimmed() != seed_;
}

// Works from a meter break as well, and switching it off then leads to plain reading, not back to
// the break.
void MeterPadModel::toggleCantRead() { mode_ = mode_ == PadMode::cantRead ? PadMode::reading : PadMode::cantRead; }

// Does nothing in cantRead, which has to be switched off first.
void MeterPadModel::toggleBreak() {
    if (mode_ == PadMode::meterBreak) {
        mode_ = PadMode::reading;
    } else if (mode_ == PadMode::reading) {
        mode_ = PadMode::meterBreak;
    }
}

void MeterPadModel::toggleOpeningUnread() {
    openingUnread_ = !openingUnread_;
    // The typed opening is dropped when it is marked unreadable, and switching back does not
    // restore it. The reason text stays either way.
    if (openingUnread_) opening_.clear();
}

// Goes through setReading so that typed_ stays right: a figure whose text equals the seed counts
// as untouched.
void MeterPadModel::useFigure(double figure) { setReading(Fmt::hourMeter(figure)); }

// ---- derived values ---------------------------------------------------------------

bool MeterPadModel::openingOwed() const {
    // An opening is owed when the record has neither a figure nor a source. A not_read source
    // means the failure is already on record, so nothing is owed then.
    return args_.face == MeterFace::closing && !args_.opening && !args_.openingSource;
}

bool MeterPadModel::openingEditable() const {
    return args_.face == MeterFace::closing && (openingOwed() || args_.canCorrectOpening);
}

// An owed opening is a first reading, not a correction. Where the record holds no figure, any
// figure that parses is a correction. Against 1200.0, typing 1200.04 is none and 1210 is one.
bool MeterPadModel::openingCorrected() const {
    if (!openingEditable() || openingOwed()) return false;
    const auto typedOpening = meter_pad::parse(opening_);
    if (!typedOpening) return false;
    return !args_.opening || std::abs(*args_.opening - *typedOpening) > kSame;
}

// The typed figure wins. Blank or unparsable text falls back to the one on record, so clearing the
// field does not take the opening away from the verdict.
std::optional<double> MeterPadModel::openingValue() const {
    if (const auto v = meter_pad::parse(opening_)) return v;
    return args_.opening;
}

// Without a reason, an owed opening passes unless it is marked unreadable, and it may be left
// blank. An opening on record passes until it is corrected.
bool MeterPadModel::openingReady() const {
    if (!blank(openingReason_)) return true;
    return openingOwed() ? !openingUnread_ : !openingCorrected();
}

// True for a last figure left as it was filled in. Once typed_ is set the reading counts as a new
// one, even if it lies within kSame of the last.
bool MeterPadModel::carried() const {
    if (args_.lastIsOpening || typed_ || !args_.last) return false;
    const auto v = value();
    return v && std::abs(*v - *args_.last) <= kSame;
}

// A dip within kSame does not count: with a last figure of 1200.0, 1199.96 is not below it and
// 1199.9 is.
bool MeterPadModel::belowLast() const {
    const auto v = value();
    return v && args_.last && *v < *args_.last - kSame;
}

// Offered while the closing is still without a figure, and gone as soon as there is one.
std::optional<double> MeterPadModel::sameAsOpening() const {
    if (mode_ != PadMode::reading || args_.face != MeterFace::closing || value()) return std::nullopt;
    return openingValue();
}

bool MeterPadModel::asksService() const {
    const MachineClass c = args_.machineClass;
    return args_.face == MeterFace::closing &&
           (c == MachineClass::dozer || c == MachineClass::grader || c == MachineClass::water_truck);
}

// The machine class decides first, so an initial service given for a class that is not asked is
// left out of the result.
std::optional<QString> MeterPadModel::serviceText() const {
    if (!asksService()) return std::nullopt;
    return trimmedOrNone(service_);
}

std::optional<QString> MeterPadModel::operatorName() const { return trimmedOrNone(operator_); }

// Judged against the opening as typed now and the moment given at construction. There is no
// verdict without a figure.
std::optional<MeterVerdict> MeterPadModel::verdict() const {
    const auto v = value();
    if (!v) return std::nullopt;
    return machine_hours_rules::judgeReading(args_.face, openingValue(), args_.shiftHours, *v, args_.last,
                                             args_.lastAt, args_.loadsOnRecord, now_);
}

bool MeterPadModel::wantsReason() const {
    if (args_.requireReason || mode_ != PadMode::reading) return true;
    const auto v = verdict();
    return v && v->needsReason;
}

// The opening has to be settled in every mode. After that a break needs both figures and a reason,
// cantRead needs a reason, and a reading needs a figure plus a reason when the caller or the
// verdict asks for one. saveLabel and wantsReason test the same conditions and must change along
// with this.
bool MeterPadModel::canSave() const {
    if (!openingReady()) return false;
    switch (mode_) {
        case PadMode::meterBreak:
            return value() && priorValue() && !blank(reason_);
        case PadMode::reading: {
            if (!value()) return false;
            const auto v = verdict();
            if (!args_.requireReason && !(v && v->needsReason)) return true;
            return !blank(reason_);
        }
        case PadMode::cantRead:
            return !blank(reason_);
    }
    return false;
}

QString MeterPadModel::saveLabel() const {
    // Checked first, as in canSave, so the button names the opening's missing reason before
    // anything about the closing.
    if (!openingReady()) {
        return openingOwed() ? QStringLiteral("Say why the opening could not be read")
                             : QStringLiteral("Say why the opening is changing");
    }
    const auto v = value();
    switch (mode_) {
        case PadMode::meterBreak:
            if (!priorValue()) return QStringLiteral("Enter the old meter's final reading");
            if (blank(reason_) || !v) return QStringLiteral("Add a reason to save");
            return QStringLiteral("Save ") + Fmt::hourMeter(*v) + QStringLiteral(" on the new meter");
        case PadMode::cantRead:
            return blank(reason_) ? QStringLiteral("Add a reason to save")
                                  : QStringLiteral("Save - the meter cannot be read");
        case PadMode::reading:
            break;
    }
    if (!v) return QStringLiteral("Enter a reading");
    const auto verdictNow = verdict();
    const bool needsReason = verdictNow && verdictNow->needsReason;
    if ((needsReason || args_.requireReason) && blank(reason_)) return QStringLiteral("Add a reason to save");
    // A reason still owed has returned above, so this label stands on a reading that can be saved
    // despite its verdict.
    if (verdictNow && verdictNow->text && (verdictNow->tone == MeterTone::warn || needsReason)) {
        return QStringLiteral("Save anyway - ") + *verdictNow->text;
    }
    if (carried()) return QStringLiteral("Same as last closing - ") + Fmt::hourMeter(*v);
    return QStringLiteral("Save ") + Fmt::hourMeter(*v);
}

// Null means there is nothing to file about the opening: an owed one left blank, or one on record
// that was not corrected.
std::shared_ptr<const MeterReadingResult> MeterPadModel::openingResult() const {
    if (openingOwed()) {
        if (!openingUnread_) {
            const auto v = meter_pad::parse(opening_);
            if (!v) return nullptr;
            auto r = std::make_shared<MeterReadingResult>();
            r->value = v;
            return r;
        }
        const auto why = trimmedOrNone(openingReason_);
        if (!why) return nullptr;
        auto r = std::make_shared<MeterReadingResult>();
        // An unreadable opening is filed as a reason with no value, marked notRead.
        r->reason = why;
        r->notRead = true;
        return r;
    }
    if (!openingCorrected()) return nullptr;
    auto r = std::make_shared<MeterReadingResult>();
    r->value = meter_pad::parse(opening_);
    r->reason = trimmedOrNone(openingReason_);
    return r;
}

std::optional<MeterReadingResult> MeterPadModel::submit() const {
    // Checked here as well, so a call made while saving is not allowed gets no result.
    if (!canSave()) return std::nullopt;
    MeterReadingResult r;
    switch (mode_) {
        case PadMode::meterBreak:
            r.value = value();
            r.reason = trimmedOrNone(reason_);
            r.meterBreak = true;
            // A break files two figures: the old meter's last one here, and the new meter's
            // reading as the value.
            r.priorMeterHours = priorValue();
            break;
        case PadMode::cantRead:
            // No value is set, so a figure typed before the mode changed is not filed.
            r.reason = trimmedOrNone(reason_);
            r.notRead = true;
            break;
        case PadMode::reading:
            r.value = value();
            r.reason = trimmedOrNone(reason_);  // none for a blank reason, asked for or not
            r.carried = carried();
            break;
    }
    r.operatorName = operatorName();
    r.service = serviceText();
    r.opening = openingResult();
    return r;
}

// ---- what the pad shows ---------------------------------------------------------------

QString MeterPadModel::title() const {
    if (mode_ == PadMode::meterBreak) return QStringLiteral("Old meter's final reading");
    return args_.face == MeterFace::opening ? QStringLiteral("Opening reading") : QStringLiteral("Closing reading");
}

QString MeterPadModel::subtitle() const {
    QStringList parts{title()};
    if (args_.last) parts.append(Fmt::hourMeter(*args_.last));
    if (args_.lastLabel) parts.append(*args_.lastLabel);
    return parts.join(QStringLiteral(" · "));
}

QString MeterPadModel::readoutLabel() const {
    if (mode_ == PadMode::meterBreak) return QStringLiteral("Old meter's final reading");
    return args_.face == MeterFace::opening ? QStringLiteral("Opening") : QStringLiteral("Closing");
}

bool MeterPadModel::showsOpeningBlock() const {
    // Hiding the block during a break does not set the opening aside: openingReady and
    // openingResult still go by it.
    return args_.face == MeterFace::closing && mode_ != PadMode::meterBreak;
}

std::optional<QString> MeterPadModel::openingHint() const {
    if (openingOwed() && !openingUnread_) return QStringLiteral("Nothing was read at the start");
    if ((openingOwed() && openingUnread_) || (!openingOwed() && !args_.opening)) {
        return QStringLiteral("Could not be read");
    }
    return std::nullopt;
}

bool MeterPadModel::openingFieldEnabled() const { return openingEditable() && !(openingOwed() && openingUnread_); }

bool MeterPadModel::openingDimmed() const { return !openingFieldEnabled() || openingUnread_; }

QString MeterPadModel::openingUnreadToggleLabel() const {
    return openingUnread_ ? QStringLiteral("The opening can be read") : QStringLiteral("The opening can't be read");
}

QString MeterPadModel::openingNote() const {
    // Added to the notes for someone who may not correct the opening.
    const QString locked = QStringLiteral(" Only this shift's crew or an approver can change it.");
    if (openingOwed() && openingUnread_) return QStringLiteral("No opening figure is kept.");
    if (openingOwed()) {
        return QStringLiteral("Nobody read this machine when the shift started. Type what the dial said, or leave it blank.");
    }
    // The correction notes come before the source notes, so the text changes as soon as a
    // differing figure is typed.
    if (openingCorrected() && !args_.opening) {
        return QStringLiteral("Filed as a correction. The row saying the dial could not be read is kept underneath it.");
    }
    if (openingCorrected()) {
        return QStringLiteral("Filed as a correction. ") + Fmt::hourMeter(*args_.opening) +
               QStringLiteral(" stays on record underneath it.");
    }
    if (args_.openingSource == MeterSource::carried) {
        return QStringLiteral("Carried from the last closing - nobody read this one at the machine.") +
               (args_.canCorrectOpening ? QStringLiteral(" Type what the dial said to put it right.") : locked);
    }
    if (args_.openingSource == MeterSource::not_read) {
        return QStringLiteral("The dial could not be read when this shift started, so the pair gives no hours.") +
               (args_.canCorrectOpening ? QStringLiteral(" Type the figure here if it is known now.") : locked);
    }
    return args_.canCorrectOpening
               ? QStringLiteral("Read at the machine at hand-over. Type over it to put a mistake right.")
               : QStringLiteral("Read at the machine at hand-over.") + locked;
}

bool MeterPadModel::showsOpeningReason() const {
    return showsOpeningBlock() && ((openingOwed() && openingUnread_) || openingCorrected());
}

QString MeterPadModel::openingReasonLabel() const {
    return openingOwed() ? QStringLiteral("Why the opening could not be read")
                         : QStringLiteral("Why the opening is changing");
}

QString MeterPadModel::openingReasonHint() const {
    return openingOwed() ? QStringLiteral("What the clerk saw") : QStringLiteral("What was wrong with it");
}

QList<PadLine> MeterPadModel::underReadout() const {
    QList<PadLine> lines;
    const auto v = value();
    const auto open = openingValue();
    // The change is measured from the opening as typed: opening 1200.0 and closing 1212.5 give a
    // change of 12.5. It comes before the verdict line.
    if (args_.face == MeterFace::closing && mode_ != PadMode::meterBreak && v && open) {
        lines.append({Fmt::signedChange(*v - *open, 1) + QStringLiteral(" h this shift"), MeterTone::note});
    }
    // On a new meter the figure is below the last one by nature: the
    // verdict on it says nothing the break does not.
    if (const auto verdictNow = verdict(); verdictNow && verdictNow->text && mode_ != PadMode::meterBreak) {
        lines.append({*verdictNow->text, verdictNow->tone});
    }
    return lines;
}

std::optional<double> MeterPadModel::suggestion() const {
    if (mode_ == PadMode::meterBreak) return std::nullopt;  // the readout holds the old meter's figure
    const auto v = verdict();
    return v ? v->suggestion : std::nullopt;
}

// Stays up during a break while the figure is below the last one, since the same button then
// undoes the break.
bool MeterPadModel::showsBreakButton() const { return belowLast() && mode_ != PadMode::cantRead; }

bool MeterPadModel::showsOuts() const { return suggestion().has_value() || showsBreakButton(); }

QString MeterPadModel::breakLabel() const {
    return mode_ == PadMode::meterBreak ? QStringLiteral("Not a meter change")
                                        : QStringLiteral("Meter replaced or rolled over");
}

QStringList MeterPadModel::notKeptItems() const {
    QStringList items;
    // A filled-in figure that was not touched is not listed, as nothing typed would be lost.
    const bool readingKept = mode_ == PadMode::meterBreak ? !blank(prior_) : (typed_ && !blank(reading_));
    if (readingKept) items.append(QStringLiteral("the reading"));
    bool openingTyped = false;
    if (openingOwed()) {
        // An opening marked unreadable has had its figure cleared, so its reason is what would be
        // lost.
        openingTyped = openingUnread_ ? !blank(openingReason_) : !blank(opening_);
    } else {
        openingTyped = openingCorrected();
    }
    if (openingTyped) items.append(QStringLiteral("the opening"));
    if (mode_ == PadMode::cantRead && !blank(reason_)) items.append(QStringLiteral("the reason"));
    if (!blank(operator_)) items.append(QStringLiteral("the operator name"));
    // A service still equal to the one the pad was opened with is not listed.
    if (const auto s = serviceText(); s && s != args_.initialService) items.append(QStringLiteral("the service"));
    return items;
}

}  // namespace qrd
