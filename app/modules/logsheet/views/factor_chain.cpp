/*
 * Turns the controller's factor data for one truck into two views: a line in the truck's row and a
 * dialog opened from it. The line watches the controller; follow() decides whether what it shows
 * could have moved, and refresh() then asks for the pick again and rewrites the labels. The dialog
 * takes a separate path: FactorChainFacts::of() gathers words and steps once, and FactorChainBody
 * lays them out with a ChainRung for each step. An open dialog therefore keeps the figures it
 * began with, while the line behind it goes on following the sheet.
 */
#include "app/modules/logsheet/views/factor_chain.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "app/components/common/app_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/status_pill.h"
#include "app/components/icons/app_icons.h"
#include "app/components/forms/field_parts.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using logsheet_views::elidedLabel;
using logsheet_views::plainLabel;

const QString kDot = QStringLiteral(" · ");

}  // namespace

// ---- a rung -------------------------------------------------------------------------

ChainRung::ChainRung(const QString& label, const std::optional<QString>& note, std::optional<double> figure, bool used,
                     QWidget* parent)
    : QWidget(parent), used_(used) {
    // The widgets are made without a parent, and the layout set at the end takes them over. figure
    // is tested for presence and not for size, so a figure of 0 still counts as one and gets the
    // normal colour, while a missing one gives a dash and faint text.
    setObjectName(QStringLiteral("logsheet.factor.rung"));
    const AppThemeData& t = AppThemeContext::of(parent);
    // The slot keeps its 22 pixels without a tick too, so the labels of used and unused rungs
    // start at the same place.
    auto* slot = new QWidget;
    slot->setFixedWidth(22);
    if (used) {
        auto* tick = new ConIcon(shellIconAsset(QStringLiteral("check")), 16, t.colors.good);
        tick->setObjectName(QStringLiteral("logsheet.factor.used"));
        slot->setLayout(Row{Aligned{tick, Qt::AlignLeft | Qt::AlignTop}}.margins(0, 2, 0, 0).build());
    }
    auto* name = plainLabel(label, t.textTheme.bodyMedium, figure ? t.scheme.onSurface : t.colors.faint);
    name->setObjectName(QStringLiteral("logsheet.factor.rung.label"));
    // Stays null without a note, and the column below then leaves that place out.
    QLabel* noteLabel = nullptr;
    if (note) {
        noteLabel = plainLabel(*note, t.text.detail, t.scheme.onSurfaceVariant);
        noteLabel->setObjectName(QStringLiteral("logsheet.factor.rung.note"));
    }
    figure_ = new QLabel(figure ? Fmt::bcm(*figure) + QStringLiteral(" BCM/load") : QStringLiteral("—"));
    figure_->setObjectName(QStringLiteral("logsheet.factor.rung.figure"));
    figure_->setTextFormat(Qt::PlainText);
    AppTheme::styleText(figure_, figure ? t.text.bodyFigure : t.textTheme.bodyMedium,
                        figure ? t.scheme.onSurface : t.colors.faint);
    // A least width with right alignment keeps short figures and dashes in one column down the
    // chain; a longer text can still widen its own label.
    figure_->setMinimumWidth(kFigureWidth);
    figure_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setLayout(Row{Aligned{slot, Qt::AlignTop},
                  Flex{Column{name, If(noteLabel != nullptr, [&] { return noteLabel; })}.spacing(2), 1},
                  Aligned{figure_, Qt::AlignTop}}
                  .spacing(4)
                  .margins(0, 6, 0, 6)
                  .build());
}

QString ChainRung::figureText() const { return figure_->text(); }

// ---- the chain's facts and body ------------------------------------------------------

FactorChainFacts FactorChainFacts::of(LogsheetController& controller, std::optional<double> captured,
                                      const std::optional<Material>& material, const Machine& truck) {
    // captured goes into the words alone. The steps come from the controller without it, so the
    // sentence can state an older figure than the one on the ticked rung.
    FactorChainFacts f;
    f.truck = truck;
    f.material = material;
    f.siteCode = controller.siteCode();
    // A day that gives no instant leaves f.day at its default value.
    if (const auto day = Instant::fromQDateTime(controller.window().day)) f.day = *day;
    f.words = factorWords(controller.factorPickFor(material, truck), captured, material, f.siteCode, truck);
    f.steps = controller.factorStepsFor(material, truck);
    return f;
}

QString FactorChainFacts::title() const {
    return QStringLiteral("What ") + truck.fleetNo + QStringLiteral("'s loads are booked at");
}

QString FactorChainFacts::scopeLine() const {
    return siteCode + kDot + (material ? material->name : QStringLiteral("no material yet")) + kDot +
           factor_words::shortDate(day);
}

// Takes all it needs from facts while it is built and keeps no reference to them, so the caller's
// copy may go out of scope afterwards.
FactorChainBody::FactorChainBody(const FactorChainFacts& facts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsheet.factor.body"));
    const AppThemeData& t = AppThemeContext::of(parent);
    auto* scope = plainLabel(facts.scopeLine(), t.text.detail, t.scheme.onSurfaceVariant);
    scope->setObjectName(QStringLiteral("logsheet.factor.scope"));
    auto* sentence = plainLabel(facts.words.sentence, t.textTheme.bodyMedium, t.scheme.onSurface);
    sentence->setObjectName(QStringLiteral("logsheet.factor.sentence"));
    QWidget* chain = nullptr;
    // stepLabel() needs a material to name, so without one the chain is left out whole and rungs()
    // stays empty; the sentence then says why there is no figure.
    if (facts.material) {
        // Holds an index or nothing. Comparing an empty optional with i gives false, so when no
        // step has a value no rung is ticked. With the values none, 40 and 42 it holds 1: the
        // second rung gets the tick, and the third shows its figure without one.
        const auto used = factor_words::usedStep(facts.steps);
        Items items;
        auto* heading = plainLabel(QStringLiteral("THE CHAIN"), t.textTheme.labelSmall, t.scheme.onSurfaceVariant);
        heading->setObjectName(QStringLiteral("logsheet.factor.heading"));
        items.emplace_back(heading);
        for (int i = 0; i < facts.steps.size(); ++i) {
            const FactorStep& step = facts.steps[i];
            auto* rung = new ChainRung(factor_words::stepLabel(step, *facts.material, facts.siteCode, facts.truck),
                                       factor_words::stepNote(step), step.value, used == i);
            rungs_ << rung;
            items.emplace_back(rung);
        }
        chain = new QWidget;
        chain->setLayout(Column{items}.spacing(0).build());
    }
    auto* closing = plainLabel(kClosing, t.text.detail, t.scheme.onSurfaceVariant);
    closing->setObjectName(QStringLiteral("logsheet.factor.closing"));
    setLayout(Column{scope, Spacing{6}, sentence, If(chain != nullptr, [&] { return Column{Spacing{10}, chain}; }),
                     Spacing{12}, closing}
                  .spacing(2)
                  .build());
}

// ---- the dialog ------------------------------------------------------------------------

namespace logsheet_factor {

QFuture<void> showFactorChain(QWidget* context, LogsheetController& controller, std::optional<double> captured,
                              const std::optional<Material>& material, const Machine& truck) {
    const FactorChainFacts facts = FactorChainFacts::of(controller, captured, material, truck);
    auto* d = new AppDialog(facts.title(), context);
    ModalAnswer<bool> answer(d);
    // The body looks up its theme through the parent passed here, as it is not yet inside the
    // dialog when its constructor runs. context must not be null, since it is asked for its
    // window.
    d->setContent(new FactorChainBody(facts, context->window()));
    QPushButton* close = d->addAction(QStringLiteral("Close"), [answer] { answer.give(true); },
                                      DialogActionStyle::filled, QStringLiteral("logsheet.factor.close"));
    d->setDefaultAction(close);
    d->open(close);
    // The answer's value is dropped, so a caller learns that the dialog has ended but not how.
    return answer.future().then([](std::optional<bool>) {});
}

}  // namespace logsheet_factor

// ---- the truck factor line -------------------------------------------------------------

TruckFactorLine::TruckFactorLine(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    // params has been moved from by now, so everything in this body must read params_. The object
    // name holds both ids, which tells apart the lines of one truck under two units.
    setObjectName(QStringLiteral("logsheet.factor.") + params_.unitId + QLatin1Char('.') + params_.truck.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the line when the pointer enters or leaves, which paintEvent() relies on to
    // show and clear the hover fill.
    setAttribute(Qt::WA_Hover);
    const AppThemeData& t = AppThemeContext::of(parent);
    const bool oneLine = params_.oneLine;
    // On one line the figure keeps its width and the tag gives way.
    figure_ = oneLine ? plainLabel(QString(), t.text.caption, t.scheme.onSurfaceVariant, false)
                      : elidedLabel(QString(), t.text.bodyFigure, t.scheme.onSurface);
    figure_->setObjectName(QStringLiteral("logsheet.factor.figure"));
    tag_ = elidedLabel(QString(), oneLine ? t.text.caption : t.text.detail, t.scheme.onSurfaceVariant);
    tag_->setObjectName(QStringLiteral("logsheet.factor.tag"));
    if (oneLine) {
        auto* dot = plainLabel(QStringLiteral("·"), t.text.caption, t.scheme.onSurfaceVariant, false);
        setLayout(Row{figure_, dot, Flex{tag_, 1}}.spacing(4).margins(2, 0, 2, 0).build());
    } else {
        setLayout(Column{figure_, tag_}.spacing(0).margins(2, 1, 2, 1).build());
    }
    // Fills the labels for the first time, so it has to come after both are made: refresh() writes
    // to them. Without a controller it returns at once and they stay empty.
    follow();
    if (LogsheetController* c = params_.controller) {
        // A new table is read on the sheet's next change, as the memo then holds it.
        const auto tablesMoved = [this](const auto&) { ++tableChanges_; };
        // The handler just counts, so several table changes between two revisions cost a single
        // pass over the rows.
        c->truckFactors.watch(this, tablesMoved);
        c->machineFactors.watch(this, tablesMoved);
        c->revision.watch(this, [this](qint64) { follow(); });
    }
}

// Runs on each revision but reaches refresh() only when the key of rows, site and day differs from
// the last one shown. Say another truck's own row is filed: tableChanges_ goes from 0 to 1, the
// rows are gathered again and come out the same, the key matches, and reads_ stays at 1. The
// material and the captured figure are not in the key because params_ does not change after
// construction.
void TruckFactorLine::follow() {
    if (!params_.controller) return;
    LogsheetController& c = *params_.controller;
    // A table that moved is looked through for this truck's rows only: a
    // change of another class's or another truck's figure reads nothing.
    if (rowsReadAt_ != tableChanges_) {
        // rowsReadAt_ starts at -1 and tableChanges_ at 0, so the first call gathers the rows even
        // though no table has moved yet.
        ownRows_ = ownRows();
        rowsReadAt_ = tableChanges_;
    }
    const QString now = ownRows_ + u'|' + c.siteCode() + u'|' + QString::number(c.window().day.toMSecsSinceEpoch());
    // shownFor_ starts empty while the key has at least its separators, so the first call cannot
    // stop here.
    if (now == shownFor_) return;
    shownFor_ = now;
    refresh();
}

// Builds a text to compare, not to show. The slash marks where the class rows end: two class rows
// and one machine row give "a,b,/c,", and no rows give "/". The order of the rows counts, so a
// reordered table reads as a change.
QString TruckFactorLine::ownRows() const {
    const LogsheetController& c = *params_.controller;
    QString out;
    for (const TruckClassFactor& r : c.truckFactors()) {
        if (r.machineClass == params_.truck.machineClass) out += LogsheetController::signatureOfFactor(r) + u',';
    }
    out += u'/';
    for (const MachineFactor& r : c.machineFactors()) {
        if (r.machineId == params_.truck.id) out += LogsheetController::signatureOfMachineFactor(r) + u',';
    }
    return out;
}

QString TruckFactorLine::figureText() const { return figure_->text(); }
QString TruckFactorLine::tagText() const { return tag_->text(); }

// Rewrites the texts in place; the layout, object names and colours stay as built. reads_ goes up
// here and nowhere else, so it shows how often follow() let a change through.
void TruckFactorLine::refresh() {
    if (!params_.controller) return;
    ++reads_;
    words_ = factorWords(params_.controller->factorPickFor(params_.material, params_.truck), params_.captured,
                         params_.material, params_.controller->siteCode(), params_.truck);
    figure_->setText(params_.material ? words_.figure + QStringLiteral(" BCM/load") : words_.figure);
    tag_->setText(words_.tag);
    setToolTip(words_.sentence + QStringLiteral("\nTap for the whole chain."));
}

// Goes back to the controller instead of reusing words_, as the dialog needs the steps as well.
// The returned future is dropped, since nothing here waits for the dialog to close.
void TruckFactorLine::open() {
    if (!params_.controller) return;
    logsheet_factor::showFactorChain(this, *params_.controller, params_.captured, params_.material, params_.truck);
}

// Acts on release and checks the position, so a press that slides off the line before letting go
// opens nothing.
void TruckFactorLine::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Other keys go to the base class, which leaves them unaccepted so that a parent widget can use
// them.
void TruckFactorLine::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: open(); return;
    default: QWidget::keyPressEvent(event);
    }
}

// The fill lies beneath the labels, as Qt paints child widgets after their parent. Focus wins when
// the line has both the focus and the pointer.
void TruckFactorLine::paintEvent(QPaintEvent*) {
    if (!hasFocus() && !underMouse()) return;
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hasFocus() ? t.focus : t.hover);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace qrd
