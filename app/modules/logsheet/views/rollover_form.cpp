/*
 * Edits one dozer push as text fields and turns them into figures, messages and a call to the
 * controller. The text controllers hold the typed state; reading() parses the two meters and the
 * rate into a Reading, and recount() renders that as the supporting lines, the volume line, the
 * first problem and the state of the buttons. save() and remove() set busy_ before their call goes
 * out. The answers check a shared alive flag, because the form may be destroyed first, and the
 * ways out meet in close(), which runs the callback once.
 */
#include "app/modules/logsheet/views/rollover_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/forms/app_text_field.h"
#include "app/components/forms/form_row.h"
#include "app/components/forms/suggesting_field.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/core/reactive/futures.h"
#include "app/modules/logsheet/views/form_answer.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/meter_pad_model.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace rollover_form {

// The result goes into a field that num() reads back. 1203.0 gives "1203", 106.5 gives "106.5",
// and 0, a negative figure or NaN leaves the field empty.
QString text(std::optional<double> value) {
    if (!value || !(*value > 0)) return {};
    if (*value == std::floor(*value)) return QString::number(qint64(*value));
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> num(const QString& t) { return meter_pad::parse(t); }

std::optional<double> Reading::hours() const {
    // Equal readings pass and give 0 hours; a closing reading below the opening one gives none
    // rather than a negative figure.
    if (!opening || !closing || *opening > *closing) return std::nullopt;
    return *closing - *opening;
}

// From 100 to 106.5 at a rate of 180 this is 6.5 × 180 = 1170. A rate that is missing, 0 or
// negative gives no volume.
std::optional<double> Reading::gain() const {
    const auto h = hours();
    if (!h || !rate || !(*rate > 0)) return std::nullopt;
    return *h * *rate;
}

Reading read(const QString& open, const QString& close, const QString& rate) {
    Reading r;
    r.opening = num(open);
    r.closing = num(close);
    r.rate = num(rate);
    // A blank end and an unreadable one both leave closing empty; this flag tells them apart,
    // because a blank end may be filed and an unreadable one may not.
    r.closingUnreadable = !close.trimmed().isEmpty() && !r.closing;
    return r;
}

// The order matters: the opening is checked first because the later comparisons dereference it. An
// empty result also promises save() that the opening and the rate hold values.
std::optional<QString> problem(const Reading& r) {
    if (!r.opening) return QStringLiteral("Enter the meter when the push started");
    if (r.closingUnreadable) return QStringLiteral("The end reading is not a figure");
    if (r.closing && *r.closing < *r.opening) return QStringLiteral("The closing reading is below the opening one");
    // The limit itself passes: 100 to 124 is accepted, 100 to 124.5 is not.
    if (r.closing && *r.closing - *r.opening > 24) return QStringLiteral("That is more than a day of pushing");
    if (!r.rate || !(*r.rate > 0)) return QStringLiteral("Enter the rate it is credited at");
    return std::nullopt;
}

// Falls back to the explanation whenever there are no hours, also when the end lies below the
// start. With hours but no usable rate it states the hours alone.
QString volumeLine(const Reading& r) {
    const auto h = r.hours();
    if (!h) return QStringLiteral("DV is hours pushed × the rate. Leave the end blank and the closing round collects it.");
    QString s = Fmt::planHours(*h) + QStringLiteral(" h pushed");
    if (const auto g = r.gain()) s += QStringLiteral(" = DV ") + Fmt::bcm(*g);
    return s;
}

// Echoes the parsed value, so the user can see whether a comma was taken as a decimal or a
// thousands mark.
QString readAs(const QString& typed, std::optional<double> value) {
    if (typed.trimmed().isEmpty()) return {};
    if (!value) return QStringLiteral("not a figure");
    return QStringLiteral("reads ") + Fmt::bcm(*value);
}

}  // namespace rollover_form

RolloverForm::RolloverForm(LogsheetController& c, const Machine& machine, std::optional<Rollover> existing,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), c_(c), machine_(machine), existing_(std::move(existing)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("logsheet.rollover.form"));
    using rollover_form::text;
    // An existing push fills the fields with its own figures. A new one starts from the
    // controller's proposals for this machine, and a missing proposal leaves its field empty.
    open_ = new TextController(text(existing_ ? std::optional<double>(existing_->openingHours)
                                              : c_.nextPushOpening(machine_.id)),
                               this);
    closeText_ = new TextController(existing_ ? text(existing_->closingHours) : QString(), this);
    factor_ = new TextController(text(existing_ ? std::optional<double>(existing_->bcmFactor)
                                                : c_.suggestedFactor(machine_.id)),
                                 this);
    block_ = new TextController(existing_ ? existing_->block.value_or(QString()) : QString(), this);

    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new MachineGlyph(machine_.machineClass, 18, muted));
    auto* title = plainLabel(QStringLiteral("Rollover · ") + machine_.fleetNo, t.textTheme.titleMedium, t.scheme.onSurface,
                             false);
    title->setObjectName(QStringLiteral("logsheet.rollover.title"));
    head->addWidget(title, 1);
    auto* closeButton = new QToolButton;
    closeButton->setIcon(shellIcon(QStringLiteral("close"), 20, muted));
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setAutoRaise(true);
    closeButton->setObjectName(QStringLiteral("logsheet.rollover.close"));
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    head->addWidget(closeButton);
    v->addLayout(head);
    v->addSpacing(14);

    // Enter follows the save button, so it does nothing while a problem stands or a call is
    // pending. The null test covers the time before the button is built.
    const auto enterSaves = [this](const QString&) {
        if (save_ && save_->isEnabled()) save();
    };
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    AppTextField::Params op;
    op.label = QStringLiteral("Meter at the start");
    op.controller = open_;
    op.keyboardType = KeyboardKind::decimal;
    op.onChanged = [this](const QString&) { recount(); };
    op.onSubmitted = enterSaves;
    openField_ = new AppTextField(op);
    openField_->setObjectName(QStringLiteral("logsheet.rollover.open"));
    pair->addWidget(openField_, 1);
    // Copies the start field's setup, so the end field gets the same recount and Enter handling;
    // the label and the controller are replaced.
    AppTextField::Params cp = op;
    cp.label = QStringLiteral("Meter at the end (optional)");
    cp.controller = closeText_;
    closeField_ = new AppTextField(cp);
    // The end field carries the close button's key too; they differ by type.
    closeField_->setObjectName(QStringLiteral("logsheet.rollover.close"));
    pair->addWidget(closeField_, 1);
    v->addLayout(pair);
    v->addSpacing(12);

    SuggestingField::Params fp;
    fp.controller = factor_;
    fp.suggestions = c_.factorChoices();
    fp.hint = QStringLiteral("BCM per hour");
    fp.keyboardType = KeyboardKind::decimal;
    fp.fieldKey = QStringLiteral("logsheet.rollover.factor.field");
    factorField_ = new SuggestingField(fp);
    factorField_->setObjectName(QStringLiteral("logsheet.rollover.factor"));
    connect(factor_, &TextController::textChanged, this, [this] { recount(); });
    connect(factorField_->lineEdit(), &QLineEdit::returnPressed, this, [this, enterSaves] {
        // While the suggestion list is open, Enter does not save.
        if (!factorField_->listShown()) enterSaves({});
    });
    auto* factorBox = new QWidget;
    auto* fv = new QVBoxLayout(factorBox);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(4);
    fv->addWidget(factorField_);
    factorRead_ = plainLabel(QString(), t.textTheme.bodySmall, muted, false);
    factorRead_->setObjectName(QStringLiteral("logsheet.rollover.factor.read"));
    fv->addWidget(factorRead_);
    v->addWidget(new FormRow(QStringLiteral("BCM per hour"), factorBox));
    v->addSpacing(12);

    // Has no change handler, since the block takes no part in the figures or the checks.
    AppTextField::Params bp;
    bp.label = QStringLiteral("Block (optional)");
    bp.controller = block_;
    bp.hint = QStringLiteral("Where it was pushed, e.g. ") + rollover_form::kSampleBlock;
    bp.onSubmitted = enterSaves;
    auto* block = new AppTextField(bp);
    block->setObjectName(QStringLiteral("logsheet.rollover.block"));
    v->addWidget(block);
    v->addSpacing(14);

    gain_ = plainLabel(QString(), t.textTheme.bodyMedium, t.scheme.onSurface, true);
    gain_->setObjectName(QStringLiteral("logsheet.rollover.gain"));
    v->addWidget(gain_);
    v->addSpacing(6);
    problem_ = plainLabel(QString(), t.textTheme.bodySmall, muted, true);
    problem_->setObjectName(QStringLiteral("logsheet.rollover.problem"));
    v->addWidget(problem_);
    v->addSpacing(14);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (existing_) {
        remove_ = new QPushButton(QStringLiteral("Remove"));
        remove_->setProperty("variant", QStringLiteral("text"));
        remove_->setObjectName(QStringLiteral("logsheet.rollover.remove"));
        connect(remove_, &QPushButton::clicked, this, [this] { remove(); });
        actions->addWidget(remove_);
    }
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    cancel_->setObjectName(QStringLiteral("logsheet.rollover.cancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    actions->addWidget(cancel_);
    save_ = new QPushButton(existing_ ? QStringLiteral("Save changes") : QStringLiteral("File it"));
    save_->setObjectName(QStringLiteral("logsheet.rollover.save"));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(save_);
    v->addLayout(actions);
    recount();
}

// Pending handlers hold copies of the shared pointer, so they can still read the flag after the
// form is gone and leave its members alone.
RolloverForm::~RolloverForm() { *alive_ = false; }

QWidget* RolloverForm::firstField() const { return openField_->editor(); }

rollover_form::Reading RolloverForm::reading() const {
    return rollover_form::read(open_->text(), closeText_->text(), factor_->text());
}

void RolloverForm::recount() {
    // The change handlers are connected while the form is still being built. The save button is
    // created last, so once it exists the labels and the other buttons used below do too, apart
    // from the optional remove button.
    if (!save_) return;
    const rollover_form::Reading r = reading();
    const auto readAs = [](AppTextField* f, const QString& typed, std::optional<double> value) {
        const QString line = rollover_form::readAs(typed, value);
        f->setSupporting(line.isEmpty() ? std::nullopt : std::optional<QString>(line));
    };
    readAs(openField_, open_->text(), r.opening);
    readAs(closeField_, closeText_->text(), r.closing);
    factorRead_->setText(rollover_form::readAs(factor_->text(), r.rate));
    gain_->setText(rollover_form::volumeLine(r));
    const auto why = rollover_form::problem(r);
    problem_->setText(why.value_or(QString()));
    problem_->setVisible(why.has_value());
    save_->setEnabled(!busy_ && !why);
    cancel_->setEnabled(!busy_);
    if (remove_) remove_->setEnabled(!busy_);
}

void RolloverForm::save() {
    const rollover_form::Reading r = reading();
    // Repeats the button's conditions because this method is public and can be called without it.
    // Past this line the opening and the rate can be dereferenced.
    if (busy_ || rollover_form::problem(r)) return;
    // Set before the call; recount() then disables save, cancel and remove, so a second press
    // cannot send the push twice.
    busy_ = true;
    recount();
    const QString block = block_->text().trimmed();
    auto alive = alive_;
    whenFinished(
        this,
        c_.saveRollover(machine_.id, *r.opening, r.closing, *r.rate,
                        block.isEmpty() ? std::nullopt : std::optional<QString>(block), existing_),
        [this, alive](QFuture<bool> f) {
            // Has to come first, since the lines after it touch members.
            if (!*alive) return;
            const bool ok = answeredTrue(f);
            busy_ = false;
            // Without a true answer the form stays open with what was typed and can be saved
            // again.
            if (ok) close();
            else recount();
        },
        QStringLiteral("rollover form"));
}

void RolloverForm::remove() {
    if (!existing_ || busy_) return;
    busy_ = true;
    recount();
    auto alive = alive_;
    whenFinished(
        this, c_.removeRollover(*existing_),
        [this, alive](QFuture<void>) {
            // Closes once the future finishes, without looking at its result. busy_ stays set, so
            // no further save or removal can start.
            if (*alive) close();
        },
        QStringLiteral("rollover form"));
}

// The close button and Escape lead here even while a call is pending, and its answer may arrive
// here later. The flag is set before the callback runs, so a second arrival, even from inside the
// callback, returns at once.
void RolloverForm::close() {
    if (closed_) return;
    closed_ = true;
    if (onClose_) onClose_();
}

void RolloverForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace qrd
