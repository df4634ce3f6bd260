/*
 * Builds the panel for one truck at the sheet's selected hour: where it works, its meter readings,
 * its loads hour by hour, and the actions open to the user. build() reads everything from the
 * controller and lays it out from top to bottom, using meterCard and hoursCard for the two cards
 * in the middle. Button handlers run long after build() has returned, so they keep copies of the
 * machine, line or hour they were drawn for. Dialogs are reached through the shared PanelFlows,
 * whose answers for a move or a correction come back by callback and are then filed with the
 * controller through lp::fire.
 */
#include "app/modules/logsheet/views/truck_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_panel_rules.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;
namespace lp = logsheet_panel;

namespace {

// One hour of the hours card: 30 px, a thin rule under it, a fill when it
// is the selected hour.
class HourRowView : public TapRow {
public:
    // The fixed 30 px matches the SHIFT row at the foot of the hours card, so the list keeps one
    // rhythm.
    HourRowView(std::function<void()> onTap, bool selected) : TapRow(std::move(onTap)), selected_(selected) {
        setFixedHeight(30);
    }

protected:
    // The fill goes down before the rule, or the selected row would lose its bottom line. The
    // painter is ended before TapRow paints because Qt allows one active painter on a widget at a
    // time.
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const auto& a = AppThemeContext::appColors(this);
        if (selected_) p.fillRect(rect(), a.infoContainer);
        p.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::scheme(this).outlineVariant);
        p.end();
        TapRow::paintEvent(e);
    }

private:
    bool selected_;
};

// Makes a button without a parent; the layout it is added to gives it one. The key becomes its
// object name. Auto-default is off so that Enter in a surrounding dialog does not press it.
QPushButton* actionButton(const QString& key, const QString& label, const QIcon& icon = {}) {
    auto* b = new QPushButton(icon, label);
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// The panel keeps the truck's id, not the machine, and looks it up again at each build. The flows
// are held by shared pointer so that a handler can keep them alive by itself.
TruckPanel::TruckPanel(LogsheetController& controller, QString truckId, std::shared_ptr<PanelFlows> flows,
                       QWidget* parent)
    : PanelView(controller, parent), truckId_(std::move(truckId)), flows_(std::move(flows)) {
    watchSheet();
}

QWidget* TruckPanel::build() {
    // Handlers below capture this reference by reference, which binds them to the controller
    // itself and not to the local name. They stay valid after build() returns, as long as the
    // controller lives.
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* scroll = new PanelScroll(QStringLiteral("logsheet.truck"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setBody(content);
    // The controller may no longer know the id. The scroll area is then returned with an empty
    // body, and nothing below has to deal with a missing truck.
    const std::optional<Machine> truck = c.machine(truckId_);
    if (!truck) return scroll;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    const Instant hour = c.selectedHour();
    // Finds the first group with this truck among its rows, and the row itself. Both are copied,
    // since the list they come from is gone after the loop. Both stay empty when the truck is not
    // on the hour.
    std::optional<ExcavatorGroup> group;
    std::optional<HourLine> hourLine;
    for (const ExcavatorGroup& g : c.groupsFor(hour)) {
        for (const HourLine& l : g.rows) {
            if (l.truck.id == truckId_) {
                group = g;
                hourLine = l;
                break;
            }
        }
        // The inner break leaves the row loop alone; this one ends the search over the groups.
        if (group) break;
    }
    // Two gates: takes asks whether the hour accepts captures, and editable also needs an unlocked
    // sheet. Move and change hang on editable, while remove and correct look at takes.
    const bool takes = c.canCaptureInto(hour);
    const bool editable = !c.isLocked() && takes;

    // 1-2. Header and where the truck is.
    v->addWidget(lp::bodyHeader(truck->fleetNo, QStringLiteral("logsheet.truck.title"), c.readOnly(),
                                QStringLiteral("logsheet.truck.close"), [&c] { c.selectTruck(std::nullopt); }));
    auto* under = plainLabel(group ? QStringLiteral("under ") + group->excavator.fleetNo + QStringLiteral(" this hour")
                                   : QStringLiteral("not under a loading unit this hour"),
                             t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
    under->setObjectName(QStringLiteral("logsheet.truck.under"));
    v->addWidget(under);

    // 3-4. The meter and the hours.
    v->addWidget(meterCard(*truck));
    v->addWidget(hoursCard(*truck));

    // Turns null when the panel is destroyed, which can happen while a dialog is still open.
    // Handlers test it before they act on a late answer.
    QPointer<QWidget> self = this;
    const auto flows = flows_;
    const Machine theTruck = *truck;
    // 5. Move and change.
    if (editable) {
        auto* move = actionButton(QStringLiteral("logsheet.truck.move"), QStringLiteral("Move to another loading unit"),
                                  shellIcon(QStringLiteral("swap"), 18, t.scheme.onSurface));
        // The loading unit the truck is under now, handed to moveChoicesFor; an empty id stands
        // for none.
        const std::optional<QString> current = group ? std::optional(group->excavator.id) : std::nullopt;
        // The button is also the connection's context, so the handler goes when the button does.
        // Whether a flow is set is checked at the click, so the button shows even without one.
        QObject::connect(move, &QPushButton::clicked, move, [self, flows, &c, theTruck, current, hour] {
            if (!flows->pickExcavator) return;
            flows->pickExcavator(self, QStringLiteral("Move ") + theTruck.fleetNo + QStringLiteral(" to"),
                                 c.siteCode() + QStringLiteral(" · ") + LogsheetController::hourLabel(hour),
                                 c.moveChoicesFor(hour, current.value_or(QString())),
                                 [self, &c, theTruck](std::optional<QString> unit) {
                                     // Nothing is filed when the picker was dismissed or the panel
                                     // has gone in the meantime.
                                     if (!unit || !self) return;
                                     lp::fire(QStringLiteral("logsheet.truck"),
                                              [&c, unit, theTruck] { return c.addTruck(*unit, theTruck); });
                                 });
        });
        v->addWidget(move);
        // Swapping the truck is offered just while its line has nothing logged. The test on
        // hourLine must come first, because the line is dereferenced after it.
        if (hourLine && c.nothingLoggedOn(*hourLine)) {
            auto* change = actionButton(QStringLiteral("logsheet.truck.change"), QStringLiteral("Change truck"));
            const HourLine line = *hourLine;
            QObject::connect(change, &QPushButton::clicked, change, [self, flows, &c, line] {
                if (flows->changeTruck) flows->changeTruck(self, c, line);
            });
            v->addWidget(change);
        }
    }

    // 6. The remove block.
    const bool withLoads = hourLine && c.truckRemovalPreview(*hourLine).loads != 0;
    auto* remove = actionButton(QStringLiteral("logsheet.truck.remove"),
                                withLoads ? QStringLiteral("Remove ") + truck->fleetNo + QStringLiteral(" and its loads")
                                          : QStringLiteral("Remove from this hour"),
                                shellIcon(QStringLiteral("delete"), 18, t.colors.danger));
    // Replaces the outlined look set by actionButton.
    remove->setProperty("variant", QStringLiteral("text"));
    AppTheme::setInk(remove, t.colors.danger);
    // The button stays visible when it cannot be used, and the note under it then says why.
    remove->setEnabled(hourLine && takes);
    if (hourLine) {
        const HourLine line = *hourLine;
        QObject::connect(remove, &QPushButton::clicked, remove, [self, flows, &c, line] {
            if (flows->removeTruck) flows->removeTruck(self, c, line);
        });
    }
    v->addWidget(remove);
    // Being absent from the hour is reported ahead of a closed hour. The text stays empty, and no
    // note is added, when removal is possible or the controller gives no reason.
    QString why;
    if (!hourLine)
        why = truck->fleetNo + QStringLiteral(" is not on ") + LogsheetController::hourLabel(hour) +
              QStringLiteral(". Move the ruler to an hour it hauled to take it off there.");
    else if (!takes)
        why = c.reasonFor(hour).value_or(QString());
    if (!why.isEmpty()) {
        auto* note = plainLabel(why, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        note->setObjectName(QStringLiteral("logsheet.truck.remove.note"));
        v->addWidget(note);
    }

    // 7. The correction, for approvers: disabled, with the reason, while
    // the hour takes no captures (a signed shift).
    if (hourLine && c.canApprove()) {
        auto* correct = actionButton(QStringLiteral("logsheet.truck.correct"), QStringLiteral("Correct a load with a reason"),
                                     shellIcon(QStringLiteral("edit"), 18, t.scheme.onSurface));
        correct->setEnabled(takes);
        if (!takes) correct->setToolTip(c.reasonFor(hour).value_or(QString()));
        // The correction is filed against the line as it was drawn, even if the sheet changes
        // while the dialog is open.
        const HourLine line = *hourLine;
        QObject::connect(correct, &QPushButton::clicked, correct, [self, flows, &c, line] {
            if (!flows->askCorrection) return;
            // The dialog is given the line's loads and the fleet number. Its answer is a number
            // and a text, passed on to correct() as they are; no answer files nothing.
            flows->askCorrection(self, line.loads, line.truck.fleetNo,
                                 [self, &c, line](std::optional<std::pair<qint64, QString>> change) {
                                     if (!change || !self) return;
                                     lp::fire(QStringLiteral("logsheet.truck"), [&c, line, change] {
                                         return c.correct(line, change->first, change->second);
                                     });
                                 });
        });
        v->addWidget(correct);
    }
    // Takes up the spare height, so the blocks stay together at the top.
    v->addStretch(1);
    return scroll;
}

// Shows opening, closing and hours worked, then the button for the opening reading if the selected
// hour can be edited. The closing reading has no button here, just a note while it is missing.
QWidget* TruckPanel::meterCard(const Machine& truck) {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(plainLabel(QStringLiteral("METER"), t.text.sectionLabel, t.scheme.onSurfaceVariant, false));
    const auto opening = c.liveReading(truck.id, MeterKind::opening);
    const auto closing = c.liveReading(truck.id, MeterKind::closing);
    const auto hours = c.hoursWorkedFor(truck.id);
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("OPENING"), lp::meterText(opening)},
        {QStringLiteral("CLOSING"), lp::meterText(closing)},
        {QStringLiteral("HOURS WORKED"), hours ? Fmt::hours(*hours) + QStringLiteral(" h") : QStringLiteral("——")},
    };
    // Matched to rows by index to form the object names, so both arrays must keep the same order
    // and length.
    const QString keys[] = {QStringLiteral("opening"), QStringLiteral("closing"), QStringLiteral("hours")};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = plainLabel(rows[i].first, t.text.caption, t.scheme.onSurfaceVariant, true);
        // One width for the labels makes the three figures start at the same place.
        label->setFixedWidth(74);
        h->addWidget(label);
        auto* value = plainLabel(rows[i].second, t.text.bodyFigure, t.scheme.onSurface, false);
        value->setObjectName(QStringLiteral("logsheet.meter.value.") + keys[i]);
        h->addWidget(value, 1);
        v->addWidget(row);
    }
    // The same condition as editable in build(), asked of the controller again.
    if (!c.isLocked() && c.canCaptureInto(c.selectedHour())) {
        auto* b = actionButton(QStringLiteral("logsheet.meter.truck.") + truck.id,
                               opening ? QStringLiteral("Edit opening reading") : QStringLiteral("Take opening reading"),
                               shellIcon(QStringLiteral("timer"), 18, t.scheme.onSurface));
        QPointer<QWidget> self = this;
        const auto flows = flows_;
        // Copied because the truck reference belongs to build() and is gone by the time of a
        // click.
        const QString id = truck.id;
        QObject::connect(b, &QPushButton::clicked, b, [self, flows, &c, id] {
            if (flows->editHours) flows->editHours(self, c, id);
        });
        v->addWidget(b);
    }
    if (!closing) {
        auto* note = plainLabel(QStringLiteral("The closing reading is taken when the shift is sent up, at the "
                                               "hand-over, while the dial still shows this shift."),
                                t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        note->setObjectName(QStringLiteral("logsheet.meter.closing_note"));
        v->addWidget(note);
    }
    PanelCardOptions look;
    look.inset = 12;
    auto* card = new PanelCard(body, look);
    card->setObjectName(QStringLiteral("logsheet.truck.meter"));
    return card;
}

// Lists the shift's hours, one tappable row each, and adds up the truck's loads on the way for the
// SHIFT row. Tapping a row moves the sheet to that hour.
QWidget* TruckPanel::hoursCard(const Machine& truck) {
    auto& c = c_;
    const auto& t = AppThemeContext::of(this);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const Instant selected = c.selectedHour();
    qint64 total = 0;
    for (const Instant& h : c.hours()) {
        const bool isSelected = LogsheetController::sameSlot(h, selected);
        // The hour is captured by value, since the loop's reference does not outlive its turn.
        auto* row = new HourRowView([&c, h] { c.goToHour(h); }, isSelected);
        // Named by the local hour: a row for 14:00 local time ends in ".14".
        row->setObjectName(QStringLiteral("logsheet.truck.hour.") + QString::number(h.toLocal().time().hour()));
        auto* rh = new QHBoxLayout(row);
        rh->setContentsMargins(8, 0, 8, 0);
        rh->setSpacing(6);
        rh->addWidget(plainLabel(LogsheetController::hourHead(h), t.textTheme.bodySmall, t.scheme.onSurface, false));
        rh->addStretch(1);
        // Looks for the group that holds the truck in this hour and stops there, whether or not it
        // has a comment. The comment belongs to the loading unit and the hour, so trucks under the
        // same unit show the same one.
        for (const ExcavatorGroup& g : c.groupsFor(h)) {
            bool holds = false;
            for (const HourLine& l : g.rows) holds = holds || l.truck.id == truck.id;
            if (!holds) continue;
            if (const auto comment = c.hourNote(g.excavator.id, h)) {
                auto* icon = new QLabel;
                icon->setObjectName(QStringLiteral("logsheet.truck.hour.comment"));
                icon->setPixmap(shellIcon(QStringLiteral("comment"), 14, t.scheme.onSurfaceVariant).pixmap(14, 14));
                icon->setToolTip(*comment);
                rh->addWidget(icon);
            }
            break;
        }
        QString figure;
        QColor ink = t.scheme.onSurface;
        // Four outcomes: an upcoming hour stays blank, an hour without the truck gets a faint
        // dash, an hour with it but no loads gets a faint figure, and loads show in full ink. With
        // 4 loads, then 0, then an absence, then an upcoming hour, the total is 4.
        if (c.stateOf(h) != HourState::upcoming) {
            if (c.truckOnHour(h, truck.id)) {
                const qint64 loads = c.truckLoadsAt(h, truck.id);
                total += loads;
                figure = Fmt::loads(double(loads));
                if (loads == 0) ink = t.colors.faint;
            } else {
                figure = QStringLiteral("—");
                ink = t.colors.faint;
            }
        }
        auto* value = plainLabel(figure, t.text.bodyFigure, ink, false);
        value->setObjectName(QStringLiteral("logsheet.truck.hour.value"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rh->addWidget(value);
        v->addWidget(row);
    }
    // Repeats the height and side margins of the hour rows, so the total lines up under their
    // figures.
    auto* shiftRow = new QWidget;
    shiftRow->setFixedHeight(30);
    auto* sh = new QHBoxLayout(shiftRow);
    sh->setContentsMargins(8, 0, 8, 0);
    sh->addWidget(plainLabel(QStringLiteral("SHIFT"), t.text.sectionLabel, t.scheme.onSurfaceVariant, false));
    sh->addStretch(1);
    auto* sum = plainLabel(Fmt::loads(double(total)), t.text.bodyFigure, t.scheme.onSurface, false);
    sum->setObjectName(QStringLiteral("logsheet.truck.shift_total"));
    sh->addWidget(sum);
    v->addWidget(shiftRow);
    PanelCardOptions look;
    look.inset = 8;
    auto* card = new PanelCard(body, look);
    card->setObjectName(QStringLiteral("logsheet.truck.hours"));
    return card;
}

}  // namespace qrd
