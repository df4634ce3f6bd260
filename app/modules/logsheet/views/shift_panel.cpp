/*
 * Builds the shift panel from the controller's state: a header with the window, site and status
 * chip, a card per loading unit of the selected hour, and the collapsible list of steps. factsOf
 * copies what the step rules need into a plain StepFacts value; build hands that to the
 * logsheet_panel functions, which decide the chip, the heading and the steps, and stepRow turns
 * each step into a rail row. The widgets hold no state of their own: taps either call the
 * controller or start a flow from the shared PanelFlows. A flow may be unset, so each handler
 * tests it before the call.
 */
#include "app/modules/logsheet/views/shift_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/step_rail.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/controllers/logsheet_chain.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_chain::localOf;
using logsheet_views::plainLabel;
namespace lp = logsheet_panel;

namespace {

// The tone's fill, text and dot colours.
TagChipOptions chipLook(const lp::StatusChip& chip, const QWidget* place) {
    const auto& a = AppThemeContext::appColors(place);
    // A tone other than success and warning leaves the options at their defaults, which gives a
    // plain chip.
    TagChipOptions o;
    if (chip.tone == lp::Tone::success) {
        o.fill = a.goodContainer;
        o.textColor = a.onGoodContainer;
    } else if (chip.tone == lp::Tone::warning) {
        o.fill = a.warnContainer;
        o.textColor = a.onWarnContainer;
    }
    // The dot does not follow the tone: a success chip with a dot still gets the warning colour
    // for it.
    if (chip.dot) o.dot = a.warn;
    return o;
}

// A pill-shaped chip in the warning tone that takes a tap, Enter or Space.
class RunChipButton : public EnterButton {
public:
    // The size is fixed from the label when the chip is made: 28 px high and at least the bold
    // text's width plus 12 px on each side. The font has to be set before the width is measured,
    // or the bold label would be measured in the lighter font. The Maximum policy keeps the chip
    // from stretching along its row.
    RunChipButton(const QString& label, QWidget* parent = nullptr) : EnterButton(label, parent) {
        QFont f = AppThemeContext::appText(this).chip.font();
        f.setBold(true);
        setFont(f);
        setFixedHeight(28);
        setMinimumWidth(fontMetrics().horizontalAdvance(label) + 24);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& a = AppThemeContext::appColors(this);
        // The 1 px inset leaves room for the outer half (0.75 px) of the focus ring's 1.5 px pen.
        // At 28 px high the shape is 26 px, so the radius is 13 and the ends are half circles.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(hasFocus() ? QPen(AppThemeContext::scheme(this).primary, 1.5) : Qt::NoPen);
        p.setBrush(isDown() ? a.warnContainer.darker(108) : a.warnContainer);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(a.onWarnContainer);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// An outlined box with 12 px corners.
class OutlinedBox : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::scheme(this).outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1 px pen on whole pixels, so the line stays sharp and
        // is not cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The fleet number on one line with an optional button at its right end.
QWidget* machineRow(const QString& fleetNo, QWidget* button) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* name = new ElidedLabel(fleetNo);
    // Plain text shows a fleet number holding characters such as < or & as written instead of
    // reading it as markup.
    name->setTextFormat(Qt::PlainText);
    AppTheme::styleText(name, AppThemeContext::of(row).textTheme.bodyMedium, AppThemeContext::scheme(row).onSurface);
    h->addWidget(name, 1);
    // stepRow passes null when the user may not read meters; the name then has the whole row.
    if (button) h->addWidget(button);
    return row;
}

QLabel* mutedSmall(const QString& text, QWidget* place, bool wrap = true) {
    return plainLabel(text, AppThemeContext::of(place).textTheme.bodySmall,
                      AppThemeContext::scheme(place).onSurfaceVariant, wrap);
}

}  // namespace

// The flows are held by shared pointer because every click handler that starts one copies the
// pointer, so they stay alive as long as any of those handlers does.
ShiftPanel::ShiftPanel(LogsheetController& controller, std::shared_ptr<PanelFlows> flows, QWidget* parent)
    : PanelView(controller, parent), flows_(std::move(flows)) {
    watchSheet();
}

// Gathers the facts in one pass so that the step rules can work without the controller. The
// instants among them are turned into local time here, which lets the rules compare and show them
// without converting again.
lp::StepFacts ShiftPanel::factsOf(LogsheetController& c) {
    lp::StepFacts f;
    const ShiftSummary summary = c.shiftSummary();
    f.planFiled = c.planFiled();
    f.source = c.planSource();
    f.shiftTarget = c.shiftTarget();
    // A shift without a day plan counts as a day total of 0.
    f.dayTotal = summary.dayPlan.value_or(0);
    // The reason is asked for only when there is no plan source or no shift target; otherwise the
    // field keeps its default.
    if (f.source == PlanSource::none || !f.shiftTarget) f.noTargetReason = c.noTargetReason();
    f.planEditable = c.planEditable();
    const auto [taken, size] = c.openingProgress();
    f.openingsTaken = taken;
    f.rosterSize = size;
    // Owed openings carry the machine's id as well as its fleet number because stepRow hangs a
    // Read button on them. The owed closings below are shown by number alone.
    for (const Machine& m : c.machinesNeedingOpening()) f.openingOwed << lp::MachineFact{m.id, m.fleetNo};
    f.mayRead = c.holdsCapture();
    const auto status = c.status();
    // A shift without a status can still be read. Waiting for approval, approved and closed each
    // switch the Read buttons off; mayRead decides separately whether the buttons are there at
    // all.
    f.readEnabled = !status || (*status != ShiftStatus::pending_approval && *status != ShiftStatus::approved &&
                                *status != ShiftStatus::closed);
    f.windowEnd = localOf(c.window().end);
    f.hourNow = c.hourNow().toLocal();
    f.phase = c.closeOutPhase();
    for (const Instant& h : summary.owedHours) f.owedHours << h.toLocal();
    f.shiftHours = summary.shiftHours;
    f.reached = summary.reached;
    f.selectedTakesCaptures = c.canCaptureInto(c.selectedHour());
    const QStringList roster = c.roster();
    // When the opening progress reports a size of 0, the roster's own length takes its place:
    // progress 0 of 0 with five machines on the roster gives a size of 5. This must come after
    // openingProgress has filled the field.
    if (f.rosterSize == 0) f.rosterSize = int(roster.size());
    for (const Machine& m : c.machinesNeedingClosing()) f.closingOwed << m.fleetNo;
    // The wording for the submitter is left only to a user who may close out but not approve.
    // Someone who can do neither gets the approver's wording too.
    f.approverWording = c.canApprove() || !c.mayCloseOut();
    const QHash<QString, Machine> byId = c.machineById();
    // Walking the roster rather than the hash gives the stopped machines a steady order, since
    // QHash has none.
    for (const QString& id : roster) {
        const QList<Downtime> open = c.openStopsFor(id);
        const auto m = byId.constFind(id);
        // A machine without an open stop, or one the lookup does not know, gives no fact.
        if (open.isEmpty() || m == byId.constEnd()) continue;
        // One fact per machine: with two open stops, only the first in the list is reported.
        f.down << lp::DownFact{m->fleetNo, open.first().category, open.first().stoppedAt.toLocal()};
    }
    return f;
}

// Makes a new widget tree from the state at the time of the call. The labels and the open or
// closed steps are fixed in it, so a change in the controller shows only after another build.
QWidget* ShiftPanel::build() {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* scroll = new PanelScroll(QStringLiteral("panel.shift.scroll"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);

    // 1-2. The window, the site and crew, the status chip.
    auto* title = new ElidedLabel(c.windowLabel());
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("logsheet.panel.title"));
    AppTheme::styleText(title, t.textTheme.titleMedium, t.scheme.onSurface);
    v->addWidget(title);
    auto* meta = new QWidget;
    auto* mh = new QHBoxLayout(meta);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->setSpacing(8);
    QString site = c.siteCode();
    // Without a crew the line is the site code alone, with no separator left hanging.
    if (const auto crew = c.crew()) site += QStringLiteral(" · Crew ") + enumName(*crew);
    auto* siteLine = new ElidedLabel(site);
    siteLine->setTextFormat(Qt::PlainText);
    siteLine->setObjectName(QStringLiteral("logsheet.panel.site"));
    AppTheme::styleText(siteLine, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    mh->addWidget(siteLine, 1);
    // Read once and passed on to the chip, the steps and each row, so that all of them describe
    // the same moment.
    const lp::StepFacts facts = factsOf(c);
    const bool hasEnded = lp::ended(facts.hourNow, facts.windowEnd);
    const lp::StatusChip look = lp::statusChip(c.status(), hasEnded);
    auto* chip = new TagChip(look.label, chipLook(look, this));
    chip->setObjectName(QStringLiteral("logsheet.panel.status"));
    mh->addWidget(chip);
    if (c.readOnly()) {
        auto* ro = new TagChip(QStringLiteral("READ ONLY"));
        ro->setObjectName(QStringLiteral("logsheet.read_only"));
        mh->addWidget(ro);
    }
    v->addWidget(meta);

    // 3. This hour.
    v->addWidget(hourUnits());

    // 4-5. The steps.
    const QList<lp::Step> list = lp::steps(facts);
    // The controller's stepsOpen holds the stored choice; the rule function combines it with the
    // steps to decide what is shown, so the two can differ.
    const bool open = lp::stepsOpen(c.stepsOpen(), list);
    // The tap stores the opposite of what is on screen, not of the stored value. Because `open` is
    // a copy from this build, a second tap on the same row would store the same value again;
    // flipping back needs a rebuilt row.
    auto* toggle = new TapRow([&c, open] { c.stepsOpen = !open; });
    toggle->setObjectName(QStringLiteral("logsheet.steps.toggle"));
    auto* th = new QHBoxLayout(toggle);
    th->setContentsMargins(4, 8, 4, 8);
    th->setSpacing(8);
    auto* headingLabel = plainLabel(lp::heading(facts.approverWording), t.text.sectionLabel, t.scheme.onSurfaceVariant, false);
    headingLabel->setObjectName(QStringLiteral("logsheet.steps.heading"));
    th->addWidget(headingLabel);
    // The total comes from countedSteps and not from the list's length, so the count and the
    // number of rows need not agree.
    auto* countLabel = plainLabel(QString::number(lp::doneCount(list)) + QStringLiteral(" of ") +
                                      QString::number(lp::countedSteps(list)) + QStringLiteral(" done"),
                                  t.textTheme.bodySmall, t.scheme.onSurfaceVariant, false);
    countLabel->setObjectName(QStringLiteral("logsheet.steps.count"));
    th->addWidget(countLabel);
    th->addStretch(1);
    auto* chevron = new QLabel;
    chevron->setPixmap(shellIcon(open ? QStringLiteral("expand_less") : QStringLiteral("expand"), 18,
                                 t.scheme.onSurfaceVariant)
                           .pixmap(18, 18));
    th->addWidget(chevron);
    // The row is put together from separate labels, so it gets one spoken name, the heading
    // followed by the count.
    toggle->setAccessibleName(headingLabel->text() + u' ' + countLabel->text());
    v->addWidget(toggle);
    if (open) {
        auto* rail = new QWidget;
        rail->setObjectName(QStringLiteral("logsheet.steps"));
        auto* rv = new QVBoxLayout(rail);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(0);
        for (int i = 0; i < list.size(); ++i) rv->addWidget(stepRow(list[i], i == list.size() - 1, facts));
        v->addWidget(rail);
    }
    // Keeps the content at the top when it is shorter than the scroll area.
    v->addStretch(1);
    scroll->setBody(content);
    return scroll;
}

// Builds one outlined card per loading unit group of the selected hour, with its loads, material
// and block. Without groups it returns early with a single sentence in place of the cards.
QWidget* ShiftPanel::hourUnits() {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    const Instant hour = c.selectedHour();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("logsheet.hour_units"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(8);
    auto* head = mutedSmall(QStringLiteral("THIS HOUR · ") + LogsheetController::hourHead(hour), this, false);
    head->setObjectName(QStringLiteral("logsheet.hour_units.head"));
    v->addWidget(head);
    const QList<ExcavatorGroup> groups = c.groupsFor(hour);
    if (groups.isEmpty()) {
        v->addWidget(mutedSmall(QStringLiteral("No loading unit is on this hour."), this));
        return box;
    }
    // Both conditions are needed for the buttons: a locked sheet, or an hour that takes no
    // captures, still shows the cards but nothing to change them with.
    const bool editable = !c.isLocked() && c.canCaptureInto(hour);
    for (const ExcavatorGroup& g : groups) {
        const QString id = g.excavator.id;
        auto* card = new OutlinedBox;
        card->setObjectName(QStringLiteral("logsheet.hour_unit.") + id);
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 10, 12, 10);
        cv->setSpacing(4);
        auto* first = new QWidget;
        auto* fh = new QHBoxLayout(first);
        fh->setContentsMargins(0, 0, 0, 0);
        auto* fleet = new ElidedLabel(g.excavator.fleetNo);
        fleet->setTextFormat(Qt::PlainText);
        AppTheme::styleText(fleet, t.text.bodyStrong, t.scheme.onSurface);
        fh->addWidget(fleet, 1);
        // Only exactly 1 takes the singular; 0 reads "loads" like any larger number.
        const qint64 loads = c.loadsAt(id, hour);
        fh->addWidget(plainLabel(Fmt::loads(double(loads)) + u' ' +
                                     (loads == 1 ? QStringLiteral("load") : QStringLiteral("loads")),
                                 t.text.bodyFigure, t.scheme.onSurface, false));
        cv->addWidget(first);
        // A missing block and one made of blanks come out the same: "  B12 " gives "block B12",
        // while "   " gives "no block".
        const QString block = g.block.value_or(QString()).trimmed();
        auto* second = mutedSmall((g.material ? g.material->name : QStringLiteral("No material yet")) +
                                      QStringLiteral(" · ") +
                                      (block.isEmpty() ? QStringLiteral("no block") : QStringLiteral("block ") + block),
                                  this);
        second->setObjectName(QStringLiteral("logsheet.hour_unit.words.") + id);
        // Caps the text at two lines plus 2 px, for example 34 px at a line spacing of 16, so a
        // long material or block name is cut off rather than growing the card.
        second->setMaximumHeight(second->fontMetrics().lineSpacing() * 2 + 2);
        cv->addWidget(second);
        if (editable) {
            auto* buttons = new QWidget;
            auto* bh = new QHBoxLayout(buttons);
            bh->setContentsMargins(0, 0, 0, 0);
            bh->setSpacing(4);
            auto* material = lp::stepButton(QStringLiteral("logsheet.hour_unit.material.") + id,
                                            QStringLiteral("Change material"), this);
            auto* blockButton =
                lp::stepButton(QStringLiteral("logsheet.hour_unit.block.") + id, QStringLiteral("Change block"), this);
            // The pickers answer later, when the panel may already have been rebuilt or deleted,
            // so the callbacks hold it weakly and test it. The controller is captured by plain
            // reference and has to outlive the panel.
            QPointer<QWidget> self = this;
            const auto flows = flows_;
            // The group is captured by value because the loop's list is gone by the time of a
            // click; the picker therefore starts from the material this card shows.
            QObject::connect(material, &QPushButton::clicked, material, [self, flows, &c, g, id] {
                if (!flows->pickMaterial) return;
                flows->pickMaterial(self, c, g.material, [&c, id, self](std::optional<Material> picked) {
                    // No pick, or a panel that has gone, ends here before either controller call,
                    // so closing the picker changes nothing.
                    if (!picked || !self) return;
                    c.answerStillOn(id);
                    lp::fire(QStringLiteral("logsheet.panel"), [&c, id, picked] { return c.setMaterial(id, *picked); });
                });
            });
            QObject::connect(blockButton, &QPushButton::clicked, blockButton, [self, flows, &c, g, id] {
                if (!flows->blockFlow) return;
                // Unlike the material, the block is not set here: the flow gets the whole group,
                // and its callback is left with only the answerStillOn call.
                flows->blockFlow(self, c, g, [&c, id, self] {
                    if (self) c.answerStillOn(id);
                });
            });
            bh->addWidget(material);
            bh->addWidget(blockButton);
            bh->addStretch(1);
            cv->addWidget(buttons);
        }
        v->addWidget(card);
    }
    return box;
}

// Translates one step into a rail item: the action becomes the trailing button, the countdown the
// extra line, and the machines, the "more" line and the hour chips become children in that order.
// Which of these a step has is decided by the rules, not here.
QWidget* ShiftPanel::stepRow(const lp::Step& step, bool last, const lp::StepFacts& facts) {
    auto& c = c_;
    const auto flows = flows_;
    QPointer<QWidget> self = this;
    StepRailItem item;
    item.id = step.key;
    item.mark = step.mark;
    item.title = step.title;
    item.detail = step.detail.value_or(QString());
    item.current = step.emphasis;
    if (step.action) {
        QPushButton* b = lp::stepButton(step.action->key, step.action->label, this);
        // The key picks the flow: "plan" starts setPlan and every other step with an action starts
        // settleMissingHours. A new kind of action needs its own branch, or it would land in the
        // second.
        if (step.key == QStringLiteral("plan")) {
            QObject::connect(b, &QPushButton::clicked, b, [self, flows, &c] {
                if (flows->setPlan) flows->setPlan(self, c);
            });
        } else {
            QObject::connect(b, &QPushButton::clicked, b, [self, flows, &c] {
                if (flows->settleMissingHours) flows->settleMissingHours(self, c);
            });
        }
        item.trailing = b;
    }
    if (step.countdown) {
        // The line appears only when the rule returns words. They are computed from the time of
        // this build and do not tick by themselves.
        if (const auto words = lp::countdown(logsheet_rules::closeOutOpensAt(facts.windowEnd), c.now().toLocal())) {
            auto* line = plainLabel(*words, AppThemeContext::appText(this).tinyFigure,
                                    AppThemeContext::scheme(this).onSurfaceVariant, false);
            line->setObjectName(QStringLiteral("logsheet.close_out.countdown"));
            item.extra = line;
        }
    }
    for (const lp::MachineFact& m : step.machines) {
        // Stays null for a user who may not capture, so the row has no button. Otherwise the
        // button is there but greyed out once the status rules out reading.
        QPushButton* read = nullptr;
        if (facts.mayRead) {
            read = lp::stepButton(QStringLiteral("logsheet.read_meter.") + m.id, QStringLiteral("Read"), this);
            read->setEnabled(facts.readEnabled);
            // Only the id is copied for the handler, since the step it comes from does not outlive
            // the build.
            const QString id = m.id;
            QObject::connect(read, &QPushButton::clicked, read, [self, flows, &c, id] {
                if (flows->editHours) flows->editHours(self, c, id);
            });
        }
        item.children << machineRow(m.fleetNo, read);
    }
    // For example, 3 gives "+ 3 more" below the machines that are listed.
    if (step.more > 0) {
        auto* more = mutedSmall(QStringLiteral("+ ") + QString::number(step.more) + QStringLiteral(" more"), this, false);
        more->setObjectName(QStringLiteral("logsheet.step.openings.more"));
        item.children << more;
    }
    if (!step.runs.isEmpty()) {
        QList<QWidget*> chips;
        for (const lp::RunChip& run : step.runs) {
            auto* chip = new RunChipButton(run.label);
            chip->setObjectName(run.key);
            const Instant start = run.start;
            QObject::connect(chip, &QPushButton::clicked, chip, [&c, start] { c.goToHour(start); });
            chips << chip;
        }
        auto* wrap = new QWidget;
        wrap->setObjectName(QStringLiteral("logsheet.step.hours.runs"));
        auto* flow = new QVBoxLayout(wrap);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        // Rows of at most three chips: they wrap within the panel's width.
        QHBoxLayout* row = nullptr;
        // A row starts at chips 0, 3, 6 and so on, and a stretch closes it after its third chip or
        // the last one, which keeps the chips to the left. Five chips give rows of three and two;
        // with six, the last chip meets both conditions but still adds one stretch.
        for (int i = 0; i < chips.size(); ++i) {
            if (i % 3 == 0) {
                row = new QHBoxLayout;
                row->setSpacing(6);
                flow->addLayout(row);
            }
            row->addWidget(chips[i]);
            if (i % 3 == 2 || i == chips.size() - 1) row->addStretch(1);
        }
        item.children << wrap;
    }
    auto* row = new StepRailRow(item, last, QStringLiteral("logsheet.step."));
    // The title and detail wrap within the panel and show record texts as written.
    for (QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // Titles that sit one level down, inside a child widget, need the same treatment. Matching on
    // the name "step.title" leaves the other labels there, such as the fleet numbers, in their
    // one-line form.
    for (QWidget* line : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QLabel* label : line->findChildren<QLabel*>(QStringLiteral("step.title"), Qt::FindDirectChildrenOnly)) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
        }
    }
    return row;
}

}  // namespace qrd
