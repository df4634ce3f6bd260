/*
 * Supplies the default callbacks of SheetSlots, so the sheet can be drawn without its real views.
 * The sheet facts are either worked out from the controller's rows and rollovers or answered with
 * a fixed "none" or false. The card slot builds a small grid from a group's lines, and the panel
 * slot an empty named card. Slots that standIns() does not set stay empty std::functions, so a
 * caller has to test one before calling it.
 */
#include "app/modules/logsheet/views/logsheet_slots.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/common/section_card.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/logsheet/views/logsheet_notices.h"

namespace qrd {

namespace {

using logsheet_views::plainLabel;

// The hour's figures from its rows: whether a load or a stood row answers it.
HourSummary summaryFromRows(LogsheetController& c, const Instant& hour) {
    HourSummary h;
    h.hour = hour;
    h.hasShift = c.isStarted();
    h.state = c.stateOf(hour);
    for (const ProductionTransaction& row : c.rowsAt(hour)) {
        // The two flags do not exclude each other: a stood row beside a row of 3 loads gives stood
        // and captured both true, with loads 3. An hour without rows keeps the defaults of
        // HourSummary.
        if (row.kind == TransactionKind::stood) h.stood = true;
        else h.captured = true;
        if (row.kind != TransactionKind::stood) h.loads += row.loads;
    }
    return h;
}

// A plain card of the unit: its fleet number over its hour grid.
QWidget* standInCard(LogsheetController& c, const ExcavatorGroup& group, FormFactor form) {
    const GridMetrics& m = GridMetrics::of(form);
    const QList<Instant> hours = c.hours();
    const Instant selected = c.selectedHour();
    // Stays -1 when the selected hour is not among the sheet's hours; then no heading is bold and,
    // in the compact form, all of them are short.
    int focus = -1;
    for (int i = 0; i < hours.size(); ++i) {
        if (LogsheetController::sameSlot(hours[i], selected)) focus = i;
    }
    // Gives back a factory, not a label: the widget is made when the grid calls it, so text and
    // weight are captured by value to outlive this function.
    const auto text = [](const QString& t, bool strong = false) {
        return [t, strong]() -> QWidget* {
            auto* label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setText(t);
            if (strong) {
                QFont f = label->font();
                f.setBold(true);
                label->setFont(f);
            }
            return label;
        };
    };
    QList<GridRow> rows;
    GridRow head;
    head.header = true;
    head.focus = focus;
    head.name = text(QStringLiteral("TRUCK"));
    // In the compact form the hours out of focus shrink to two digits, so 14:00 reads "14", while
    // the focused one keeps its full heading.
    for (int i = 0; i < hours.size(); ++i)
        head.cells << text(m.compact && i != focus ? hours[i].toLocal().toQDateTime().toString(QStringLiteral("HH"))
                                                   : LogsheetController::hourHead(hours[i]),
                           i == focus);
    head.loadsTotal = text(QStringLiteral("LOADS"));
    head.bcmTotal = text(QStringLiteral("BCM"));
    rows << head;
    for (const HourLine& line : group.rows) {
        GridRow r;
        r.focus = focus;
        r.name = text(line.truck.fleetNo, true);
        // Hours out of focus get an empty label instead of no cell, so a truck row has as many
        // cells as the heading.
        for (int i = 0; i < hours.size(); ++i)
            r.cells << (i == focus ? text(Fmt::loads(double(line.loads)), true) : text(QString()));
        r.loadsTotal = text(Fmt::loads(double(line.loads)));
        r.bcmTotal = text(Fmt::bcm(line.bcm));
        r.selected = c.selectedTruck() && *c.selectedTruck() == line.truck.id;
        rows << r;
    }
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto& t = AppThemeContext::of(body);
    auto* title = plainLabel(group.excavator.fleetNo, t.textTheme.titleMedium, t.scheme.onSurface, false);
    title->setObjectName(QStringLiteral("logsheet.card.title"));
    v->addWidget(title);
    v->addWidget(new StickyGrid(m, rows, {}));
    auto* card = new PanelCard(body);
    card->setObjectName(QStringLiteral("logsheet.card.") + group.excavator.id);
    return card;
}

}  // namespace

SheetSlots SheetSlots::standIns() {
    SheetSlots s;
    s.hourSummary = summaryFromRows;
    s.breakNoteFor = [](LogsheetController&, const Instant&) { return std::optional<QString>(); };
    s.hasRollovers = [](LogsheetController& c) {
        const QString shift = c.shiftId();
        // Without a shift id there is nothing to match, and a rollover whose own shiftId is empty
        // must not count as a hit.
        if (shift.isEmpty()) return false;
        for (const Rollover& r : c.rollovers()) {
            if (r.shiftId == shift) return true;
        }
        return false;
    };
    s.hasRolloverChoices = [](LogsheetController&) { return false; };
    s.planMissing = [](LogsheetController&) { return false; };
    s.planEditable = [](LogsheetController&) { return false; };
    s.card = standInCard;
    s.panel = [](LogsheetController&) -> QWidget* {
        auto* panel = new PanelCard(new QWidget);
        panel->setObjectName(QStringLiteral("logsheet.panel"));
        return panel;
    };
    return s;
}

}  // namespace qrd
