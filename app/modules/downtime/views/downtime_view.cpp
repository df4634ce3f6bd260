/*
 * Builds the downtime page of a site and keeps it current. Changes watched in the controller, a
 * resize across a breakpoint and a finished action all go through schedule(), which joins them
 * into one rebuild() on the event loop. rebuild() measures the page, refreshes both filter panels
 * and calls buildContent(), which compares a key of what the page shows with the last one and then
 * lays out a head column, a column of day cards and a tail column, reusing parts whose own keys
 * are equal. Buttons lead back through run(), which holds a busy key until the dialog and the
 * write behind it are done.
 */
#include "app/modules/downtime/views/downtime_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/cards/open_stop_row.h"
#include "app/components/cards/stat_tile.h"
#include "app/components/common/height_cached_column.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/progress_ring.h"
#include "app/components/common/section_card.h"
#include "app/components/common/skeleton.h"
#include "app/components/common/small_controls.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/thin_bar.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/downtime/resume_dialog.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/availability_math.h"
#include "app/core/reactive/futures.h"
#include "app/modules/downtime/controllers/downtime_controller.h"
#include "app/modules/downtime/views/downtime_filters.h"
#include "app/modules/downtime/views/downtime_history_view.h"
#include "app/modules/downtime/views/downtime_widgets.h"
#include "app/modules/machine_hours/machine_hours_texts.h"
#include "app/modules/shell/controllers/shell_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// Shown twice when a shift is locked: as the tooltip of the disabled log button and as the
// sentence beside it.
const QString kSignedOff = QStringLiteral(
    "This shift has been signed off, so nothing new goes into it. A machine still down can be resumed from a shift "
    "that is still being worked.");

// Picks the word only; the caller shows the number itself. Zero takes the plural, so an idle site
// reads "0 machines".
QString plural(qsizetype n, const QString& one, const QString& many) { return n == 1 ? one : many; }

// A time that can't be converted becomes a default Instant rather than an error, so callers
// needn't check for a missing value.
Instant localOf(const QDateTime& at) { return Instant::fromQDateTime(at).value_or(Instant()).toLocal(); }

// Wrapping is on unless the caller turns it off. Labels that must stay on one line, such as
// section titles and the fixed-width cells of the cause bars, pass false.
QLabel* styled(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent = nullptr,
               bool wrap = true) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

// Disables a button that runs an action and puts a spinner in place of its icon.
void showBusy(QAbstractButton* button) {
    // Nothing here turns the button back. When the action ends, run() drops its key and schedules
    // a build; the busy state is part of the keys of the parts holding such buttons, so a new
    // button takes this one's place.
    button->setEnabled(false);
    button->setIcon(QIcon());
    button->setProperty("busy", true);
    auto* ring = new ProgressRing(16, 2, AppThemeContext::scheme(button).onSurfaceVariant, button);
    ring->setObjectName(QStringLiteral("busy"));
    // Centres the 16 px ring on the button's hinted height, since the button may not be laid out
    // yet. A hint of 40 puts it at y = 12; hints under 24 count as 24 and give y = 4.
    ring->move(8, (std::max(button->sizeHint().height(), 24) - 16) / 2);
    ring->show();
}

// One page's worth of what the controller holds, read once per build.
struct PageData {
    // True only while the first stops are being read. A later load with stops already held keeps
    // the page as it is instead of flashing placeholders over it.
    bool loadingSkeleton = false;
    std::optional<QString> error, notice, refusal;
    bool readOnly = true;
    // The window is a shift. That decides wording such as "Lost this shift"; whether the closed
    // grid is shown also depends on the history, see shiftList.
    bool shiftView = true;
    bool locked = false;
    // Set when the controller has one machine's history to show. It replaces the three figures
    // with the history strip and the closed grid with day cards, even when the window is a shift.
    std::optional<MachineDowntime> history;
    // Places in the controller's stops, good while the page is built.
    StopRefs open, closed, voided, inWindow;
    // The first entry is taken as the biggest cause, both by the figure tile and as the full
    // length of the bars in byCause(), so the order matters.
    QList<CauseTotal> causes;
    qint64 minutesLost = 0;
    bool shiftList = true;
    // By the id of the stop whose row shows them. A stop without an entry has no overlap to show.
    QHash<QString, QList<StopOverlap>> overlaps;
    // Filled only when the page shows day cards; empty in the shift list, where the closed grid
    // and the withdrawn rows take their place.
    QList<DowntimeDay> days;
    QString siteCode;
    Instant now;
};

// Reads the controller in one go so that all parts of a build agree with each other. The StopRefs
// in the result point into the controller's stops, so the result must not be kept past the build,
// and anything that outlives it has to copy the stops it needs.
PageData readPage(DowntimeController& c) {
    PageData d;
    d.loadingSkeleton = c.loading() && c.stops->isEmpty();
    d.error = c.error();
    d.notice = c.notice();
    d.refusal = c.periodRefusal();
    d.readOnly = !c.canCapture();
    d.shiftView = c.shape() == WindowShape::shift;
    d.siteCode = c.siteCode();
    d.now = localOf(c.now());
    // The skeleton needs only what has been read so far. The lists stay empty and locked stays
    // false, which the skeleton branch of buildContent() relies on by returning before it uses
    // them.
    if (d.loadingSkeleton) return d;
    d.locked = c.isLocked();
    d.history = c.history();
    d.open = c.openStops();
    d.closed = c.closedInWindow();
    d.voided = c.voidedInWindow();
    d.inWindow = c.stopsInWindow();
    d.causes = c.byCause();
    d.minutesLost = c.minutesLost();
    // The closed grid belongs to a shift without a picked machine. Closed stops are checked for
    // overlaps only then, because only that grid shows them; the open stops are checked in each
    // case.
    d.shiftList = d.shiftView && !d.history;
    // Read in their places in the controller's stops, nothing copied.
    d.overlaps = c.overlapsFor(d.open, d.shiftList ? d.closed : StopRefs());
    // A picked machine brings its own days. Otherwise the site's days are worked out here from the
    // stops in the window and the voided ones, unless the shift list is shown, which needs no
    // days.
    if (d.history) d.days = d.history->days;
    else if (!d.shiftList) d.days = downtime_history_view::pitDays(c.counted(), c.now(), c.spec(), d.inWindow, d.voided);
    return d;
}

// "Down now" counts machines: each machine with an open stop once, and the
// open whole-site stops together as one.
int machinesDown(const StopRefs& open) {
    // A set, because one machine may have more than one open stop. Open stops on A, A and B plus
    // two for the whole site give 2 machines and 1 for the site, so 3.
    QSet<QString> machines;
    bool wholeSite = false;
    for (const Downtime& s : open) {
        if (s.machineId) machines.insert(*s.machineId);
        else wholeSite = true;
    }
    return int(machines.size()) + (wholeSite ? 1 : 0);
}

// The line under the title, also used as part of the frame's key: when the counted window moves,
// this text changes and the frame is made again. A window that is empty gets a sentence instead of
// a span, so no start or end is read from it.
QString periodLine(DowntimeController& c, bool shiftView) {
    const CountedWindow w = c.counted();
    if (w.isEmpty()) return QStringLiteral("This period has not begun.");
    const QString span = downtime_bits::stampOf(localOf(w.start)) + QStringLiteral(" → ") +
                         downtime_bits::stampOf(localOf(w.end));
    if (shiftView) {
        // The kind is taken from the window of the focused shift, not from the counted start, and
        // whatever isn't night reads as a day shift.
        const bool night = c.windowOf(c.focus()).kind == ShiftKind::night;
        return (night ? QStringLiteral("Night shift · ") : QStringLiteral("Day shift · ")) + span;
    }
    return span + QStringLiteral(" · ") + sheetHundredths(daysHundredths(w.minutes())) + QStringLiteral(" days");
}

// The title, the period and, outside the shift view, a note on how far the period was counted.
// What it reads from the controller must also stand in the key given for "frame" in
// buildContent(), or a change to it would leave the old text on the page.
QWidget* frame(DowntimeController& c, bool shiftView) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("downtime.frame"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const auto& s = AppThemeContext::scheme(box);
    const auto& tt = AppThemeContext::of(box).textTheme;
    const QString code = c.siteCode();
    auto* title = styled(code.isEmpty() ? QStringLiteral("DOWNTIME") : QStringLiteral("DOWNTIME · ") + code,
                         tt.headlineSmall, s.onSurface, box);
    title->setObjectName(QStringLiteral("downtime.title"));
    v->addWidget(title);
    v->addSpacing(6);
    auto* period = styled(periodLine(c, shiftView), tt.bodyMedium, s.onSurface, box);
    period->setObjectName(QStringLiteral("downtime.period"));
    v->addWidget(period);
    if (!shiftView) {
        // The counted window can end before the picked period does. The note tells the reader
        // which of the two cases they see: the last ended shift standing in for an uncounted
        // period, or a count that stops at a shift's end.
        const QString more = c.counted().fallback
                                 ? QStringLiteral("Nothing in this period has been counted yet, so the last shift "
                                                  "that ended is shown.")
                                 : QStringLiteral("Counted to the end of the last shift that ended an hour or more "
                                                  "ago, so its closings are in.");
        auto* note = styled(more, tt.bodySmall, s.onSurfaceVariant, box);
        note->setObjectName(QStringLiteral("downtime.period_note"));
        v->addWidget(note);
    }
    return box;
}

// Lays the tiles side by side, or one under the other on a compact page, each with the same
// stretch so they share the room evenly. The layout makes the tiles children of the row, so they
// go when the row is deleted.
QWidget* figureRow(const QList<QWidget*>& tiles, bool compact) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("downtime.figures"));
    QBoxLayout* layout = compact ? static_cast<QBoxLayout*>(new QVBoxLayout(row))
                                 : static_cast<QBoxLayout*>(new QHBoxLayout(row));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 10 : 12);
    for (QWidget* tile : tiles) layout->addWidget(tile, 1);
    row->setProperty("compact", compact);
    return row;
}

// An empty unit is left unset in the options instead of being passed on as an empty text, so
// callers with a value that carries its own unit, such as a duration, give {}.
StatTile* tile(const QString& key, const QString& label, const QString& value, const QString& unit,
               const QString& footer, std::optional<QColor> color = std::nullopt, bool small = false) {
    StatTileOptions o;
    o.key = key;
    o.label = label;
    o.value = value;
    if (!unit.isEmpty()) o.unit = unit;
    o.sub = footer;
    o.framed = true;
    o.subLines = 2;
    o.valueColor = color;
    o.smallValue = small;
    return new StatTile(o);
}

// The line under "Down now".
QString downNowFooter(const PageData& d) {
    return d.open.isEmpty() ? QStringLiteral("everything is running")
                            : QStringLiteral("longest ") + downtime_bits::downFor(d.open.first().downAsOf(d.now));
}

// The three figures for the whole site. Whatever a tile shows must be part of the "figures" key in
// buildContent(); a new value added here and not there would stay on screen after it changed.
QWidget* kpis(const PageData& d, bool compact) {
    // No widget exists yet at this point to take the colours from, so they come from the active
    // theme.
    const auto& c = AppColors::of(AppThemeContext::active()());
    const int down = machinesDown(d.open);
    const QString footer = downNowFooter(d);
    QList<QWidget*> tiles;
    tiles << tile(QStringLiteral("downtime.kpi.down_now"), QStringLiteral("Down now"), QString::number(down),
                  plural(down, QStringLiteral("machine"), QStringLiteral("machines")), footer,
                  d.open.isEmpty() ? c.good : c.warn);
    tiles << tile(QStringLiteral("downtime.kpi.lost"),
                  d.shiftView ? QStringLiteral("Lost this shift") : QStringLiteral("Lost in this period"),
                  downtime_bits::downForMinutes(d.minutesLost), {},
                  downtime_history_view::stopCount(d.inWindow.size()));
    // Without causes there is no first entry to read, so the tile falls back to "--". With some,
    // it sets the first cause's minutes against all minutes lost, for example 90 minutes of 240,
    // both written as durations.
    if (d.causes.isEmpty()) {
        tiles << tile(QStringLiteral("downtime.kpi.cause"), QStringLiteral("Biggest cause"), QStringLiteral("--"), {},
                      QStringLiteral("nothing filed yet"), std::nullopt, true);
    } else {
        const CauseTotal& top = d.causes.first();
        tiles << tile(QStringLiteral("downtime.kpi.cause"), QStringLiteral("Biggest cause"),
                      downtime_bits::categoryLabel(top.category), {},
                      downtime_bits::downForMinutes(top.minutes) + QStringLiteral(" of ") +
                          downtime_bits::downForMinutes(d.minutesLost),
                      std::nullopt, true);
    }
    return figureRow(tiles, compact);
}

// The four figures of one machine's history, in the place of kpis(). The fleet number is passed in
// because the history holds only the machine's id; it is part of the key as well, so a renamed
// machine gets a new strip.
QWidget* historyStrip(const MachineDowntime& h, const QString& fleetNo, bool compact) {
    const auto& c = AppColors::of(AppThemeContext::active()());
    QList<QWidget*> tiles;
    tiles << tile(QStringLiteral("downtime.history.stops"), QStringLiteral("Stops"), QString::number(h.stopCount),
                  plural(h.stopCount, QStringLiteral("stop"), QStringLiteral("stops")),
                  h.voidedCount > 0 ? QString::number(h.voidedCount) + QStringLiteral(" withdrawn, counted nowhere")
                                    : QStringLiteral("charged to ") + fleetNo);
    // The total is the sum of the two kinds of minutes. The whole-site minutes are named in
    // brackets and not added: 90 engineering and 30 operational show 120 minutes down, whatever
    // the bracket says.
    const qint64 down = h.engineeringMinutes + h.otherMinutes;
    QString split = QStringLiteral("Engineering ") + downtime_bits::downForMinutes(h.engineeringMinutes) +
                    QStringLiteral(" · Operational ") + downtime_bits::downForMinutes(h.otherMinutes);
    if (h.wholeSiteMinutes > 0)
        split += QStringLiteral(" (") + downtime_bits::downForMinutes(h.wholeSiteMinutes) + QStringLiteral(" site-wide)");
    tiles << tile(QStringLiteral("downtime.history.hours"), QStringLiteral("Hours down"),
                  downtime_bits::downForMinutes(down), {}, split, down > 0 ? c.warn : c.good);
    // A period with nothing charged has no longest stop, so its tile is built from fixed texts
    // instead of reading through the empty optional.
    if (h.longest) {
        tiles << tile(QStringLiteral("downtime.history.longest"), QStringLiteral("Longest stop"),
                      downtime_bits::downForMinutes(h.longest->minutes), {},
                      downtime_bits::categoryLabel(h.longest->stop.category) + QStringLiteral(" · ") +
                          downtime_bits::stampOf(localOf(h.longest->start)));
    } else {
        tiles << tile(QStringLiteral("downtime.history.longest"), QStringLiteral("Longest stop"), QStringLiteral("--"),
                      {}, QStringLiteral("nothing charged in this period"));
    }
    tiles << tile(QStringLiteral("downtime.history.open"), QStringLiteral("Still open"), QString::number(h.openCount),
                  plural(h.openCount, QStringLiteral("stop"), QStringLiteral("stops")),
                  h.openCount > 0 ? QStringLiteral("nobody has recorded it starting again")
                                  : QStringLiteral("every stop was closed"),
                  h.openCount > 0 ? c.warn : c.good);
    // figureRow() names its row "downtime.figures"; the strip takes another name so that the two
    // can be told apart when looked up.
    QWidget* row = figureRow(tiles, compact);
    row->setObjectName(QStringLiteral("downtime.history_strip"));
    return row;
}

// A null count leaves the chip out. Callers pass null for an empty section rather than 0, so the
// heading never shows a "0" above a text that already says there is nothing.
QWidget* sectionHead(const QString& title, std::optional<qsizetype> count) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("downtime.section.") + title);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const auto& s = AppThemeContext::scheme(row);
    h->addWidget(styled(title, AppThemeContext::appText(row).sectionLabel, s.onSurfaceVariant, row, false));
    if (count) h->addWidget(new TagChip(QString::number(*count), {}, row));
    h->addStretch(1);
    return row;
}

// A card with an icon and one sentence for an empty section. The key names the card, while the
// label inside has the same name in each such card, so look the label up within its card.
QWidget* emptyState(const QString& icon, const QString& text, const QString& key) {
    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    const auto& s = AppThemeContext::scheme(body);
    auto* glyph = new QLabel(body);
    glyph->setPixmap(shellIcon(icon, 20, s.onSurfaceVariant).pixmap(20, 20));
    h->addWidget(glyph);
    auto* label = styled(text, AppThemeContext::of(body).textTheme.bodyMedium, s.onSurfaceVariant, body);
    label->setObjectName(QStringLiteral("downtime.empty.text"));
    h->addWidget(label, 1);
    auto* card = new PanelCard(body);
    card->setObjectName(key);
    return card;
}

QWidget* readOnlyHead() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* tag = new TagChip(QStringLiteral("READ ONLY"), {}, row);
    tag->setObjectName(QStringLiteral("downtime.read_only"));
    h->addWidget(tag, 0, Qt::AlignTop);
    auto* text = styled(QStringLiteral("You can read this site's stops here; filing or resuming one needs capture rights."),
                        AppThemeContext::of(row).textTheme.bodySmall, AppThemeContext::scheme(row).onSurfaceVariant, row);
    // Caps the wrapped sentence at two lines and 2 px, so the row stays low beside the tag however
    // narrow the page gets.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    h->addWidget(text, 1);
    return row;
}

// A closed stop's WHEN cell: "06:10 - 07:40", the restart as a stamp on another date.
QString whenCell(const Downtime& stop) {
    // A stop without a restart ends at its own start here, which keeps the cell readable, if as
    // "06:10 - 06:10". The dates are compared in local time, because a stop across local midnight
    // is what needs the longer stamp.
    const Instant start = stop.stoppedAt.toLocal();
    const Instant end = stop.resumedAt.value_or(stop.stoppedAt).toLocal();
    return downtime_bits::hhmm(start) + QStringLiteral(" - ") +
           (start.date() == end.date() ? downtime_bits::hhmm(end) : downtime_bits::stampOf(end));
}

// Part minutes are cut off, not rounded: 7 min 59 s gives 7. A stop without a restart gives 0. The
// DOWN column uses the result for both its text and its sort value, so the two always agree.
qint64 wholeMinutes(const Downtime& stop) {
    return stop.resumedAt ? std::chrono::duration_cast<std::chrono::minutes>(*stop.resumedAt - stop.stoppedAt).count()
                          : 0;
}

QString voidedTitle(DowntimeController& c, const Downtime& stop) {
    return c.fleetNo(stop.machineId) + QStringLiteral(" — ") + downtime_bits::categoryLabel(stop.category) +
           QStringLiteral(", ") + downtime_bits::hhmm(stop.stoppedAt.toLocal());
}

// A withdrawn stop as a muted row. It reads names and texts from the controller without a key that
// covers them, which is why buildContent() makes it through fresh() on each build.
QWidget* voidedRow(DowntimeController& c, const Downtime& stop) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("downtime.voided.") + stop.id);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    const auto& s = AppThemeContext::scheme(body);
    const auto& tt = AppThemeContext::of(body).textTheme;
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new TagChip(QStringLiteral("VOIDED"), {s.surfaceContainerHighest, s.onSurfaceVariant, {}, false}, body));
    auto* title = new ElidedLabel(voidedTitle(c, stop), body);
    AppTheme::styleText(title, tt.bodyMedium, s.onSurfaceVariant);
    // The strike-out goes onto a copy of the font taken after styleText(); set before it, the
    // styling could replace the font and the line through the title would be lost.
    QFont struck = title->font();
    struck.setStrikeOut(true);
    title->setFont(struck);
    head->addWidget(title, 1);
    v->addLayout(head);
    // A reason that is missing and one made of blanks are treated alike: the description then
    // stands alone, without " — withdrawn: " trailing after it.
    const QString reason = stop.endReason.value_or(QString()).trimmed();
    v->addWidget(styled(reason.isEmpty() ? stop.description : stop.description + QStringLiteral(" — withdrawn: ") + reason,
                        tt.bodySmall, s.onSurfaceVariant, body));
    if (const auto res = resolutionText(stop.resolution)) {
        auto* line = styled(downtime_bits::resolutionNoun(stop.category) + QStringLiteral(": ") + *res, tt.bodySmall,
                            s.onSurfaceVariant, body);
        line->setObjectName(QStringLiteral("downtime.resolution.") + stop.id);
        v->addWidget(line);
    }
    PanelCardOptions o;
    o.inset = 12;
    o.fill = s.surfaceContainerHigh;
    return new PanelCard(body, o);
}

// One line per cause, with fixed widths for the label, minutes and count so that the bars start
// and end at the same places in each line.
QWidget* byCause(const QList<CauseTotal>& causes) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("downtime.by_cause"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto& s = AppThemeContext::scheme(body);
    const auto& c = AppThemeContext::appColors(body);
    const auto& tt = AppThemeContext::of(body).textTheme;
    // The first cause sets the scale, so the list has to come largest first. With 120 and 30
    // minutes the bars get shares of 1.0 and 0.25.
    const qint64 top = causes.isEmpty() ? 0 : causes.first().minutes;
    for (const CauseTotal& cause : causes) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* label = styled(downtime_bits::categoryLabel(cause.category), tt.bodyMedium, s.onSurface, body, false);
        label->setFixedWidth(130);
        line->addWidget(label);
        // When the first cause has zero minutes the share is 0 and the division is left out; the
        // bar's least fill still gives it a visible end.
        const double share = top > 0 ? double(cause.minutes) / double(top) : 0.0;
        // 8 high with rounded ends; the least cause still shows a round end.
        auto* bar = new ThinBar({.value = share,
                                 .fill = Paint::withOpacity(c.warn, 0.75),
                                 .track = s.surfaceContainerHighest,
                                 .height = 8,
                                 .radius = 4,
                                 .minFill = 8},
                                body);
        line->addWidget(bar, 1);
        auto* minutes = styled(downtime_bits::downForMinutes(cause.minutes), tt.bodyMedium, s.onSurface, body, false);
        minutes->setFixedWidth(64);
        minutes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(minutes);
        auto* count = styled(QString::number(cause.count) + QStringLiteral("x"), tt.bodySmall, s.onSurfaceVariant, body, false);
        count->setFixedWidth(40);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(count);
        v->addLayout(line);
    }
    return new PanelCard(body);
}

}  // namespace

// ---- the closed-stop grid ----------------------------------------------------------

namespace {

// The key ties a column to its stored width and is also what the code tests for "what" and "act".
// compactWidth is the width on a compact page and, on a wider one, the limit to which
// closedColumnWidths() may shrink the column.
struct ClosedColumn {
    QString key, header;
    int width, compactWidth;
};
// The order here is the order of the cells: closedTable() fills them by the numbers 0 to 7 and
// kWhatColumn repeats the place of "what". Moving or adding a column means changing those too.
const QList<ClosedColumn>& closedColumns() {
    static const QList<ClosedColumn> columns{
        {"when", "WHEN", 150, 96},      {"down", "DOWN", 90, 72},          {"machine", "MACHINE", 150, 110},
        {"cause", "CAUSE", 150, 120},   {"what", "WHAT HAPPENED", 280, 280}, {"fix", "FIX / NOTE", 220, 140},
        {"by", "LOGGED BY", 160, 120},  {"act", "", 104, 104},
    };
    return columns;
}

// Qt::UserRole already holds the stop's id in the cells and the column's key in the header, so the
// sort value takes the next role.
constexpr int kSortRole = Qt::UserRole + 1;
// The place of "what" in closedColumns(), the one column that takes up the room the others leave.
constexpr int kWhatColumn = 4;
// The least width of that column. Below it the grid scrolls sideways instead of narrowing the text
// further.
constexpr int kLeastWhat = 280;

// Fills a model with one row per closed stop, sets up widths and sorting, then puts widgets into
// the cells that need more than text. The stops are read through references only while the table
// is made; the buttons capture their own copy of the stop, because they are clicked long after the
// build.
QWidget* closedTable(DowntimeController& c, DowntimeView* page, const StopRefs& closed,
                     const QHash<QString, QList<StopOverlap>>& overlaps, bool compact,
                     const std::optional<QString>& refusal) {
    auto* view = new QTableView;
    view->setObjectName(QStringLiteral("downtime.closed"));
    auto* model = new QStandardItemModel(int(closed.size()), int(closedColumns().size()), view);
    // Sorting goes by a value of its own and not by the shown text. Durations sort by their
    // minutes and WHEN by the epoch time, where text would put "10:00" of an earlier day after
    // "06:00" of a later one.
    model->setSortRole(kSortRole);
    for (int col = 0; col < closedColumns().size(); ++col) {
        auto* head = new QStandardItem(closedColumns()[col].header);
        head->setData(closedColumns()[col].key, Qt::UserRole);
        model->setHorizontalHeaderItem(col, head);
    }
    const auto& s = AppThemeContext::scheme(view);
    for (int row = 0; row < closed.size(); ++row) {
        const Downtime& stop = closed[row];
        // Fills one cell of the current row. An empty text is shown as "--", while the sort value
        // is stored as given, so empty cells still sort as empty. The item is returned for callers
        // that change its look.
        const auto set = [&](int col, const QString& text, const QVariant& sort) {
            auto* item = new QStandardItem(text.isEmpty() ? QStringLiteral("--") : text);
            item->setData(sort, kSortRole);
            item->setData(stop.id, Qt::UserRole);
            item->setEditable(false);
            model->setItem(row, col, item);
            return item;
        };
        set(0, whenCell(stop), stop.stoppedAt.msecsSinceEpoch());
        set(1, downtime_bits::downForMinutes(wholeMinutes(stop)), wholeMinutes(stop));
        set(2, c.fleetNo(stop.machineId), c.fleetNo(stop.machineId));
        set(3, downtime_bits::categoryLabel(stop.category), downtime_bits::categoryLabel(stop.category));
        set(4, stop.description, stop.description);
        const auto res = resolutionText(stop.resolution);
        // "Not recorded" is only the display; the sort value stays empty, so stops without a
        // resolution stand together at one end and not among the texts beginning with N.
        auto* fix = set(5, res.value_or(QStringLiteral("Not recorded")), res.value_or(QString()));
        if (!res) fix->setForeground(s.onSurfaceVariant);
        set(6, c.personName(stop.capturedBy), c.personName(stop.capturedBy));
        set(7, QString(), QVariant());
        // set() has just turned the empty text into "--". The action cell has to be really blank,
        // or the dashes would show for stops without actions and behind the buttons of the others.
        model->item(row, 7)->setText(QString());
    }
    view->setModel(model);
    auto* theme = new AppGridTheme(view);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // The row height of 40 and the header height of 38 return in the fixed height at the end of
    // this function; change them together.
    view->verticalHeader()->setDefaultSectionSize(40);
    view->horizontalHeader()->setFixedHeight(38);
    view->setShowGrid(false);
    // The table is given its full height below, so the page's own scroll area does the vertical
    // scrolling and the grid needs no second bar.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setWordWrap(false);

    // Widths: the stored one, else the column's own; WHAT HAPPENED fills the
    // rest until any width is stored.
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    // Runs only once some width has been stored; until then the function given to fitColumns()
    // works the widths out from the room. A column for which widthFor() has no width is stretched,
    // which is meant for "what", the one column asked for as flexible.
    for (int col = 0; !c.gridWidths.isEmpty() && col < closedColumns().size(); ++col) {
        const ClosedColumn& column = closedColumns()[col];
        const bool flexible = column.key == QStringLiteral("what");
        const auto w = c.gridWidths.widthFor(column.key, compact ? column.compactWidth : column.width, flexible);
        if (w) {
            header->setSectionResizeMode(col, QHeaderView::Interactive);
            header->resizeSection(col, int(*w));
        } else {
            header->setSectionResizeMode(col, QHeaderView::Stretch);
        }
    }
    theme->followWidths(&c.gridWidths);
    theme->fitColumns([compact](int room) { return closedColumnWidths(room, compact); });
    // The view is the connection's context and the model is its child, so both pointers hold for
    // as long as the handler can be called.
    QObject::connect(header, &QHeaderView::sectionClicked, view, [view, model](int col) {
        // The action column has no sort values, so a click on its header leaves the order as it
        // is.
        if (closedColumns()[col].key == QStringLiteral("act")) return;
        QHeaderView* h = view->horizontalHeader();
        // A second click on the column already sorted upwards turns it round; a click on another
        // column starts upwards again.
        const Qt::SortOrder order = h->sortIndicatorSection() == col && h->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        h->setSortIndicatorShown(true);
        h->setSortIndicator(col, order);
        model->sort(col, order);
    });

    // The cells that are more than text.
    for (int row = 0; row < closed.size(); ++row) {
        const Downtime& stop = closed[row];
        if (const auto found = overlaps.find(stop.id); found != overlaps.end() && !found->isEmpty()) {
            QStringList sentences;
            for (const StopOverlap& o : *found) sentences << downtime_controller::overlapWords(stop, o);
            auto* cell = new QWidget;
            auto* h = new QHBoxLayout(cell);
            h->setContentsMargins(12, 0, 8, 0);
            h->setSpacing(8);
            auto* what = new ElidedLabel(stop.description, cell);
            h->addWidget(what, 1);
            const auto& colors = AppThemeContext::appColors(view);
            // The chip's label gives the minutes of the first overlap only. With several, the
            // sentences for all of them are passed along one per line, so none is lost.
            auto* chip = new GridChip(QStringLiteral("overlaps ") + downtime_controller::hMm(found->first().minutes),
                                      colors.warnContainer, colors.onWarnContainer, sentences.join('\n'), cell);
            chip->setObjectName(QStringLiteral("downtime.overlap.") + stop.id);
            // The chip reads whole; the description gives way to it.
            chip->setMinimumWidth(chip->sizeHint().width());
            h->addWidget(chip);
            // The text would otherwise be painted under the widget that now shows it. The sort
            // value sits in another role and stays, so the column still sorts by the description.
            model->item(row, 4)->setText(QString());
            view->setIndexWidget(model->index(row, 4), cell);
        }
        QList<QWidget*> actions;
        // With a refusal the buttons remain in place but do nothing: they get the refusal as their
        // text, an empty function and are disabled. A stop the user has no right to gets no button
        // at all.
        const bool off = refusal.has_value();
        if (c.mayCorrect(stop)) {
            auto* edit = new GridIconAction(shellIcon(QStringLiteral("edit"), 18, s.onSurfaceVariant),
                                            off ? *refusal : QStringLiteral("Correct this stop"),
                                            off ? std::function<void()>{} : [page, stop] { page->correct(stop); });
            edit->setObjectName(QStringLiteral("downtime.correct.") + stop.id);
            // The key must be spelt as in DowntimeView::correct(), which marks it busy through
            // run(); with another spelling the button would stay enabled while its dialog is open.
            // The same holds for "void." below.
            edit->setEnabled(!off && !page->busy(QStringLiteral("correct.") + stop.id));
            actions << edit;
        }
        if (c.mayVoid(stop)) {
            const QColor danger = AppThemeContext::appColors(view).danger;
            auto* block = new GridIconAction(shellIcon(QStringLiteral("block"), 18, danger),
                                             off ? *refusal : QStringLiteral("Void this stop"),
                                             off ? std::function<void()>{} : [page, stop] { page->voidStop(stop); },
                                             danger);
            block->setObjectName(QStringLiteral("downtime.void.") + stop.id);
            block->setEnabled(!off && !page->busy(QStringLiteral("void.") + stop.id));
            actions << block;
        }
        if (!actions.isEmpty()) view->setIndexWidget(model->index(row, 7), new GridRowActions(actions));
    }
    // Header, rows and 2 px to spare: five stops give 38 + 200 + 2 = 240. The height follows the
    // number of rows, so the grid never scrolls vertically by itself.
    theme->setFixedHeight(38 + 40 * int(closed.size()) + 2);
    PanelCardOptions o;
    o.inset = 0;
    return new PanelCard(theme, o);
}

}  // namespace

// Works out the widths for a given room, in the order of closedColumns(). The columns other than
// WHAT HAPPENED add up to 1024 at full width and 762 at their compact widths, so with 280 for the
// text nothing has to shrink from a room of 1304 upwards.
QList<int> closedColumnWidths(int room, bool compact) {
    QList<int> out;
    int others = 0, least = 0;
    for (const ClosedColumn& column : closedColumns()) {
        out << (compact ? column.compactWidth : column.width);
        // The list has just grown by one, so its size less one is this column's index. WHAT
        // HAPPENED is left out of both sums because it gets what remains.
        if (out.size() - 1 == kWhatColumn) continue;
        others += out.last();
        least += column.compactWidth;
    }
    // Short of room for 280 beside them, the other columns give way toward
    // their compact widths, each by its share of what they can give; the
    // grid scrolls sideways only once they are all at those.
    const int excess = std::min(others - least, others - (room - kLeastWhat));
    // On a compact page the columns already have their compact widths, so there is nothing to
    // give. A positive excess also means others is greater than least, so the division below never
    // divides by zero. A room of 1200 gives min(262, 1024 - 920) = 104 to take away.
    if (!compact && excess > 0) {
        int taken = 0;
        for (int col = 0; col < out.size(); ++col) {
            if (col == kWhatColumn) continue;
            // Multiplied before dividing, since these are whole numbers and a share worked out
            // first would be 0. For an excess of 104, "when" gives 54 * 104 / 262 = 21 and "fix"
            // 80 * 104 / 262 = 31; all columns together give 100.
            const int give = (closedColumns()[col].width - closedColumns()[col].compactWidth) * excess / (others - least);
            out[col] -= give;
            taken += give;
        }
        // Hands out the pixels lost to rounding down, one per column from the left. In the example
        // 4 are left, so "when", "down", "machine" and "cause" lose one more each and the others
        // come to exactly 920. Each column that can shrink loses less than a pixel by rounding, so
        // one pass is enough.
        for (int col = 0; taken < excess && col < out.size(); ++col) {
            if (col == kWhatColumn || out[col] <= closedColumns()[col].compactWidth) continue;
            --out[col];
            ++taken;
        }
        others -= taken;
    }
    // A room of 1500 leaves 1500 - 1024 = 476 for the text. A room of 1000 leaves only 238 beside
    // the compact widths, so the text keeps 280, the sum is 1042 and the grid scrolls sideways.
    out[kWhatColumn] = std::max(kLeastWhat, room - others);
    return out;
}

// ---- dialogs --------------------------------------------------------------------------

DowntimeDialogs DowntimeDialogs::program() {
    // The dialogs of the running program; the page takes them as a parameter, so others can be put
    // in their place. Each entry has to call done on each way out, also when the user cancels,
    // because run() keeps the action's key busy until then.
    DowntimeDialogs d;
    d.resume = [](QWidget* context, DowntimeController& c, const Downtime& stop, Done done) {
        auto* ctl = &c;
        // The answer can come after the page is gone, so the context is held by a guarded pointer
        // and checked before use. The controller is held by a plain pointer and must outlive the
        // dialog.
        QPointer<QWidget> guard(context);
        downtime_bits::askResumeTime(
            context, c.fleetNo(stop.machineId), localOf(c.now()), stop,
            [ctl, guard, stop, done](std::optional<downtime_bits::ResumeAnswer> answer) {
                // No answer means the user cancelled: nothing is written, but done still clears
                // the busy key. Calling it is also fine when the page is gone, since the callback
                // from run() checks for that itself.
                if (!answer || !guard) return done();
                // done waits for the write and not just for the dialog, so the button stays busy
                // until the future has finished. The future's outcome is not looked at here.
                whenFinished(guard.data(), ctl->resume(stop, answer->at.toQDateTime(), answer->resolution),
                             [done](QFuture<void>) { done(); });
            });
    };
    // One dialog serves both uses: without a stop the draft is filed as a new one, with a stop it
    // becomes a correction of that stop.
    d.editStop = [](QWidget* context, DowntimeController& c, const std::optional<Downtime>& stop, Done done) {
        auto* ctl = &c;
        QPointer<QWidget> guard(context);
        // The qualified name is needed: inside this class a plain editStop finds the member of
        // that name and not the free function.
        qrd::editStop(context, c, stop, [ctl, guard, stop, done](std::optional<DowntimeDraft> draft) {
            if (!draft || !guard) return done();
            QFuture<void> filed = stop ? ctl->correct(*stop, correctionOf(*draft))
                                       : ctl->logStop(draft->category, draft->comments, draft->description,
                                                      draft->machineId, draft->stoppedAt);
            whenFinished(guard.data(), filed, [done](QFuture<void>) { done(); });
        });
    };
    // The reason is asked for first, and withdrawing goes ahead with whatever text the dialog
    // returns; only a missing answer stops it.
    d.voidStop = [](QWidget* context, DowntimeController& c, const Downtime& stop, Done done) {
        auto* ctl = &c;
        QPointer<QWidget> guard(context);
        askVoidReason(context, c.fleetNo(stop.machineId), stop, [ctl, guard, stop, done](std::optional<QString> reason) {
            if (!reason || !guard) return done();
            whenFinished(guard.data(), ctl->voidStop(stop, *reason), [done](QFuture<void>) { done(); });
        });
    };
    return d;
}

// Hides widgets for a scope and shows them again at its end.
struct ShowAtEnd {
    // Guarded pointers, so that a widget deleted before the scope ends is skipped when the others
    // are shown again.
    QList<QPointer<QWidget>> widgets;
    explicit ShowAtEnd(std::initializer_list<QWidget*> list) {
        for (QWidget* w : list) {
            w->hide();
            widgets << w;
        }
    }
    ~ShowAtEnd() {
        for (const QPointer<QWidget>& w : widgets)
            if (w) w->show();
    }
};

// ---- the page ---------------------------------------------------------------------------

DowntimeView::DowntimeView(DowntimeController& controller, DowntimeDialogs dialogs, QWidget* parent,
                           ShellController* shell)
    : QWidget(parent), controller_(controller), dialogs_(std::move(dialogs)) {
    setObjectName(QStringLiteral("downtime.page"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(20);

    sideScroll_ = new QScrollArea(this);
    sideScroll_->setObjectName(QStringLiteral("downtime.side"));
    sideScroll_->setFrameShape(QFrame::NoFrame);
    sideScroll_->setWidgetResizable(true);
    sideScroll_->setFixedWidth(kSideWidth);
    sideScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sideBody = new QWidget;
    auto* sv = new QVBoxLayout(sideBody);
    sv->setContentsMargins(0, 0, 0, 0);
    side_ = new DowntimeFilterPanel(controller_, true, sideBody);
    sv->addWidget(side_);
    sv->addStretch(1);
    sideScroll_->setWidget(sideBody);
    root->addWidget(sideScroll_);

    mainScroll_ = new QScrollArea(this);
    mainScroll_->setObjectName(QStringLiteral("downtime.main"));
    mainScroll_->setFrameShape(QFrame::NoFrame);
    mainScroll_->setWidgetResizable(true);
    mainScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(mainScroll_, 1);

    // Made without a parent, because its place changes: buildContent() puts it into the head
    // column on a narrow page and takes it out again on a wide one. It therefore has to be deleted
    // by the destructor.
    dropdown_ = new DowntimeFilterDropdown(controller_);

    auto& c = controller_;
    // These watches cover the values the page is built from. One read may set several of them in a
    // row; each only asks for a rebuild, and schedule() makes one out of the lot.
    c.stops.watch(this, [this](const auto&) { schedule(); });
    c.machines.watch(this, [this](const auto&) { schedule(); });
    c.users.watch(this, [this](const auto&) { schedule(); });
    c.shifts.watch(this, [this](const auto&) { schedule(); });
    c.sites.watch(this, [this](const auto&) { schedule(); });
    c.loading.watch(this, [this](const auto&) { schedule(); });
    c.error.watch(this, [this](const auto&) { schedule(); });
    c.notice.watch(this, [this](const auto&) { schedule(); });
    c.now.watch(this, [this](const auto&) { schedule(); });
    c.machineNarrowing.watch(this, [this](const auto&) { schedule(); });
    c.classNarrowing.watch(this, [this](const auto&) { schedule(); });
    c.revision.watch(this, [this](const auto&) { schedule(); });
    connect(&c.gridWidths, &GridWidths::revisionChanged, this, [this] {
        // A first stored width turns WHAT HAPPENED from filling to 280.
        if (controller_.gridWidths.keys().size() == 1) schedule();
    });
    // The shell is optional; without it the page simply doesn't follow the shell's filter.
    if (shell) shell->filter.watch(this, [this](const auto&) { schedule(); });
    // The first build runs at once and not through schedule(), so the page has its content as soon
    // as it is constructed.
    rebuild();
}

// On a wide page the dropdown has no parent that would delete it. On a narrow one it sits in the
// head column, and deleting it here first takes it out of its parent, so it isn't deleted twice.
DowntimeView::~DowntimeView() { delete dropdown_; }

// Puts the rebuild off to the event loop and joins further calls until it has run. That also keeps
// a button's click handler from deleting the button it is still running in.
void DowntimeView::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // A rebuildNow() in the meantime has cleared the flag and done the work, so the waiting
        // timer then does nothing. The timer is bound to this page and does not fire once the page
        // is gone.
        if (scheduled_) rebuild();
    });
}

void DowntimeView::rebuildNow() { rebuild(); }

// Only crossing a breakpoint asks for a rebuild; between them the layouts stretch by themselves.
// The sums must match those in rebuild(), or the page would be built again on each resize or miss
// a change of layout.
void DowntimeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    const bool wide = width >= kWideFrom;
    // The page counts as compact by the room left for the main column: on a wide page the side
    // panel and the 20 px of spacing next to it are taken off first.
    const bool compact = (width - (wide ? kSideWidth + 20 : 0)) < kCompactBelow;
    if (wide != wide_ || compact != compact_) schedule();
}

// Runs one action at a time for each key. The key goes into busy_ before the action starts and
// leaves it when the action calls done, with a rebuild asked for both times so that the spinner
// comes and goes.
void DowntimeView::run(const QString& key, const std::function<void(DowntimeDialogs::Done)>& action) {
    if (busy_.contains(key) || !action) return;
    busy_.insert(key);
    schedule();
    // The action may end after the page has been destroyed, for instance when a write finishes
    // late, so the callback holds the page weakly. A second call of done changes nothing but asks
    // for one more rebuild.
    QPointer<DowntimeView> self = this;
    action([self, key] {
        if (!self) return;
        self->busy_.remove(key);
        self->schedule();
    });
}

void DowntimeView::log() {
    // Checked before run(), because a key marked busy for a missing dialog would have nobody to
    // clear it. resume(), correct() and voidStop() do the same.
    if (!dialogs_.editStop) return;
    run(QStringLiteral("log"), [this](DowntimeDialogs::Done done) { dialogs_.editStop(this, controller_, std::nullopt, done); });
}

void DowntimeView::resume(const Downtime& stop) {
    if (!dialogs_.resume) return;
    // The stop's id is part of the key, so work on one stop doesn't hold up the others. The lambda
    // copies the stop, since the caller's reference may point into a row that a rebuild deletes.
    run(QStringLiteral("resume.") + stop.id,
        [this, stop](DowntimeDialogs::Done done) { dialogs_.resume(this, controller_, stop, done); });
}

void DowntimeView::correct(const Downtime& stop) {
    if (!dialogs_.editStop) return;
    run(QStringLiteral("correct.") + stop.id,
        [this, stop](DowntimeDialogs::Done done) { dialogs_.editStop(this, controller_, stop, done); });
}

void DowntimeView::voidStop(const Downtime& stop) {
    if (!dialogs_.voidStop) return;
    run(QStringLiteral("void.") + stop.id,
        [this, stop](DowntimeDialogs::Done done) { dialogs_.voidStop(this, controller_, stop, done); });
}

void DowntimeView::rebuild() {
    // Cleared before the work and not after, so that a change arriving during the build can
    // schedule another one.
    scheduled_ = false;
    const int width = this->width();
    wide_ = width >= kWideFrom;
    compact_ = (width - (wide_ ? kSideWidth + 20 : 0)) < kCompactBelow;
    // Narrow pages get side margins of 20, or 12 below a width of 600.
    const int side = width >= 600 ? 20 : 12;
    layout()->setContentsMargins(wide_ ? 20 : side, 16, wide_ ? 20 : side, 0);
    sideScroll_->setVisible(wide_);
    side_->refresh();
    dropdown_->refresh();
    // Taking parts out and putting them back can change the height of the content and move the
    // scroll bar, so the position is noted here and set again after the build. Qt limits it to the
    // new range if the content became shorter.
    const int scrollAt = mainScroll_->verticalScrollBar() ? mainScroll_->verticalScrollBar()->value() : 0;
    // The content stays and its parts are laid out again: a day card whose
    // day shows the same is kept as it is, in place, so a read that changes
    // one stop makes one card (and the small parts above them) again.
    const bool first = !content_;
    buildContent();
    // The scroll area gets the content once, after its first filling. Later builds change the same
    // widget, since setWidget() would delete a widget it replaces.
    if (first) mainScroll_->setWidget(content_);
    if (mainScroll_->verticalScrollBar()) mainScroll_->verticalScrollBar()->setValue(scrollAt);
    built_ = true;
}

// Collects what the page's look depends on; buildContent() leaves the page alone when it equals
// the last one. Whatever a part newly reads must be added here too, or a change in it won't show
// until something else changes.
DowntimeView::HeadKey DowntimeView::headKey() const {
    auto& c = controller_;
    HeadKey k;
    k.sites = c.sites();
    k.machines = c.machines();
    k.users = c.users();
    k.userSites = c.userSites();
    k.shifts = c.shifts();
    k.stops = c.stops();
    k.loading = c.loading();
    k.error = c.error();
    k.notice = c.notice();
    k.now = c.now();
    k.focus = c.focus();
    const CountedWindow counted = c.counted();
    k.countedStart = counted.start;
    k.countedEnd = counted.end;
    k.machineNarrowing = c.machineNarrowing();
    k.classNarrowing = c.classNarrowing();
    k.canCapture = c.canCapture();
    // Three rights for each stop, in the order of the stops: 40 stops make 120 entries. They are
    // stored because they can change while the stops themselves stay the same.
    k.rights.reserve(k.stops.size() * 3);
    for (const Downtime& stop : k.stops) k.rights << c.mayResume(stop) << c.mayCorrect(stop) << c.mayVoid(stop);
    // Busy keys and the measures of the page belong to it as well: they change nothing in the
    // data, but they do change spinners and layout.
    k.busy = busy_;
    k.wide = wide_;
    k.compact = compact_;
    k.width = width();
    k.widthsRevision = c.gridWidths.revision();
    return k;
}

// The day alone is not enough: the rows hold names, machines and rights looked up elsewhere, which
// can change while the day's stops are the same.
bool DowntimeView::DayPart::shows(const DayPart& other) const {
    return picked == other.picked && refusal == other.refusal && rows == other.rows && day == other.day;
}

// Asks whether this older part already shows row i of the newer one. The rows are matched by the
// stop's id and not by place, so a stop that moved from place 0 to 1 because a newer one came in
// keeps its row.
bool DowntimeView::DayPart::showsRow(const DayPart& other, qsizetype i) const {
    // The picked state and the refusal affect each row, so a change in either means none can be
    // kept. The range check also catches the -1 that dayCard() passes for a stop it doesn't find.
    if (picked != other.picked || refusal != other.refusal || i < 0 || i >= other.day.spans.size()) return false;
    const StopSpan& wanted = other.day.spans[i];
    for (qsizetype j = 0; j < day.spans.size(); ++j)
        if (day.spans[j].stop.id == wanted.stop.id) return day.spans[j] == wanted && rows[j] == other.rows[i];
    return false;
}

// Looks up beforehand what the rows need from the controller, so that two builds can be compared
// without making widgets. rows runs parallel to day.spans: row i belongs to span i, and showsRow()
// and dayCard() depend on that.
DowntimeView::DayPart DowntimeView::dayPart(const DowntimeDay& day, bool picked,
                                            const std::optional<QString>& refusal) const {
    auto& c = controller_;
    DayPart part{day, {}, picked, refusal, {}};
    part.rows.reserve(day.spans.size());
    for (const StopSpan& span : day.spans) {
        const Downtime& stop = span.stop;
        DayRow row;
        row.title = stop.machineId ? c.fleetNo(stop.machineId) : QStringLiteral("Whole site");
        row.machine = c.machine(stop.machineId);
        row.filedBy = c.personName(stop.capturedBy);
        // "--" stands for an unknown person; it is cleared so that the row is given no name
        // instead of dashes.
        if (row.filedBy == QStringLiteral("--")) row.filedBy.clear();
        row.mayCorrect = c.mayCorrect(stop);
        row.mayVoid = c.mayVoid(stop);
        part.rows << row;
    }
    return part;
}

// Goes from the cheapest way to the dearest: the old card untouched if it shows the same, the old
// card with some rows replaced if the day is known, and a new card otherwise.
QWidget* DowntimeView::dayCard(const DowntimeDay& day, bool picked, const std::optional<QString>& refusal) {
    DayPart part = dayPart(day, picked, refusal);
    const auto had = dayParts_.constFind(day.day);
    // An entry can outlast its card, so the guarded pointer has to be checked as well as the key.
    const bool kept = had != dayParts_.cend() && had->card;
    if (kept && had->shows(part)) return had->card;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < day.spans.size(); ++i) at.insert(day.spans[i].stop.id, i);
    // The row builder holds copies of the facts and the index, because it is handed to the card
    // and may be used after this function has returned. A row only finds its facts for stops of
    // this day.
    const auto rowFor = [this, rows = part.rows, at, refusal, picked](const StopSpan& span) -> QWidget* {
        const Downtime& stop = span.stop;
        const DayRow& facts = rows[at.value(stop.id)];
        StopHistoryRow::Params p;
        p.span = span;
        p.title = facts.title;
        p.machine = facts.machine;
        p.filedBy = facts.filedBy;
        p.showMachine = !picked;
        // Without the right the function stays empty, which is how a row learns that it should not
        // offer the action. The refusal is passed on separately.
        if (facts.mayCorrect) p.onCorrect = [this, stop] { correct(stop); };
        if (facts.mayVoid) p.onVoid = [this, stop] { voidStop(stop); };
        p.refusal = refusal;
        return new StopHistoryRow(p);
    };
    DowntimeDayCard::Params params{day, rowFor, picked};
    if (kept) {
        // The same day with some rows changed: the card stays and only the
        // rows that show something else are made again.
        auto* card = static_cast<DowntimeDayCard*>(had->card.data());
        const DayPart& old = *had;
        // The test compares with the old entry, so setDay() has to run before the insert below
        // replaces that entry. It refers to locals too and is only good during the call.
        card->setDay(std::move(params), [&](const StopSpan& span) { return old.showsRow(part, at.value(span.stop.id, -1)); });
        part.card = card;
    } else {
        part.card = new DowntimeDayCard(std::move(params), days_);
    }
    dayParts_.insert(day.day, part);
    return part.card;
}

// Brings the column of day cards to the given list. First all the wanted cards are fetched or
// made, then those no longer wanted are removed, and last the rest are put in order. An empty list
// clears the column.
void DowntimeView::layDays(const QList<DowntimeDay>& days, bool picked, const std::optional<QString>& refusal) {
    // An empty column is hidden, since its bottom margin of 16 would otherwise still take up room.
    days_->setVisible(!days.isEmpty());
    auto* column = static_cast<QVBoxLayout*>(days_->layout());
    QList<QWidget*> wanted;
    wanted.reserve(days.size());
    for (const DowntimeDay& day : days) wanted << dayCard(day, picked, refusal);
    // The cards that stay keep their places in the column (and the sizes
    // the layout worked out for them): only the others go and come.
    const QSet<QWidget*> keep(wanted.cbegin(), wanted.cend());
    // From the end backwards, so that taking an item out doesn't shift those still to be looked
    // at.
    for (int i = column->count() - 1; i >= 0; --i) {
        QWidget* w = column->itemAt(i)->widget();
        if (keep.contains(w)) continue;
        // takeAt() hands over only the layout item; the card stays a child of the column and has
        // to be deleted on its own.
        delete column->takeAt(i);
        delete w;
    }
    // Deleting a card has set its guarded pointer to null, and that marks the entries to drop.
    // This must come after the loop above, or days that left the window would stay in the hash.
    for (auto it = dayParts_.begin(); it != dayParts_.end();) it = it->card ? std::next(it) : dayParts_.erase(it);
    placeInOrder(column, wanted);
}

// Returns the widget kept under this name if its key is equal, and otherwise deletes it and builds
// another. A name may be used once per build: a second use with a different key would delete the
// widget just placed. The key has to hold everything the build function shows.
template <class Key>
QWidget* DowntimeView::keptPart(const QString& name, const Key& key, const std::function<QWidget*()>& build) {
    partsUsed_.insert(name);
    // A reference into the hash, so build() must not call keptPart() itself: a new entry could
    // move the others and leave the reference dangling.
    KeptPart& part = keptParts_[name];
    // Null when nothing has been stored yet or when the stored key has another type; both count as
    // a change and lead to a new widget.
    const Key* had = std::any_cast<Key>(&part.key);
    if (part.widget && had && *had == key) return part.widget;
    delete part.widget.data();
    part.widget = build();
    part.key = key;
    return part.widget;
}

namespace {

// What the open stops' list shows.
struct OpenKey {
    // Copies of the stops and not references, because the key is kept until the next build, when
    // the controller's list may have been replaced.
    QList<Downtime> open;
    QHash<QString, QList<StopOverlap>> overlaps;
    std::optional<QString> refusal;
    // The rows show how long a stop has lasted, so a new time alone is reason enough to make the
    // list again.
    Instant now;
    // May resume, may correct and may void for each stop, in the order of open.
    QList<bool> rights;
    QSet<QString> busy;
    bool operator==(const OpenKey&) const = default;
};

}  // namespace

// The order of the steps matters: compare the key, empty the head and tail columns, read the page
// once, fill the head, lay the day cards and then fill the tail. The helpers below write into
// whichever column v points to. Each return after the columns were hidden goes through the two
// scope guards, which drop unused parts and show the columns again.
void DowntimeView::buildContent() {
    auto& c = controller_;
    // The content is three columns that stay: the parts above the day
    // cards, the day cards, and the parts under them. Each part above and
    // under is kept by the key of what it shows (keptPart), each day card by
    // its day and each of its rows by its stop (layDays), so a change to one
    // stop makes only what shows that stop again, and the layout's sizes of
    // the rest are not worked out again.
    if (!content_) {
        content_ = new QWidget;
        content_->setObjectName(QStringLiteral("downtime.content"));
        auto* outer = new QVBoxLayout(content_);
        outer->setSpacing(0);
        // HeightCachedColumn is the layout of all three columns; the casts to QVBoxLayout further
        // down rely on that being its base.
        const auto part = [this, outer](const char* name, int bottom, int spacing) {
            auto* w = new QWidget(content_);
            w->setObjectName(QString::fromLatin1(name));
            auto* l = new HeightCachedColumn(w);
            l->setContentsMargins(0, 0, 0, bottom);
            l->setSpacing(spacing);
            outer->addWidget(w);
            return w;
        };
        head_ = part("downtime.head", 0, 0);
        days_ = part("downtime.days", 16, 16);
        tail_ = part("downtime.tail", 0, 0);
        // Spare height goes below the last column, so a short page stays at the top and its parts
        // are not pulled apart.
        outer->addStretch(1);
    }
    // A read or a write that changes nothing the page shows (the revision
    // moved, the same rows came back) leaves it as it is.
    HeadKey key = headKey();
    if (headBuilt_ && *headBuilt_ == key) return;
    headBuilt_ = std::move(key);
    // Taken out before the head column is emptied. The narrow branch below puts it back; on a wide
    // page it stays without a parent and hidden.
    dropdown_->setParent(nullptr);
    content_->layout()->setContentsMargins(0, wide_ ? 0 : 12, 0, 40);
    content_->setProperty("skeleton", QVariant());
    // A rebuild runs from the event loop (schedule) or a test, never from
    // inside a control of the old content, so the old parts can go at once.
    // The two columns made again are hidden while they fill and shown whole
    // at the end: their new parts are styled and measured once, before the
    // page is laid out, not shown one by one over passes of the layout that
    // would squeeze the day cards in between.
    const ShowAtEnd showAtEnd{{head_, tail_}};
    // Deletes only the layout items, spacing included. The widgets remain children of their
    // column, so that keptPart() can place them again or the guard below can delete them.
    for (QWidget* part : {head_, tail_})
        while (QLayoutItem* item = part->layout()->takeAt(0)) delete item;
    partsUsed_.clear();
    // Also the key that fresh() passes on: it differs in each build, so those parts never compare
    // equal.
    ++builds_;
    // The parts this build did not take go (before the columns are shown).
    struct DropUnused {
        // Declared after showAtEnd and therefore destroyed before it, so leftover parts are gone
        // by the time the columns appear. It works on the early return of the skeleton too.
        DowntimeView* view;
        ~DropUnused() {
            for (auto it = view->keptParts_.begin(); it != view->keptParts_.end();) {
                if (view->partsUsed_.contains(it.key())) {
                    ++it;
                    continue;
                }
                delete it->widget.data();
                it = view->keptParts_.erase(it);
            }
        }
    } dropUnused{this};
    const PageData d = readPage(c);
    QWidget* body = head_;
    // gap and add hold v by reference. Pointing it at the tail's layout near the end sends the
    // later parts there without a second set of helpers.
    auto* v = static_cast<QVBoxLayout*>(head_->layout());
    const auto gap = [&v](int px) { v->addSpacing(px); };

    // A part that shows the same as this key's last build is taken as it is.
    const auto add = [this, &v](const QString& name, const auto& key, const std::function<QWidget*()>& build,
                                Qt::Alignment align = {}) { v->addWidget(keptPart(name, key, build), 0, align); };
    // A part made again on every build that gets this far.
    const auto fresh = [&](const QString& name, const std::function<QWidget*()>& build) { add(name, builds_, build); };
    // The title is part of the kept name, so the titles within one build must differ. The count is
    // the key, and a changed number makes the heading again.
    const auto section = [&](const QString& title, std::optional<qsizetype> count) {
        add(QStringLiteral("section.") + title, count, [&] { return sectionHead(title, count); });
    };

    add(QStringLiteral("frame"), std::tuple(c.siteCode(), periodLine(c, d.shiftView), d.shiftView, c.counted().fallback),
        [&] { return frame(c, d.shiftView); });
    gap(12);
    if (d.readOnly) {
        // A constant key: the text never changes, so the part is kept while it is in use and
        // dropped by the guard once the user may capture.
        add(QStringLiteral("read_only"), true, readOnlyHead);
        gap(12);
    }
    if (!wide_) {
        dropdown_->setParent(body);
        v->addWidget(dropdown_, 0, Qt::AlignLeft);
        // Setting a new parent hides a widget in Qt, so it has to be shown explicitly.
        dropdown_->show();
        gap(12);
    }
    const auto notice = [&](const std::optional<QString>& text, const QString& key) {
        // Without a text neither the notice nor its gap is added, so the parts below move up.
        if (!text || text->isEmpty()) return;
        add(key, *text, [&] {
            auto* n = new GridNotice(*text);
            n->setObjectName(key);
            return n;
        });
        gap(12);
    };
    notice(d.error, QStringLiteral("downtime.error"));
    notice(d.notice, QStringLiteral("downtime.notice"));
    notice(d.refusal, QStringLiteral("downtime.period_refusal"));

    // The placeholders follow the order of the real page, with the same headings and figure
    // labels, so little moves when the stops arrive.
    if (d.loadingSkeleton) {
        const auto label = [](const QString& text) {
            StatTileOptions o;
            o.label = text;
            o.loading = true;
            o.framed = true;
            return static_cast<QWidget*>(new StatTile(o));
        };
        add(QStringLiteral("skeleton.figures"), std::pair(d.shiftView, compact_), [&] {
            return figureRow({label(QStringLiteral("Down now")),
                              label(d.shiftView ? QStringLiteral("Lost this shift") : QStringLiteral("Lost in this period")),
                              label(QStringLiteral("Biggest cause"))},
                             compact_);
        });
        gap(16);
        if (!d.readOnly) {
            add(QStringLiteral("skeleton.log"), true, [&] {
                return new SkeletonBox({146.0, std::nullopt, qreal(OpenStopRowSkeleton::resumeHeight(body)), 10, false});
            }, Qt::AlignLeft);
            gap(20);
        } else {
            gap(4);
        }
        section(QStringLiteral("DOWN NOW"), std::nullopt);
        gap(8);
        add(QStringLiteral("skeleton.open"), d.readOnly, [&] { return OpenStopList::skeleton(!d.readOnly, false); });
        gap(24);
        section(d.shiftView ? QStringLiteral("EARLIER THIS SHIFT") : QStringLiteral("STOPS IN THIS PERIOD"), std::nullopt);
        gap(8);
        add(QStringLiteral("skeleton.grid"), true, [] {
            auto* grid = new GridSkeleton(5);
            grid->setFixedHeight(198);
            PanelCardOptions o;
            o.inset = 0;
            return new PanelCard(grid, o);
        });
        content_->setProperty("skeleton", true);
        // Cards from an earlier site or period would otherwise stay between the placeholders and
        // the end of the page. The tail was emptied above and stays empty.
        layDays({}, false, std::nullopt);
        return;
    }

    if (d.history) {
        add(QStringLiteral("history"), std::tuple(*d.history, c.fleetNo(d.history->machineId), compact_),
            [&] { return historyStrip(*d.history, c.fleetNo(d.history->machineId), compact_); });
    } else {
        // The key holds the values the tiles print and not the lists behind them. causes.value(0)
        // gives a default entry for an empty list, so isEmpty() stands beside it to tell that from
        // a real first cause.
        add(QStringLiteral("figures"),
            std::tuple(machinesDown(d.open), downNowFooter(d), d.minutesLost, d.inWindow.size(), d.causes.value(0),
                       d.causes.isEmpty(), d.shiftView, compact_),
            [&] { return kpis(d, compact_); });
    }
    gap(16);

    if (!d.readOnly) {
        // A refusal for the period comes before the sign-off. Any message disables the button and
        // becomes its tooltip.
        const std::optional<QString> message = d.refusal ? d.refusal : (d.locked ? std::optional(kSignedOff) : std::nullopt);
        add(QStringLiteral("log"), std::tuple(message, !d.refusal && d.locked, busy(QStringLiteral("log"))), [&] {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            const auto& s = AppThemeContext::scheme(row);
            auto* button = new QPushButton(shellIcon(QStringLiteral("add"), 18, s.onPrimary), QStringLiteral("Log a stop"), row);
            button->setObjectName(QStringLiteral("downtime.log"));
            button->setEnabled(!message);
            button->setToolTip(message.value_or(QStringLiteral("Log a stop")));
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this] { log(); });
            if (busy(QStringLiteral("log"))) showBusy(button);
            h->addWidget(button, 0, Qt::AlignTop);
            // Only the sign-off is explained beside the button; a refusal already stands as a
            // notice further up.
            if (!d.refusal && d.locked) {
                auto* why = styled(kSignedOff, AppThemeContext::of(row).textTheme.bodySmall, s.onSurfaceVariant, row);
                why->setObjectName(QStringLiteral("downtime.log.why"));
                why->setMaximumWidth(520);
                h->addWidget(why, 1);
            } else {
                h->addStretch(1);
            }
            return row;
        });
        gap(20);
    } else {
        gap(4);
    }

    // DOWN NOW
    section(QStringLiteral("DOWN NOW"), d.open.isEmpty() ? std::nullopt : std::optional(d.open.size()));
    gap(8);
    if (d.open.isEmpty()) {
        // The site code is the key because it is the one thing in the sentence that can change.
        add(QStringLiteral("open.empty"), d.siteCode, [&] {
            return emptyState(QStringLiteral("check"), QStringLiteral("Nothing is stopped at ") + d.siteCode + '.',
                              QStringLiteral("downtime.open.empty"));
        });
    } else {
        // All busy keys go in, not just those of the open stops. That can make the list again
        // without need, but never leaves an old spinner standing.
        OpenKey key{{}, d.overlaps, d.refusal, d.now, {}, busy_};
        for (const Downtime& stop : d.open) {
            key.open << stop;
            key.rights << c.mayResume(stop) << c.mayCorrect(stop) << c.mayVoid(stop);
        }
        add(QStringLiteral("open"), key, [&]() -> QWidget* {
            // Copied for the row builder, which the list receives and may call after this build,
            // when the page data is gone.
            const auto overlaps = d.overlaps;
            const auto refusal = d.refusal;
            const Instant now = d.now;
            auto* list = new AnimatedDiffList<Downtime>(
                d.open, [](const Downtime& s) { return s.id; },
                [this, overlaps, refusal, now](const Downtime& stop) -> QWidget* {
                    auto& c = controller_;
                    auto* card = new QWidget;
                    card->setObjectName(QStringLiteral("downtime.open_card.") + stop.id);
                    auto* cv = new QVBoxLayout(card);
                    cv->setContentsMargins(0, 0, 0, 10);
                    cv->setSpacing(6);
                    const bool resumeRight = c.mayResume(stop), correctRight = c.mayCorrect(stop), voidRight = c.mayVoid(stop);
                    OpenStopRowOptions o;
                    o.stop = stop;
                    o.now = now;
                    o.machine = c.machine(stop.machineId);
                    // Handlers are set only when the user has the right and the period isn't
                    // refused. Under a refusal the disabled buttons further down take their place.
                    if (!refusal && resumeRight) o.onResume = [this, stop] { resume(stop); };
                    if (!refusal && correctRight) o.onCorrect = [this, stop] { correct(stop); };
                    auto* row = new OpenStopRow(o, card);
                    // The row may have no such button, for example without the right, so the
                    // pointer is checked before the spinner goes on. Correcting is marked on the
                    // menu button.
                    if (row->resumeButton() && busy(QStringLiteral("resume.") + stop.id)) showBusy(row->resumeButton());
                    if (row->menuButton() && busy(QStringLiteral("correct.") + stop.id)) showBusy(row->menuButton());
                    cv->addWidget(row);
                    const auto& colors = AppThemeContext::appColors(card);
                    for (const StopOverlap& overlap : overlaps.value(stop.id)) {
                        auto* line = new QWidget(card);
                        line->setObjectName(QStringLiteral("downtime.overlap.") + stop.id + '.' + overlap.other.id);
                        auto* lh = new QHBoxLayout(line);
                        lh->setContentsMargins(10, 6, 10, 6);
                        lh->setSpacing(8);
                        auto* icon = new QLabel(line);
                        icon->setPixmap(shellIcon(QStringLiteral("layers"), 16, colors.onWarnContainer).pixmap(16, 16));
                        lh->addWidget(icon);
                        lh->addWidget(styled(downtime_controller::overlapWords(stop, overlap),
                                             AppThemeContext::of(card).textTheme.bodySmall, colors.onWarnContainer, line), 1);
                        AppTheme::setSurface(line, {.fill = colors.warnContainer, .border = {}, .radius = 8});
                        cv->addWidget(line);
                    }
                    const auto& s = AppThemeContext::scheme(card);
                    // Shows the actions the user would have, switched off and with the reason as
                    // tooltip. Someone without any right to the stop gets no such line.
                    if (refusal && (resumeRight || correctRight || voidRight)) {
                        auto* refused = new QHBoxLayout;
                        refused->addStretch(1);
                        const auto off = [&](const QString& key, const QString& label, const QString& icon) {
                            auto* b = new QPushButton(shellIcon(icon, 16, s.onSurfaceVariant), label, card);
                            b->setObjectName(key);
                            b->setProperty("variant", QStringLiteral("outlined"));
                            b->setEnabled(false);
                            b->setToolTip(DowntimeController::kPeriodRefusal);
                            refused->addWidget(b);
                        };
                        if (resumeRight) off(QStringLiteral("downtime.resume.") + stop.id, QStringLiteral("Resume"), QStringLiteral("play"));
                        if (correctRight)
                            off(QStringLiteral("downtime.correct.") + stop.id, QStringLiteral("Correct this stop"), QStringLiteral("edit"));
                        if (voidRight) off(QStringLiteral("downtime.void.") + stop.id, QStringLiteral("Void this stop"), QStringLiteral("block"));
                        cv->addLayout(refused);
                    } else if (!refusal && voidRight) {
                        const QColor danger = AppThemeContext::appColors(card).danger;
                        auto* link = new QPushButton(shellIcon(QStringLiteral("block"), 16, danger), QStringLiteral("Void this stop"), card);
                        link->setObjectName(QStringLiteral("downtime.void.") + stop.id);
                        link->setProperty("variant", QStringLiteral("text"));
                        AppTheme::setInk(link, danger);
                        link->setCursor(Qt::PointingHandCursor);
                        connect(link, &QPushButton::clicked, this, [this, stop] { voidStop(stop); });
                        if (busy(QStringLiteral("void.") + stop.id)) showBusy(link);
                        auto* lh = new QHBoxLayout;
                        lh->addStretch(1);
                        lh->addWidget(link);
                        cv->addLayout(lh);
                    }
                    return card;
                });
            list->setObjectName(QStringLiteral("downtime.open_list"));
            return list;
        });
    }
    gap(24);

    // A shift shows its closed stops in a grid and the withdrawn ones under it, all in the head
    // column. Other views show day cards, and there the voided stops have been handed to pitDays()
    // or come with the history instead of getting a section here.
    if (d.shiftList) {
        section(QStringLiteral("EARLIER THIS SHIFT"), d.closed.isEmpty() ? std::nullopt : std::optional(d.closed.size()));
        gap(8);
        if (d.closed.isEmpty())
            add(QStringLiteral("closed.empty"), true, [] {
                return emptyState(QStringLiteral("history"), QStringLiteral("No stop has been closed in this shift yet."),
                                  QStringLiteral("downtime.closed.empty"));
            });
        else
            fresh(QStringLiteral("closed"), [&] { return closedTable(c, this, d.closed, d.overlaps, compact_, d.refusal); });
        if (!d.voided.isEmpty()) {
            gap(24);
            section(QStringLiteral("WITHDRAWN"), d.voided.size());
            gap(8);
            for (const Downtime& stop : d.voided) {
                // The id in the name keeps the rows apart; with one name for all, each row would
                // delete the one before it.
                fresh(QStringLiteral("voided.") + stop.id, [&] { return voidedRow(c, stop); });
                gap(8);
            }
        }
    } else {
        // The heading counts over all days, so days with 2, 1 and 3 stops read 6. Without days the
        // count is left out.
        qsizetype total = 0;
        for (const DowntimeDay& day : d.days) total += day.count();
        section(d.history ? QStringLiteral("EVERY STOP IN THIS PERIOD") : QStringLiteral("STOPS IN THIS PERIOD"),
                d.days.isEmpty() ? std::nullopt : std::optional(total));
        gap(8);
        if (d.days.isEmpty()) {
            const QString text = d.history ? QStringLiteral("Nothing stopped ") + c.fleetNo(d.history->machineId) +
                                                 QStringLiteral(" in this period.")
                                           : QStringLiteral("Nothing was filed at ") + d.siteCode + QStringLiteral(" in this period.");
            // The whole sentence is the key, so another machine or site makes the text again.
            add(QStringLiteral("days.empty"), text,
                [&] { return emptyState(QStringLiteral("history"), text, QStringLiteral("downtime.days.empty")); });
        }
        layDays(d.days, d.history.has_value(), d.refusal);
    }

    // Going from day cards to the shift list has to remove the old cards, which would otherwise
    // stay below the grid.
    if (d.shiftList) layDays({}, false, std::nullopt);

    // Under the day cards.
    v = static_cast<QVBoxLayout*>(tail_->layout());
    // The last section stands in the tail, below the day cards, and is left out when no cause has
    // been counted.
    if (!d.causes.isEmpty()) {
        gap(24);
        section(QStringLiteral("WHERE THE TIME WENT"), std::nullopt);
        gap(8);
        add(QStringLiteral("causes"), d.causes, [&] { return byCause(d.causes); });
    }
}

}  // namespace qrd
