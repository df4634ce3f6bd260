/*
 * Turns one unit's card data into grid rows: the hour heads, earlier materials, a truck's hours,
 * the all-trucks sums and the split by kind. Each row function reads the controller at once and
 * keeps the results in lambdas that build the widgets later. Beside them it sets text keys made
 * from the same values and, for some parts, takes that write new values into a widget already
 * built. A value that a maker draws therefore belongs in its key, and in its take if it has one.
 * Taps go back to the controller or start a flow through CardFlows.
 */
#include "app/modules/logsheet/views/card_rows.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/common/layout_builders.h"
#include "app/components/icons/app_icons.h"
#include "app/components/icons/machine_glyph.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/card_flows.h"
#include "app/modules/logsheet/views/card_rules.h"
#include "app/modules/logsheet/views/factor_chain.h"
#include "app/components/data/app_data_grid.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/logsheet_widgets.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace {

// Called inside the makers, so a part reads the theme at the moment it is built, not when its row
// was described.
const AppThemeData& theme() { return AppThemeContext::of(nullptr); }

// What a text part is made with, but its text.
const char* const kTextLook = "qrd.textLook";
// A kind row's hour cell: its loads over its BCM.
const char* const kKindCell = "qrd.kindCell";
// Packs the look into one number: the alignment from bit 2 up, muted in bit 1, label in bit 0.
// Muted, right-aligned text that is no label gives 2 << 2 | 2 | 0 = 10.
int textLook(bool isMuted, Qt::Alignment align, bool label) {
    return int(align) << 2 | (isMuted ? 2 : 0) | (label ? 1 : 0);
}

// Stamps the label with its look, which retext checks later. The text is moved into the lambda
// because the maker runs after the caller's string may be gone.
GridRow::Make text(QString t, bool isMuted = false, Qt::Alignment align = Qt::AlignCenter, bool label = false) {
    return [t = std::move(t), isMuted, align, label]() -> QWidget* {
        const AppThemeData& th = theme();
        QLabel* l = plainLabel(t, label ? th.text.sectionLabel : th.text.cellFigure,
                               isMuted ? th.scheme.onSurfaceVariant : th.scheme.onSurface, false);
        // A plain left or right alignment says nothing about the vertical, so centring is added
        // here; Qt::AlignCenter has it already.
        l->setAlignment(align | Qt::AlignVCenter);
        l->setProperty(kTextLook, textLook(isMuted, align, label));
        return l;
    };
}

// The take of a part text(t, …) makes: a text part of the same look shows t.
GridRow::Take retext(QString t, bool isMuted = false, Qt::Alignment align = Qt::AlignCenter, bool label = false) {
    // Only the text is replaced; font, colour and alignment stay as built. That is why the look
    // has to match, and why a row must give text and retext the same arguments.
    return [t = std::move(t), look = textLook(isMuted, align, label)](QWidget* part) {
        auto* l = qobject_cast<QLabel*>(part);
        const QVariant was = l ? l->property(kTextLook) : QVariant();
        // A null part, a part that is no label and a label without the stamp all end here with an
        // invalid variant. The validity test comes first because toInt would turn that into 0, a
        // number like any look.
        if (!was.isValid() || was.toInt() != look) return false;
        l->setText(t);
        return true;
    };
}

// One or two small muted lines, held in the middle of the height by a stretch above and below. An
// empty bottom adds no second label, so a single line is centred by itself.
GridRow::Make lines(QString top, QString bottom, Qt::Alignment align = Qt::AlignRight) {
    return [top = std::move(top), bottom = std::move(bottom), align]() -> QWidget* {
        const AppThemeData& th = theme();
        auto* box = new QWidget;
        QLabel* a = plainLabel(top, th.text.sectionLabel, th.scheme.onSurfaceVariant, false);
        a->setAlignment(align);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        column->addWidget(a);
        if (!bottom.isEmpty()) {
            QLabel* b = plainLabel(bottom, th.text.sectionLabel, th.scheme.onSurfaceVariant, false);
            b->setAlignment(align);
            column->addWidget(b);
        }
        column->addStretch(1);
        return box;
    };
}

GridRow::Make empty() {
    return [] { return new QWidget; };
}

// Milliseconds, as the by-hour maps of a kind tally are looked up in kindRows. PartKey writes
// instants in microseconds, so the two numbers can't stand in for each other.
qint64 hourKey(const Instant& h) { return h.msecsSinceEpoch(); }

// The local hour in two digits on the 24-hour clock, such as 07 or 14.
QString hh(const Instant& h) { return h.toLocal().toQDateTime().toString(QStringLiteral("HH")); }

}  // namespace

// The mark after each value keeps neighbours apart: without it "1" then "23" and "12" then "3"
// would both read 123. An empty value still leaves its mark, so later values keep their place.
PartKey& PartKey::operator<<(const QString& v) {
    text_ += v;
    text_ += u'\x1f';
    return *this;
}
PartKey& PartKey::operator<<(bool v) { return *this << (v ? QStringLiteral("1") : QStringLiteral("0")); }
PartKey& PartKey::operator<<(int v) { return *this << QString::number(v); }
PartKey& PartKey::operator<<(qint64 v) { return *this << QString::number(v); }
// Seventeen significant digits tell any two different doubles apart, so even a change too small to
// be displayed gives another key.
PartKey& PartKey::operator<<(double v) { return *this << QString::number(v, 'g', 17); }
PartKey& PartKey::operator<<(const Instant& v) { return *this << qint64(v.microsSinceEpoch()); }
// Spells out the line, its truck and the hour's figures, since the live cell is handed the whole
// HourLine. A field added to the line and drawn there has to be added here too, or its change
// leaves the key as it was.
PartKey& PartKey::operator<<(const HourLine& v) {
    const LogsheetLine& l = v.line;
    return *this << l.id << l.shiftId << l.hourSlot << l.excavatorId << l.truckId << l.materialId << l.block << l.factor
                 << l.endDate << l.updatedAt << l.primaryKey << v.truck.id << v.truck.fleetNo << v.saved << v.loads
                 << v.bcm << v.movedFrom;
}

// Builds the heading. In the compact layout only the selected hour keeps its full head and the
// others shrink to two digits; the wide layout gives each hour the full head.
GridRow headRow(const CardGridInputs& in) {
    LogsheetController& c = *in.cell.controller;
    GridRow row;
    row.header = true;
    row.focus = in.focus;
    row.name = text(QStringLiteral("TRUCK"), true, Qt::AlignLeft, true);
    const bool compact = in.metrics->compact;
    row.key = PartKey() << QStringLiteral("head") << compact;
    row.nameKey = QStringLiteral("TRUCK");
    for (int i = 0; i < in.hours.size(); ++i) {
        const Instant h = in.hours[i];
        const bool selected = LogsheetController::sameSlot(h, in.selected);
        const QString headText = !in.metrics->compact || selected ? LogsheetController::hourHead(h) : hh(h);
        const bool breakCloses = c.breakClosesHour(h);
        // Holds copies, because the maker runs after this loop and its locals are gone.
        row.cells << [cell = in.cell, h, headText, selected, breakCloses] {
            return hourHead(cell, h, headText, selected, breakCloses);
        };
        row.cellKeys << (PartKey() << h << headText << selected << breakCloses);
    }
    // The total heads depend on nothing but the layout, which the row key already carries, so all
    // three share it.
    row.loadsKey = row.bcmKey = row.key;
    // Compact shows the one word LOADS; wide shows SHIFT over LOADS. The BCM head follows the same
    // pattern.
    row.loadsTotal = lines(compact ? QStringLiteral("LOADS") : QStringLiteral("SHIFT"),
                           compact ? QString() : QStringLiteral("LOADS"));
    row.bcmTotal = lines(compact ? QStringLiteral("BCM") : QStringLiteral("SHIFT"),
                         compact ? QString() : QStringLiteral("BCM"));
    return row;
}

// Says "Until" with the clock time when the last load fell inside the given hour, else "Earlier",
// also when there is no time at all.
QString foldedLabel(const std::optional<Instant>& lastAt, const Instant& hour) {
    if (lastAt) {
        const qint64 at = lastAt->microsSinceEpoch();
        const qint64 start = hour.microsSinceEpoch();
        // The hour runs from its start up to but not including the next: for 09:00, a load at
        // 09:59 counts and one at 10:00 doesn't. The cast comes before the product because
        // 3,600,000,000 microseconds don't fit in 32 bits.
        if (at >= start && at < start + qint64(3600) * 1000000) return QStringLiteral("Until ") + card_rules::clockTime(*lastAt);
    }
    return QStringLiteral("Earlier");
}

// Gives each folded group a row of its own with its loads in the focus column alone. The other
// hours and both totals stay blank, and a group list that is empty gives no rows.
QList<GridRow> foldedRows(const CardGridInputs& in) {
    QList<GridRow> out;
    for (const FoldedGroup& f : in.group.folded) {
        GridRow row;
        row.focus = in.focus;
        const QString kind = card_rules::kindWord(f.material.kind);
        const QString top = foldedLabel(f.lastAt, in.selected) + QStringLiteral(" · ") + kind;
        const QString name = f.material.name;
        row.name = [top, name]() -> QWidget* {
            const AppThemeData& th = theme();
            auto* box = new QWidget;
            box->setLayout(Column{plainLabel(top, th.text.caption, th.scheme.onSurfaceVariant, false),
                                  plainLabel(name, th.text.caption, th.scheme.onSurfaceVariant, false)}
                               .build());
            return box;
        };
        for (int i = 0; i < in.hours.size(); ++i) {
            row.cells << (i == in.focus ? text(Fmt::fixed(double(f.loads), 0), true) : empty());
            row.cellKeys << (i == in.focus ? QString::number(f.loads) : QStringLiteral("-"));
        }
        row.loadsTotal = empty();
        row.bcmTotal = empty();
        // The row's position is part of the key, so two folded groups of the same material still
        // get different keys.
        row.key = PartKey() << QStringLiteral("folded") << f.material.id << int(out.size());
        row.nameKey = PartKey() << top << name;
        row.loadsKey = row.bcmKey = QStringLiteral("-");
        out << row;
    }
    return out;
}

// Describes one truck's row. The name part and the focus cell follow the truck's line on the
// selected hour, while the totals and the other cells are asked of the controller hour by hour, so
// a truck with no line now still shows its earlier loads.
GridRow truckRow(const CardGridInputs& in, const Machine& truck) {
    LogsheetController& c = *in.cell.controller;
    const QString unitId = in.cell.unitId;
    std::optional<HourLine> hourLine;
    // The search runs to the end, so if the truck had two lines in the group the last would be
    // used.
    for (const HourLine& l : in.group.rows) {
        if (l.truck.id == truck.id) hourLine = l;
    }
    const HourState selectedState = c.stateOf(in.selected);
    qint64 loadsTotal = 0;
    double bcmTotal = 0;
    for (const Instant& h : in.hours) {
        loadsTotal += c.cellLoads(h, unitId, truck.id);
        bcmTotal += c.cellBcm(h, unitId, truck.id);
    }
    GridRow row;
    row.focus = in.focus;
    const std::optional<QString> movedFrom = hourLine ? hourLine->movedFrom : std::nullopt;
    const bool hasLine = hourLine.has_value();
    // Hours worked are asked for only when the truck has a line on the hour; otherwise the name
    // part says it isn't here.
    const std::optional<double> worked = hasLine ? c.hoursWorkedFor(truck.id) : std::nullopt;
    const bool noOpening = !c.liveReading(truck.id, MeterKind::opening).has_value();
    const std::optional<double> factor = hourLine ? std::optional<double>(hourLine->line.factor) : std::nullopt;
    // The group's material holds for the factor only while the group is on the hour.
    const std::optional<Material> material = in.group.thisHour ? in.group.material : std::nullopt;
    // The lambdas keep this pointer, since capturing c by value would mean copying the controller.
    // The controller therefore has to outlive the row and its parts.
    LogsheetController* controller = &c;
    // Holds what the name part draws from. A missing material goes in as an empty id and factor 0,
    // so leaving the hour changes the key.
    row.nameKey = PartKey() << truck.id << truck.fleetNo << int(truck.machineClass) << movedFrom << hasLine << worked
                            << noOpening << factor << (material ? material->id : QString())
                            << (material ? material->defaultFactor : 0.0);
    row.name = [truck, movedFrom, hasLine, worked, noOpening, factor, material, unitId, controller]() -> QWidget* {
        const AppThemeData& th = theme();
        auto* box = new QWidget;
        QLabel* fleet = plainLabel(truck.fleetNo, th.text.bodyStrong, th.scheme.onSurface, false);
        fleet->setObjectName(QStringLiteral("logsheet.truck.name.") + truck.id);
        auto* topRow = new QHBoxLayout;
        topRow->setSpacing(6);
        topRow->addWidget(new MachineGlyph(truck.machineClass, 14, th.scheme.onSurfaceVariant));
        topRow->addWidget(fleet);
        if (noOpening) {
            auto* mark = new ConIcon(QStringLiteral("assets/icons/ui/timer.svg"), 12, th.scheme.onSurfaceVariant);
            mark->setObjectName(QStringLiteral("logsheet.opening.mark.") + truck.id);
            mark->setToolTip(QStringLiteral("No opening reading yet"));
            topRow->addWidget(mark);
        }
        topRow->addStretch(1);
        QLabel* second = nullptr;
        // The move comes first, so a truck that was moved shows where from and not its hours
        // worked. A truck with a line but no worked figure gets no second text.
        if (movedFrom) {
            second = plainLabel(QStringLiteral("moved from ") + *movedFrom, th.text.caption, th.colors.info, false);
        } else if (hasLine) {
            if (worked) second = plainLabel(Fmt::hours(*worked) + QStringLiteral(" h worked"), th.text.caption,
                                            th.scheme.onSurfaceVariant, false);
        } else {
            second = plainLabel(QStringLiteral("not here this hour"), th.text.caption, th.scheme.onSurfaceVariant, false);
        }
        if (second) second->setObjectName(QStringLiteral("logsheet.truck.line.") + truck.id);
        auto* factorLine = new TruckFactorLine(
            {.controller = controller, .unitId = unitId, .truck = truck, .material = material, .captured = factor,
             .oneLine = true});
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        column->addLayout(topRow);
        if (second) column->addWidget(second);
        column->addWidget(factorLine);
        column->addStretch(1);
        return box;
    };
    for (int i = 0; i < in.hours.size(); ++i) {
        const Instant h = in.hours[i];
        const bool onPair = c.onHour(h, unitId, truck.id);
        if (i == in.focus) {
            // Either sign makes the cell live: a line in the group's rows, or the controller
            // having the truck on this hour. In the second case lineFor supplies the line.
            if (hasLine || onPair) {
                // The line and the state come from the selected hour while the key below holds h,
                // so the focus index must point at the selected hour's column.
                const HourLine live = hourLine ? *hourLine : c.lineFor(in.selected, unitId, truck);
                row.cells << [cell = in.cell, live, may = in.mayCapture, selectedState, m = in.metrics] {
                    return static_cast<QWidget*>(new LiveCell(cell, live, may, selectedState, *m));
                };
                // Takes are matched to cells by index, and the cells before this one added none.
                // Resizing pads the gap: with focus 3, three empty takes come first and this one
                // lands at index 3.
                row.cellTakes.resize(i);
                // Gives false when the part is no live cell or when the cell itself refuses the
                // new line.
                row.cellTakes << [live, may = in.mayCapture, selectedState](QWidget* part) {
                    auto* shown = qobject_cast<LiveCell*>(part);
                    return shown && shown->take(live, may, selectedState);
                };
                // The live cell reads whether the hour takes captures, its breaks and refusal when made.
                row.cellKeys << (PartKey() << QStringLiteral("live") << h << live << in.mayCapture << int(selectedState)
                                           << c.canCaptureInto(h) << c.breakClosesHour(h) << c.reasonFor(in.selected));
            } else {
                // The face never exceeds the row: with a row height of 50, compact gets 50 instead
                // of 56, and wide keeps its 44.
                const int face = std::min(in.metrics->compact ? 56 : 44, in.metrics->rowHeight);
                row.cells << [cell = in.cell, truck, h, face] { return notOnHourCell(cell, truck, h, true, face); };
                // The maker isn't given whether the hour takes captures, yet the key records it,
                // so opening or closing the hour changes the key.
                row.cellKeys << (PartKey() << QStringLiteral("dash") << h << face << c.canCaptureInto(h));
            }
        } else if (c.stateOf(h) == HourState::upcoming) {
            // An upcoming hour is hatched even if the truck is already on it, as this test comes
            // before the one for the pair. Compact adds the same 12 that extraHeight gives the
            // row, so a height of 44 makes a box of 56.
            const QSize size(in.metrics->hourWidth, in.metrics->rowHeight + (in.metrics->compact ? 12 : 0));
            row.cells << [size] {
                auto* box = new QWidget;
                box->setObjectName(QStringLiteral("logsheet.hatched"));
                box->setFixedSize(size);
                box->setLayout(Column{new Hatched}.margins(6).build());
                return box;
            };
            row.cellKeys << (PartKey() << QStringLiteral("hatched") << size.width() << size.height());
        } else if (onPair) {
            const qint64 n = c.cellLoads(h, unitId, truck.id);
            const bool closes = c.breakClosesHour(h);
            row.cells << [n, closes] { return pastCell(n, closes); };
            row.cellKeys << (PartKey() << QStringLiteral("past") << n << closes);
        } else {
            row.cells << [cell = in.cell, truck, h] { return notOnHourCell(cell, truck, h, false); };
            row.cellKeys << (PartKey() << QStringLiteral("none") << h);
        }
    }
    // The key is the very text shown, so a change that formatting hides leaves the key alone, and
    // maker, take and key can't disagree.
    row.loadsKey = Fmt::loads(double(loadsTotal));
    row.bcmKey = Fmt::bcm(bcmTotal);
    row.loadsTotal = text(row.loadsKey, false, Qt::AlignRight);
    row.bcmTotal = text(row.bcmKey, false, Qt::AlignRight);
    row.loadsTake = retext(row.loadsKey, false, Qt::AlignRight);
    row.bcmTake = retext(row.bcmKey, false, Qt::AlignRight);
    row.selected = c.selectedTruck() && *c.selectedTruck() == truck.id;
    row.extraHeight = in.metrics->compact ? 12 : 0;
    row.key = PartKey() << QStringLiteral("truck") << truck.id << row.selected << in.metrics->compact;
    LogsheetController* cp = &c;
    const QString truckId = truck.id;
    // The selection is read at the time of the tap: tapping the selected truck clears it, tapping
    // another one moves it there.
    row.onTap = [cp, truckId] {
        if (cp->selectedTruck() && *cp->selectedTruck() == truckId) cp->selectTruck(std::nullopt);
        else cp->selectTruck(truckId);
    };
    const QList<Instant> hours = in.hours;
    // Keeps its own copy of the hours because the inputs are gone by the time of a tap. State and
    // pair are read then too, so the tap follows the controller as it is, not as the cell was
    // drawn.
    row.onTapCell = [cell = in.cell, hours, truck, cp](int i) {
        if (i < 0 || i >= hours.size()) return;
        const Instant h = hours[i];
        // A started or past hour without the truck offers to put it on; an upcoming hour, or one
        // it is already on, is simply opened.
        if (cp->stateOf(h) != HourState::upcoming && !cp->onHour(h, cell.unitId, truck.id)) {
            if (!cell.flows) return;
            QFuture<bool> put = cell.flows->putOnHour(nullptr, *cp, cell.unitId, h, truck);
            // The continuation is bound to the controller, and the sheet moves to the hour only
            // after a true answer. A cancelled put-on leaves the selected hour as it was.
            logsheet_widgets::fire(cp, put.then(cp, [cp, h](bool done) {
                if (done) cp->goToHour(h);
            }), QStringLiteral("logsheet.puton"));
            return;
        }
        openHour(cell, h, true);
    };
    return row;
}

// Sums the unit's hours into the shift totals while it builds the cells, so the totals cover
// exactly the hours shown.
GridRow allTrucksRow(const CardGridInputs& in) {
    LogsheetController& c = *in.cell.controller;
    const QString unitId = in.cell.unitId;
    qint64 shiftLoads = 0;
    double shiftBcm = 0;
    GridRow row;
    row.focus = in.focus;
    row.emphasis = true;
    const bool mayComment = c.mayComment();
    const std::optional<double> hourly = c.cardHourly();
    LogsheetController* cp = &c;
    for (const Instant& h : in.hours) {
        TotalCellParams p;
        const HourState state = c.stateOf(h);
        p.upcoming = state == HourState::upcoming;
        p.loads = c.loadsAt(unitId, h);
        p.bcm = c.bcmAt(unitId, h);
        shiftLoads += p.loads;
        shiftBcm += p.bcm;
        // Upcoming hours and the running one get no target; only an elapsed hour is held against
        // the hourly figure.
        if (state == HourState::elapsed) p.target = hourly;
        if (const auto comment = c.commentFor(unitId, h)) p.note = c.hourNote(unitId, h);
        p.answer = answeredBy(c, unitId, h);
        // Without the right to comment the tap stays unset, and the cell key below records whether
        // there is one.
        if (mayComment) {
            p.onTap = [cell = in.cell, cp, h] {
                if (!cell.flows) return;
                // The inner lambda refers to values held by the outer one, so it must not be run
                // once the outer one is gone.
                logsheet_widgets::fireCall(cp, [&] { return cell.flows->hourNote(nullptr, *cp, cell.unitId, h); },
                                           QStringLiteral("logsheet.note"));
            };
        }
        // Names the cell by unit and local hour of day, without a leading zero: 07:00 ends in .7
        // and 14:00 in .14.
        const QString key = QStringLiteral("logsheet.hour_total.") + unitId + u'.' +
                            QString::number(h.toLocal().toQDateTime().time().hour());
        // The letter before the answer keeps a break apart from another answer with the same
        // words. A function can't be compared, so the tap goes in as set or unset.
        row.cellKeys << (PartKey() << key << p.upcoming << p.loads << p.bcm << p.target << p.note
                                   << (p.answer ? std::optional<QString>((p.answer->isBreak ? u'b' : u's') + p.answer->text)
                                                : std::nullopt)
                                   << bool(p.onTap));
        row.cells << [p, key] {
            QWidget* w = totalCell(p);
            w->setObjectName(key);
            return w;
        };
        // The name is compared first, so a cell built for another unit or hour is refused before
        // any of its contents are changed.
        row.cellTakes << [p, key](QWidget* part) { return part && part->objectName() == key && retakeTotalCell(part, p); };
    }
    const bool compact = in.metrics->compact;
    row.key = PartKey() << QStringLiteral("all") << compact;
    // Compact writes the shift's BCM under the name, so the figure joins the key there. In the
    // wide layout it is left empty, and new BCM doesn't disturb the name part.
    row.nameKey = PartKey() << compact << (compact ? Fmt::bcm(shiftBcm) : QString());
    row.loadsKey = Fmt::loads(double(shiftLoads));
    row.bcmKey = Fmt::bcm(shiftBcm);
    row.name = [compact, shiftBcm]() -> QWidget* {
        const AppThemeData& th = theme();
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        column->addWidget(plainLabel(QStringLiteral("ALL TRUCKS"), th.text.sectionLabel, th.scheme.onSurface, false));
        if (compact)
            column->addWidget(plainLabel(Fmt::bcm(shiftBcm) + QStringLiteral(" BCM"), th.text.caption,
                                         th.scheme.onSurfaceVariant, false));
        column->addStretch(1);
        return box;
    };
    row.loadsTotal = text(row.loadsKey, false, Qt::AlignRight);
    row.bcmTotal = text(row.bcmKey, false, Qt::AlignRight);
    row.loadsTake = retext(row.loadsKey, false, Qt::AlignRight);
    row.bcmTake = retext(row.bcmKey, false, Qt::AlignRight);
    return row;
}

// Splits the unit's shift by material kind, one shaded row per kind in a fixed order, with loads
// of no kind last. An empty split gives no rows at all.
QList<GridRow> kindRows(const CardGridInputs& in) {
    LogsheetController& c = *in.cell.controller;
    QList<GridRow> out;
    if (c.kindSplit(in.cell.unitId).isEmpty()) return out;
    const auto tallies = c.kindTally(in.cell.unitId);
    const QList<std::optional<MaterialKind>> order{MaterialKind::coal, MaterialKind::waste, MaterialKind::rehandle,
                                                   std::nullopt};
    for (const auto& kind : order) {
        auto it = tallies.constFind(kind);
        if (it == tallies.constEnd()) continue;
        const KindTally& tally = *it;
        // A kind with no loads and next to no BCM is dropped: 0.04 goes, while 0.05 or a
        // correction of -0.2 stays. A kind with loads stays whatever its BCM.
        if (tally.loads == 0 && tally.bcm > -0.05 && tally.bcm < 0.05) continue;
        const QString word = card_rules::kindWord(kind);
        // Raises the first letter only; the object name uses the word in capitals.
        const QString shown = word.left(1).toUpper() + word.mid(1);
        GridRow row;
        row.focus = in.focus;
        row.shaded = true;
        const bool compact = in.metrics->compact;
        const QString key = QStringLiteral("logsheet.kind.") + in.cell.unitId + u'.' + word.toUpper();
        const double bcm = tally.bcm;
        row.key = PartKey() << key << compact;
        row.nameKey = PartKey() << shown << (compact ? Fmt::bcm(bcm) : QString());
        row.name = [shown, key, compact, bcm]() -> QWidget* {
            const AppThemeData& th = theme();
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(12, 0, 0, 0);
            column->setSpacing(0);
            column->addStretch(1);
            QLabel* label = plainLabel(shown, th.text.caption, th.scheme.onSurface, false);
            label->setObjectName(key);
            column->addWidget(label);
            if (compact)
                column->addWidget(plainLabel(Fmt::bcm(bcm) + QStringLiteral(" BCM"), th.text.caption,
                                             th.scheme.onSurfaceVariant, false));
            column->addStretch(1);
            return box;
        };
        for (const Instant& h : in.hours) {
            const qint64 k = hourKey(h);
            const double b = tally.bcmByHour.value(k, 0);
            const auto n = tally.loadsByHour.constFind(k);
            const bool hasN = n != tally.loadsByHour.constEnd() && *n != 0;
            // Either figure is enough to fill the cell, and the missing one reads as zero: an hour
            // with BCM but no loads shows 0 over its BCM. With both at zero the cell is blank.
            if (b != 0 || hasN) {
                const QString top = Fmt::fixed(double(n != tally.loadsByHour.constEnd() ? *n : 0), 0);
                const QString bottom = Fmt::fixed(b, 1);
                // Built from the formatted texts, so a move from 12.31 to 12.33 BCM, both shown to
                // one decimal, keeps the key.
                row.cellKeys << (PartKey() << top << bottom);
                row.cells << [top, bottom] {
                    const AppThemeData& th = theme();
                    auto* box = new QWidget;
                    QLabel* a = plainLabel(top, th.text.caption, th.scheme.onSurfaceVariant, false);
                    QLabel* z = plainLabel(bottom, th.text.caption, th.scheme.onSurfaceVariant, false);
                    a->setAlignment(Qt::AlignCenter);
                    z->setAlignment(Qt::AlignCenter);
                    box->setLayout(Column{a, z}.build());
                    // Marks the box so that the take below can tell it from a blank cell, which is
                    // a bare widget too.
                    box->setProperty(kKindCell, true);
                    return box;
                };
                // The cell was added just above, so its index is one less than the count. Blank
                // hours add no take, and the resize fills their places: for the third cell the
                // list becomes two long and this take lands at index 2.
                row.cellTakes.resize(row.cells.size() - 1);
                row.cellTakes << [top, bottom](QWidget* part) {
                    if (!part || !part->property(kKindCell).toBool()) return false;
                    // The labels are told apart by child order alone, loads first and BCM second.
                    // Adding a label to the cell, or nesting one deeper, makes the count differ
                    // from two and the take refuse.
                    const QList<QLabel*> shown = part->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
                    if (shown.size() != 2) return false;
                    shown[0]->setText(top);
                    shown[1]->setText(bottom);
                    return true;
                };
            } else {
                row.cells << empty();
                row.cellKeys << QStringLiteral("-");
            }
        }
        row.loadsKey = Fmt::loads(double(tally.loads));
        row.bcmKey = Fmt::bcm(tally.bcm);
        // Muted here and in the takes below alike; if only one side changed, the looks would
        // differ and each take would refuse.
        row.loadsTotal = text(row.loadsKey, true, Qt::AlignRight);
        row.bcmTotal = text(row.bcmKey, true, Qt::AlignRight);
        row.loadsTake = retext(row.loadsKey, true, Qt::AlignRight);
        row.bcmTake = retext(row.bcmKey, true, Qt::AlignRight);
        out << row;
    }
    return out;
}

}  // namespace qrd
