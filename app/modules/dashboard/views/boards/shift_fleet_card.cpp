/*
 * Works out the figures on a shift supervisor's excavator cards and truck chips, and builds the
 * rows that show other machines with their meter and state. The shift_fleet functions read a
 * ShiftSupervisorSource and return plain values, or measure column widths from theme fonts.
 * FleetRow lays itself out once from its Inputs, and take() puts later figures on the same widgets
 * as long as the layout would not differ. The widths measured here also shape the loading rows, so
 * columns keep their place when real rows replace them.
 */
#include "app/modules/dashboard/views/boards/shift_fleet_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/card_tap.h"
#include "app/components/cards/card_text.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/modules/dashboard/views/boards/shift_hour_card.h"
#include "app/modules/dashboard/views/boards/shift_supervisor_source.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace shift_fleet {

// Ratio of output to share: from 1.0 on plan, from 0.9 close, below that behind. With a share of
// 200, 190 gives 0.95 and is close, 150 gives 0.75 and is behind. The negated test also turns away
// a NaN share, along with zero and negative ones, so the division is always by a positive number.
PlanStanding standingOf(double bcm, std::optional<double> share) {
    if (!share || !(*share > 0)) return PlanStanding::none;
    const double r = bcm / *share;
    if (r >= 1.0) return PlanStanding::onPlan;
    if (r >= 0.9) return PlanStanding::close;
    return PlanStanding::behind;
}

QString since(const Downtime& stop) { return QStringLiteral("since ") + shift_hour::hhmm(stop.stoppedAt); }

// Two hours are in play: scope.hour picks the cell, the pace, the trucks and the material, while
// scope.hourNow bounds the shift's load count. An excavator missing from scope.machines still gets
// a card, with a dash for its fleet number.
ExcavatorPace paceOf(const ShiftSupervisorSource& s, const QString& excavator, const PaceScope& scope) {
    const int n = scope.counted;
    const auto machine = scope.machines.constFind(excavator);
    const ExcavatorHourCell cell = s.excavatorHourCell(excavator, scope.hour);
    const std::optional<PaceLoads> toPace = s.loadsToPace(excavator, scope.hour);
    const PairedTrucks paired = s.trucksAt(excavator, scope.hour);
    const bool pending = s.fleetPending(excavator);
    ExcavatorPace p;
    p.excavatorId = excavator;
    p.fleetNo = machine != scope.machines.constEnd() ? machine->fleetNo : QStringLiteral("\u2014");
    p.bcm = s.excavatorRow(excavator).bcm;
    // The plan is split evenly over the counted excavators. A plan to now of 900 over 3 gives a
    // share of 300, so 280 BCM is 0.93 of it and close. With none counted the standing keeps its
    // default, which also avoids a division by zero.
    if (scope.planToNow && n > 0) p.standing = standingOf(p.bcm, *scope.planToNow / n);
    if (scope.target && n > 0) {
        const double share = dashboard_math::q(*scope.target / n);
        // A share that is not finite becomes 0, so no infinity or NaN reaches the card.
        p.target = std::isfinite(share) ? share : 0;
    }
    p.loadsThisHour = int(cell.loads);
    p.loadsThisShift = int(s.loadsThroughHour(excavator, scope.hourNow));
    if (toPace) {
        p.loadsToPace = int(toPace->loads);
        p.paceApprox = toPace->mixed;
    }
    if (const std::optional<QString> live = s.liveMaterialAt(excavator, scope.hour)) {
        // The hash is kept in a local because the iterator below points into it and must not
        // outlive it.
        const QHash<QString, Material> materials = s.materialById();
        const auto it = materials.constFind(*live);
        // A live material that is not in the hash leaves the name unset; the raw id is not shown
        // in its place.
        if (it != materials.constEnd()) p.material = it->name;
    }
    p.materials = s.materialsAt(excavator, scope.hour);
    p.trucks = truckChips(s, excavator, scope.machines, paired);
    // A stood cell with no recorded reason passes on a null string, while a cell in another state
    // leaves the field alone.
    if (cell.state == CellState::stood) p.stoodReason = s.stoodReasonAt(excavator, scope.hour).value_or(QString());
    if (cell.state == CellState::down && cell.stop) p.downSince = since(*cell.stop);
    // Early in the hour a truck without a load says little, so a young hour counts no idle trucks.
    p.idleTrucks = scope.hourYoung ? 0 : paired.notHauling();
    // The meter row stays unset while the excavator's fleet data is pending, so unfinished figures
    // are not passed off as readings.
    if (!pending) p.meter = s.machineRow(excavator);
    p.pending = pending;
    return p;
}

// Gives chips in the order of paired.paired. A truck missing from the machines gets a placeholder
// under its raw id while its data is pending, and is left out otherwise, so there can be fewer
// chips than paired trucks.
QList<TruckChip> truckChips(const ShiftSupervisorSource& s, const QString& excavator,
                            const QHash<QString, Machine>& machines, const PairedTrucks& paired, OwedReadings owed) {
    QList<TruckChip> chips;
    for (const QString& truck : paired.paired) {
        const auto machine = machines.constFind(truck);
        if (machine == machines.constEnd()) {
            if (s.fleetPending(truck))
                chips << TruckChip{.fleetNo = truck, .hauling = true, .handedOver = false, .owed = false, .pending = true};
            continue;
        }
        const MachineWindowRow row = s.machineRow(truck);
        const QString readings = MeterFigures::readingsText(row);
        TruckChip chip;
        chip.fleetNo = machine->fleetNo;
        chip.hauling = paired.hauled.contains(truck);
        // This comes from the pairing as a whole, so the full chips of one excavator all carry the
        // same value.
        chip.handedOver = paired.carriedFrom.has_value();
        chip.loads = int(s.pairLoads(excavator, truck));
        chip.hours = row.hours;
        // A closing reading that is owed always marks the chip; an owed opening one counts only if
        // the caller asks for openingOrClosing.
        chip.owed = row.closingEnd == MeterEnd::owed ||
                    (owed == OwedReadings::openingOrClosing && row.openingEnd == MeterEnd::owed);
        // A lone dash is the text for no readings, so it is left out and the field stays unset.
        if (readings != QStringLiteral("\u2014")) chip.readings = readings;
        chips << chip;
    }
    return chips;
}

QString noExcavatorText(bool mayOpen) {
    return mayOpen ? QStringLiteral("No excavator on the sheet yet \u00B7 open the logsheet")
                   : QStringLiteral("No excavator on the sheet yet");
}

QString noMachinesText(const QString& segmentLabel) {
    return QStringLiteral("No ") + segmentLabel.toLower() + QStringLiteral(" on this site's register.");
}

// True for the first 20 minutes of a local clock hour, and only on a live view: 10:15 is early,
// 10:30 is not.
bool early(bool live, const Instant& quarterNow) { return live && quarterNow.toLocal().time().minute() < 20; }

// Picks either the dozers or the three truck buckets; machines of other buckets appear in neither
// list.
QList<FleetStatus> segmentRows(const QList<FleetStatus>& statuses, bool dozers) {
    QList<FleetStatus> rows;
    for (const FleetStatus& st : statuses) {
        const bool truck =
            st.bucket == MachineBucket::adt || st.bucket == MachineBucket::rdt || st.bucket == MachineBucket::rd;
        if (dozers ? st.bucket == MachineBucket::dozers : truck) rows << st;
    }
    // Character by character, as the texts' code units compare.
    std::stable_sort(rows.begin(), rows.end(), [](const FleetStatus& a, const FleetStatus& b) {
        // Digits are compared as characters, not as numbers, so "T10" comes before "T9". Equal
        // fleet numbers keep their incoming order through the stable sort.
        return QString::compare(a.machine.fleetNo, b.machine.fleetNo, Qt::CaseSensitive) < 0;
    });
    return rows;
}

QString stateWord(FleetState state) {
    switch (state) {
        case FleetState::working: return QStringLiteral("WORKING");
        case FleetState::down: return QStringLiteral("DOWN");
        case FleetState::idle: return QStringLiteral("IDLE");
        case FleetState::quiet: return QStringLiteral("QUIET");
        case FleetState::carried: return QStringLiteral("CARRIED");
    }
    // Reached only by a value outside the states listed above, which gets a null string.
    return {};
}

namespace {

// One line of text laid out as the screen shows it: at the context's
// resolution, in the style's font (which carries the text scale).
double textWidth(const QWidget* context, const TextStyle& style, const QString& text) {
    const QFontMetricsF metrics(style.font(), const_cast<QWidget*>(context));
    return metrics.horizontalAdvance(text);
}

}  // namespace

// Widths come from sample texts rather than from the rows' own figures, so every row given the
// same result lines up. They depend on the theme's fonts and need measuring again when those
// change.
MeterColumns meterColumns(const QWidget* context) {
    const auto& t = AppThemeContext::of(context);
    const QString widest = Fmt::widestFor();
    MeterColumns c;
    // A reading may be drawn in either style, so the column fits the wider of the two. Rounding up
    // keeps a fraction of a pixel from cutting the text.
    c.readingWidth = std::ceil(std::max(textWidth(context, t.text.tinyFigure, widest), textWidth(context, t.text.reading, widest)));
    c.hoursWidth = std::ceil(textWidth(context, t.text.totalFigure, QStringLiteral("999.9 h")));
    c.outputWidth = std::ceil(textWidth(context, t.text.caption, QStringLiteral("999 loads")));
    return c;
}

// Two reading columns with 22 between them, then hours and output, each after a gap of 12. Widths
// of 50, 60 and 70 give 100 + 22 + 12 + 60 + 12 + 70 = 276.
double meterWidth(const MeterColumns& c) { return 2 * c.readingWidth + 22 + 12 + c.hoursWidth + 12 + c.outputWidth; }

// Room for the state chip or the "live only" text, whichever is wider. Dozers may show a push chip
// as well, so its width is added along with 6, which must match the spacing of the chip row in
// FleetRow.
double stateWidth(const QWidget* context, bool dozers) {
    const auto& t = AppThemeContext::of(context);
    double w = std::max(textWidth(context, t.text.tag, QStringLiteral("WORKING")) + 16,
                        textWidth(context, t.text.caption, QStringLiteral("live only")));
    if (dozers) w += textWidth(context, t.text.tag, QStringLiteral("PUSH OPEN")) + 16 + 6;
    return std::ceil(w);
}

}  // namespace shift_fleet

// ---- the row ----

namespace {

constexpr QMargins kRowPadding{14, 10, 12, 10};

// The row's outlined box, corners of 12.
void paintRowBox(QWidget* row) {
    QPainter p(row);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::of(row).scheme.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset keeps the 1 wide pen inside the widget; on the bare rectangle its outer
    // half would be clipped.
    p.drawRoundedRect(QRectF(row->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Puts the child in a box of a set width, rounded up to whole pixels. Only the AlignRight flag of
// align is looked at; anything else places the child at the left. With mayShrink the width is an
// upper limit instead of a fixed size.
QWidget* fixedBox(QWidget* child, double width, Qt::Alignment align, bool mayShrink = false) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // An Ignored policy means the child has no width of its own to claim, so beside a stretch it
    // could collapse. It gets the stretch itself instead.
    if (child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
        // A text that elides takes the whole box.
        h->addWidget(child, 1);
    } else {
        if (align & Qt::AlignRight) h->addStretch(1);
        h->addWidget(child, 0, Qt::AlignVCenter);
        if (!(align & Qt::AlignRight)) h->addStretch(1);
    }
    if (mayShrink) {
        box->setMaximumWidth(int(std::ceil(width)));
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else {
        box->setFixedWidth(int(std::ceil(width)));
    }
    return box;
}

}  // namespace

// Whether the row is pending, stacked or tappable is settled here, along with its column widths.
// take() relies on that and refuses inputs that would need another layout.
FleetRow::FleetRow(Inputs in, std::function<void()> onTap, QWidget* parent) : QWidget(parent), in_(std::move(in)) {
    setObjectName(QStringLiteral("dash.ss.fleet.") + in_.machineId);
    const auto& t = AppThemeContext::of(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dash.ss.fleet.body"));
    setMinimumHeight(28);

    QWidget* titlePart = nullptr;
    if (in_.pending) {
        titlePart = new SkeletonLine(t.textTheme.titleSmall, 0.45);
    } else {
        // One line, an ellipsis where the box is too narrow.
        title_ = new LineLimitedText(title(), 1);
        title_->setObjectName(QStringLiteral("dash.ss.fleet.") + in_.machineId + QStringLiteral(".title"));
        AppTheme::styleText(title_, t.textTheme.titleSmall, t.textTheme.titleSmall.color.value_or(t.scheme.onSurface));
        title_->setMinimumWidth(0);
        // This must be set before fixedBox() sees the title, since that policy is what makes the
        // box give it the full width and lets it elide.
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titlePart = title_;
    }
    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("dash.ss.fleet.chips"));
    chipRow_ = new QHBoxLayout(chips_);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(6);
    // Needs chipRow_ and in_ in place, as it fills the one from the other.
    fillChips();
    meter_ = new MeterFigures({.row = in_.row, .showOutput = true, .stacked = in_.mobile, .columns = in_.columns});
    meter_->setObjectName(QStringLiteral("dash.ss.fleet.") + in_.machineId + QStringLiteral(".meter"));

    if (in_.mobile) {
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(titlePart, 1, Qt::AlignVCenter);
        line->addWidget(chips_, 0, Qt::AlignVCenter);
        v->addLayout(line);
        v->addWidget(meter_);
    } else {
        auto* h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(fixedBox(titlePart, 140, Qt::AlignLeft), 0, Qt::AlignVCenter);
        // The placeholder gets 45 percent of the 140 wide title box, 63 pixels, the same as in
        // FleetRowSkeleton.
        if (in_.pending) titlePart->setFixedWidth(int(0.45 * 140));
        // The meter is the part that gives way on a narrow row, while the title and chip boxes
        // keep their widths.
        h->addWidget(fixedBox(meter_, in_.meterWidth, Qt::AlignLeft, true), 1, Qt::AlignVCenter);
        h->addWidget(fixedBox(chips_, in_.stateWidth, Qt::AlignRight), 0, Qt::AlignVCenter);
        // A wide row leaves its room after the chips: the columns start at its left.
        h->addStretch(1);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (onTap) {
        // The padding goes to the CardTap here and to the outer layout in the other branch, so it
        // is applied once in both cases.
        tap_ = new CardTap(content, {.onTap = std::move(onTap), .radius = 12, .framed = false, .padding = kRowPadding});
        tap_->setObjectName(QStringLiteral("dash.ss.fleet.tap"));
        tap_->setAccessibleName(title());
        outer->addWidget(tap_);
    } else {
        outer->setContentsMargins(kRowPadding);
        outer->addWidget(content);
    }
}

QString FleetRow::title() const { return in_.fleetNo + QStringLiteral(" \u00B7 ") + bucketLabel(in_.bucket); }

// Gives the words that fillChips() draws, in the same order and under the same conditions. A
// change to one has to be made in the other.
QStringList FleetRow::chipWords() const {
    QStringList words;
    if (in_.pushOpen) words << QStringLiteral("PUSH OPEN");
    words << (in_.state ? shift_fleet::stateWord(*in_.state) : QStringLiteral("live only"));
    return words;
}

// Rebuilds the chips from in_, so it can be called again at any time after the layout exists.
void FleetRow::fillChips() {
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both have to go or old chips would
        // stay on screen under the new ones.
        delete item->widget();
        delete item;
    }
    const auto& t = AppThemeContext::of(this);
    if (in_.pushOpen) {
        TagChipOptions warn;
        warn.fill = t.colors.warnContainer;
        warn.textColor = t.colors.onWarnContainer;
        auto* push = new TagChip(QStringLiteral("PUSH OPEN"), warn);
        push->setObjectName(QStringLiteral("dash.ss.fleet.push"));
        chipRow_->addWidget(push, 0, Qt::AlignVCenter);
    }
    // Without a state there is no chip to colour, so plain text takes its place. A push chip added
    // above stays beside it.
    if (!in_.state) {
        auto* live = cardText(QStringLiteral("live only"), t.text.caption, t.scheme.onSurfaceVariant);
        live->setObjectName(QStringLiteral("dash.ss.fleet.liveOnly"));
        chipRow_->addWidget(live, 0, Qt::AlignVCenter);
        return;
    }
    TagChipOptions o;
    switch (*in_.state) {
        case FleetState::working:
            o.fill = t.colors.goodContainer;
            o.textColor = t.colors.onGoodContainer;
            break;
        case FleetState::down:
            o.fill = t.colors.warnContainer;
            o.textColor = t.colors.onWarnContainer;
            break;
        // Idle, quiet and carried share the neutral colours and are told apart by their word
        // alone.
        default:
            o.fill = t.scheme.surfaceContainerHigh;
            o.textColor = t.scheme.onSurfaceVariant;
            break;
    }
    auto* chip = new TagChip(shift_fleet::stateWord(*in_.state), o);
    chip->setObjectName(QStringLiteral("dash.ss.fleet.state"));
    chipRow_->addWidget(chip, 0, Qt::AlignVCenter);
}

bool FleetRow::take(const Inputs& in, std::function<void()> onTap) {
    if (in == in_) {
        if (tap_ && onTap) tap_->setOnTap(std::move(onTap));
        return bool(tap_) == bool(onTap);
    }
    // The constructor built the widgets around these inputs, so a change in one of them cannot be
    // applied in place. The refusal comes before anything is altered, which leaves the old row
    // whole until the caller replaces it.
    if (in.pending != in_.pending || in.mobile != in_.mobile || in.meterWidth != in_.meterWidth ||
        in.columns != in_.columns || in.stateWidth != in_.stateWidth || bool(tap_) != bool(onTap) ||
        in.machineId != in_.machineId)
        return false;
    // Compared before in_ is overwritten, since afterwards both sides would be equal and the chips
    // would never be refreshed.
    const bool chips = in.state != in_.state || in.pushOpen != in_.pushOpen;
    // Has to come before the calls below: title() and fillChips() read in_, not the argument.
    in_ = in;
    // A pending row has a skeleton line instead of a title, so title_ may be null here.
    if (title_) title_->setText(title());
    if (tap_) {
        tap_->setOnTap(std::move(onTap));
        tap_->setAccessibleName(title());
    }
    if (chips) fillChips();
    meter_->setRow(in_.row);
    return true;
}

void FleetRow::paintEvent(QPaintEvent*) { paintRowBox(this); }

// Follows the layout of FleetRow in both forms, with the same padding, gaps and title box, so the
// content does not jump when the real row arrives.
FleetRowSkeleton::FleetRowSkeleton(bool mobile, std::optional<MeterColumns> columns, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dash.ss.fleet.row.sk"));
    const auto& t = AppThemeContext::of(this);
    auto* content = new QWidget;
    auto* chip = new SkeletonBox({64, std::nullopt, 24, 6, false});
    auto* title = new SkeletonLine(t.textTheme.titleSmall, 0.45);
    // A meter row of nullopt stands for figures still to come. Stacked meters get no column
    // widths, even if the caller passed some.
    auto* meter = new MeterFigures({.row = std::nullopt, .showOutput = true, .stacked = mobile,
                                    .columns = mobile ? std::nullopt : columns});
    if (mobile) {
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(title, 1, Qt::AlignVCenter);
        line->addWidget(chip, 0, Qt::AlignVCenter);
        v->addLayout(line);
        v->addWidget(meter);
    } else {
        auto* h = new QHBoxLayout(content);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        title->setFixedWidth(int(0.45 * 140));
        h->addWidget(fixedBox(title, 140, Qt::AlignLeft), 0, Qt::AlignVCenter);
        // Without measured columns the meter box falls back to a limit of 240.
        const double width = columns ? shift_fleet::meterWidth(*columns) : 240;
        h->addWidget(fixedBox(meter, width, Qt::AlignLeft, true), 1, Qt::AlignVCenter);
        h->addWidget(chip, 0, Qt::AlignVCenter);
        h->addStretch(1);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kRowPadding);
    outer->addWidget(new SkeletonCard(content));
    setMinimumHeight(28);
}

void FleetRowSkeleton::paintEvent(QPaintEvent*) { paintRowBox(this); }

namespace shift_fleet {

// Stands in for a list while it loads: three excavator cards 10 apart, or four fleet rows 8 apart.
// The context is used only to measure the columns of wide fleet rows, so the other forms never
// touch it.
QWidget* skeleton(bool excavators, bool mobile, const QWidget* context, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(excavators ? QStringLiteral("dash.ss.excavators.sk") : QStringLiteral("dash.ss.fleet.sk"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(excavators ? 10 : 8);
    if (excavators) {
        for (int i = 0; i < 3; ++i) v->addWidget(new ExcavatorPaceCard({.skeleton = true}));
        return box;
    }
    // Measured once and handed to all four rows, which keeps their columns aligned.
    const std::optional<MeterColumns> columns = mobile ? std::nullopt : std::optional(meterColumns(context));
    for (int i = 0; i < 4; ++i) v->addWidget(new FleetRowSkeleton(mobile, columns));
    return box;
}

}  // namespace shift_fleet

}  // namespace qrd
