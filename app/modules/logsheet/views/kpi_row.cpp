/*
 * Turns one reading of the controller into a list of plain tile records, and those into widgets.
 * KpiFacts::of takes the reading, kpi_row::tiles words it without touching a widget, and makeTile
 * builds a Kpi from each record. KpiRow::rebuild compares the new records with the ones on screen,
 * then leaves a tile alone, rewrites its texts through showTexts, or makes it again in its place.
 * showTexts finds the parts by object name, so the names set in makeTile and the ones looked up
 * there have to change together.
 */
#include "app/modules/logsheet/views/kpi_row.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

#include "app/components/cards/plan_bar.h"
#include "app/components/common/keyboard_return.h"
#include "app/components/common/status_pill.h"
#include "app/core/fmt.h"
#include "app/core/perf.h"
#include "app/modules/logsheet/views/logsheet_notices.h"
#include "app/modules/logsheet/views/standing_look.h"
#include "app/theme/app_theme.h"

namespace qrd {

using logsheet_views::plainLabel;

namespace {

// The owed hours' chip: a tap, Space or Enter goes to the first owed hour.
class TapChip : public TagChip {
public:
    // The callback is called without a check when the chip is tapped, so it must hold something
    // callable. The focus policy lets the chip be reached by Tab as well as by a click.
    TapChip(const QString& text, TagChipOptions o, std::function<void()> onTap)
        : TagChip(text, o), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged off the chip and released outside it runs nothing.
        if (rect().contains(e->position().toPoint())) onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) onTap_();
        else TagChip::keyPressEvent(e);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Reads everything in one go, so that the tiles are worded from one set of figures and one clock
// time. kindSplit with the selected hour gives the split of that hour; without arguments it gives
// the shift's.
KpiFacts KpiFacts::of(LogsheetController& c) {
    KpiFacts f;
    f.hour = c.hourSummary(c.selectedHour());
    f.shift = c.shiftSummary();
    f.now = c.now();
    f.noTargetReason = c.noTargetReason();
    f.planFiled = c.planFiled();
    f.hourKinds = c.kindSplit(std::nullopt, c.selectedHour());
    f.shiftKinds = c.kindSplit();
    return f;
}

namespace kpi_row {

int minutesIn(const HourSummary& hour, const Instant& now) {
    switch (hour.state) {
        case HourState::elapsed: return 60;
        case HourState::upcoming: return 0;
        case HourState::current: {
            const qint64 us = (now - hour.hour).count();
            // The difference is in microseconds and the division drops the started minute: 17 min
            // 59 s in gives 17. The clamp keeps the result within 0 to 60 when the clock stands
            // outside an hour that is still marked as current, so 61 minutes reads 60.
            return int(std::clamp<qint64>(us / 60'000'000, 0, 60));
        }
    }
    return 0;
}

PlanStanding againstPlan(double bcm, std::optional<double> dueNow) {
    // Nothing due yet, or no plan to measure against, has no standing; without this a shift with 0
    // due would be judged against zero.
    if (!dueNow || *dueNow <= 0) return PlanStanding::none;
    return logsheet_rules::planStandingOf(bcm, dueNow);
}

// Words the tiles in the order hour, shift, against, loads, hours; the narrow row leaves out the
// loads tile. For a given `narrow` the keys and their order are the same on each call, which is
// what lets rebuild() match old and new tiles by position.
QList<KpiTile> tiles(const KpiFacts& f, bool narrow) {
    const ShiftSummary& s = f.shift;
    const HourSummary& h = f.hour;
    QList<KpiTile> out;

    KpiTile hour;
    hour.key = QStringLiteral("logsheet.kpi.hour");
    // The hour is shown in local time and padded to two digits, so 7 o'clock reads "Hour 07", with
    // " · now" added while it is the current hour.
    hour.label = QStringLiteral("Hour ") + QStringLiteral("%1").arg(h.hour.toLocal().time().hour(), 2, 10, QChar(u'0')) +
                 (h.state == HourState::current ? QStringLiteral(" · now") : QString());
    hour.figure = Fmt::bcm(h.bcm);
    hour.unit = QStringLiteral("BCM");
    hour.caption = Fmt::loads(double(h.loads)) + QStringLiteral(" load") + (h.loads == 1 ? QString() : QStringLiteral("s")) +
                   QStringLiteral(" · ") + QString::number(minutesIn(h, f.now)) + QStringLiteral(" min in");
    // The target is named after where it comes from: "plan" for a filed plan, "capacity" for every
    // other source. Without a target the caption ends at the minutes.
    if (h.target)
        hour.caption += QStringLiteral(", ") +
                        (s.source == PlanSource::filed ? QStringLiteral("plan") : QStringLiteral("capacity")) + u' ' +
                        Fmt::bcm(*h.target);
    hour.kinds = f.hourKinds;
    out << hour;

    KpiTile shift;
    shift.key = QStringLiteral("logsheet.kpi.shift");
    shift.label = QStringLiteral("Shift BCM so far");
    shift.figure = Fmt::bcm(s.bcm);
    shift.unit = QStringLiteral("BCM");
    // Shared by the two cases that have no target to name: no source at all, and a capacity source
    // without a figure.
    const QString nothing = QStringLiteral("No plan filed and ") + f.noTargetReason +
                            QStringLiteral(", so there is nothing to compare against. Capture is unaffected.");
    const QString tail = s.stillToHaul ? QStringLiteral(" · ") + Fmt::bcm(*s.stillToHaul) +
                                             QStringLiteral(" still to haul today")
                                       : QString();
    // Used by the filed case alone, where a missing day plan reads as 0. The tail about what is
    // still to haul drops out when that figure is absent.
    const QString day = Fmt::bcm(s.dayPlan.value_or(0)) + QStringLiteral(" for the day") + tail;
    switch (s.source) {
        case PlanSource::none: shift.caption = nothing; break;
        case PlanSource::capacity:
            // The target is tested first because both captions below dereference it. A plan that
            // is filed while capacity is the source gets the explanation of the capacity figure;
            // otherwise the caption says that capacity stands in for the plan.
            if (!s.target) shift.caption = nothing;
            else if (f.planFiled)
                shift.caption = QStringLiteral("capacity ") + Fmt::bcm(*s.target) +
                                QStringLiteral(" · rate × hours × loading units");
            else
                shift.caption = QStringLiteral("capacity ") + Fmt::bcm(*s.target) + QStringLiteral(" stands in · no plan filed");
            break;
        case PlanSource::filed:
            shift.caption = s.target ? QStringLiteral("plan ") + Fmt::bcm(*s.target) + QStringLiteral(" this shift · ") + day
                                     : QStringLiteral("no plan filed for this shift · ") + day;
            break;
    }
    shift.planBar = true;
    shift.kinds = f.shiftKinds;
    out << shift;

    KpiTile against;
    against.key = QStringLiteral("logsheet.kpi.against");
    against.label = QStringLiteral("Against plan");
    against.unit = QStringLiteral("BCM");
    // No figure for what is due gives a muted "--" and no standing. A due figure of exactly 0 is
    // different: the difference is still shown, with the standing `none`, and the caption says
    // that plan-to-now is unknown.
    if (!s.dueNow) {
        against.figure = QStringLiteral("--");
        against.muted = true;
    } else {
        against.figure = Fmt::signedChange(s.bcm - *s.dueNow, 1);
        against.standing = againstPlan(s.bcm, s.dueNow);
    }
    // The zero test also guards the division. With 450 hauled and 500 due the share is 450 / 500 *
    // 100 = 90.
    against.caption = (!s.dueNow || *s.dueNow == 0)
                          ? QStringLiteral("plan-to-now unknown")
                          : Fmt::percent(s.bcm / *s.dueNow * 100) + QStringLiteral(" of plan to now");
    out << against;

    if (!narrow) {
        KpiTile loads;
        loads.key = QStringLiteral("logsheet.kpi.loads");
        loads.label = QStringLiteral("Loads this shift");
        loads.figure = Fmt::loads(double(s.loads));
        loads.unit = QStringLiteral("loads");
        loads.caption = s.loads == 0           ? QStringLiteral("none yet")
                        : s.hoursWithLoads == 1 ? QStringLiteral("all in one hour")
                                                : QStringLiteral("across ") + QString::number(s.hoursWithLoads) +
                                                      QStringLiteral(" hours");
        out << loads;
    }

    KpiTile hours;
    hours.key = QStringLiteral("logsheet.kpi.hours");
    hours.label = QStringLiteral("Hours of the shift");
    hours.figure = QString::number(s.answered);
    hours.unit = QStringLiteral("of ") + QString::number(s.shiftHours);
    hours.caption = QStringLiteral("answered · ") + QString::number(s.reached) + QStringLiteral(" reached");
    // The number of owed hours decides whether the tile has a chip; at 0 makeTile adds none.
    hours.missing = int(s.owedHours.size());
    out << hours;
    return out;
}

bool sameTileShape(const KpiTile& a, const KpiTile& b) {
    // A figure's colour and the owed hours' count are taken in place; a part
    // that comes or goes is not.
    return a.key == b.key && a.unit.isEmpty() == b.unit.isEmpty() && a.kinds.isEmpty() == b.kinds.isEmpty() &&
           a.planBar == b.planBar && (a.missing > 0) == (b.missing > 0);
}

bool sameShape(const QList<KpiTile>& was, const QList<KpiTile>& now) {
    // The sizes are compared first because the loop reads both lists with one index.
    if (was.size() != now.size()) return false;
    for (int i = 0; i < was.size(); ++i) {
        if (!sameTileShape(was[i], now[i])) return false;
    }
    return true;
}

}  // namespace kpi_row

KpiRow::KpiRow(LogsheetController& controller, bool narrow, QWidget* parent)
    : QWidget(parent), c_(controller), narrow_(narrow) {
    setObjectName(QStringLiteral("logsheet.kpi"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Built once directly so that the row has its tiles before the first change arrives. The
    // watchers below do not rebuild themselves but ask again_, whose callback is rebuild().
    rebuild();
    // The minutes into the hour follow the clock; the figures follow the chart
    // and every change of the sheet (the column keeps the row while the
    // bands around the cards stay the same). A rebuild that finds the same
    // tiles does nothing.
    c_.now.watch(this, [this](const auto&) { again_.ask(); });
    c_.chart.watch(this, [this](const auto&) { again_.ask(); });
    c_.revision.watch(this, [this](const auto&) { again_.ask(); });
}

void KpiRow::rebuild() {
    const KpiFacts facts = KpiFacts::of(c_);
    QList<KpiTile> tiles = kpi_row::tiles(facts, narrow_);
    // Without the test of body_ the first call could take an empty list for an unchanged one and
    // leave the row without a body.
    if (body_ && tiles == shown_) return;
    // The same tiles in the same order: each takes its new texts and colours,
    // and a tile that gained or lost a part is made again in its place.
    bool sameTiles = body_ && tiles.size() == shown_.size() && tileWidgets_.size() == tiles.size();
    // Stops at the first key that differs, since tiles are updated by index and a text must not
    // land in another tile. As narrow_ is fixed, tiles() gives the same keys each time and the
    // loop comes out true once the row has been built.
    for (int i = 0; sameTiles && i < tiles.size(); ++i) sameTiles = tiles[i].key == shown_[i].key;
    if (sameTiles) {
        bool texts = false;
        for (int i = 0; i < tiles.size(); ++i) {
            if (tiles[i] == shown_[i]) continue;
            if (kpi_row::sameTileShape(shown_[i], tiles[i])) {
                showTexts(i, tiles[i], facts);
                texts = true;
                continue;
            }
            // The new tile is made and the name of the focused control read before the old tile is
            // replaced, because afterwards the old one can no longer be asked. The keyboard then
            // goes back to the control of that name, for instance the missing-hours chip.
            QWidget* fresh = makeTile(tiles[i], facts);
            const QString had = focusedNameIn(tileWidgets_[i]);
            static_cast<KpiFold*>(body_)->replaceTile(i, fresh);
            tileWidgets_[i] = fresh;
            restoreFocusByName(fresh, had, this);
            ++tileBuilds_;
        }
        // Counts passes, not tiles: three tiles with new texts in one pass add 1, whereas
        // tileBuilds_ grows by one for each tile made again.
        if (texts) ++updates_;
        shown_ = tiles;
        return;
    }
    shown_ = tiles;
    ++builds_;
    // The tile pointers refer to widgets inside the old body, so the list is emptied together with
    // it and filled again while the new tiles are made.
    delete body_;
    tileWidgets_.clear();
    body_ = Perf::slow("slow.build.KpiRow", [&]() -> QWidget* {
        QList<QWidget*> widgets;
        for (const KpiTile& tile : tiles) {
            QWidget* kpi = makeTile(tile, facts);
            widgets << kpi;
            tileWidgets_ << kpi;
        }
        return new KpiFold(widgets, narrow_);
    });
    layout()->addWidget(body_);
}

std::optional<QColor> kpi_row::valueColour(const KpiTile& tile, const QWidget* place) {
    // A standing wins over muted. No colour at all means that the figure keeps the colour of its
    // own text style.
    if (tile.standing) return standingLook(place, *tile.standing).accent;
    if (tile.muted) return AppThemeContext::scheme(place).onSurfaceVariant;
    return std::nullopt;
}

QString kpi_row::missingText(int missing) { return QString::number(missing) + QStringLiteral(" missing"); }

// Builds a tile from its record, with colours and text styles taken from the theme at `context`.
// `onMissing` is handed to the chip, so it is used when the tile has missing hours and dropped
// otherwise.
QWidget* kpi_row::makeTile(const KpiTile& tile, const KpiFacts& facts, QWidget* context, std::function<void()> onMissing) {
    const auto& t = AppThemeContext::of(context);
    Kpi::Params p;
    p.label = tile.label;
    p.value = tile.figure;
    p.unit = tile.unit;
    p.foot = tile.caption;
    p.valueColour = valueColour(tile, context);
    QWidget* extra = nullptr;
    const auto kindLine = [&](const QString& text) -> QWidget* {
        // No text means no label, not an empty one. sameTileShape relies on this when it compares
        // whether `kinds` is empty.
        if (text.isEmpty()) return nullptr;
        // One line of its own height whatever the tile's width: a split too
        // long for it ends in an ellipsis and says itself whole as tooltip.
        auto* l = logsheet_views::elidedLabel(text, t.text.compactFigure, t.scheme.onSurface);
        l->setObjectName(QStringLiteral("logsheet.kpi.kinds"));
        l->setToolTip(text);
        return l;
    };
    // The Kpi has one place for extra content, so a bar and a kind line are stacked in a box
    // first. The gap of 6 is added along with the kind line, so a bar alone has no space under it.
    if (tile.planBar) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        PlanBar::Options bar;
        bar.actual = facts.shift.bcm;
        bar.planToNow = facts.shift.dueNow;
        bar.plan = facts.shift.target;
        auto* pb = new PlanBar(bar);
        pb->setObjectName(QStringLiteral("logsheet.kpi.bar"));
        v->addWidget(pb);
        if (QWidget* k = kindLine(tile.kinds)) {
            v->addSpacing(6);
            v->addWidget(k);
        }
        extra = box;
    } else {
        extra = kindLine(tile.kinds);
    }
    p.extra = extra;
    if (tile.missing > 0) {
        TagChipOptions o;
        o.fill = t.colors.warnContainer;
        o.textColor = t.colors.onWarnContainer;
        o.upperCase = false;
        auto* chip = new TapChip(missingText(tile.missing), o, std::move(onMissing));
        chip->setObjectName(QStringLiteral("logsheet.kpi.missing"));
        p.trailing = chip;
    }
    auto* kpi = new Kpi(p);
    // The tile's key doubles as the widget's object name, so it can be found by the same word in
    // the record and on screen.
    kpi->setObjectName(tile.key);
    return kpi;
}

QWidget* KpiRow::makeTile(const KpiTile& tile, const KpiFacts& facts) {
    return kpi_row::makeTile(tile, facts, this, [this] {
        // The owed hours are read when the chip is tapped, not when it is made, because the tile
        // may have stayed on screen while hours were answered. If none is left the tap does
        // nothing.
        const auto owed = c_.shiftSummary().owedHours;
        if (!owed.isEmpty()) c_.goToHour(owed.first());
    });
}

void KpiRow::showTexts(int i, const KpiTile& tile, const KpiFacts& facts) {
    // A label that the tile does not have is passed over. A capped caption is given the full text
    // through setFullText, since what it shows may be shortened; a plain label is set when its
    // text differs.
    const auto put = [](QWidget* tile, const char* name, const QString& text) {
        if (auto* label = tile->findChild<QLabel*>(QLatin1String(name))) {
            if (auto* capped = dynamic_cast<CappedCaption*>(label)) capped->setFullText(text);
            else if (label->text() != text) label->setText(text);
        }
    };
    QWidget* w = tileWidgets_[i];
    put(w, "kpi.label", tile.label.toUpper());
    put(w, "kpi.value", tile.figure);
    put(w, "kpi.unit", tile.unit);
    put(w, "kpi.foot", tile.caption);
    put(w, "logsheet.kpi.kinds", tile.kinds);
    // The line may be cut to the tile's width, so the tooltip has to follow the text or it would
    // still tell the earlier split.
    if (auto* kinds = w->findChild<QLabel*>(QStringLiteral("logsheet.kpi.kinds"))) kinds->setToolTip(tile.kinds);
    if (auto* value = w->findChild<QLabel*>(QStringLiteral("kpi.value"))) {
        // The figure's colour: the standing's accent, muted, or the style's own.
        const AppThemeData& t = AppThemeContext::of(this);
        const std::optional<QColor> colour = kpi_row::valueColour(tile, this);
        // The ink is set on each pass, also when the tile has no colour of its own: a figure that
        // was muted as "--" must get its normal colour back once a due figure arrives. The
        // fallback goes from the figure style's colour to the theme's onSurface.
        AppTheme::setInk(value, colour.value_or(t.text.kpiFigure.color.value_or(t.scheme.onSurface)));
    }
    // Reached with the chip already in place, because a tile that gains or loses its chip fails
    // sameTileShape and is made again instead.
    if (tile.missing > 0) {
        if (auto* chip = w->findChild<TagChip*>(QStringLiteral("logsheet.kpi.missing"))) {
            if (auto* words = chip->findChild<QLabel*>(); words && words->text() != kpi_row::missingText(tile.missing))
                words->setText(kpi_row::missingText(tile.missing));
        }
    }
    if (tile.planBar) {
        // The record says just that there is a bar; its three figures come from `facts`, in the
        // same roles as in makeTile.
        if (auto* bar = w->findChild<PlanBar*>(QStringLiteral("logsheet.kpi.bar")))
            bar->setFigures(facts.shift.bcm, facts.shift.dueNow, facts.shift.target);
    }
}

}  // namespace qrd
