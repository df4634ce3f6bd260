/*
 * Builds the pad on which an hour-meter figure is entered and shows it in a dialog, in a sheet or
 * as a step inside another surface. A MeterPadModel holds the state and the rules: the widgets
 * pass input to it, and refresh() then sets texts, colours and visibility from it. Text
 * controllers stand between the two, so a button that changes a figure in the model must write it
 * back with writing_ set, or it would count as typing. The pad answers once, through finish(),
 * which closes its host surface and then runs the callback. An embedder's onCancel takes the close
 * button over and leaves the pad unanswered.
 */
#include "app/modules/logsheet/views/meter_pad.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "app/components/common/app_dialog.h"
#include "app/components/common/form_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/common/small_controls.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/dropdown_with_other.h"
#include "app/components/forms/field_parts.h"
#include "app/components/forms/suggesting_field.h"
#include "app/components/icons/machine_glyph.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"

namespace qrd {

namespace {

// Wrapping makes the label's height depend on its width, which is why sizeHint() has to ask for
// heights at a given width.
QLabel* textLine(const QString& text, const TextStyle& style, const QColor& color) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    AppTheme::styleText(label, style, color);
    return label;
}

QPushButton* textButton(const QString& text, const QString& key) {
    auto* b = new QPushButton(text);
    b->setObjectName(key);
    // The style picks the look by this property. It is set before the button is first polished, so
    // no repolish is needed here, unlike for cantRead_ in refresh().
    b->setProperty("variant", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A widget owns its graphics effect and deletes the old one when another is set, so repeated calls
// do not pile up and a null pointer both removes and frees it.
void dim(QWidget* w, bool dimmed) {
    if (!dimmed) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0.38);
    w->setGraphicsEffect(effect);
}

// The validator refuses a key that cannot lead to a match but lets an unfinished figure stand
// while it is typed. The parent owns it.
QValidator* figureInput(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(meter_pad::kFigureInput)), parent);
}

// Makes the opening and the reading alike in filter, hint and unit. The controller is not owned by
// the field; here both controllers are members of the pad.
AppTextField* figureField(const QString& label, const QString& key, TextController* text, QObject* owner,
                          std::function<void(const QString&)> submitted, bool autofocus, InputAction action) {
    auto* field = new AppTextField({.label = label,
                                    .controller = text,
                                    .hint = QStringLiteral("Hours"),
                                    .keyboardType = KeyboardKind::decimal,
                                    .textInputAction = action,
                                    .autofocus = autofocus,
                                    .onSubmitted = std::move(submitted),
                                    .inputFilter = figureInput(owner)});
    field->setObjectName(key);
    // The inner line edit gets a name of its own derived from the key, so the field and its editor
    // can be found separately.
    field->lineEdit()->setObjectName(key + QStringLiteral(".edit"));
    auto* unit = new QLabel(QStringLiteral("h"));
    const AppThemeData& t = AppThemeContext::of(field);
    AppTheme::styleText(unit, t.textTheme.bodyLarge, t.scheme.onSurfaceVariant);
    // The unit stands in the box beside the text, so it never becomes part of the figure that is
    // read.
    field->box()->setTrailing(unit);
    return field;
}

}  // namespace

// The order of the steps matters: the model comes first, the controllers are filled from it, the
// widgets are built on the controllers, and only then are changes connected. Filled after
// connecting, the starting texts would run back into the model as edits.
MeterPad::MeterPad(MeterPadArgs args, bool asSheet, Done done, QWidget* parent, Embedding embedding, Instant now)
    : QWidget(parent), model_(std::move(args), now), asSheet_(asSheet), done_(std::move(done)),
      onCancel_(embedding.onCancel) {
    setObjectName(QStringLiteral("meter.pad"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    readoutText_.setText(model_.reading());
    openingText_.setText(model_.opening());
    openingReasonText_.setText(model_.openingReason());
    reasonText_.setText(model_.reason());
    operatorText_.setText(model_.operatorText());
    serviceText_.setText(model_.service());

    // The surface it stands on (a dialog, a sheet or a picker) draws the fill.
    auto* card = new QWidget;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("meter.scroll"));
    body_ = buildBody(embedding.topField);
    scroll->setWidget(body_);
    // The body takes the width of the viewport, so with the horizontal bar off its lines wrap and
    // only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    QWidget* column = new QWidget;
    head_ = buildHead(embedding);
    foot_ = buildFoot();
    // Head and foot stay outside the scroll area, so the title and Save remain in view when the
    // body is longer than the window.
    column->setLayout(Column{head_, Flex{scroll, 1}, foot_}.build());
    if (asSheet_) {
        // A sheet spans the window; its column stays at most 420 wide.
        column->setMaximumWidth(kMaxWidth);
        // The heavy stretch gives the column the width first. Once it reaches its maximum, the two
        // Stretch items share the rest and centre it: an 800 px sheet leaves 380 px, about 190 on
        // either side.
        card->setLayout(Row{Stretch{}, Flex{column, 100}, Stretch{}}.build());
    } else {
        card->setLayout(Column{column}.build());
    }
    setLayout(Column{card}.build());

    // Ties a controller to a setter of the model, followed by a refresh. Changes made while
    // writing_ is set come from the pad itself and are ignored.
    auto edited = [this](TextController& text, std::function<void(const QString&)> into) {
        connect(&text, &TextController::textChanged, this, [this, into = std::move(into)](const QString& value) {
            if (writing_) return;
            into(value);
            refresh();
        });
    };
    // One field serves two figures: during a meter break it edits the prior reading, otherwise the
    // present one. showReadoutText() makes the same choice in the other direction.
    edited(readoutText_, [this](const QString& v) {
        if (model_.mode() == PadMode::meterBreak) {
            model_.setPrior(v);
        } else {
            model_.setReading(v);
        }
    });
    edited(openingText_, [this](const QString& v) { model_.setOpening(v); });
    edited(openingReasonText_, [this](const QString& v) { model_.setOpeningReason(v); });
    edited(reasonText_, [this](const QString& v) { model_.setReason(v); });
    edited(operatorText_, [this](const QString& v) { model_.setOperator(v); });
    edited(serviceText_, [this](const QString& v) { model_.setService(v); });
    // Needs the body, the head and the foot to be built, since it touches widgets of all three.
    refresh();
    // An opening starts with the last reading typed; it is selected, so the
    // first key typed replaces it and Enter alone keeps it.
    if (!model_.seed().isEmpty()) readout_->lineEdit()->selectAll();
}

MeterPad::~MeterPad() = default;

// Leaves the subtitle empty, as refresh() fills it.
QWidget* MeterPad::buildHead(const Embedding& embedding) {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    const MeterPadArgs& a = model_.args();
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("meter.tile"));
    tile->setFixedSize(36, 36);
    AppTheme::setSurface(tile, {t.scheme.primaryContainer, QColor(), 10});
    tile->setLayout(Row{Aligned{new MachineGlyph(a.machineClass, 22, t.scheme.onPrimaryContainer), Qt::AlignCenter}}
                        .build());
    auto* title = new ElidedLabel(a.fleetNo);
    title->setObjectName(QStringLiteral("meter.title"));
    AppTheme::styleText(title, t.textTheme.titleLarge, t.scheme.onSurface);
    subtitle_ = new ElidedLabel(QString());
    subtitle_->setObjectName(QStringLiteral("meter.subtitle"));
    AppTheme::styleText(subtitle_, t.text.detail, t.scheme.onSurfaceVariant);
    // The label follows the same test as dismiss(): with an onCancel the embedder takes over,
    // without one the pad closes.
    auto* close = textButton(onCancel_ ? QStringLiteral("Cancel") : QStringLiteral("Close"), QStringLiteral("meter.close"));
    // Click focus keeps the button out of the Tab order, so the keyboard goes through the fields
    // and the foot.
    close->setFocusPolicy(Qt::ClickFocus);
    connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    auto* head = new QWidget;
    const auto onBack = embedding.onBack;
    // The back button exists only for an embedder that passed an onBack.
    head->setLayout(Row{If(bool(onBack),
                           [&] {
                               auto* back = new RoundIconButton(
                                   shellIcon(QStringLiteral("back"), 17, t.scheme.onSurfaceVariant), onBack,
                                   QStringLiteral("Back to the list"));
                               back->setObjectName(QStringLiteral("meter.back"));
                               back->setFocusPolicy(Qt::ClickFocus);
                               return back;
                           }),
                        tile, Flex{Column{title, subtitle_}.spacing(2), 1}, Aligned{close, Qt::AlignTop}}
                        .spacing(12)
                        .margins(20, asSheet_ ? 12 : 16, 12, 12)
                        .build());
    return head;
}

// Creates the rows for every mode once, in the order they are shown. Later changes only hide, show
// or relabel them, so switching modes rebuilds nothing.
QWidget* MeterPad::buildBody(QWidget* topField) {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    const TextStyle& small = t.text.detail;
    const QColor& muted = t.scheme.onSurfaceVariant;

    // The opening block of a closing pad.
    openingField_ = figureField(QStringLiteral("Opening"), QStringLiteral("meter.opening"), &openingText_, this, {},
                                false, InputAction::next);
    openingToggle_ = textButton(QString(), QStringLiteral("meter.opening.cantread"));
    connect(openingToggle_, &QPushButton::clicked, this, [this] {
        model_.toggleOpeningUnread();
        // Toggling may change the opening the model holds, so the field is loaded from it again.
        // Without the flag, this setText would reach setOpening() as if the user had typed it.
        writing_ = true;
        openingText_.setText(model_.opening());
        writing_ = false;
        refresh();
    });
    openingNote_ = textLine(QString(), small, muted);
    openingNote_->setObjectName(QStringLiteral("meter.opening.note"));
    openingReasonField_ = new AppTextField({.label = model_.openingReasonLabel(),
                                            .controller = &openingReasonText_,
                                            .hint = model_.openingReasonHint()});
    openingReasonField_->setObjectName(QStringLiteral("meter.opening.reason"));
    // A widget of its own, so that refresh() can hide the opening with its toggle, note and reason
    // in one call.
    openingBlock_ = new QWidget;
    openingBlock_->setLayout(Column{openingField_, Aligned{openingToggle_, Qt::AlignRight}, openingNote_,
                                    Spacing{8}, openingReasonField_}
                                 .spacing(4)
                                 .build());

    // The reading.
    readout_ = figureField(model_.readoutLabel(), QStringLiteral("meter.reading"), &readoutText_, this,
                           [this](const QString&) { submit(); }, true, InputAction::done);
    sameAsOpening_ = textButton(QString(), QStringLiteral("meter.same_as_opening"));
    connect(sameAsOpening_, &QPushButton::clicked, this, [this] {
        // The figure is asked for again at the click instead of being kept from the last refresh,
        // and nothing happens if the model no longer offers one.
        if (const auto figure = model_.sameAsOpening()) {
            model_.useFigure(*figure);
            showReadoutText();
            refresh();
        }
    });
    change_ = textLine(QString(), small, muted);
    change_->setObjectName(QStringLiteral("meter.change"));
    verdict_ = textLine(QString(), small, muted);
    verdict_->setObjectName(QStringLiteral("meter.verdict"));
    under_ = new QWidget;
    under_->setLayout(Column{change_, verdict_}.spacing(2).build());
    // Stands in for the two lines when neither has anything to say. refresh() shows exactly one of
    // under_ and underGap_, so the fields do not close up completely.
    underGap_ = new QWidget;
    underGap_->setFixedHeight(6);

    suggestion_ = new QPushButton;
    suggestion_->setObjectName(QStringLiteral("meter.suggestion"));
    suggestion_->setProperty("variant", QStringLiteral("outlined"));
    connect(suggestion_, &QPushButton::clicked, this, [this] {
        if (const auto figure = model_.suggestion()) {
            // Takes the same path as "Same as opening": the model first, then the field's text,
            // then the rest of the pad.
            model_.useFigure(*figure);
            showReadoutText();
            refresh();
        }
    });
    break_ = textButton(QString(), QStringLiteral("meter.break"));
    break_->setIcon(shellIcon(QStringLiteral("swap"), 16, AppTheme::buttonContent(t, QStringLiteral("text"))));
    connect(break_, &QPushButton::clicked, this, [this] {
        model_.toggleBreak();
        // The toggle changes which of the two figures the field stands for, so its text must be
        // loaded again; otherwise the reading would stay on show under the prior's label.
        showReadoutText();
        refresh();
    });
    outs_ = new QWidget;
    outs_->setLayout(Row{suggestion_, break_, Stretch{}}.spacing(8).build());

    reasonField_ = new AppTextField({.label = QStringLiteral("Reason"),
                                     .controller = &reasonText_,
                                     .hint = QStringLiteral("What the clerk saw")});
    reasonField_->setObjectName(QStringLiteral("meter.reason"));

    operatorField_ = new SuggestingField({.label = QStringLiteral("Operator (optional)"),
                                          .controller = &operatorText_,
                                          .suggestions = model_.args().operatorNames,
                                          .hint = QStringLiteral("Who was on the machine"),
                                          .fieldKey = QStringLiteral("meter.operator"),
                                          .match = [](const QStringList& names, const QString& text) {
                                              return meter_pad::operatorMatches(names, text);
                                          }});
    // Turns off the keyboard's word guessing in a field that offers the names of known operators
    // itself.
    operatorField_->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    operatorRow_ = new QWidget;
    operatorRow_->setLayout(
        Column{operatorField_,
               textLine(QStringLiteral("Helps the hours read back by person as well as by machine, in reports and insights."),
                        small, muted)}
            .spacing(4)
            .build());

    serviceField_ = new DropdownWithOther({.label = QStringLiteral("Service (optional)"),
                                           .controller = &serviceText_,
                                           .choices = meter_pad::serviceChoices(),
                                           .hint = QStringLiteral("Type what it was doing"),
                                           .placeholder = QStringLiteral("What the machine was doing"),
                                           .fieldKey = QStringLiteral("meter.service")});
    serviceField_->setObjectName(QStringLiteral("meter.service.row"));

    auto* body = new QWidget;
    const bool withTop = topField != nullptr;
    // A topField scrolls along with the body. Being placed in this layout, it becomes a child of
    // the body and is deleted with it.
    body->setLayout(Column{If(withTop, [&] { return topField; }),
                           If(withTop, Spacing{12}),
                           openingBlock_,
                           Spacing{12},
                           readout_,
                           Aligned{sameAsOpening_, Qt::AlignLeft},
                           under_,
                           underGap_,
                           outs_,
                           Spacing{8},
                           reasonField_,
                           Spacing{8},
                           operatorRow_,
                           Spacing{8},
                           serviceField_,
                           Stretch{}}
                        .margins(20, 4, 20, 12)
                        .build());
    return body;
}

QWidget* MeterPad::buildFoot() {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    // The theme's button height is a style sheet rule, which a plain
    // minimum height would not beat: the foot's buttons take a role of theirs.
    footRole_ = asSheet_ ? "logsheetTall" : "logsheetFoot";
    save_ = new QPushButton;
    save_->setObjectName(QStringLiteral("meter.save"));
    AppTheme::setRole(save_, footRole_);
    // A QPushButton does not wrap its own text, so Save carries its words in a label laid over it.
    // The button itself has no text, and refresh() has to supply the label's colour and the
    // accessible name.
    saveLabel_ = new QLabel;
    saveLabel_->setAlignment(Qt::AlignCenter);
    saveLabel_->setWordWrap(true);
    saveLabel_->setTextFormat(Qt::PlainText);
    // Lets presses and hovering reach the button as if the label were not there.
    saveLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    save_->setLayout(Column{saveLabel_}.margins(12, 4, 12, 4).build());
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });

    auto* notRead = new QPushButton(QStringLiteral("Not read yet"));
    notRead->setObjectName(QStringLiteral("meter.notread"));
    notRead->setProperty("variant", QStringLiteral("outlined"));
    AppTheme::setRole(notRead, footRole_);
    // Ends the pad with an empty result, whatever has been typed.
    connect(notRead, &QPushButton::clicked, this, [this] { notReadYet(); });
    cantRead_ = new QPushButton(QStringLiteral("Can't be read..."));
    cantRead_->setObjectName(QStringLiteral("meter.cantread"));
    AppTheme::setRole(cantRead_, footRole_);
    connect(cantRead_, &QPushButton::clicked, this, [this] {
        // Works as a switch: a second click takes the mode back. The text is loaded again because
        // the figure on show may have changed with the mode.
        model_.toggleCantRead();
        showReadoutText();
        refresh();
    });
    notKept_ = textLine(QString(), t.text.detail, t.scheme.onSurfaceVariant);
    notKept_->setObjectName(QStringLiteral("meter.notkept"));
    auto* foot = new QWidget;
    foot->setLayout(Column{save_, Row{Flex{notRead, 1}, Flex{cantRead_, 1}}.spacing(8), notKept_}
                        .spacing(8)
                        .margins(20, 10, 20, asSheet_ ? 16 : 14)
                        .build());
    return foot;
}

// Loads the field from the model after a button has changed a figure. Callers follow it with
// refresh(), because the flag keeps the usual one from running.
void MeterPad::showReadoutText() {
    writing_ = true;
    readoutText_.setText(model_.mode() == PadMode::meterBreak ? model_.prior() : model_.reading());
    writing_ = false;
    // Puts the cursor at the end without selecting, so the next digit is added to the figure.
    if (QLineEdit* edit = readout_->lineEdit()) edit->end(false);
}

// Copies the model's present answers into the widgets in one pass. It never writes the text
// controllers, so it sets off no further edit and can run after every key.
void MeterPad::refresh() {
    const AppThemeData& t = AppThemeContext::of(this);
    const MeterPadModel& m = model_;
    subtitle_->setText(m.subtitle());

    openingBlock_->setVisible(m.showsOpeningBlock());
    // A hidden block is left as it was; the refresh that shows it again also brings it up to date.
    if (m.showsOpeningBlock()) {
        openingField_->lineEdit()->setPlaceholderText(m.openingHint().value_or(QString()));
        // Enabling and dimming are separate answers of the model, so neither may be derived from
        // the other here.
        openingField_->setEnabled(m.openingFieldEnabled());
        dim(openingField_->box(), m.openingDimmed());
        openingToggle_->setVisible(m.showsOpeningUnreadToggle());
        openingToggle_->setText(m.openingUnreadToggleLabel());
        openingNote_->setText(m.openingNote());
        openingReasonField_->setVisible(m.showsOpeningReason());
        openingReasonField_->row()->labelView()->setText(FormRow::labelText(m.openingReasonLabel()));
        openingReasonField_->lineEdit()->setPlaceholderText(m.openingReasonHint());
    }

    readout_->row()->labelView()->setText(FormRow::labelText(m.readoutLabel()));
    const auto same = m.sameAsOpening();
    sameAsOpening_->setVisible(same.has_value());
    if (same) sameAsOpening_->setText(QStringLiteral("Same as opening · ") + Fmt::hourMeter(*same));

    const QList<PadLine> lines = m.underReadout();
    // The change line is told from a verdict only by how it ends, so this ending must match the
    // model's wording. If only one of them is altered, the change would be shown as a verdict.
    const bool withChange = !lines.isEmpty() && lines.first().text.endsWith(QStringLiteral(" h this shift"));
    change_->setVisible(withChange);
    if (withChange) change_->setText(lines.first().text);
    // The change takes up one line when present. A single "8.5 h this shift" gives a change and no
    // verdict, a single other line gives a verdict, and two lines starting with a change give
    // both.
    const bool withVerdict = lines.size() > (withChange ? 1 : 0);
    verdict_->setVisible(withVerdict);
    if (withVerdict) {
        // The verdict is the last line, which is also right when it is the only one.
        const PadLine& v = lines.last();
        const QColor ink = v.tone == MeterTone::refuse ? t.scheme.error
                           : v.tone == MeterTone::warn ? t.colors.warn
                                                       : t.scheme.onSurfaceVariant;
        verdict_->setText(v.text);
        AppTheme::styleText(verdict_, t.text.detail, ink);
    }
    // The container is hidden along with its lines, so it leaves no spacing behind.
    under_->setVisible(withChange || withVerdict);
    underGap_->setVisible(!withChange && !withVerdict);

    outs_->setVisible(m.showsOuts());
    const auto suggested = m.suggestion();
    suggestion_->setVisible(suggested.has_value());
    if (suggested) suggestion_->setText(QStringLiteral("Use ") + Fmt::hourMeter(*suggested));
    break_->setVisible(m.showsBreakButton());
    break_->setText(m.breakLabel());

    reasonField_->setVisible(m.wantsReason());
    operatorRow_->setVisible(m.showsOperator());
    serviceField_->setVisible(m.asksService());

    saveLabel_->setText(m.saveLabel());
    save_->setEnabled(m.canSave());
    // The label stands in for the button's own text: the button's colours.
    AppTheme::styleText(saveLabel_, t.textTheme.labelLarge, m.canSave() ? t.scheme.onPrimary : t.scheme.onSurfaceVariant);
    // With no text on the button itself, this name is what a screen reader can announce for it.
    save_->setAccessibleName(m.saveLabel());
    const bool cantRead = m.mode() == PadMode::cantRead;
    cantRead_->setProperty("variant", cantRead ? QStringLiteral("tonal") : QStringLiteral("outlined"));
    // Qt matches a style sheet's property selectors when a widget is polished, so the changed
    // variant shows only after this.
    AppTheme::repolish(cantRead_);
    const QString notKept = m.notKept();
    notKept_->setText(notKept);
    // Hidden when empty, so that it takes no line in the foot.
    notKept_->setVisible(!notKept.isEmpty());
    // Comes last, because the size the pad asks for depends on what was shown, hidden and reworded
    // above.
    refitDialog(this);
}

// Adds up the three parts at the pad's full width, since wrapped text has no fixed height. The
// body is measured itself because Qt caps the size hint of a scroll area. A head of 60, a body of
// 400 and a foot of 130 make 590.
QSize MeterPad::sizeHint() const {
    const int bodyHeight = body_->hasHeightForWidth() ? body_->heightForWidth(kMaxWidth) : body_->sizeHint().height();
    const int footHeight = foot_->hasHeightForWidth() ? foot_->heightForWidth(kMaxWidth) : foot_->sizeHint().height();
    return {kMaxWidth, head_->sizeHint().height() + bodyHeight + footHeight};
}

QString MeterPad::saveText() const { return saveLabel_->text(); }

// Both Save and Enter in the reading's field end here. An empty result from the model leaves the
// pad open.
void MeterPad::submit() {
    if (finished_) return;
    if (auto result = model_.submit()) finish(std::move(result));
}

// With an onCancel the pad does not mark itself finished, so if the embedder keeps it, it can
// still be submitted. Otherwise closing counts as an empty answer.
void MeterPad::dismiss() {
    if (finished_) return;
    if (onCancel_) {
        onCancel_();
        return;
    }
    finish(std::nullopt);
}

// Serves the foot's button and a host closed from outside. It does not ask onCancel_, so in an
// embedded pad too this reaches the done callback.
void MeterPad::notReadYet() { finish(std::nullopt); }

// Every answer passes through here, and the first one wins.
void MeterPad::finish(std::optional<MeterReadingResult> result) {
    if (finished_) return;
    // Set before the host is dismissed, because its closed signal leads back here through
    // notReadYet(). Without the flag that empty answer would be delivered ahead of the real one.
    finished_ = true;
    // Moved into a local, so the callback no longer depends on the pad, which may go away once its
    // host is closed.
    Done done = std::move(done_);
    done_ = nullptr;
    // The pad's own surface closes first (it hands the keyboard back and
    // deletes the pad later), so what runs on the answer may open the next
    // dialog. An embedded pad leaves closing to the dialog it is part of.
    if (host_ && !host_->isClosed()) host_->dismiss();
    if (done) callBack("meter pad", done, std::move(result));
}

// Links the pad to its surface in both directions: finish() closes the host, and a host closed by
// other means ends the pad with nothing.
void MeterPad::standOn(ModalSurface* host) {
    host_ = host;
    QPointer<MeterPad> alive = this;
    connect(host, &ModalSurface::closed, this, [alive] {
        if (alive) alive->notReadYet();  // Escape or a press outside: nothing
    });
}

// ---- the embedded step ------------------------------------------------------------

MeterPadArgs MeterPadStep::argsOf(const Params& p) {
    // Turns the step's parameters into those of an opening pad. Fields not assigned here keep the
    // defaults of MeterPadArgs.
    MeterPadArgs a;
    a.face = MeterFace::opening;
    a.fleetNo = p.fleetNo;
    a.last = p.last;
    a.machineClass = p.machineClass;
    a.operatorNames = p.operatorNames;
    a.canCorrectOpening = true;
    a.lastAt = p.lastAt;
    a.lastLabel = p.lastLabel;
    a.loadsOnRecord = p.loadsOnRecord;
    a.shiftHours = p.shiftHours;
    return a;
}

// Wraps a pad for use inside another surface. standOn() is not called, so the pad has no host to
// close and onDone has to move the surrounding flow on.
MeterPadStep::MeterPadStep(Params params, QWidget* parent, Instant now) : QWidget(parent) {
    setObjectName(QStringLiteral("meter.step"));
    MeterPad::Embedding e{.topField = params.topField, .onCancel = params.onCancel, .onBack = params.onBack};
    pad_ = new MeterPad(argsOf(params), params.asSheet, params.onDone, this, e, now);
    setLayout(Column{pad_}.build());
}

// ---- opening the pad ----------------------------------------------------------------

namespace meter_pad {

// Keeps 48 px of the window free and never goes below zero: a window of 1000 gives the full 420,
// one of 400 gives 352, and one of 40 gives 0 instead of -8. The cap takes over from 468.
int dialogWidth(const QSize& window) { return std::max(0, std::min(MeterPad::kMaxWidth, window.width() - 48)); }

// Asks the sheet's own placement with the fraction that showMeterPad uses, so the figure agrees
// with the sheet; the keyboard's height goes in as an inset.
int sheetHeight(const QSize& window, int keyboard) {
    return ModalSheet::placeIn(window, {.heightFraction = kSheetFraction, .keyboardInset = keyboard}, 0).height();
}

// Returns as soon as the pad is open; the answer comes through done. The pad is deleted after its
// surface closes, so a caller that keeps the pointer needs a QPointer. The context must not be
// null.
MeterPad* showMeterPad(QWidget* context, MeterPadArgs args, MeterPad::Done done, Instant now) {
    QWidget* window = context->window();
    // Decided once, at opening: a window resized later keeps the surface it got.
    const bool sheet = !isDesktop(Breakpoints::of(context));
    auto* pad = new MeterPad(std::move(args), sheet, std::move(done), window, {}, now);
    QWidget* focus = pad->readout()->editor();
    if (sheet) {
        // No on-screen keyboard on this platform: the sheet stands on the
        // window's foot.
        auto* s = new ModalSheet(pad, context, {.heightFraction = kSheetFraction});
        // Linked before opening, so that no closing of the sheet can go unnoticed by the pad.
        pad->standOn(s);
        s->open(focus);
    } else {
        // As tall as the pad wants, cut to the window; at most 420 wide.
        auto* d = new AppDialog(QString(), context);
        // The empty QSize names no size, which leaves the height to the pad's own sizeHint().
        d->setBody(pad, QSize());
        pad->standOn(d);
        d->open(focus);
    }
    return pad;
}

}  // namespace meter_pad
}  // namespace qrd
