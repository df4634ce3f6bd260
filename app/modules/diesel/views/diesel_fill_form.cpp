/*
 * Runs the dialog in which one diesel fill is typed, checked and saved. The text controllers and
 * the kind, machine, target and time members hold the state; an edit changes them and ends in
 * refresh(), which redraws from them and the controller. Meter edits pass through resolve() first,
 * so the third figure is worked out before drawing. A save goes to the controller and comes back
 * in saved(), which closes the form or empties it for the next truck. finish() is the one exit and
 * reports to the caller once, with the draft or with nothing.
 */
#include "app/modules/diesel/views/diesel_fill_form.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "app/components/common/form_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/small_controls.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/dropdown_with_other.h"
#include "app/components/forms/filter_controls.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/core/diesel_figures.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "app/core/reactive/futures.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using diesel_entry_rules::dieselNumber;
using diesel_entry_rules::parseDieselNumber;
using diesel_fill_form::WorkedOut;

const QString kTypingHint = QStringLiteral("Type it; it joins the list once saved");

// The marks of the verdict lines, painted so they need no font of symbols.
enum class Mark { block, warn, info, ready };

// A fixed 16 by 16 mark. Because the colour is resolved at each paint, the mark follows a theme
// change without its line being rebuilt.
class MarkView : public QWidget {
public:
    // The colour is kept by its theme token and looked up when painted.
    MarkView(Mark mark, const QColor& color) : mark_(mark), color_(AppTheme::colorRef(color, this)) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the 1.6 pen, half of which falls outside the outline and would
        // be cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const QColor color = AppTheme::resolveRef(color_, AppThemeContext::of(this));
        QPen pen(color, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF c = box.center();
        switch (mark_) {
            case Mark::block:
                p.drawEllipse(box);
                p.drawLine(QPointF(box.left() + 3, c.y()), QPointF(box.right() - 3, c.y()));
                break;
            case Mark::warn: {
                QPainterPath path;
                path.moveTo(c.x(), box.top());
                path.lineTo(box.right(), box.bottom());
                path.lineTo(box.left(), box.bottom());
                path.closeSubpath();
                p.drawPath(path);
                p.drawLine(QPointF(c.x(), box.top() + 4.5), QPointF(c.x(), box.bottom() - 4.5));
                // With round caps a single point comes out as a dot of the pen's width, here the
                // foot of the exclamation mark.
                p.drawPoint(QPointF(c.x(), box.bottom() - 2.2));
                break;
            }
            case Mark::info:
                p.drawEllipse(box);
                p.drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), box.bottom() - 3));
                p.drawPoint(QPointF(c.x(), box.top() + 3.5));
                break;
            case Mark::ready:
                paintFieldIcon(p, FieldIcon::check, box, color);
                break;
        }
    }

private:
    Mark mark_;
    QString color_;
};

// A wrapping label that shows its text literally: without PlainText, a typed name with angle
// brackets could be taken for rich text.
QLabel* textLine(const QString& text, const TextStyle& style, const QColor& color) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    AppTheme::styleText(label, style, color);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setProperty("divider", true);
    return line;
}

// One line of the verdict: a mark and a sentence, on a rounded band or bare.
QWidget* verdictLine(const QString& key, Mark mark, const QString& text, const QColor& ink,
                     const std::optional<QColor>& band, const AppThemeData& t) {
    auto* line = new QFrame;
    line->setObjectName(key);
    if (band) {
        AppTheme::setSurface(line, {.fill = *band, .border = {}, .radius = 10});
    }
    auto* label = textLine(text, t.text.detail, ink);
    // The mark is aligned to the top so that it stays beside the first line when the sentence
    // wraps. A bare line needs no side margin, a band needs room inside its fill.
    line->setLayout(Row{Aligned{new MarkView(mark, ink), Qt::AlignTop}, Flex{label, 1}}
                        .spacing(8)
                        .margins(band ? 10 : 0, band ? 8 : 2)
                        .build());
    return line;
}

// Puts the widgets of a pair side by side (in the given shares, `wide`
// apart) or one under the other (`narrow` apart).
void placePair(QBoxLayout* pair, bool wide, int wideGap, int narrowGap) {
    if (!pair) return;
    // Turning the same layout round keeps its widgets, so texts and focus survive when the form
    // crosses the width limit.
    pair->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    pair->setSpacing(wide ? wideGap : narrowGap);
}

// The unit separator keeps neighbouring parts apart: "A", "BC" and "AB", "C" give different keys,
// which plain joining would not.
QString optionsKey(const QStringList& parts) { return parts.join(QChar(0x1f)); }

QDateTime localOf(const Instant& at) { return at.toLocal().toQDateTime(); }

// A discard question over the form: "Keep editing" stays, "Discard" closes.
class DiscardDialog final : public FormDialog {
public:
    DiscardDialog(std::function<void(bool)> done, QWidget* parent)
        : FormDialog(QStringLiteral("Discard this fill?"), QStringLiteral("Discard"), parent), done_(std::move(done)) {
        setObjectName(QStringLiteral("diesel.fill.discard_dialog"));
        confirmButton()->setObjectName(QStringLiteral("diesel.fill.discard"));
        confirmButton()->setProperty("variant", QStringLiteral("danger"));
        cancelButton()->setText(QStringLiteral("Keep editing"));
        cancelButton()->setObjectName(QStringLiteral("diesel.fill.keepEditing"));
        const AppThemeData& t = AppThemeContext::of(parent);
        setBody(textLine(QStringLiteral("What you typed has not been saved."), t.textTheme.bodyMedium, t.scheme.onSurface),
                dieselDialogWidth(parent));
    }
    // Confirming means throwing the fill away, so true stands for discard.
    void submit() override { finishWith(true); }

private:
    void answer(bool answered) override { callBack("diesel discard dialog", done_, answered); }
    std::function<void(bool)> done_;
};

}  // namespace

// ---- building ----

DieselFillForm::DieselFillForm(DieselController& controller, DieselFillFormArgs args, bool asSheet, Done done,
                               QWidget* parent)
    : QWidget(parent), controller_(controller), args_(std::move(args)), asSheet_(asSheet), done_(std::move(done)) {
    setObjectName(QStringLiteral("diesel.fill_form"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    // Opening values.
    const std::optional<DieselMovement>& r = args_.replaces;
    // A refiled fill keeps its own kind; args_.kind counts only for a new one.
    kind_ = r ? r->kind : args_.kind;
    // Only an issue sets the machine picker. The receiver of a transfer, even when it is a
    // machine, goes into toKey_ below.
    if (r && r->kind == DieselMoveKind::issue) machineId_ = r->toMachineId;
    if (r) toKey_ = r->transferTo();
    if (r) supplier_.setText(r->supplier.value_or(QString()));
    const ShiftWindow w = controller_.window();
    // Refiling opens at the time first filed, not at the present time.
    at_ = r ? localOf(r->issuedAt) : diesel_fill_form::openingAt(controller_.clock(), w.start, w.end);
    // The voided fill's own pump reading comes first; without one, the reading the controller
    // expects is offered, so that often only the pump after or the litres is left to type.
    const std::optional<double> before =
        r && r->meterBefore ? r->meterBefore : controller_.expectedBeforeFor(std::nullopt);
    if (before) before_.setText(dieselNumber(*before));
    // Kept for showEvent(), which starts the typing at the pump before when nothing could be
    // filled in.
    beforeFirst_ = !before;
    // These texts are set directly and not through write(): the controllers are connected further
    // down, so filling them here does not count as an edit.
    if (r) {
        if (r->meterAfter) after_.setText(dieselNumber(*r->meterAfter));
        litres_.setText(dieselNumber(r->litres));
        if (r->machineReading) reading_.setText(dieselNumber(*r->machineReading));
        driver_.setText(r->driverName.value_or(QString()));
        coyNo_.setText(r->driverCoyNo.value_or(QString()));
        workType_.setText(r->workType.value_or(QString()));
    }

    const AppThemeData& t = AppThemeContext::of(parent);
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainerHigh, t.metrics.dialogRadius, false);
    auto* scroll = new QScrollArea;
    scroll->setWidget(buildBody());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(scroll, "clear");
    // Head, body and foot must all be built before the wiring and the first refresh() below, which
    // use their widgets without testing for null.
    card->setLayout(Column{buildHead(), divider(), Flex{scroll, 1}, divider(), buildFoot()}.build());
    setLayout(Column{card}.build());

    // Every change the user makes to a text counts as an edit; the form's
    // own writes (worked-out meters, carried figures) do not.
    auto typed = [this](TextController& text, std::function<void()> then) {
        connect(&text, &TextController::textChanged, this, [this, then = std::move(then)] {
            if (writing_) return;
            then();
        });
    };
    // The pump before does not become the meter typed last, so resolve() still knows which of the
    // other two to keep. With 50 litres typed last, changing the before from 1000 to 1010 moves
    // the after to 1060.
    typed(before_, [this] { typedMeter(std::nullopt); });
    typed(after_, [this] { typedMeter(DieselMeterEdited::after); });
    typed(litres_, [this] { typedMeter(DieselMeterEdited::litres); });
    // Run again here because the call inside buildBody() came before the foot was built; now
    // Cancel and the save buttons join the chain.
    orderTabs();
    for (TextController* text : {&reading_, &coyNo_, &workType_, &supplier_}) {
        typed(*text, [this] { edited(); });
    }
    typed(driver_, [this] {
        // A known driver brings his coy no along; for an unknown name the field keeps what it
        // holds. Going through write() keeps this from counting as a second edit.
        if (const auto coy = controller_.coyNoFor(driver_.text())) write(coyNo_, *coy);
        edited();
    });
    // Titles, picker lists, verdict and button actions are all empty until this first draw.
    refresh();
}

DieselFillForm::~DieselFillForm() = default;

QWidget* DieselFillForm::buildHead() {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("diesel.fill.tile"));
    tile->setFixedSize(40, 40);
    AppTheme::setSurface(tile, {.fill = t.scheme.primaryContainer, .border = {}, .radius = 12});
    auto* pump = new ConIcon(QStringLiteral("assets/icons/nav/diesel.svg"), 22, t.scheme.onPrimaryContainer);
    tile->setLayout(Row{Aligned{pump, Qt::AlignCenter}}.build());

    // Both start empty, as the holder, the shift and the day are written by refresh().
    title_ = textLine(QString(), t.textTheme.titleLarge, t.scheme.onSurface);
    subtitle_ = new ElidedLabel(QString());
    AppTheme::styleText(subtitle_, t.text.detail, t.scheme.onSurfaceVariant);
    auto* close = new RoundIconButton(shellIcon(QStringLiteral("close"), 17, t.scheme.onSurfaceVariant),
                                      [this] { cancel(); }, QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("diesel.fill.close"));
    // Reached by click only, which keeps the cross out of the Tab round that orderTabs() lays
    // down.
    close->setFocusPolicy(Qt::ClickFocus);
    auto* head = new QWidget;
    head->setLayout(Row{tile, Flex{Column{title_, subtitle_}.spacing(2), 1}, Aligned{close, Qt::AlignTop}}
                        .spacing(12)
                        .margins(20, asSheet_ ? 0 : 16, 16, 14)
                        .build());
    return head;
}

QWidget* DieselFillForm::buildBody() {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    const TextStyle& muted = t.text.detail;
    const QColor& mutedInk = t.scheme.onSurfaceVariant;

    // Save & next banner.
    banner_ = new QFrame;
    banner_->setObjectName(QStringLiteral("diesel.fill.saved"));
    AppTheme::setSurface(banner_, {.fill = t.colors.goodContainer, .border = {}, .radius = 10});
    bannerText_ = textLine(QString(), t.textTheme.bodyMedium, t.colors.onGoodContainer);
    banner_->setLayout(Row{Aligned{new MarkView(Mark::ready, t.colors.onGoodContainer), Qt::AlignTop},
                           Flex{bannerText_, 1}}
                           .spacing(8)
                           .margins(12, 10, 12, 10)
                           .build());

    // Kind.
    const bool refiling = args_.replaces.has_value();
    // While refiling there is no change handler, because the new fill has to keep the kind of the
    // one it replaces. setKind() refuses a change as well.
    auto* kinds = new AppSegmentedRow<DieselMoveKind>({
        .options = {DieselMoveKind::issue, DieselMoveKind::transfer, DieselMoveKind::delivery},
        .selected = kind_,
        .labelOf = [](const DieselMoveKind& k) {
            return k == DieselMoveKind::issue      ? QStringLiteral("Issue")
                   : k == DieselMoveKind::transfer ? QStringLiteral("Transfer")
                                                   : QStringLiteral("Delivery");
        },
        .onChanged = refiling ? std::function<void(const DieselMoveKind&)>{}
                              : [this](const DieselMoveKind& k) { setKind(k); },
    });
    kinds->setObjectName(QStringLiteral("diesel.fill.kind"));
    // Kept through its base type; refresh() casts it back to set the selected kind.
    kindRow_ = kinds;
    if (refiling) {
        // The effect only dims the row to show that it does not respond; it belongs to the row and
        // goes with it.
        auto* dim = new QGraphicsOpacityEffect(kinds);
        dim->setOpacity(0.6);
        kinds->setGraphicsEffect(dim);
    }
    auto* kindRow = new FormRow(QStringLiteral("Kind"), kinds,
                                refiling ? std::optional<QString>(QStringLiteral("kept from the voided fill")) : std::nullopt);

    // Targets.
    machinePicker_ = new SearchableDropdown<QString>({
        .options = {},
        .value = machineId_,
        .onChanged = [this](const QString& id) { pickMachine(id); },
        .label = QStringLiteral("Machine"),
        .hint = QStringLiteral("Pick the machine"),
        .glyph = MachineClass::other,
        .showDetail = false,
    });
    // The picker was made without options: refreshTargets() fills them in at the first refresh and
    // again when the fleet's list changes.
    machinePicker_->setObjectName(QStringLiteral("diesel.fill.machine"));
    machineFacts_ = textLine(QString(), muted, mutedInk);
    machineFacts_->setObjectName(QStringLiteral("diesel.fill.machineFacts"));
    issueTarget_ = new QWidget;
    issueTarget_->setLayout(Column{machinePicker_, Spacing{6}, machineFacts_}.build());

    targetPicker_ = new SearchableDropdown<QString>({
        .options = {},
        .value = toKey_,
        .onChanged = [this](const QString& key) { pickTarget(key); },
        .label = QStringLiteral("To"),
        .hint = QStringLiteral("Pick the tank or bowser"),
    });
    targetPicker_->setObjectName(QStringLiteral("diesel.fill.to"));
    targetFacts_ = textLine(QString(), muted, mutedInk);
    targetFacts_->setObjectName(QStringLiteral("diesel.fill.toFacts"));
    transferTarget_ = new QWidget;
    transferTarget_->setLayout(Column{targetPicker_, Spacing{6}, targetFacts_}.build());

    // An empty slot for buildPickers(), which can then swap the picker without disturbing the
    // layout around it.
    auto* supplierSlot = new QWidget;
    supplierSlot_ = new QVBoxLayout(supplierSlot);
    supplierSlot_->setContentsMargins(0, 0, 0, 0);
    deliveryTarget_ = new QWidget;
    deliveryTarget_->setLayout(
        Column{supplierSlot, Spacing{6},
               textLine(QStringLiteral("A delivery does not go through the pump, so it has no meter."), muted, mutedInk)}
            .build());

    // Meters.
    beforeField_ = numberField(QStringLiteral("Pump before"), QStringLiteral("diesel.fill.before"), &before_, this, {},
                               [this] { return beforeCaption(); }, false);
    // Each caption is a function and not a fixed text, since its words change with what is typed
    // and with what resolve() worked out.
    afterField_ = numberField(QStringLiteral("Pump after"), QStringLiteral("diesel.fill.after"), &after_, this, {},
                              [this] { return afterCaption(); }, false);
    litresField_ = numberField(QStringLiteral("Litres"), QStringLiteral("diesel.fill.litres"), &litres_, this, {},
                               [this] { return litresCaption(); }, false);
    auto* meters = new QWidget;
    meters->setLayout(Row{Flex{beforeField_, 4}, Flex{afterField_, 4}, Flex{litresField_, 3}}
                          .align(Qt::AlignTop)
                          .build());
    // Kept as a box layout so that placePairs() can turn the row into a column on a narrow form.
    meters_ = static_cast<QBoxLayout*>(meters->layout());
    chip_ = new QPushButton;
    chip_->setObjectName(QStringLiteral("diesel.fill.completeMeter"));
    chip_->setProperty("variant", QStringLiteral("outlined"));
    // The chip shows only while completion() has a value, and a click puts that value into the
    // pump after.
    connect(chip_, &QPushButton::clicked, this, [this] { completeMeter(); });

    // Issue fields.
    readingField_ = numberField(QStringLiteral("Hour / odo"), QStringLiteral("diesel.fill.reading"), &reading_, this, {},
                                [this] { return readingCaption(); }, false);
    timeField_ = new AppTimeField({.label = QStringLiteral("Time"),
                                   .value = at_,
                                   .onChanged = [this](const QDateTime& d) { pickTime(d); },
                                   .pickerTitle = QStringLiteral("WHEN WAS IT FILLED?")});
    timeField_->setObjectName(QStringLiteral("diesel.fill.time"));
    auto* readingPair = new QWidget;
    readingPair->setLayout(Row{Flex{readingField_, 1}, Flex{timeField_, 1}}.align(Qt::AlignTop).build());
    readingPair_ = static_cast<QBoxLayout*>(readingPair->layout());
    auto* driverSlot = new QWidget;
    driverSlot_ = new QVBoxLayout(driverSlot);
    driverSlot_->setContentsMargins(0, 0, 0, 0);
    coyNoField_ = new AppTextField({.label = QStringLiteral("Coy no"), .controller = &coyNo_,
                                    .supporting = QStringLiteral("Optional")});
    coyNoField_->setObjectName(QStringLiteral("diesel.fill.coyNo"));
    auto* driverPair = new QWidget;
    driverPair->setLayout(Row{Flex{driverSlot, 3}, Flex{coyNoField_, 2}}.align(Qt::AlignTop).build());
    driverPair_ = static_cast<QBoxLayout*>(driverPair->layout());
    auto* workTypeSlot = new QWidget;
    workTypeSlot_ = new QVBoxLayout(workTypeSlot);
    workTypeSlot_->setContentsMargins(0, 0, 0, 0);
    // Reading and time stay outside this group: the time belongs to all three kinds, while the
    // reading alone is hidden for transfers and deliveries.
    issueFields_ = new QWidget;
    issueFields_->setLayout(Column{driverPair, Spacing{16}, workTypeSlot}.build());
    // Called after the fields and the chip are made, because it ends in orderTabs(), which asks
    // them for their editors.
    buildPickers();

    // Verdict, error and summary.
    verdict_ = new QWidget;
    verdict_->setObjectName(QStringLiteral("diesel.fill.verdict"));
    // refreshVerdict() empties this layout and fills it again at each redraw.
    verdictLines_ = new QVBoxLayout(verdict_);
    verdictLines_->setContentsMargins(0, 0, 0, 0);
    verdictLines_->setSpacing(6);
    errorLabel_ = textLine(QString(), t.textTheme.bodyMedium, t.colors.danger);
    errorLabel_->setObjectName(QStringLiteral("diesel.fill.error"));
    summary_ = textLine(QString(), muted, mutedInk);
    summary_->setObjectName(QStringLiteral("diesel.fill.summary"));

    auto* body = new QWidget;
    body->setLayout(Column{
        banner_,
        kindRow,
        issueTarget_,
        transferTarget_,
        deliveryTarget_,
        meters,
        Aligned{chip_, Qt::AlignLeft},
        readingPair,
        issueFields_,
        verdict_,
        errorLabel_,
        summary_,
        Stretch{},
    }
                        .spacing(16)
                        .margins(20, 16, 20, 16)
                        .build());
    // The body scrolls rather than squeezing its fields.
    body->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    return body;
}

QWidget* DieselFillForm::buildFoot() {
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("diesel.fill.cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // Both save buttons start without an action; refreshButtons() gives them one once it knows
    // that no block stands.
    saveNext_ = new AsyncButton(QStringLiteral("Save & next"), {}, false);
    saveNext_->setObjectName(QStringLiteral("diesel.fill.saveNext"));
    save_ = new AsyncButton(QStringLiteral("Save"), {}, true);
    save_->setObjectName(QStringLiteral("diesel.fill.save"));
    auto* foot = new QWidget;
    foot->setLayout(Row{Stretch{}, cancel_, saveNext_, save_}.spacing(8).margins(16, 12, 16, 12).build());
    footRow_ = static_cast<QBoxLayout*>(foot->layout());
    return foot;
}

// The three pickers with "Other..." start afresh with each generation: a
// picked machine or the next fill of Save & next.
void DieselFillForm::buildPickers() {
    auto replace = [](QVBoxLayout* slot, DropdownWithOther*& picker, DropdownWithOther* fresh) {
        if (picker) {
            slot->removeWidget(picker);
            // deleteLater() waits for the event loop, so the old picker is hidden now; otherwise
            // it could show beside the new one for a moment.
            picker->hide();
            picker->deleteLater();
        }
        picker = fresh;
        slot->addWidget(fresh);
    };
    // The typed texts live in the form's controllers and outlast the pickers. Callers write the
    // new values first and build second, so each fresh picker starts from the text it should show.
    replace(supplierSlot_, supplierPicker_,
            new DropdownWithOther({.label = QStringLiteral("Supplier"), .controller = &supplier_,
                                   .choices = controller_.suppliers(), .hint = kTypingHint,
                                   .fieldKey = QStringLiteral("diesel.fill.supplier")}));
    replace(driverSlot_, driverPicker_,
            new DropdownWithOther({.label = QStringLiteral("Driver's name"), .controller = &driver_,
                                   .choices = driverChoices(), .hint = kTypingHint,
                                   .fieldKey = QStringLiteral("diesel.fill.driver")}));
    replace(workTypeSlot_, workTypePicker_,
            new DropdownWithOther({.label = QStringLiteral("Type of work"), .controller = &workType_,
                                   .choices = controller_.workTypes(), .hint = kTypingHint,
                                   .fieldKey = QStringLiteral("diesel.fill.workType")}));
    // The new buttons have to take the places of the old ones in the Tab order.
    orderTabs();
}

void DieselFillForm::orderTabs() {
    QList<QWidget*> chain;
    for (int i = 0; i < kindRow_->count(); ++i) chain << kindRow_->segment(i);
    // Fields hidden for the present kind stay in the chain: Qt passes over hidden widgets, so one
    // order serves all three kinds.
    chain << machinePicker_->button() << targetPicker_->button() << supplierPicker_->dropdown()->button()
          << beforeField_->editor() << afterField_->editor() << litresField_->editor() << chip_
          << readingField_->editor() << timeField_->box() << driverPicker_->dropdown()->button()
          << coyNoField_->editor() << workTypePicker_->dropdown()->button() << cancel_
          << static_cast<QWidget*>(saveNext_) << static_cast<QWidget*>(save_);
    // During buildBody() the foot's buttons are not made yet and stand here as null, which
    // setTabOrder cannot use.
    chain.removeAll(nullptr);
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The machine's own drivers come first, then the others without repeats: with B and C for the
// machine and A, B, C in all, the list is B, C, A.
QStringList DieselFillForm::driverChoices() const {
    if (!machineId_) return controller_.allDrivers();
    QStringList out = controller_.driversFor(*machineId_);
    for (const QString& name : controller_.allDrivers()) {
        if (!out.contains(name)) out << name;
    }
    return out;
}

// ---- state ----

QString DieselFillForm::title() const { return title_->text(); }

// Built afresh from the fields at each call, so checks, wording and save all judge what is in the
// form at that moment.
DieselFillDraft DieselFillForm::draft() const {
    return diesel_fill_form::draftOf({kind_, machineId_, toKey_, supplier_.text(), before_.text(), after_.text(),
                                      litres_.text(), reading_.text(), driver_.text(), coyNo_.text(), workType_.text(),
                                      at_});
}

std::optional<double> DieselFillForm::completion() const {
    // Only a pump after that the user typed last can have been cut short. One that was worked out
    // is already a full reading, and a delivery has no meter at all.
    if (kind_ == DieselMoveKind::delivery || lastMeter_ != DieselMeterEdited::after) return std::nullopt;
    const auto after = parseDieselNumber(after_.text());
    const auto before = parseDieselNumber(before_.text());
    if (!after || !before) return std::nullopt;
    return diesel_entry_rules::completeShortMeter(*after, *before);
}

QList<DieselEntryIssue> DieselFillForm::issues() const { return controller_.issuesFor(draft(), args_.replaces); }

bool DieselFillForm::picked() const {
    switch (kind_) {
        case DieselMoveKind::issue: return machineId_.has_value();
        case DieselMoveKind::transfer: return toKey_.has_value();
        case DieselMoveKind::delivery: break;
    }
    return true;
}

// Used in the summary, the save button and the saved note. An issue falls back to "the machine"
// while none is picked or its id is not found; a transfer is named from the form's own toKey_, not
// from the draft.
QString DieselFillForm::targetOf(const DieselFillDraft& d) const {
    switch (d.kind) {
        case DieselMoveKind::issue: {
            const auto m = d.machineId ? controller_.machine(*d.machineId) : std::nullopt;
            return m ? m->fleetNo : QStringLiteral("the machine");
        }
        case DieselMoveKind::transfer: return controller_.holderCode(toKey_);
        case DieselMoveKind::delivery: break;
    }
    return d.supplier.value_or(QString()).trimmed();
}

QString DieselFillForm::holderText() const {
    const auto h = controller_.holder();
    return h ? h->name() + QLatin1Char(' ') + h->code() : QString();
}

std::optional<QString> DieselFillForm::beforeCaption() const {
    // Tested first, since the source of a carried reading means nothing once the user has cleared
    // it.
    if (before_.text().isEmpty()) {
        return QStringLiteral("The pump reading before this fill. Leave empty for litres with no meter.");
    }
    if (args_.replaces) return QStringLiteral("As first filed");
    return controller_.expectedBeforeSource();
}

std::optional<QString> DieselFillForm::afterCaption() const {
    // refreshMeters() disables the field in this state, and the caption says why.
    if (before_.text().isEmpty()) return QStringLiteral("Type the pump before first");
    if (workedOut_ == WorkedOut::after) return QStringLiteral("worked out");
    return std::nullopt;
}

std::optional<QString> DieselFillForm::litresCaption() const {
    if (workedOut_ == WorkedOut::litres) return QStringLiteral("worked out");
    return std::nullopt;
}

std::optional<QString> DieselFillForm::readingCaption() const {
    if (machineId_) {
        // The fill being replaced is left out, or its own reading could come back as the machine's
        // last one.
        const auto leaveOut = args_.replaces ? std::optional<QString>(args_.replaces->id) : std::nullopt;
        if (const auto last = controller_.lastReadingOf(*machineId_, leaveOut)) {
            return QStringLiteral("Last %1 · %2").arg(dieselNumber(last->reading), last->at.toString(QStringLiteral("HH:mm")));
        }
    }
    return QStringLiteral("Optional");
}

// ---- what the user does ----

void DieselFillForm::write(TextController& text, const QString& value) {
    // The old flag is put back, not simply cleared, so a write inside another leaves the outer one
    // guarded. textChanged fires during setText(), so the flag has to be up before that call.
    const bool was = writing_;
    writing_ = true;
    text.setText(value);
    writing_ = was;
}

// The common end of edits that cannot move a meter. The saved note speaks of the fill before, so
// the first edit of the next one removes it.
void DieselFillForm::edited() {
    touched_ = true;
    savedNote_.reset();
    refresh();
}

// Ends in resolve() and not straight in refresh(), because a change to one meter can move another.
void DieselFillForm::typedMeter(std::optional<DieselMeterEdited> meter) {
    if (meter) lastMeter_ = *meter;
    touched_ = true;
    savedNote_.reset();
    resolve();
}

void DieselFillForm::resolve() {
    // With 1000 before and 1050 typed last as the after, the litres become 50. Both texts go back
    // through write(): otherwise the worked-out field would report a change, count as the one
    // typed last and start the sum again from the wrong side.
    const auto r = diesel_fill_form::resolve(before_.text(), after_.text(), litres_.text(), lastMeter_);
    write(after_, r.after);
    write(litres_, r.litres);
    workedOut_ = r.workedOut;
    refresh();
}

void DieselFillForm::setKind(DieselMoveKind kind) {
    if (args_.replaces || kind == kind_) return;
    // Texts that belong to the old kind stay in their controllers, so switching back finds them
    // again; draftOf() takes only the fields of the kind chosen.
    kind_ = kind;
    touched_ = true;
    savedNote_.reset();
    resolve();
}

void DieselFillForm::pickMachine(const QString& id) {
    touched_ = true;
    savedNote_.reset();
    machineId_ = id;
    ++generation_;
    // The first of the machine's drivers is filled in with his coy no, and with them the machine's
    // last type of work. Where nothing is known the field is emptied, so nothing typed for the
    // machine picked before stays behind.
    const QStringList drivers = controller_.driversFor(id);
    const QString driver = drivers.isEmpty() ? QString() : drivers.first();
    write(driver_, driver);
    write(coyNo_, driver.isEmpty() ? QString() : controller_.coyNoFor(driver).value_or(QString()));
    write(workType_, controller_.lastWorkTypeFor(id).value_or(QString()));
    // Needed because the driver choices depend on the machine; it follows the writes so that the
    // new pickers find the new texts.
    buildPickers();
    refresh();
}

void DieselFillForm::pickTarget(const QString& key) {
    toKey_ = key;
    edited();
}

void DieselFillForm::pickTime(const QDateTime& picked) {
    const ShiftWindow w = controller_.window();
    at_ = dieselTimeInShift(at_, picked, w.start, w.end);
    // The field is set from the result, as the time kept for the shift can differ from the one
    // picked.
    timeField_->setValue(at_);
    edited();
}

void DieselFillForm::completeMeter() {
    const auto value = completion();
    if (!value) return;
    write(after_, dieselNumber(*value));
    // The completed reading counts as typed by the user, so resolve() keeps it and works out the
    // litres from it.
    lastMeter_ = DieselMeterEdited::after;
    resolve();
}

// Closes at once without a question; Escape goes through requestBack(), which asks when something
// was typed.
void DieselFillForm::cancel() { finish(std::nullopt); }

void DieselFillForm::requestBack() {
    // While the question is open, a second Escape must not put another one on top of it.
    if (finished_ || asking_) return;
    if (!touched_) return finish(std::nullopt);
    confirmDiscard();
}

void DieselFillForm::confirmDiscard() {
    asking_ = true;
    // The form can be gone by the time the question is answered, so the callback holds a guarded
    // pointer and tests it.
    QPointer<DieselFillForm> self = this;
    auto* dialog = new DiscardDialog(
        [self](bool discard) {
            if (!self) return;
            // Cleared for either answer, so that after "Keep editing" the next Escape asks again.
            self->asking_ = false;
            if (discard) self->finish(std::nullopt);
        },
        window());
    presentDialog(this, dialog, dialog->cancelButton());
}

void DieselFillForm::finish(std::optional<DieselFillDraft> result) {
    if (finished_) return;
    // Set before the layer is dismissed: its closed signal leads to cancel() and back here, and
    // the caller would otherwise hear twice.
    finished_ = true;
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
    callBack("diesel fill form", done_, result);
}

// ---- saving ----

QFuture<void> DieselFillForm::saveAndClose() { return save(false); }

QFuture<void> DieselFillForm::saveAndNext() { return save(true); }

QFuture<void> DieselFillForm::save(bool next) {
    // Taken before the save starts, so the note and the result speak of what was sent even if the
    // user types on meanwhile.
    const DieselFillDraft d = draft();
    error_.reset();
    // Set before the redraw, so that blocks held back on an untouched form now show as lines of
    // their own.
    touched_ = true;
    refresh();
    // A QPromise cannot be copied, so a shared pointer carries it into the callback. It is
    // finished after a success, a refusal or an exception alike, which releases whoever waits on
    // the future; the outcome itself shows in the form.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<DieselFillForm> self = this;
    whenFinished(this, controller_.saveFill(d, args_.replaceReason, args_.replaces),
                 [self, d, next, promise](QFuture<bool> f) {
                     bool ok = false;
                     try {
                         // An exception from the save is logged and leaves `ok` false, so it takes
                         // the same path as a refusal.
                         ok = resultOf(f);
                     } catch (...) {
                         logLine(QStringLiteral("diesel fill form"), Guard::currentDetail());
                     }
                     // The form may have been closed while the save ran; the answer then changes
                     // nothing in it.
                     if (self && !self->finished_) self->saved(ok, d, next);
                     promise->finish();
                 },
                 QStringLiteral("diesel fill form"));
    return promise->future();
}

void DieselFillForm::saved(bool ok, const DieselFillDraft& d, bool next) {
    // The fields keep what was typed, so the user can correct it and save again.
    if (!ok) {
        // The sentence shows in the form only, not on the page as well.
        error_ = controller_.error().value_or(QStringLiteral("Could not save the fill. Nothing was filed; try again."));
        controller_.error = std::nullopt;
        refresh();
        return;
    }
    if (!next) return finish(d);
    readyForNext(d);
}

void DieselFillForm::readyForNext(const DieselFillDraft& d) {
    // The next fill counts as untouched until the user changes something, so Escape closes the
    // form without asking.
    touched_ = false;
    savedNote_ = diesel_fill_form::savedNote(d.litres, targetOf(d));
    // The pump stands where this fill left it: after a fill from 1000 to 1050 the next one opens
    // at 1050. A fill saved without a meter has no such reading, so the controller's expected one
    // is used.
    std::optional<double> before = d.meterAfter;
    if (!before) before = controller_.expectedBeforeFor(std::nullopt);
    write(before_, before ? dieselNumber(*before) : QString());
    // The supplier and the receiving holder are not cleared, since the button for the next fill
    // shows for issues only.
    for (TextController* text : {&after_, &litres_, &reading_, &driver_, &coyNo_, &workType_}) write(*text, QString());
    machineId_.reset();
    workedOut_ = WorkedOut::none;
    lastMeter_ = DieselMeterEdited::after;
    ++generation_;
    const QDateTime now = controller_.clock();
    // Outside the shift's window the last fill's time is kept, because the present time would not
    // belong to this shift.
    if (controller_.window().contains(now)) at_ = now;
    timeField_->setValue(at_);
    // The choices are asked for again here, so a name first typed in the last fill can be among
    // them.
    buildPickers();
    refresh();
    QPointer<DieselFillForm> self = this;
    // The menu opens from the event loop, once this redraw and the save callback have returned.
    // The form may be finished by then, hence the two tests.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->finished_) self->machinePicker_->openMenu();
    });
}

// ---- drawing ----

void DieselFillForm::refresh() {
    // Draws the whole form from its members and the controller, so callers need not say what they
    // changed.
    const auto h = controller_.holder();
    const QString code = h ? h->code() : QString();
    title_->setText((args_.replaces ? QStringLiteral("File again from ") : QStringLiteral("Fill from ")) + code);
    const ShiftWindow w = controller_.window();
    // A fixed locale keeps the day in English whatever the computer's language.
    const QString day = QLocale(QLocale::English, QLocale::UnitedStates).toString(w.start, QStringLiteral("ddd d MMM"));
    subtitle_->setText(QStringList{h ? h->name() : QString(), controller_.shiftName(w), day}.join(QStringLiteral(" · ")));

    banner_->setVisible(savedNote_.has_value());
    if (savedNote_) bannerText_->setText(*savedNote_ + QStringLiteral(" Next truck."));

    if (auto* row = dynamic_cast<AppSegmentedRow<DieselMoveKind>*>(kindRow_)) row->setSelected(kind_);
    issueTarget_->setVisible(kind_ == DieselMoveKind::issue);
    transferTarget_->setVisible(kind_ == DieselMoveKind::transfer);
    deliveryTarget_->setVisible(kind_ == DieselMoveKind::delivery);
    issueFields_->setVisible(kind_ == DieselMoveKind::issue);
    readingField_->setVisible(kind_ == DieselMoveKind::issue);
    refreshTargets();
    refreshMeters();

    // The rules run once per redraw for both the verdict and the buttons, so the two cannot
    // disagree about a block.
    const QList<DieselEntryIssue> found = issues();
    refreshVerdict(found);
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    summary_->setText(diesel_fill_form::summary(kind_, parseDieselNumber(litres_.text()), picked(),
                                                targetOf(draft()), holderText(), supplier_.text()));
    refreshButtons(found);
}

void DieselFillForm::refreshTargets() {
    // Machines.
    QList<DropdownOption<QString>> machines;
    QStringList keyParts;
    for (const Machine& m : controller_.fillTargets()) {
        QStringList detail{diesel_figures::classLabel(m.machineClass)};
        if (m.contractor && !m.contractor->trimmed().isEmpty()) detail << *m.contractor;
        machines.append({m.id, m.machineClass, m.fleetNo, detail.join(QStringLiteral(" · ")), std::nullopt});
        // The key covers the names and details shown as well as the ids, so a renamed machine
        // renews the list just as a new one does.
        keyParts << m.id << m.fleetNo << detail;
    }
    // A refresh follows each keystroke, so the options are set only when their key has changed.
    if (const QString key = optionsKey(keyParts); key != machineOptionsKey_) {
        machineOptionsKey_ = key;
        machinePicker_->setOptions(machines);
    }
    // The picker's own choice already agrees; this serves changes from the form's side, as when
    // readyForNext() clears the machine.
    if (!(machinePicker_->selected() == machineId_)) machinePicker_->setValue(machineId_);
    const auto m = machineId_ ? controller_.machine(*machineId_) : std::nullopt;
    machinePicker_->setGlyph(m ? m->machineClass : MachineClass::other);
    // An id the controller does not find is treated like no machine picked.
    if (!m) {
        machineFacts_->setText(QStringLiteral(
            "Company, registration and type come from the fleet. Filling a bowser? That is a Transfer."));
    } else {
        QStringList facts;
        for (const auto& part : {m->contractor.value_or(QString()), m->registrationNo.value_or(QString()),
                                 diesel_figures::classLabel(m->machineClass)}) {
            // Blank parts are dropped, so no separator stands beside an empty place.
            if (!part.trimmed().isEmpty()) facts << part;
        }
        machineFacts_->setText(facts.join(QStringLiteral(" · ")));
    }

    // Receiving holders.
    QList<DropdownOption<QString>> holders;
    // The same list now gathers the holders' key and must not carry the machines over.
    keyParts.clear();
    for (const DieselHolder& holder : controller_.transferTargets()) {
        holders.append({holder.key(), std::nullopt, holder.code(), holder.name(), std::nullopt});
        keyParts << holder.key() << holder.code() << holder.name();
    }
    if (const QString key = optionsKey(keyParts); key != targetOptionsKey_) {
        targetOptionsKey_ = key;
        targetPicker_->setOptions(holders);
    }
    if (!(targetPicker_->selected() == toKey_)) targetPicker_->setValue(toKey_);
    const auto to = toKey_ ? controller_.holderByKey(*toKey_) : std::nullopt;
    if (!to) {
        targetFacts_->setText(QStringLiteral("Diesel moved, not used: it leaves this sheet and arrives on the other."));
    } else {
        const HolderStock stock = controller_.stockOf(to->key());
        QString text = to->code() + QStringLiteral(": ") +
                       (stock.bookL ? dieselNumber(*stock.bookL) : QStringLiteral("no dip yet"));
        if (const auto capacity = to->capacityL()) text += QStringLiteral(" of %1 L").arg(dieselNumber(*capacity));
        targetFacts_->setText(text);
    }
}

void DieselFillForm::refreshMeters() {
    const AppThemeData& t = AppThemeContext::of(this);
    const bool metered = kind_ != DieselMoveKind::delivery;
    beforeField_->setVisible(metered);
    afterField_->setVisible(metered);
    // Tested by parsing and not by emptiness: a text that is no number gives nothing to count from
    // and locks the pump after as well.
    afterField_->setEnabled(parseDieselNumber(before_.text()).has_value());
    // A worked-out figure is drawn in the weaker ink to tell it from a typed one. The palette is
    // read, changed and set back so that its other colours stay.
    auto mute = [&t](AppTextField* field, bool muted) {
        QPalette pal = field->editor()->palette();
        pal.setColor(QPalette::Text, muted ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
        field->editor()->setPalette(pal);
    };
    mute(afterField_, workedOut_ == WorkedOut::after);
    mute(litresField_, workedOut_ == WorkedOut::litres);
    showDieselNumberNote(beforeField_, before_.text(), beforeCaption());
    showDieselNumberNote(afterField_, after_.text(), afterCaption());
    showDieselNumberNote(litresField_, litres_.text(), litresCaption());
    showDieselNumberNote(readingField_, reading_.text(), readingCaption());
    const auto value = metered ? completion() : std::nullopt;
    chip_->setVisible(value.has_value());
    if (value) chip_->setText(QStringLiteral("Did you mean %1?").arg(dieselNumber(*value)));
}

void DieselFillForm::refreshVerdict(const QList<DieselEntryIssue>& found) {
    const AppThemeData& t = AppThemeContext::of(this);
    // takeAt() hands the item over, so it is deleted here. Its widget is still a child of the
    // verdict box and has to be hidden now and deleted on its own.
    while (QLayoutItem* item = verdictLines_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    verdictCodes_.clear();
    bool blocks = false;
    for (const DieselEntryIssue& issue : found) {
        const bool block = issue.tone == DieselEntryTone::block;
        // Counted before the skip below, because the line of needs depends on the very blocks that
        // are not shown.
        blocks = blocks || block;
        // An untouched form would otherwise open full of refusals for fields nobody has reached
        // yet. Warnings are not held back.
        if (block && !touched_) continue;
        verdictCodes_ << issue.code;
        verdictLines_->addWidget(
            block ? verdictLine(QStringLiteral("diesel.fill.verdict.") + issue.code, Mark::block, issue.text,
                                t.colors.danger, t.scheme.errorContainer, t)
                  : verdictLine(QStringLiteral("diesel.fill.verdict.") + issue.code, Mark::warn, issue.text,
                                t.colors.onWarnContainer, t.colors.warnContainer, t));
    }
    // The blocks held back above are gathered into one quiet sentence; after the first edit they
    // show one by one instead.
    if (!touched_ && blocks) {
        if (const auto needs = diesel_fill_form::needsLine(found, kind_, before_.text().isEmpty())) {
            verdictCodes_ << QStringLiteral("needs");
            verdictLines_->addWidget(verdictLine(QStringLiteral("diesel.fill.verdict.needs"), Mark::info, *needs,
                                                 t.scheme.onSurfaceVariant, std::nullopt, t));
        }
    }
    // A warning has already added its code, so "Ready to save." does not stand next to it,
    // although saving is still possible.
    if (verdictCodes_.isEmpty()) {
        verdictCodes_ << QStringLiteral("ready");
        verdictLines_->addWidget(verdictLine(QStringLiteral("diesel.fill.verdict.ready"), Mark::ready,
                                             QStringLiteral("Ready to save."), t.colors.positive, std::nullopt, t));
    }
}

void DieselFillForm::refreshButtons(const QList<DieselEntryIssue>& found) {
    const AppThemeData& t = AppThemeContext::of(this);
    bool blocked = false, warned = false;
    for (const auto& issue : found) {
        blocked = blocked || issue.tone == DieselEntryTone::block;
        warned = warned || issue.tone == DieselEntryTone::warn;
    }
    // With 1060 typed where 1050 was expected, a chain-break warning gives a gap of 10, which the
    // save button then names. The fill being replaced is passed along so that the expected reading
    // is the one for its place.
    const auto gap = diesel_fill_form::chainGap(found, parseDieselNumber(before_.text()),
                                                controller_.expectedBeforeFor(args_.replaces));
    save_->setLabel(diesel_fill_form::saveWording(kind_, parseDieselNumber(litres_.text()), picked(),
                                                  targetOf(draft()), warned, gap));
    saveNext_->setLabel(diesel_fill_form::saveNextWording(warned));
    // A warning changes only the colours and the words; the buttons keep working. A block takes
    // their action away further down.
    save_->setLook(warned ? AsyncButton::Look{t.colors.warn, t.colors.onWarn, std::nullopt, 0} : AsyncButton::Look{});
    saveNext_->setLook(warned ? AsyncButton::Look{std::nullopt, t.colors.onWarnContainer, t.colors.warn, 1.5}
                              : AsyncButton::Look{});
    // Saving one fill after another makes sense for issues to a row of trucks, not when a single
    // voided fill is filed again.
    saveNext_->setVisible(kind_ == DieselMoveKind::issue && !args_.replaces);
    QPointer<DieselFillForm> self = this;
    auto action = [self](bool next) -> AsyncButton::Action {
        // The action can outlive the form; it then answers with a finished future, so the button
        // is not left waiting.
        return [self, next] { return !self ? readyFuture() : next ? self->saveAndNext() : self->saveAndClose(); };
    };
    // Only a change of the block replaces the actions: a save that runs
    // redraws the form from inside its own action.
    if (actionsBlocked_ == blocked) return;
    actionsBlocked_ = blocked;
    // An empty action takes saving away while a block stands, from both buttons together.
    save_->setAction(blocked ? AsyncButton::Action{} : action(false));
    saveNext_->setAction(blocked ? AsyncButton::Action{} : action(true));
}

void DieselFillForm::placePairs() {
    // The form's own width decides, not the window's, so a narrow sheet and a squeezed dialog fold
    // in the same way.
    const bool wide = width() >= kPairsFrom;
    placePair(meters_, wide, 10, 12);
    placePair(readingPair_, wide, 10, 16);
    placePair(driverPair_, wide, 10, 16);
    placePair(footRow_, wide, 8, 8);
}

QSize DieselFillForm::sizeHint() const { return {kMaxWidth, kMaxHeight}; }

void DieselFillForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted so that Escape does not travel on to the parent widgets; closing is then left
        // to requestBack() and its question.
        event->accept();
        requestBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DieselFillForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePairs();
}

void DieselFillForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repeated here so that the first picture is right even if no resize has come before it.
    placePairs();
    // Only the first show places the focus; later ones leave it alone.
    if (focused_) return;
    focused_ = true;
    // Typing starts at the first figure still open: the litres for a delivery, the pump before
    // when none could be filled in, else the pump after.
    AppTextField* first = kind_ == DieselMoveKind::delivery ? litresField_ : beforeFirst_ ? beforeField_ : afterField_;
    QPointer<QWidget> editor = first->editor();
    // The focus is set from the event loop, after the show event has ended; the guarded pointer
    // covers an editor deleted in between.
    QTimer::singleShot(0, this, [editor] {
        if (editor) editor->setFocus(Qt::OtherFocusReason);
    });
}

// Opens the form along the window's foot where the layout is not a desktop one, and centred where
// it is. The kind of place is settled once at opening, while the rectangle is worked out by a
// function of the size it is given.
DieselFillForm* showDieselFillForm(QWidget* context, DieselController& controller, DieselFillForm::Done done,
                                   DieselFillFormArgs args) {
    QWidget* window = context->window();
    const bool sheet = !isDesktop(Breakpoints::of(context));
    auto* form = new DieselFillForm(controller, std::move(args), sheet, std::move(done), window);
    OverlayLayer* layer = nullptr;
    if (sheet) {
        // The keyboard inset is nothing on this platform: the sheet stands on
        // the window's foot.
        layer = OverlayLayer::open(
            context, form,
            [](const QSize& size) {
                // Nine tenths of the height, but with at least 24 left free above: 800 gives 720,
                // while 200 gives 176 instead of 180. Very small heights end at 0, not below.
                const int height = std::max(0, std::min(int(size.height() * 0.9), size.height() - 24));
                return QRect(0, size.height() - height, size.width(), height);
            },
            OverlayLayer::Options{true, false});
    } else {
        layer = OverlayLayer::open(
            context, form,
            [](const QSize& size) {
                // At least 24 stay free on each side; beyond that the form's own maximum holds and
                // the rest is shared evenly, which centres it.
                const QSize room = size - QSize(48, 48);
                const int w = std::max(0, std::min(DieselFillForm::kMaxWidth, room.width()));
                const int h = std::max(0, std::min(DieselFillForm::kMaxHeight, room.height()));
                return QRect((size.width() - w) / 2, (size.height() - h) / 2, w, h);
            },
            OverlayLayer::Options{true, false});
    }
    QPointer<DieselFillForm> alive = form;
    // If the layer closes by itself, the caller still has to hear that nothing was saved. When the
    // form closed first, finish() has already run and this call does nothing.
    QObject::connect(layer, &OverlayLayer::closed, form, [alive] {
        if (alive) alive->cancel();
    });
    return form;
}

}  // namespace qrd
