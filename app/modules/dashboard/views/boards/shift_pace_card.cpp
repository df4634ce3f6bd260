/*
 * Turns the shift's figures into the tiles, chips, gauge and stream cells of the pace card and the
 * coal and waste card. The rule functions map optional figures to plain values such as TileFace
 * and ChipFace, and the widget functions build from those. A missing figure travels as nullopt to
 * the last step, where it becomes a dash with no unit or tag. The widgets keep no link to the
 * source, so a changed figure reaches the screen through a new widget made by the caller.
 * BaselineRow places its labels by hand and measures again when one of them changes.
 */
#include "app/modules/dashboard/views/boards/shift_pace_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "app/components/cards/card_text.h"
#include "app/components/cards/dash_card.h"
#include "app/components/cards/line_limited_text.h"
#include "app/components/cards/plan_bar.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/fit_width.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace shift_pace {

namespace {

const QString kBcm = QStringLiteral("BCM");
const QString kNoSectionVariance = QStringLiteral("no section variance");

// The unit goes with the figure, so a tile that shows the dash has no "BCM" after it.
std::optional<QString> unitWhen(bool present) { return present ? std::optional(kBcm) : std::nullopt; }

// Missing and zero stay apart: nullopt gives the dash, while 0 is formatted like other figures.
QString bcmOr(const std::optional<double>& value) { return value ? Fmt::bcm(*value) : kMissing; }

// Words for the achievement footer. standingChip words the none case differently, as "not judged",
// so the two switches cannot stand in for each other.
QString standingWord(PlanStanding standing) {
    switch (standing) {
        case PlanStanding::onPlan: return QStringLiteral("on plan");
        case PlanStanding::close: return QStringLiteral("close");
        case PlanStanding::behind: return QStringLiteral("behind");
        case PlanStanding::none: break;
    }
    return QStringLiteral("no target");
}

}  // namespace

// The source counts only once the figure is there: a dash carries no tag even while the plan
// source still says filed or capacity.
Badge badgeOf(bool present, PlanSource source) {
    if (!present) return Badge::none;
    switch (source) {
        case PlanSource::filed: return Badge::filed;
        case PlanSource::capacity: return Badge::capacity;
        case PlanSource::none: break;
    }
    return Badge::none;
}

QString monthWord(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Keeps the index inside the table: month 2 reads names[1], "Feb", while 0 or 13 would read
    // past an end and gives an empty string instead.
    if (month < 1 || month > 12) return {};
    return QString::fromLatin1(names[month - 1]);
}

// `started` decides, not the amount: before the first capture actualBcm is ignored and the dash
// shows, while a started shift at 0 BCM shows its 0. The dozer gain is named as part of the figure
// and is not added to it here.
TileFace bcmTile(bool started, double actualBcm, std::optional<double> rolloverGain) {
    if (!started) return {.value = kMissing, .footer = QStringLiteral("nothing captured")};
    TileFace face{.value = Fmt::bcm(actualBcm), .unit = kBcm};
    if (rolloverGain) face.footer = QStringLiteral("incl. dozer gain ") + Fmt::bcm(*rolloverGain);
    return face;
}

// Value, unit and badge hang on the same test, so they come and go together.
TileFace planToNowTile(std::optional<double> planToNow, PlanSource source) {
    return {.value = bcmOr(planToNow), .unit = unitWhen(bool(planToNow)), .badge = badgeOf(bool(planToNow), source)};
}

// A chosen section wins over the plan in the footer. Otherwise the plan is named with "to now"
// while the shift is live and "planned" after it, and with no plan the footer stays unset.
TileFace varianceTile(const Achievement& a, bool sectionChosen) {
    TileFace face{.value = a.variance ? Fmt::signedChange(*a.variance) : kMissing, .unit = unitWhen(bool(a.variance))};
    if (sectionChosen) face.footer = kNoSectionVariance;
    else if (a.plan)
        face.footer = QStringLiteral("against ") + Fmt::bcm(*a.plan) +
                      (a.live ? QStringLiteral(" to now") : QStringLiteral(" planned"));
    return face;
}

// The standing is worded only beside a percent, so a dash stands without a footer unless a section
// is chosen. A live shift on plan reads "on plan · to now", an ended one just "on plan".
TileFace achievementTile(const Achievement& a, bool sectionChosen) {
    TileFace face{.value = a.percent ? Fmt::percent(*a.percent) : kMissing};
    if (sectionChosen) face.footer = kNoSectionVariance;
    else if (a.percent) face.footer = standingWord(a.standing) + (a.live ? QStringLiteral(" \u00B7 to now") : QString());
    return face;
}

// With a target there is a footer only for a night shift that has a remaining figure. Without one
// the reasons add up: no plan filed and no rate in month 2 gives "no target · no plan filed · no
// rate for Feb", and with the rate there the last part becomes "no excavator on the sheet yet". A
// filed plan with a rate leaves just "no target".
std::optional<QString> targetFooter(std::optional<double> target, bool planFiled, bool hasMonthFactors,
                                    int windowMonth, bool nightShift, std::optional<double> remaining) {
    if (target) {
        if (nightShift && remaining) return QStringLiteral("remaining ") + Fmt::bcm(*remaining);
        return std::nullopt;
    }
    QStringList parts{QStringLiteral("no target")};
    if (!planFiled) parts << QStringLiteral("no plan filed");
    if (!hasMonthFactors) parts << QStringLiteral("no rate for ") + monthWord(windowMonth);
    else if (!planFiled) parts << QStringLiteral("no excavator on the sheet yet");
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Three footer lines instead of the default two make room for targetFooter, which can join up to
// three reasons.
TileFace targetTile(std::optional<double> target, PlanSource source, const std::optional<QString>& footer) {
    return {.value = bcmOr(target),
            .unit = unitWhen(bool(target)),
            .badge = badgeOf(bool(target), source),
            .footer = footer,
            .footerLines = 3};
}

// Written as !(actualBcm > 0) so that a NaN counts as no pace too, where actualBcm <= 0 would let
// it through.
std::optional<double> projectionShown(bool live, double actualBcm, std::optional<double> projected) {
    if (!live || !(actualBcm > 0)) return std::nullopt;
    return projected;
}

// The footer tests run in the order ended, no BCM, no projection yet, so an ended shift never
// reads "no pace yet". The board passes a projection that has already been through
// projectionShown; filtering it a second time changes nothing.
TileFace projectedTile(bool live, double actualBcm, std::optional<double> projected) {
    const std::optional<double> shown = projectionShown(live, actualBcm, projected);
    TileFace face{.value = bcmOr(shown), .unit = unitWhen(bool(shown))};
    if (!live) face.footer = QStringLiteral("shift ended");
    else if (!(actualBcm > 0)) face.footer = QStringLiteral("no pace yet");
    else if (!shown) face.footer = QStringLiteral("from half an hour in");
    else face.footer = QStringLiteral("at current pace");
    return face;
}

StatTile* tile(const TileName& name, const TileFace& face, QWidget* parent) {
    // Stays null for Badge::none. reserveBadge below then holds the place, so tiles with and
    // without a tag line up.
    TagChip* badge = nullptr;
    if (face.badge != Badge::none)
        badge = toneChip(face.badge == Badge::filed ? QStringLiteral("filed") : QStringLiteral("capacity"),
                         ChipTone::neutral);
    auto* t = new StatTile({.label = name.label,
                            .value = face.value,
                            .unit = face.unit,
                            .sub = face.footer,
                            .badge = badge,
                            .reserveBadge = true,
                            .labelLines = 1,
                            .subLines = face.footerLines,
                            .key = name.key},
                           parent);
    return t;
}

// Badge slot, label line and two footer lines match what tile() asks for by default, so the card
// keeps its shape when the figures replace this form.
StatTile* cellSkeleton(const QString& label, QWidget* parent) {
    return new StatTile({.label = label,
                         .reserveBadge = true,
                         .labelLines = 1,
                         .subLines = 2,
                         .loading = true,
                         .skeletonGauge = false,
                         .skeletonSubLines = 1},
                        parent);
}

// The missing target is tested first, so the standing is ignored without one. A target with
// PlanStanding::none, which is what the board passes for a chosen section, reads "not judged".
ChipFace standingChip(bool hasTarget, PlanStanding standing) {
    if (!hasTarget) return {QStringLiteral("no target"), ChipTone::neutral};
    switch (standing) {
        case PlanStanding::onPlan: return {QStringLiteral("on plan"), ChipTone::success};
        case PlanStanding::close: return {QStringLiteral("close"), ChipTone::warning};
        case PlanStanding::behind: return {QStringLiteral("behind"), ChipTone::error};
        case PlanStanding::none: break;
    }
    return {QStringLiteral("not judged"), ChipTone::neutral};
}

// The colours are picked at the moment of making, from the theme context of `parent`. Neutral and
// error come from the colour scheme, success and warning from the app's own colours.
TagChip* toneChip(const QString& text, ChipTone tone, QWidget* parent) {
    const auto& t = AppThemeContext::of(parent);
    TagChipOptions o;
    o.upperCase = false;
    switch (tone) {
        case ChipTone::neutral:
            o.fill = t.scheme.surfaceContainerHigh;
            o.textColor = t.scheme.onSurfaceVariant;
            break;
        case ChipTone::success:
            o.fill = t.colors.goodContainer;
            o.textColor = t.colors.onGoodContainer;
            break;
        case ChipTone::warning:
            o.fill = t.colors.warnContainer;
            o.textColor = t.colors.onWarnContainer;
            break;
        case ChipTone::error:
            o.fill = t.scheme.errorContainer;
            o.textColor = t.scheme.onErrorContainer;
            break;
    }
    return new TagChip(text, o, parent);
}

TagChip* standingChipWidget(const ChipFace& face, QWidget* parent) {
    TagChip* chip = toneChip(face.text, face.tone, parent);
    chip->setObjectName(QStringLiteral("dash.ss.pace.standing"));
    return chip;
}

// The fixed size repeats the skeleton's own 64 by 24, so a layout around it cannot stretch it.
QWidget* standingChipSkeleton(QWidget* parent) {
    auto* chip = new SkeletonChip(64, 24, 6, parent);
    chip->setObjectName(QStringLiteral("dash.ss.pace.standing.sk"));
    chip->setFixedSize(64, 24);
    return chip;
}

// The reference moves with the shift: with a plan to now of 600 and a target of 1,200, 600 BCM is
// already on plan and 540 is close. Judged against the whole target, an early shift would look
// behind.
GaugeRanges paceRanges(std::optional<double> planToNow, double target) {
    return GaugeRanges::ofTarget(planToNow.value_or(target));
}

// The scale stays the whole target while the marker moves along it: a plan to now of 600 with a
// target of 1,200 puts the marker at half of max. Without a plan to now there is no marker.
GaugeValue paceValue(double actualBcm, std::optional<double> planToNow, double target) {
    GaugeValue v{.value = actualBcm, .max = target};
    if (planToNow) v.marker = *planToNow;
    return v;
}

namespace {

// A box that keeps `top` above its one part.
QWidget* topped(QWidget* part, int top, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, top, 0, 0);
    v->setSpacing(0);
    // A null part leaves the box empty. Both gauge functions use that, since they need the box as
    // the gauge's parent before the gauge exists.
    if (part) v->addWidget(part);
    return box;
}

}  // namespace

QWidget* paceGauge(double actualBcm, std::optional<double> planToNow, std::optional<double> target, QWidget* parent) {
    // The negated test also turns away a NaN target, so the gauge gets a max above 0. The empty
    // box has height 0 and takes the same object name, so a lookup by name finds a widget in both
    // cases.
    if (!target || !(*target > 0)) {
        auto* empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("dash.ss.pace.gauge"));
        empty->setFixedHeight(0);
        return empty;
    }
    auto* box = topped(nullptr, 12, parent);
    box->setObjectName(QStringLiteral("dash.ss.pace.gauge"));
    auto* gauge = new AchievementGauge({.value = paceValue(actualBcm, planToNow, *target),
                                        .ranges = paceRanges(planToNow, *target)},
                                       box);
    box->layout()->addWidget(gauge);
    return box;
}

// Has the same 12 above it as paceGauge, so the gauge does not move when it takes this form's
// place.
QWidget* paceGaugeSkeleton(QWidget* parent) {
    auto* box = topped(nullptr, 12, parent);
    box->setObjectName(QStringLiteral("dash.ss.pace.gauge.sk"));
    box->layout()->addWidget(new AchievementGauge({.value = std::nullopt, .ranges = GaugeRanges::percent()}, box));
    return box;
}

// `started` decides here too: a started shift whose sums are all 0 lists the zeros and does not
// say that there are no loads.
QString subline(bool started, double coalBcm, double wasteBcm, qint64 loads) {
    if (!started) return QStringLiteral("no loads on record");
    return QStringLiteral("coal ") + Fmt::bcm(coalBcm) + QStringLiteral(" \u00B7 waste ") + Fmt::bcm(wasteBcm) +
           QStringLiteral(" \u00B7 ") + Fmt::loads(double(loads)) + QStringLiteral(" loads");
}

// The BCM is tested first, so a stream with a share but no figure reads "nothing captured". A
// share of 0 counts as no plan.
QString streamFooter(std::optional<double> bcm, std::optional<double> share) {
    if (!bcm) return QStringLiteral("nothing captured");
    if (share && *share > 0) return QStringLiteral("of ") + Fmt::bcm(*share) + QStringLiteral(" shift share");
    return QStringLiteral("no stream plan");
}

// True exactly when streamFooter names the share, so the bar and its line agree. StreamCell relies
// on it before it dereferences the BCM.
bool streamBar(std::optional<double> bcm, std::optional<double> share) { return bcm && share && *share > 0; }

}  // namespace shift_pace

// ---- the stream cell ----

BaselineRow::BaselineRow(QList<Part> parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    // The row becomes the labels' parent and so their owner; a label must not be handed to two
    // rows.
    for (const Part& p : parts_) p.label->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Ascent and descent are maxed apart, because the tallest of each may come from different labels.
// A figure of ascent 28 and descent 7 beside a unit of 11 and 3 gives a height of 35; widths 60
// and 30 with a gap of 4 give 94.
QSize BaselineRow::sizeHint() const {
    int w = 0, ascent = 0, descent = 0;
    for (const Part& p : parts_) {
        if (p.label->isHidden()) continue;
        const QFontMetrics fm(p.label->font());
        w += p.gapBefore + p.label->sizeHint().width();
        ascent = std::max(ascent, fm.ascent());
        descent = std::max(descent, fm.descent());
    }
    return {w, ascent + descent};
}

// The row has no layout of its own, so a label's request for a new size ends here.
// updateGeometry() tells the parent about the new hint, and place() moves the labels even if the
// row's own size stays as it is.
bool BaselineRow::event(QEvent* event) {
    // A label's new text or font: measure the row again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// A label is lowered by the difference between the largest ascent and its own: with 28 and 11 the
// unit starts at y 17, and both baselines lie at 28.
void BaselineRow::place() {
    int ascent = 0;
    for (const Part& p : parts_) ascent = std::max(ascent, QFontMetrics(p.label->font()).ascent());
    int x = 0;
    for (const Part& p : parts_) {
        if (p.label->isHidden()) continue;
        const QFontMetrics fm(p.label->font());
        x += p.gapBefore;
        const int w = p.label->sizeHint().width();
        p.label->setGeometry(x, ascent - fm.ascent(), w, fm.height());
        x += w;
    }
}

// Built once from the inputs, top to bottom: label, figure, bar where there is a share, footer.
// Nothing here updates later, so new inputs need a new cell.
StreamCell::StreamCell(Inputs in, QWidget* parent) : QWidget(parent), in_(std::move(in)) {
    const auto& t = AppThemeContext::of(this);
    const QColor muted = t.scheme.onSurfaceVariant;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* label = cardText(in_.label.toUpper(), t.text.caption, muted);
    label->setObjectName(QStringLiteral("stream.label"));
    v->addWidget(label);
    v->addSpacing(4);
    auto* figure = cardText(in_.bcm ? Fmt::bcm(*in_.bcm) : shift_pace::kMissing, t.text.kpiFigure,
                            t.text.kpiFigure.color.value_or(t.scheme.onSurface));
    figure->setObjectName(QStringLiteral("stream.figure"));
    // The figure opens the row with no gap. The unit joins 4 after it only when there is a BCM, so
    // the dash stands alone.
    QList<BaselineRow::Part> parts{{figure, 0}};
    if (in_.bcm) {
        auto* unit = cardText(QStringLiteral("BCM"), t.text.unit, muted);
        unit->setObjectName(QStringLiteral("stream.unit"));
        parts.append({unit, 4});
    }
    v->addWidget(new FitWidth(new BaselineRow(parts), this));
    if (shift_pace::streamBar(in_.bcm, in_.share)) {
        v->addSpacing(6);
        auto* bar = new PlanBar({.actual = *in_.bcm, .planToNow = in_.expectedToNow, .plan = in_.share}, this);
        bar->setObjectName(QStringLiteral("stream.bar"));
        v->addWidget(bar);
    }
    v->addSpacing(4);
    auto* line = new LineLimitedText(shift_pace::streamFooter(in_.bcm, in_.share), 2, this);
    line->setObjectName(QStringLiteral("stream.sub"));
    AppTheme::styleText(line, t.text.caption, muted);
    v->addWidget(line);
}

// Repeats the gaps of 4, 6 and 4 of a StreamCell that has its bar. Change the two together, or the
// card moves when it finishes loading.
StreamCellSkeleton::StreamCellSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stream.skeleton"));
    const auto& t = AppThemeContext::of(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new SkeletonLine(t.text.caption, 0.4));
    v->addSpacing(4);
    v->addWidget(new SkeletonLine(t.text.kpiFigure, 0.75));
    v->addSpacing(6);
    v->addWidget(new PlanBar({.loading = true}));
    v->addSpacing(4);
    v->addWidget(new SkeletonLine(t.text.caption, 0.6));
}

namespace shift_pace {

QWidget* streamRow(QWidget* coal, QWidget* waste, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    for (QWidget* cell : {coal, waste}) {
        // With the Ignored policy the layout disregards the cells' width hints, and the equal
        // stretch then halves the row: 336 wide less the 16 between gives 160 each. With hints in
        // play the cell with the longer text could take more.
        cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
        h->addWidget(cell, 1);
    }
    return row;
}

// The slot starts in its loading state. The card inside carries the real title and the same
// streamRow, so the halves stand where the finished cells will.
QWidget* streamsLoading(QWidget* parent) {
    auto* card = new DashCard({.title = QStringLiteral("Coal / Waste this shift"),
                               .children = {streamRow(new StreamCellSkeleton, new StreamCellSkeleton)},
                               .key = QStringLiteral("dash.ss.streams")});
    auto* slot = new SkeletonSlot(QStringLiteral("dash.ss.streams"), new SkeletonCard(card), true, parent);
    slot->setObjectName(QStringLiteral("dash.ss.streams.sk"));
    return slot;
}

}  // namespace shift_pace

}  // namespace qrd
