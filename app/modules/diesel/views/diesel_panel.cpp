/*
 * Builds the panel of one diesel sheet: a rail of steps towards sign-off above a foot that holds
 * the signature, the sign button or a note. The constructor reads the controller through steps()
 * and signFoot() and lays out what they return; steps() has to run before the count label is made,
 * because it also fills doneText_. The step and sign buttons call methods that read the controller
 * afresh; all but confirmOpen() open a dialog and pass its answer back to the controller. Those
 * dialog callbacks keep the controller and not the panel, and a refused reading or dip scrolls the
 * page to its top.
 */
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/status_pill.h"
#include "app/components/common/step_rail.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/reactive/futures.h"
#include "app/modules/diesel/controllers/diesel_controller.h"
#include "app/modules/diesel/diesel_anchors.h"
#include "app/modules/diesel/diesel_entry_rules.h"
#include "app/modules/diesel/diesel_page_rules.h"
#include "app/modules/diesel/views/diesel_rows.h"
#include "app/modules/diesel/views/diesel_view.h"
#include "app/modules/diesel/views/diesel_widgets.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

using diesel_entry_rules::dieselNumber;

// Shared by the rail and the dialog of setOpen(), so both word the carried reading alike. A
// previous shift without a name reads as "the last shift".
QString carriedText(const DieselController& c, double carried) {
    return QStringLiteral("Carried from ") + c.previousShiftName().value_or(QStringLiteral("the last shift")) +
           QStringLiteral(": ") + dieselNumber(carried);
}

// Fills the plain parts of a rail item. The widgets, extra and trailing, are left for steps() to
// add, since they depend on the state of the sheet.
StepRailItem step(const QString& id, StepMark mark, const QString& title, const QString& detail = {}) {
    StepRailItem item;
    item.id = id;
    item.mark = mark;
    item.title = title;
    item.detail = detail;
    return item;
}

QString holderTitle(const DieselController& c) {
    const auto holder = c.holder();
    return holder ? holder->code() + QStringLiteral(" · ") + holder->name() : QStringLiteral("--");
}

}  // namespace

// Lays out heading, rail, divider and foot for one of two places. As a side panel it has a set
// width and scrolls; otherwise it grows with its content and leaves scrolling to whatever holds
// it.
DieselPanel::DieselPanel(DieselController& controller, bool side, QWidget* parent)
    : QWidget(parent), controller_(controller), side_(side) {
    setObjectName(QStringLiteral("diesel.panel"));
    setProperty("side", side);
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    const auto& styles = AppThemeContext::appText(this);

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 12);
    v->setSpacing(6);
    v->addWidget(dieselText(QStringLiteral("SHEET"), styles.sectionLabel, s.onSurfaceVariant, content));
    auto* title = new ElidedLabel(holderTitle(controller_), content);
    AppTheme::styleText(title, tt.titleMedium, s.onSurface);
    title->setObjectName(QStringLiteral("diesel.panel.title"));
    v->addWidget(title);
    v->addSpacing(8);
    // Called before its place in the layout comes up: the count label just below reads doneText_,
    // which steps() writes. Moved after that label, the count would be stale or empty.
    QWidget* rail = steps();
    auto* pathLine = new QHBoxLayout;
    pathLine->addWidget(dieselText(QStringLiteral("PATH TO SIGN-OFF"), styles.sectionLabel, s.onSurfaceVariant, content));
    pathLine->addStretch(1);
    auto* done = dieselText(doneText_, tt.labelMedium, s.onSurfaceVariant, content);
    done->setObjectName(QStringLiteral("diesel.panel.done"));
    pathLine->addWidget(done);
    v->addLayout(pathLine);
    v->addSpacing(4);
    v->addWidget(rail);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setProperty("divider", true);
    QWidget* foot = signFoot();

    auto* outer = new QVBoxLayout(this);
    // One pixel all round keeps the children off the border that setSurface gives the panel.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    // Only the content goes into the scroll area. Divider and foot are added to the outer layout
    // afterwards in both cases, so the sign button stays in view while a long rail scrolls. The
    // stretch takes up spare height below the rail, which keeps the steps at the top.
    if (side_) {
        setFixedWidth(kSideWidth);
        v->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("diesel.panel.scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which switches the widget's own background filling on. With it
        // off here and on the viewport, the panel's surface shows through.
        content->setAutoFillBackground(false);
        outer->addWidget(scroll, 1);
    } else {
        outer->addWidget(content);
    }
    outer->addWidget(divider);
    outer->addWidget(foot);
    AppTheme::setSurface(this, {.fill = s.surfaceContainer, .border = s.outlineVariant, .radius = 16});
}

// Turns the controller's state into five rail items, in the order a shift goes through them: open,
// fills, close, dip, checks. It has a side effect, the done count in doneText_. A missing sheet is
// allowed: open, close and dip then show as owed, with a hint in place of a figure.
QWidget* DieselPanel::steps() {
    DieselController& c = controller_;
    const auto sheet = c.sheet();
    const auto holder = c.holder();
    const bool writable = c.headerWritable();
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    const auto& styles = AppThemeContext::appText(this);

    TextStyle reading = styles.reading;
    reading.size = 15;
    // These labels get no parent because the rail that will show them is made only at the end of
    // the method.
    const auto value = [&](const QString& v) { return dieselText(v, reading, s.onSurface, nullptr); };
    const auto hint = [&](const QString& v) {
        auto* label = dieselText(v, tt.bodySmall, s.onSurfaceVariant, nullptr);
        label->setWordWrap(true);
        return label;
    };
    // Makes one text button whose object name is the key. The panel is the context of the
    // connection, so the action, which often captures this, cannot run after the panel is gone.
    const auto button = [&](const QString& key, const QString& label, bool enabled, auto action) {
        auto* b = new QPushButton(label);
        b->setObjectName(key);
        b->setProperty("variant", QStringLiteral("text"));
        b->setEnabled(enabled);
        b->setCursor(Qt::PointingHandCursor);
        // Compact beside the page, where a pointer is expected to have little room; elsewhere at
        // least 64 by 48 for a finger.
        if (side_) b->setProperty("density", QStringLiteral("compact"));
        else b->setMinimumSize(64, 48);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    const auto buttons = [](QList<QWidget*> list) {
        auto* box = new QWidget;
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        for (QWidget* w : list) h->addWidget(w);
        return box;
    };

    QList<StepRailItem> items;
    {
        // Tests whether a reading is present, not its size, so a pump that stands at 0 counts as
        // read.
        StepRailItem open = step(QStringLiteral("open"), sheet && sheet->pumpOpen ? StepMark::done : StepMark::owed,
                                 QStringLiteral("Pump open"));
        const auto carried = c.carriedOpen();
        // Three cases in order: the reading on the sheet, else the one carried from the shift
        // before as a muted hint, else advice. A carried figure does not mark the step done; it
        // has to be confirmed first.
        if (sheet && sheet->pumpOpen) open.extra = value(dieselNumber(*sheet->pumpOpen));
        else if (carried) open.extra = hint(carriedText(c, *carried));
        else open.extra = hint(QStringLiteral("Read the pump before the first fill, or let the first fill set it."));
        QList<QWidget*> acts;
        // Confirm is offered only while the sheet has no open reading and there is one to carry
        // over. Set stays beside it in all cases, so a reading already stored can be changed while
        // the header is writable.
        if (!(sheet && sheet->pumpOpen) && carried)
            acts << button(QStringLiteral("diesel.step.open.confirm"), QStringLiteral("Confirm"), writable,
                           [this] { confirmOpen(); });
        acts << button(QStringLiteral("diesel.step.open.set"), QStringLiteral("Set"), writable, [this] { setOpen(); });
        open.trailing = buttons(acts);
        items << open;
    }
    {
        const auto live = c.liveFills();
        QString detail = QStringLiteral("None yet");
        // Litres out are shown as soon as there is a live fill, even at zero; litres in are added
        // only when something was delivered. With no live fills the text stays "None yet".
        if (!live.isEmpty()) {
            detail = QString::number(live.size()) + QStringLiteral(" · ") + dieselNumber(c.issuedL()) +
                     QStringLiteral(" L out");
            if (c.deliveredL() > 0) detail += QStringLiteral(" · ") + dieselNumber(c.deliveredL()) + QStringLiteral(" L in");
        }
        // The info mark keeps this step out of the done count: a shift may have any number of
        // fills.
        items << step(QStringLiteral("fills"), StepMark::info, QStringLiteral("Fills"), detail);
    }
    {
        StepRailItem close = step(QStringLiteral("close"), sheet && sheet->pumpClose ? StepMark::done : StepMark::owed,
                                  QStringLiteral("Pump close"));
        close.extra = sheet && sheet->pumpClose ? static_cast<QWidget*>(value(dieselNumber(*sheet->pumpClose)))
                                                : hint(QStringLiteral("Read the pump at the end of the shift."));
        close.trailing = button(QStringLiteral("diesel.step.close.set"), QStringLiteral("Set"), writable,
                                [this] { setClose(); });
        items << close;
    }
    {
        StepRailItem dip = step(QStringLiteral("dip"), sheet && sheet->dipL ? StepMark::done : StepMark::owed,
                                QStringLiteral("Dip"));
        const auto capacity = holder ? holder->capacityL() : std::nullopt;
        // The litres alone decide that the dip is done; its time is added when there is one.
        // Without a dip the hint names the capacity if the holder has one, and a missing holder
        // falls to the general hint.
        if (sheet && sheet->dipL) {
            QString v = dieselNumber(*sheet->dipL) + QStringLiteral(" L");
            if (sheet->dipAt) v += QStringLiteral(" · ") + dieselClock(*sheet->dipAt);
            dip.extra = value(v);
        } else if (capacity) {
            dip.extra = hint(QStringLiteral("Dip the tank (holds %1 L).").arg(dieselNumber(*capacity)));
        } else {
            dip.extra = hint(QStringLiteral("Dip the tank. The book restarts from it."));
        }
        dip.trailing = button(QStringLiteral("diesel.step.dip.set"), QStringLiteral("Set"), writable, [this] { setDip(); });
        items << dip;
    }
    {
        const auto flags = c.flags();
        StepRailItem checks =
            step(QStringLiteral("checks"), flags.isEmpty() ? StepMark::done : StepMark::optional, QStringLiteral("Checks"),
                 flags.isEmpty() ? QStringLiteral("None") : QString::number(flags.size()) + QStringLiteral(" to see"));
        // Enabled even when the header is not writable, because it only scrolls to the checks and
        // changes nothing.
        if (!flags.isEmpty())
            checks.trailing = button(QStringLiteral("diesel.step.checks.see"), QStringLiteral("See"), true,
                                     [] { DieselAnchors::reveal(QStringLiteral("checks")); });
        items << checks;
    }
    // Counts the steps that sign-off waits for. Fills drop out by their info mark and checks by
    // id, which leaves open, close and dip. With the pump opened and the tank dipped but no close
    // reading, done is 2 and counted is 3.
    int done = 0, counted = 0;
    for (const StepRailItem& item : items) {
        if (item.mark == StepMark::info || item.id == QStringLiteral("checks")) continue;
        ++counted;
        // The comparison adds 1 when true and 0 when false.
        done += item.mark == StepMark::done;
    }
    doneText_ = diesel_page::doneOf(done, counted);
    return new StepRail(items, QStringLiteral("diesel.step."));
}

// Chooses one of three feet. A signature comes first, so a signed sheet shows who signed even to
// someone who could sign; then the button for those who can; then a note for everyone else.
QWidget* DieselPanel::signFoot() {
    DieselController& c = controller_;
    const auto sheet = c.sheet();
    const auto& s = AppThemeContext::scheme(this);
    const auto& colors = AppThemeContext::appColors(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    auto* foot = new QWidget;
    foot->setObjectName(QStringLiteral("diesel.signFoot"));
    auto* v = new QVBoxLayout(foot);
    v->setContentsMargins(16, 12, 16, 14);
    v->setSpacing(6);
    if (sheet && sheet->signedAt) {
        auto* line = new QWidget(foot);
        line->setObjectName(QStringLiteral("diesel.signedLine"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* icon = new QLabel(line);
        icon->setPixmap(shellIcon(QStringLiteral("check_circle"), 18, colors.positive).pixmap(18, 18));
        h->addWidget(icon);
        TextStyle strong = tt.bodyMedium;
        strong.weight = 600;
        auto* label = dieselText(QStringLiteral("Signed · ") + c.personName(sheet->signedBy) + QStringLiteral(" · ") +
                               dieselClock(*sheet->signedAt),
                           strong, colors.positive, line);
        label->setObjectName(QStringLiteral("diesel.signedLine.text"));
        label->setWordWrap(true);
        h->addWidget(label, 1);
        v->addWidget(line);
    } else if (c.canSign()) {
        // An empty refusal means the sheet can be signed now. Otherwise the button stays visible
        // but disabled, and the refusal is printed under it as the reason.
        const auto why = c.signRefusal();
        auto* button = new QPushButton(shellIcon(QStringLiteral("edit"), 18, s.onPrimary), QStringLiteral("Sign the sheet"),
                                       foot);
        button->setObjectName(QStringLiteral("diesel.sign"));
        button->setMinimumHeight(48);
        button->setEnabled(!why);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this] { sign(); });
        v->addWidget(button);
        if (why) {
            auto* label = dieselText(*why, tt.bodySmall, s.onSurfaceVariant, foot);
            label->setObjectName(QStringLiteral("diesel.sign.why"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            v->addWidget(label);
        }
    } else {
        auto* label = dieselText(QStringLiteral("The site manager signs this sheet here."), tt.bodySmall, s.onSurfaceVariant, foot);
        label->setObjectName(QStringLiteral("diesel.sign.note"));
        label->setWordWrap(true);
        v->addWidget(label);
    }
    return foot;
}

// Answers a stored-or-not result: success does nothing, failure brings the top of the page into
// view.
void DieselPanel::refused(bool ok) {
    if (!ok) DieselAnchors::reveal(QStringLiteral("top"));
}

namespace {

// Waits for the controller's answer with the controller as context, so the answer is still handled
// if the panel has been replaced meanwhile. An invalid future counts as refused, and result() is
// not asked for on one.
void answerOf(QFuture<bool> future, DieselController* c) {
    whenFinished(c, std::move(future), [](QFuture<bool> f) { DieselPanel::refused(f.isValid() && f.result()); },
                 QStringLiteral("diesel panel"));
}

}  // namespace

// Reads the carried figure again at the click, since it may have gone after the button was built;
// then nothing is stored.
void DieselPanel::confirmOpen() {
    const auto carried = controller_.carriedOpen();
    if (!carried) return;
    // Its error shows in the page's notice; no scroll here.
    controller_.setPumpOpen(*carried);
}

// Asks for the start reading. The field starts from the stored reading, else the carried one, else
// empty. A cancelled dialog gives no value and leaves the sheet as it was.
void DieselPanel::setOpen() {
    DieselController* c = &controller_;
    const auto sheet = c->sheet();
    const auto carried = c->carriedOpen();
    PumpReadingRequest r;
    r.title = QStringLiteral("Pump meter, start of shift");
    if (carried) r.hint = carriedText(*c, *carried);
    r.initial = sheet && sheet->pumpOpen ? sheet->pumpOpen : carried;
    // Once the close is known it is passed as the upper limit, because a pump meter that counts up
    // cannot start the shift above where it ended.
    if (sheet && sheet->pumpClose) r.max = sheet->pumpClose;
    showPumpReadingDialog(this, r, [c](std::optional<double> reading) {
        if (reading) answerOf(c->setPumpOpen(*reading), c);
    });
}

// Asks for the end reading with a hard and a soft lower limit. With an open of 1000 and a last
// fill that ended at 1250, min is 1000, softMin is 1250 and an unset close starts at 1250. A
// reading of 1240 then passes min but falls under softMin, which is what the belowSoftMin text is
// for.
void DieselPanel::setClose() {
    DieselController* c = &controller_;
    const auto sheet = c->sheet();
    const auto expected = c->expectedBefore();
    PumpReadingRequest r;
    r.title = QStringLiteral("Pump meter, end of shift");
    if (sheet && sheet->pumpOpen) r.min = sheet->pumpOpen;
    r.initial = sheet && sheet->pumpClose ? sheet->pumpClose : expected;
    if (expected) {
        r.hint = QStringLiteral("The last fill ended at %1.").arg(dieselNumber(*expected));
        r.softMin = expected;
        r.belowSoftMin = QStringLiteral("That is below the last fill's after-meter (%1). Save again to keep it.")
                             .arg(dieselNumber(*expected));
    }
    showPumpReadingDialog(this, r, [c](std::optional<double> reading) {
        if (reading) answerOf(c->setPumpClose(*reading), c);
    });
}

// Asks for litres and time of a dip. The shift window goes along as the range of times, and the
// capacity only when the holder has one.
void DieselPanel::setDip() {
    DieselController* c = &controller_;
    const auto sheet = c->sheet();
    const ShiftWindow w = c->window();
    QDateTime now = c->clock();
    // Brings the suggested time into the shift, whose end is not part of it. For a shift from
    // 06:00 to 18:00, a clock at 05:40 gives 06:00 and one at 18:00 or later gives 17:59.
    if (now < w.start) now = w.start;
    else if (now >= w.end) now = w.end.addSecs(-60);
    DipRequest r;
    // A dip already stored keeps its own time, in local time and not pulled into the window; the
    // clock is only for a first dip.
    r.at = sheet && sheet->dipAt ? sheet->dipAt->toLocal().toQDateTime() : now;
    if (const auto holder = c->holder()) r.capacityL = holder->capacityL();
    if (sheet) r.current = sheet->dipL;
    r.shiftStart = w.start;
    r.shiftEnd = w.end;
    showDipDialog(this, r, [c](std::optional<DipAnswer> answer) {
        if (answer) answerOf(c->setDip(answer->at, answer->litres), c);
    });
}

// Puts the open checks and the number of refused fills before the signer, under a title of holder,
// shift and day, so that they are seen before the sheet is signed.
void DieselPanel::sign() {
    DieselController* c = &controller_;
    const ShiftWindow w = c->window();
    const auto holder = c->holder();
    const QString title = (holder ? holder->code() : QString()) + QStringLiteral(" · ") + c->shiftName(w) +
                          QStringLiteral(" · ") + diesel_page::dayLabel(w.start);
    QStringList checks;
    for (const DieselFlag& flag : c->flags()) checks << flag.text;
    showSignSheetDialog(this, checks, int(c->refusedFills().size()), title, [c](std::optional<QString> note) {
        // No value means the dialog was cancelled. An empty note is still a value, so it signs.
        if (note) c->sign(*note);
    });
}

}  // namespace qrd
