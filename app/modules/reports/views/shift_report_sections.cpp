/*
 * Turns a ShiftReport into what the shift page shows, in two steps. Plain functions first reduce
 * the report to texts, tiles, tables and tones; widgets then draw those without working out
 * figures of their own. ShiftReportContent owns the page: setReport hands a new report to the
 * sections, the tiles and the plot cards, and a section compares a key of what it would show with
 * the key it last drew. An equal key leaves it alone, a changed one is written into the widgets as
 * they stand, and where the shape differs the child is built anew. The page addresses its sections
 * and cards by position, so the order in which the constructor appends them matters.
 */
#include "app/modules/reports/views/shift_report_sections.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/components/cards/stat_tile.h"
#include "app/components/common/cached_height_label.h"
#include "app/components/common/height_cached_column.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/common/wrap_layout.h"
#include "app/components/icons/app_icons.h"
#include "app/core/fmt.h"
#include "app/core/machine_buckets.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "app/modules/reports/views/hourly_report_controls.h"
#include "app/modules/reports/views/report_plot.h"
#include "app/theme/app_theme.h"
#include "app/theme/app_tokens.h"
#include "app/theme/painting.h"

namespace qrd {

namespace shift_report_sections {

namespace {

// Stands in a tile or cell for a figure that can't be worked out, so that a lack isn't read as
// zero.
const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");

QString whole(double value) { return Fmt::loads(value); }
QString oneDecimal(double value) { return Fmt::fixed(value, 1); }
QString twoDecimals(double value) { return Fmt::fixed(value, 2); }
// Divides by the plan without a check, so the caller has to make sure it is above zero. 450
// against 600 gives 75 and the percent sign.
QString percentOf(double actual, double plan) { return whole(actual / plan * 100) + u'%'; }
// Every count but one takes the s, so zero reads "0 stops".
QString plural(qint64 n, const QString& word) { return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s")); }
QString machineOf(const ShiftStop& stop) { return stop.machine.value_or(QStringLiteral("Pit-wide")); }

}  // namespace

// The date is dropped, so two times on either side of midnight look like times of one day.
QString clock(const Instant& at) { return at.time().toString(QStringLiteral("HH:mm")); }

QString duration(qint64 minutes) { return shift_report_figures::_minutes(minutes); }

// Adds 3600 seconds for the end of the slot: 14:00 gives 14:00–15:00, and 23:00 gives 23:00–00:00.
QString hourSlot(const Instant& hour) { return clock(hour) + u'\u2013' + clock(hour.addSecs(3600)); }

// Empty when the report has no status word; the heading's chip is then made with an empty text.
QString statusText(const ShiftReport& report) { return report.statusWord().value_or(QString()).toUpper(); }

// Approved and closed take the good colours in the heading; any other status takes the warning
// ones.
bool statusPositive(const ShiftReport& report) {
    return report.shift.status == ShiftStatus::approved || report.shift.status == ShiftStatus::closed;
}

// With neither name there is no value rather than an empty text, so headingOf leaves the label out
// and headingInPlace can tell that the shape changed.
std::optional<QString> people(const ShiftReport& report) {
    QStringList parts;
    if (report.clerkName) parts << QStringLiteral("Clerk ") + *report.clerkName;
    if (report.supervisorName) parts << QStringLiteral("Supervisor ") + *report.supervisorName;
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(kDot);
}

QString verdictTitle(const ShiftReport& report) {
    return report.running ? QStringLiteral("The shift so far") : QStringLiteral("The shift in brief");
}

// Without a band there is nothing to judge, which gives the neutral tone and not a warning.
Tone bandTone(const std::optional<PlanBand>& band) {
    if (!band) return Tone::secondary;
    switch (*band) {
    case PlanBand::onPlan: return Tone::positive;
    case PlanBand::nearPlan: return Tone::caution;
    case PlanBand::behindPlan: return Tone::alert;
    }
    // Reached only by a value outside the three cases; it keeps the function returning on every
    // path.
    return Tone::secondary;
}

// The first sentence is the lead: it carries the plan band's tone and, in verdictOf, the larger
// text. The sentences after it get the outline tone, so one dot alone speaks for the shift's
// result.
QList<VerdictLine> verdictLines(const ShiftReport& report) {
    QList<VerdictLine> out;
    const QStringList sentences = report.verdict();
    for (int i = 0; i < sentences.size(); ++i)
        out.append({.text = sentences[i], .dot = i == 0 ? bandTone(report.band()) : Tone::outline, .lead = i == 0});
    return out;
}

// A transfer or a delivery counts as movement even with no issue. The diesel tile then shows the
// issued litres, zero included, instead of a dash, and dieselRows gives its rows.
bool dieselMoved(const ShiftReport& report) {
    return report.diesel.issues > 0 || report.diesel.transferredL != 0 || report.diesel.deliveredL != 0;
}

// Gives the same six tiles in the same order for every report; what is lacking changes a tile's
// text and not the count. ShiftTiles relies on this, since it matches tiles by position and
// removes none.
QList<Tile> tiles(const ShiftReport& r) {
    const double actual = r.actualBcm;
    const std::optional<double> plan = r.planBcm;
    // A filed plan of zero is kept apart from no plan. With plan 0 and actual 300 the first tile
    // shows a variance of 300 and "of 0 planned", but no fraction or achievement, as both would
    // divide by zero.
    const bool planned = plan && *plan > 0;
    QList<Tile> out;

    Tile first{.label = r.running ? QStringLiteral("Actual to now") : QStringLiteral("Actual"),
               .value = whole(actual),
               .unit = QStringLiteral("BCM")};
    if (plan) first.variance = actual - *plan;
    // Not capped here: 660 against 600 gives 1.1.
    if (planned) first.fraction = actual / *plan;
    first.footer = plan ? QStringLiteral("of ") + whole(*plan) + QStringLiteral(" planned") : QStringLiteral("no plan filed");
    out.append(first);

    out.append({.label = QStringLiteral("Achievement"),
                .value = planned ? Fmt::percent(actual / *plan * 100) : kDash,
                .footer = r.running ? QStringLiteral("to now") : QStringLiteral("of the shift plan")});

    QString mix;
    // One footer has to serve three cases, so rehandle comes first and hides the strip ratio. The
    // ratio is waste over coal, 900 and 300 giving 3.00 : 1, and is reached only with coal above
    // zero, which keeps the division valid.
    if (r.rehandleBcm > 0) mix = QStringLiteral("rehandle ") + whole(r.rehandleBcm) + QStringLiteral(" BCM");
    else if (r.coalBcm > 0) mix = QStringLiteral("strip ratio ") + twoDecimals(r.wasteBcm / r.coalBcm) + QStringLiteral(" : 1");
    else mix = QStringLiteral("no coal");
    out.append({.label = QStringLiteral("Coal \u00B7 waste"),
                .value = whole(r.coalBcm) + kDot + whole(r.wasteBcm),
                .unit = QStringLiteral("BCM"),
                .footer = mix});

    Tile loads{.label = QStringLiteral("Loads"), .value = whole(double(r.loads))};
    // Without a rate the footer stays unset.
    if (const auto rate = r.bcmPerHour()) loads.footer = whole(*rate) + QStringLiteral(" BCM an hour");
    out.append(loads);

    QString stops = QStringLiteral("no stops");
    if (!r.stops.isEmpty()) {
        stops = plural(r.stops.size(), QStringLiteral("stop"));
        // The stops still down are a further note on the same count: three stops of which one is
        // open read "3 stops · 1 still down".
        if (!r.stillDown.isEmpty()) stops += kDot + QString::number(r.stillDown.size()) + QStringLiteral(" still down");
    }
    // The report counts minutes and the tile shows hours: 90 minutes are 1.5 h.
    out.append({.label = QStringLiteral("Downtime"),
                .value = Fmt::bcm(double(r.downtimeMinutes()) / 60),
                .unit = QStringLiteral("h"),
                .footer = stops});

    // Starts as a dash with no unit; both are replaced once some diesel moved.
    Tile diesel{.label = QStringLiteral("Diesel"), .value = kDash};
    const bool moved = dieselMoved(r);
    if (moved) {
        diesel.value = whole(r.diesel.issuedL);
        diesel.unit = QStringLiteral("L");
    }
    // Both figures must be above zero for a rate: 1200 L over 4000 BCM is 0.30 L per BCM. Where
    // diesel moved but no rate can be given, the footer stays unset, since "none issued" is kept
    // for a shift with no movement.
    if (actual > 0 && r.diesel.issuedL > 0)
        diesel.footer = twoDecimals(r.diesel.issuedL / actual) + QStringLiteral(" L per BCM");
    else if (!moved)
        diesel.footer = QStringLiteral("none issued");
    out.append(diesel);
    return out;
}

// Six, three and two all divide the six tiles evenly, so no row is left part filled. Another count
// of tiles would need other steps here.
int tileColumns(int width) {
    if (width >= 1100) return 6;
    if (width >= 700) return 3;
    return 2;
}

// The last row is the total, which the total flag tells ShiftTable to draw in bold. Its figures
// are the shift's own plan and actual, not a sum of the rows above, so streams without a plan
// don't disturb it.
Table streamsTable(const ShiftReport& r) {
    Table t{.header = {QStringLiteral("Stream"), QStringLiteral("Plan"), QStringLiteral("Actual"), QStringLiteral("Var"),
                       QStringLiteral("%")},
            .rows = {},
            .widths = {2.0, 1.0, 1.0, 1.0, 0.8},
            .total = true};
    // No plan gives dashes for plan, variance and percent. A plan of zero still gives a variance,
    // and only the percent falls back to the dash.
    const auto row = [](const QString& name, const std::optional<double>& plan, double actual) {
        return QStringList{name, plan ? whole(*plan) : kDash, whole(actual),
                           plan ? Fmt::signedChange(actual - *plan, 0) : kDash,
                           plan && *plan > 0 ? percentOf(actual, *plan) : kDash};
    };
    for (const ShiftStream& s : r.streams) t.rows.append(row(s.name, s.planBcm, s.actualBcm));
    t.rows.append(row(QStringLiteral("Total"), r.shiftPlanBcm, r.actualBcm));
    return t;
}

Table diggersTable(const ShiftReport& r) {
    Table t{.header = {QStringLiteral("Digger"), QStringLiteral("Loads"), QStringLiteral("BCM"), QStringLiteral("Hours"),
                       QStringLiteral("BCM/h"), QStringLiteral("Trucks")},
            .rows = {},
            .widths = {1.3, 0.9, 1.0, 0.9, 0.9, 0.8},
            .total = false};
    for (const ShiftDigger& d : r.diggers) {
        QString rate = kDash;
        // The asterisk marks a rate that doesn't rest on the meter. A digger with no rate shows
        // the bare dash.
        if (d.rate) rate = whole(*d.rate) + (d.rateByMeter ? QString() : QStringLiteral("*"));
        t.rows.append({d.name, whole(double(d.loads)), whole(d.bcm), d.hours ? oneDecimal(*d.hours) : kDash, rate,
                       QString::number(d.trucks)});
    }
    return t;
}

Table trucksTable(const ShiftReport& r) {
    Table t{.header = {QStringLiteral("Truck"), QStringLiteral("Class"), QStringLiteral("Loads"), QStringLiteral("BCM")},
            .rows = {},
            .widths = {1.2, 1.0, 1.0, 1.0},
            .total = false};
    // Rows keep the report's order. The card made in trucksOf says "busiest first", so the report
    // has to bring them sorted that way.
    for (const ShiftTruck& k : r.trucks) t.rows.append({k.name, k.classWord, whole(double(k.loads)), whole(k.bcm)});
    return t;
}

std::optional<Table> machinesTable(const ShiftReport& r) {
    // No value rather than an empty table: machinesOf puts a sentence in its place, and
    // machinesInPlace takes the difference as a change of shape.
    if (r.fleetLines.isEmpty()) return std::nullopt;
    Table t{.header = {QStringLiteral("Group"), QStringLiteral("Available"), QStringLiteral("Utilised"),
                       QStringLiteral("Hours")},
            .rows = {},
            .widths = {1.4, 1.0, 1.0, 1.0},
            .total = false};
    // The figures come as percentages already, so nothing is multiplied by 100 here, unlike in
    // percentOf.
    const auto pct = [](const std::optional<double>& v) { return v ? oneDecimal(*v) + u'%' : kDash; };
    for (const ShiftFleetLine& l : r.fleetLines)
        t.rows.append({bucketLabel(l.bucket), pct(l.availability), pct(l.utilisation), l.hours ? oneDecimal(*l.hours) : kDash});
    return t;
}

// Shares out room by weight in whole pixels that add up to room exactly. Weights 2, 1, 1, 1 and
// 0.8 in 500 px become 200, 100, 100, 100 and 80 of 580. Rounded down that is 172, 86, 86, 86 and
// 68, or 498 in all, and the two pixels left go to the first two columns: 173, 87, 86, 86, 68.
QList<int> columnWidths(const QList<double>& widths, int room) {
    QList<int> weights;
    qint64 sum = 0;
    for (double w : widths) {
        // Weights become whole hundredths, and at least 1 each, so a tiny or zero weight can't
        // bring the sum to zero.
        const int weight = std::max(1, int(std::lround(w * 100)));
        weights << weight;
        sum += weight;
    }
    QList<int> out;
    // Without columns or room the answer is one zero for each weight, given before the division by
    // sum below.
    if (weights.isEmpty() || room <= 0) {
        for (qsizetype i = 0; i < weights.size(); ++i) out << 0;
        return out;
    }
    int used = 0;
    for (int w : weights) {
        // The product is taken in 64 bits, so a wide table with large weights doesn't overflow an
        // int.
        const int share = int(qint64(room) * w / sum);
        out << share;
        used += share;
    }
    // Rounding down loses less than one pixel a column, so fewer pixels are left over than there
    // are columns and a single pass from the left places them all.
    for (qsizetype i = 0; used < room && i < out.size(); ++i, ++used) ++out[i];
    return out;
}

// A table is as wide as the space it has, but never less than kColumnNeeds a column. A result
// above the available width is what makes ShiftTable scroll.
int tableWidth(int columns, int available) { return std::max(available, columns * kColumnNeeds); }

// setReport puts this under the Downtime title in place of the plot's own caption.
QString downtimeSubtitle(const ShiftReport& r) {
    if (r.stops.isEmpty()) return QStringLiteral("No downtime was captured on this shift");
    return Fmt::bcm(double(r.downtimeMinutes()) / 60) + QStringLiteral(" h of machine time lost, longest first");
}

// Lines keep the order of the report's stops. The words for the end follow resumedAt, while the
// open flag is passed on for the colour, so the two come from separate fields of the stop.
QList<StopLine> stopLines(const ShiftReport& r) {
    QList<StopLine> out;
    for (const ShiftStop& s : r.stops) {
        QString what = shift_report_figures::causeLabel(s.category);
        // Trimmed first, so a description of blanks alone adds no dangling dash after the cause.
        const QString description = s.description.trimmed();
        if (!description.isEmpty()) what += QStringLiteral(" \u2014 ") + description;
        const QString end = s.resumedAt ? clock(*s.resumedAt) : QStringLiteral("still down");
        out.append({.machine = machineOf(s),
                    .what = what,
                    .when = clock(s.stoppedAt) + QStringLiteral(" \u2013 ") + end + kDot + duration(s.minutes),
                    .open = s.open});
    }
    return out;
}

std::optional<QString> costSentence(const ShiftReport& r) {
    const double e = r.engineeringLossBcm;
    const double o = r.operationalLossBcm;
    // Written as "not above zero" so that a NaN counts as no loss too. One positive part is enough
    // for the sentence, and the other is then shown as it is.
    if (!(e > 0) && !(o > 0)) return std::nullopt;
    return QStringLiteral("At the site rate the stops cost about ") + whole(e + o) + QStringLiteral(" BCM (engineering ") +
           whole(e) + QStringLiteral(", operational ") + whole(o) + QStringLiteral(").");
}

// Gathers what the next shift takes over, in a fixed order: machines down, closing readings,
// opening readings, hours without a record. The list is never empty, because the last step adds an
// all-clear line when nothing else was found.
QList<HandOverItem> handOver(const ShiftReport& r) {
    QList<HandOverItem> out;
    for (const ShiftStop& s : r.stillDown) {
        QString text = machineOf(s) + QStringLiteral(" still down \u2014 ") + shift_report_figures::causeLabel(s.category);
        const QString description = s.description.trimmed();
        if (!description.isEmpty()) text += QStringLiteral(", ") + description;
        text += QStringLiteral(" (since ") + clock(s.stoppedAt) + u')';
        out.append({.icon = QStringLiteral("build"), .text = text, .tone = Tone::alert});
    }
    if (!r.closingsOwed.isEmpty())
        out.append({.icon = QStringLiteral("speedometer"),
                    .text = QStringLiteral("Closing reading owed: ") + r.closingsOwed.join(QStringLiteral(", ")),
                    .tone = Tone::alert});
    // An opening reading owed takes the neutral tone, while the other open items take the alert
    // one.
    if (!r.openingsOwed.isEmpty())
        out.append({.icon = QStringLiteral("speedometer"),
                    .text = QStringLiteral("Opening reading owed: ") + r.openingsOwed.join(QStringLiteral(", ")),
                    .tone = Tone::secondary});
    if (!r.missingHours.isEmpty()) {
        QStringList hours;
        // Each hour is written as its slot, so 14:00 and 16:00 missing read "14:00–15:00,
        // 16:00–17:00".
        for (const Instant& h : r.missingHours) hours << hourSlot(h);
        out.append({.icon = QStringLiteral("clock"),
                    .text = QStringLiteral("No record for ") + hours.join(QStringLiteral(", ")),
                    .tone = Tone::alert});
    }
    // Tests the list itself, not the report, so it holds for any kind of item added above it. The
    // text names all the kinds checked, so a new kind needs a word here as well.
    if (out.isEmpty())
        out.append({.icon = QStringLiteral("check_circle"),
                    .text = QStringLiteral("Nothing handed over: no machine down, no reading owed, every hour answered."),
                    .tone = Tone::positive});
    return out;
}

// Gives no rows, two or three, in one fixed order of labels. machinesInPlace writes only the
// values and takes equal counts to mean equal labels, so a row that can come or go must not leave
// the count the same with other labels.
QList<KeyValue> dieselRows(const ShiftReport& r) {
    if (!dieselMoved(r)) return {};
    QList<KeyValue> out{
        {QStringLiteral("Issued"), whole(r.diesel.issuedL) + QStringLiteral(" L")},
        {QStringLiteral("Fills"), QString::number(r.diesel.issues) + QStringLiteral(" into ") +
                                      plural(r.diesel.machines, QStringLiteral("machine"))}};
    // Asks for both figures above zero, the condition the diesel tile uses, so the tile and this
    // row show a rate for the same shifts.
    if (r.actualBcm > 0 && r.diesel.issuedL > 0)
        out.append({QStringLiteral("Per BCM"), twoDecimals(r.diesel.issuedL / r.actualBcm) + QStringLiteral(" L")});
    return out;
}

QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& colour, bool wrap) {
    // A layout pass over the report asks each wrapping label its height many
    // times: it lays its text out once a width.
    auto* label = new CachedHeightLabel;
    // Names and descriptions come from the report as typed; as plain text, a "<" in them is shown
    // and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    // The colour asked for, over one the style carries.
    AppTheme::styleText(label, style.withColor(colour), colour);
    return label;
}

}  // namespace shift_report_sections

namespace srs = shift_report_sections;
using srs::plainLabel;

namespace {

// The outline tone breaks out to the return at the end, which also serves a value outside the
// enumeration.
QColor toneColour(srs::Tone tone, const AppThemeData& t) {
    switch (tone) {
    case srs::Tone::positive: return t.colors.good;
    case srs::Tone::caution: return t.colors.warn;
    case srs::Tone::alert: return t.scheme.error;
    case srs::Tone::secondary: return t.scheme.onSurfaceVariant;
    case srs::Tone::outline: break;
    }
    return t.scheme.outline;
}

// A mark, then a text beside it, both at the top.
QWidget* markedRow(QWidget* mark, QWidget* text, int gap, int markTop) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(gap);
    auto* holder = new QVBoxLayout;
    // markTop lowers the mark so that it sits level with the middle of the text's first line; the
    // callers work it out from the line height.
    holder->setContentsMargins(0, markTop, 0, 0);
    holder->addWidget(mark);
    // Takes up the height left below the mark, which keeps it at the first line when the text
    // wraps over several.
    holder->addStretch(1);
    h->addLayout(holder);
    h->addWidget(text, 1);
    return row;
}

// An empty list gives an empty box, not null. stopsOf depends on that for a shift without stops,
// since a section needs a child to hold.
QWidget* column(const QList<QWidget*>& children, int spacing) {
    auto* box = new QWidget;
    auto* v = new HeightCachedColumn(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget* c : children) v->addWidget(c);
    return box;
}

// Rounds up, so a fractional line height of 18.2 gets 19 px and no row comes out too low for its
// text.
int lineOf(const TextStyle& style) { return int(std::ceil(style.lineHeight)); }

// Shown or hidden once, then again only when that changes: showing a
// widget already shown lays it out again at once.
void showIf(QWidget* w, bool shown) {
    // A new widget already reads as hidden, so the first test alone would skip a first hide. The
    // attribute tells whether it was ever explicitly shown or hidden; without that explicit hide,
    // showing the parent would bring the widget up with it.
    if (w->isHidden() == shown || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->setVisible(shown);
}

}  // namespace

// Draws either a round dot, when the icon name is empty, or that icon tinted in the tone's colour.
// The side is fixed, so a change of mark never moves the row around it.
ShiftToneMark::ShiftToneMark(QString icon, srs::Tone tone, int side, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), tone_(tone) {
    setFixedSize(side, side);
    // Lets the mouse through to the widget beneath, so the mark is no dead spot in its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShiftToneMark::setMark(const QString& icon, srs::Tone tone) {
    if (icon == icon_ && tone == tone_) return;
    icon_ = icon;
    tone_ = tone;
    update();
}

void ShiftToneMark::paintEvent(QPaintEvent*) {
    // Looked up at each paint and not stored, so a repaint after a change of theme uses the new
    // colour.
    const QColor colour = toneColour(tone_, AppThemeContext::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (icon_.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(rect()));
        return;
    }
    // Rendered at the widget's side and the screen's pixel ratio, so the icon is sharp on dense
    // screens. The widget is square, which is why the width does for both directions.
    p.drawImage(QPointF(0, 0), renderTintedIcon(QStringLiteral("assets/icons/ui/") + icon_ + QStringLiteral(".svg"),
                                                width(), colour, devicePixelRatioF()));
}

// ---- table ------------------------------------------------------------------

namespace {
// Added above and below the text, so a row is its line height plus 14 px.
constexpr int kCellPad = 7;
constexpr int kCellGap = 8;  // between two columns' texts
}  // namespace

// Draws a whole table in one widget, without a child for each cell. Row -1 means the header
// throughout. The height is fixed and follows from the rows, plus a scroll bar when the columns
// need more width than there is. cellRect is the one place that knows where a cell lies; painting,
// eliding and tips all go through it.
ShiftTable::ShiftTable(srs::Table table, QWidget* parent) : QWidget(parent), table_(std::move(table)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->hide();
    // A repaint is all that scrolling takes, because cellRect reads the bar's value each time.
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void ShiftTable::setTable(srs::Table table) {
    // An equal table costs neither a layout nor a repaint.
    if (table == table_) return;
    table_ = std::move(table);
    // Another number of rows changes the height and another number of columns may bring or remove
    // the bar, so both are settled before the repaint.
    updateGeometry();
    placeBar();
    update();
}

int ShiftTable::contentWidth() const { return srs::tableWidth(int(table_.header.size()), width()); }

bool ShiftTable::scrolls() const { return contentWidth() > width(); }

// Any negative row is the header, set in the smaller text.
int ShiftTable::rowHeight(int row) const {
    const TextTheme& t = AppThemeContext::of(this).textTheme;
    return lineOf(row < 0 ? t.bodySmall : t.bodyMedium) + 2 * kCellPad;
}

// Each body row brings a 1 px line above it. A header of 32 and three rows of 36 give 32 + 3 × 37
// = 143.
int ShiftTable::rowsHeight() const {
    int h = rowHeight(-1);
    for (int r = 0; r < table_.rows.size(); ++r) h += 1 + rowHeight(r);
    return h;
}

// Works from the width it is given and not the current one, because a layout asks about widths the
// table doesn't have yet. That is also why it can't use contentWidth or scrolls.
int ShiftTable::heightForWidth(int width) const {
    const bool scrolls = srs::tableWidth(int(table_.header.size()), width) > width;
    return rowsHeight() + (scrolls ? bar_->sizeHint().height() : 0);
}

// The preferred width is the smallest at which no bar is needed.
QSize ShiftTable::sizeHint() const { return {int(table_.header.size()) * srs::kColumnNeeds, heightForWidth(width())}; }

// A minimum width of zero lets a narrow page squeeze the table; the bar takes over from there
// instead of the page growing wider.
QSize ShiftTable::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void ShiftTable::resizeEvent(QResizeEvent*) {
    placeBar();
    // The height follows the bar, which comes and goes with the width.
    if (height() != heightForWidth(width())) updateGeometry();
}

// Called after each change of width or of table, as the need for the bar depends on both.
void ShiftTable::placeBar() {
    const int need = contentWidth();
    if (need <= width()) {
        bar_->hide();
        // Back to the left edge, so a table that was scrolled doesn't reappear shifted when the
        // bar returns.
        bar_->setValue(0);
        return;
    }
    const int h = bar_->sizeHint().height();
    bar_->setGeometry(0, height() - h, width(), h);
    // The range is the part that doesn't fit: 540 px of columns in a 400 px widget scroll from 0
    // to 140.
    bar_->setRange(0, need - width());
    bar_->setPageStep(width());
    bar_->show();
}

void ShiftTable::wheelEvent(QWheelEvent* event) {
    // Only a sideways turn over a table with a bar is taken. A plain vertical wheel is passed on,
    // so the pointer resting on a table doesn't stop the page.
    if (!bar_->isVisible() || event->angleDelta().x() == 0) {
        event->ignore();  // the page scrolls
        return;
    }
    // A usual wheel notch is 120 units, so it moves the table 60 px. The scroll bar holds the
    // value within its range.
    bar_->setValue(bar_->value() - event->angleDelta().x() / 2);
    event->accept();
}

// Gives a cell's place in widget coordinates with the scroll offset taken off. With widths of 173
// and 87 and the bar at 40, column 2 starts at 173 + 87 - 40 = 220. Downwards, each row begins 1
// px after the one before it, which leaves room for the line between them.
QRect ShiftTable::cellRect(int row, int column) const {
    const QList<int> widths = srs::columnWidths(table_.widths, contentWidth());
    int x = -(bar_->isVisible() ? bar_->value() : 0);
    // value() gives 0 for a column without a width, so a table with fewer widths than headers gets
    // empty cells and no failed index.
    for (int c = 0; c < column; ++c) x += widths.value(c);
    int y = 0;
    if (row >= 0) {
        y = rowHeight(-1) + 1;
        for (int r = 0; r < row; ++r) y += rowHeight(r) + 1;
    }
    return {x, y, widths.value(column), rowHeight(row)};
}

QRect ShiftTable::textRect(int row, int column) const {
    // The first column's text keeps the gap on its right, the others' on their left.
    return cellRect(row, column).adjusted(column == 0 ? 0 : kCellGap, 0, column == 0 ? -kCellGap : 0, 0);
}

// Tries the header and then each row. The 1 px lines and the strip beside or below the rows belong
// to no cell and give no value.
std::optional<std::pair<int, int>> ShiftTable::cellAt(const QPoint& pos) const {
    for (int r = -1; r < table_.rows.size(); ++r)
        for (int c = 0; c < table_.header.size(); ++c)
            if (cellRect(r, c).contains(pos)) return std::pair{r, c};
    return std::nullopt;
}

// The text as it fits its cell, cut with an ellipsis. paintEvent draws this and event compares it
// with the full text, so a tip appears exactly when the drawn text is cut. The style has to stay
// the same as in paintEvent for the two to agree.
QString ShiftTable::shownText(int row, int column) const {
    const QString full = row < 0 ? table_.header.value(column) : table_.rows.value(row).value(column);
    const TextTheme& t = AppThemeContext::of(this).textTheme;
    TextStyle st = row < 0 ? t.bodySmall : t.bodyMedium;
    // The bold total is wider than plain text, so it has to be measured in bold.
    if (table_.total && row == table_.rows.size() - 1) st.weight = 700;
    // A column narrower than the gap would give a negative width, which is held at zero.
    const int room = std::max(0, textRect(row, column).width());
    return QFontMetrics(AppTheme::scaled(this, st)).elidedText(full, Qt::ElideRight, room);
}

bool ShiftTable::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos())) {
            const auto [r, c] = *cell;
            const QString full = r < 0 ? table_.header.value(c) : table_.rows.value(r).value(c);
            // Text that is shown whole needs no tip.
            if (shownText(r, c) != full) {
                QToolTip::showText(help->globalPos(), hourly_report_controls::plainTip(full), this);
                return true;
            }
        }
        // Takes down a tip left from a cell visited before. The event is answered here in either
        // case and doesn't reach the base class.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void ShiftTable::paintEvent(QPaintEvent*) {
    const AppThemeData& t = AppThemeContext::of(this);
    QPainter p(this);
    // Keeps the drawing to the rows, off the strip at the bottom where the bar lies.
    p.setClipRect(QRect(0, 0, width(), rowsHeight()));
    const int right = contentWidth() - (bar_->isVisible() ? bar_->value() : 0);
    // The two edges of the whole content, moved by the scroll offset, so the lines between rows
    // run across all columns and not just the visible width.
    const int left = -(bar_->isVisible() ? bar_->value() : 0);
    for (int r = -1; r < table_.rows.size(); ++r) {
        TextStyle st = r < 0 ? t.textTheme.bodySmall : t.textTheme.bodyMedium;
        if (table_.total && r == table_.rows.size() - 1) st.weight = 700;
        const QColor ink = r < 0 ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
        const QFont font = AppTheme::scaled(this, st);
        p.setFont(font);
        p.setPen(ink);
        for (int c = 0; c < table_.header.size(); ++c) {
            // Names stand at the left and the other columns at the right, so that digits line up.
            const int flags = int(Qt::AlignVCenter) | int(c == 0 ? Qt::AlignLeft : Qt::AlignRight);
            p.drawText(textRect(r, c), flags, shownText(r, c));
        }
        // No line goes under the last row. With no rows at all the header is the last one, and it
        // gets none either.
        if (r < table_.rows.size() - 1) {
            const QRect cell = cellRect(r, 0);
            p.fillRect(QRect(left, cell.bottom() + 1, right - left, 1), t.scheme.outlineVariant);
        }
    }
}

// ---- sections -----------------------------------------------------------------

// One section of the content: a child drawn anew from the report only when
// the section's key (what it shows) changed.
class ShiftSection : public QWidget {
public:
    using KeyOf = std::function<QString(const ShiftReport&)>;
    using Build = std::function<QWidget*(const ShiftReport&)>;
    // Takes the report into the child in place; false: the child is made anew.
    using Update = std::function<bool(QWidget* child, const ShiftReport&)>;
    // The update function may be left out; every change then builds the child anew.
    ShiftSection(QString key, KeyOf keyOf, Build build, Update update = {}, QWidget* parent = nullptr)
        : QWidget(parent), key_(std::move(key)), keyOf_(std::move(keyOf)), build_(std::move(build)),
          update_(std::move(update)) {
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(0, 0, 0, 0);
        // Ignores the child's preferred width, so a wide child doesn't push the page wider than it
        // is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString& key() const { return key_; }
    // Counts changes written in place as well as fresh builds. Zero means nothing was shown yet,
    // which setReport uses to recognise the first report.
    int redraws() const { return redraws_; }
    // Takes the cheapest way that works: nothing for an equal key, then the update in place, then
    // a new child.
    void show(const ShiftReport& report) {
        const QString held = keyOf_(report);
        // The child is tested too, because a first key can be empty, as for machines with no fleet
        // lines and no diesel. It would equal the unset shown_, and the section would stay without
        // a child.
        if (child_ && held == shown_) return;
        shown_ = held;
        ++redraws_;
        if (child_ && update_ && update_(child_, report)) return;
        if (child_) {
            // Hidden at once, because deleteLater leaves the old child alive until control is back
            // in the event loop, and it would be drawn beside the new one.
            child_->hide();
            box_->removeWidget(child_);
            child_->deleteLater();
        }
        // The builder returns a widget without a parent; adding it to the layout makes this
        // section its owner.
        child_ = build_(report);
        box_->addWidget(child_);
    }

private:
    QString key_;
    KeyOf keyOf_;
    Build build_;
    Update update_;
    QVBoxLayout* box_;
    // Turns null if the child is destroyed from elsewhere, and the next show then builds one.
    QPointer<QWidget> child_;
    QString shown_;
    int redraws_ = 0;
};

// A card with a plot: its title, a subtitle, the plot on screen (or "Nothing
// to draw for this shift."), then what goes below it. The plot is kept and
// given each new plot in place; what goes below is a section of its own.
class ShiftPlotCard final : public PanelCard {
public:
    struct Parts {
        // Names the card itself and, with a suffix, its plot and its empty text.
        QString key;
        QString title;
        bool emptyText = true;  // "Nothing to draw" when the plot has no category
        int gapAfterPlot = 14;
    };
    ShiftPlotCard(Parts parts, ShiftSection* below)
        : PanelCard(new QWidget), parts_(std::move(parts)), below_(below) {
        setObjectName(parts_.key);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Fetches back the widget passed to PanelCard two lines up, which relies on the card
        // holding it as the first item of its layout.
        QWidget* body = layout()->itemAt(0)->widget();
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(new PanelHeader(parts_.title));
        v->addSpacing(2);
        const TextStyle& st = AppThemeContext::of(this).textTheme.bodySmall;
        subtitle_ = plainLabel(QString(), st, AppThemeContext::scheme(this).onSurfaceVariant);
        subtitle_->setObjectName(QStringLiteral("panelHeader.subtitle"));
        v->addWidget(subtitle_);
        v->addSpacing(12);
        // Keeps the plot's place between the subtitle and the rest, since the plot itself is made
        // later, on the first report that has something to draw.
        plotBox_ = new QVBoxLayout;
        plotBox_->setContentsMargins(0, 0, 0, 0);
        plotBox_->setSpacing(0);
        v->addLayout(plotBox_);
        empty_ = plainLabel(QStringLiteral("Nothing to draw for this shift."), st, AppThemeContext::scheme(this).onSurfaceVariant);
        empty_->setObjectName(parts_.key + QStringLiteral(".empty"));
        empty_->hide();
        v->addWidget(empty_);
        gap_ = new QWidget;
        gap_->setFixedHeight(parts_.gapAfterPlot);
        v->addWidget(gap_);
        // A card with nothing below needs no gap either.
        if (below_) v->addWidget(below_);
        else gap_->hide();
    }
    // Null until a report with at least one category was shown.
    ReportPlot* plot() const { return plot_; }
    // A plot without categories is not drawn. The plot widget, if there is one, is then hidden
    // with its old content and filled again when categories return.
    void show(const QString& subtitle, const DocPlot& plot, const ShiftReport& report) {
        if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
        const bool drawn = !plot.categories.isEmpty();
        if (drawn) {
            if (!plot_) {
                plot_ = new ReportPlot(plot, false);
                plot_->setObjectName(parts_.key + QStringLiteral(".plot"));
                plotBox_->addWidget(plot_);
            } else {
                plot_->setPlot(plot);
            }
        }
        if (plot_) showIf(plot_, drawn);
        showIf(empty_, !drawn && parts_.emptyText);
        if (below_) {
            // The gap parts what stands below from what stands above. The downtime card shows no
            // empty text, so without stops there is nothing above to part from and the gap goes
            // too.
            showIf(gap_, drawn || parts_.emptyText);
            // Passed on with every report; the section's own key decides whether anything is
            // redrawn.
            below_->show(report);
        }
    }

private:
    Parts parts_;
    ShiftSection* below_;
    QLabel* subtitle_ = nullptr;
    QVBoxLayout* plotBox_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* gap_ = nullptr;
    QPointer<ReportPlot> plot_;
};

// The six tiles in rows of 6, 3 or 2 by the width they have, 12 px apart.
class ShiftTiles final : public QWidget {
public:
    explicit ShiftTiles(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("reports.shift.tiles"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QList<StatTile*>& tiles() const { return tiles_; }
    // Makes the tiles on the first call and afterwards changes them by position. Tiles beyond the
    // end of a shorter list would stay on screen, so the list must not shrink.
    void show(const QList<srs::Tile>& wanted) {
        if (wanted == shown_) return;
        for (int i = 0; i < wanted.size(); ++i) {
            const srs::Tile& w = wanted[i];
            if (i >= tiles_.size()) {
                StatTile::Options o;
                o.label = w.label;
                o.value = w.value;
                o.unit = w.unit;
                o.variance = w.variance;
                // The variance's unit is set only here and not in the update below. That holds
                // because the one tile with a variance is in BCM for every report.
                o.varianceUnit = w.unit;
                o.planFraction = w.fraction;
                o.sub = w.footer;
                o.framed = true;
                o.key = QStringLiteral("reports.shift.tile.%1").arg(i);
                auto* tile = new StatTile(std::move(o), this);
                // No layout manages the tiles, so nothing else would show one added after the
                // parent is on screen.
                tile->show();
                tiles_.append(tile);
                continue;
            }
            StatTile* tile = tiles_[i];
            tile->setLabel(w.label);
            tile->setValue(w.value, w.unit);
            tile->setVariance(w.variance);
            tile->setPlanFraction(w.fraction);
            tile->setSub(w.footer);
        }
        shown_ = wanted;
        updateGeometry();
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return laidOut(width, false); }
    // Before the first layout the width may be zero, so at least 1 px is assumed when asking for
    // the height.
    QSize sizeHint() const override { return {600, heightForWidth(std::max(width(), 1))}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* e) override {
        // Sent when a child's size hint changes. With no layout to answer it, the widget passes
        // its own new height on and places the tiles again.
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(e);
    }

private:
    void place() { laidOut(width(), true); }
    // Measures the rows and, when move is set, also places the tiles. One walk for both keeps the
    // reported height and the real one equal. At 1140 px with gaps of 12 there are six columns of
    // (1140 - 60) / 6 = 180 px.
    int laidOut(int width, bool move) const {
        const int columns = srs::tileColumns(width);
        const int side = std::max(0, (width - (columns - 1) * srs::kTileGap) / columns);
        int y = 0;
        for (int start = 0; start < tiles_.size(); start += columns) {
            int rowHeight = 0;
            for (int i = start; i < std::min<int>(start + columns, tiles_.size()); ++i) {
                StatTile* t = tiles_[i];
                // The highest tile sets the height of its row, and all tiles in it get that
                // height.
                rowHeight = std::max(rowHeight, t->hasHeightForWidth() ? t->heightForWidth(side) : t->sizeHint().height());
            }
            if (move)
                for (int i = start; i < std::min<int>(start + columns, tiles_.size()); ++i)
                    tiles_[i]->setGeometry((i - start) * (side + srs::kTileGap), y, side, rowHeight);
            y += rowHeight + srs::kTileGap;
        }
        // The loop adds a gap after the last row as well, which is taken off here. Without tiles
        // that would be negative, hence the floor of zero.
        return std::max(0, y - srs::kTileGap);
    }
    QList<StatTile*> tiles_;
    QList<srs::Tile> shown_;
};

namespace {

// Control characters part the cells and rows, so that the cells "12" and "3" don't give the same
// key as "1" and "23". The widths and the total flag are left out, being the same for every report
// in a given table.
QString keyOfTable(const srs::Table& t) {
    QStringList parts = t.header;
    for (const QStringList& r : t.rows) parts << r.join(u'\x1f');
    return parts.join(u'\x1e');
}

QWidget* headingOf(const ShiftReport& r) {
    auto* row = new QWidget;
    // Object names set here and in the builders below are how the functions that update in place
    // find the widgets again. A name changed in one of the two only makes those updates fail and
    // the child be rebuilt each time.
    row->setObjectName(QStringLiteral("reports.shift.heading"));
    auto* wrap = new WrapLayout(10, row);
    wrap->setRowGap(6);
    wrap->setContentsMargins(0, 0, 0, 0);
    const AppThemeData& t = AppThemeContext::of(row);
    const bool positive = srs::statusPositive(r);
    auto* chip = new TagChip(srs::statusText(r),
                             {.fill = positive ? t.colors.goodContainer : t.colors.warnContainer,
                              .textColor = positive ? t.colors.onGoodContainer : t.colors.onWarnContainer,
                              .dot = std::nullopt,
                              .shrink = false,
                              .upperCase = true});
    chip->setObjectName(QStringLiteral("reports.shift.status"));
    wrap->addWidget(chip);
    // The labels don't wrap their own text; the wrapping layout moves a whole label to the next
    // row instead.
    auto* subtitle = plainLabel(shift_report_document::shiftSubtitle(r, false), t.textTheme.bodyMedium, t.scheme.onSurface, false);
    subtitle->setObjectName(QStringLiteral("reports.shift.subtitle"));
    wrap->addWidget(subtitle);
    if (const auto who = srs::people(r)) {
        auto* names = plainLabel(*who, t.textTheme.bodyMedium, t.scheme.onSurfaceVariant, false);
        names->setObjectName(QStringLiteral("reports.shift.people"));
        wrap->addWidget(names);
    }
    return row;
}

QWidget* verdictOf(const ShiftReport& r) {
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const AppThemeData& t = AppThemeContext::of(body);
    v->addWidget(new PanelHeader(srs::verdictTitle(r)));
    v->addSpacing(4);
    for (const srs::VerdictLine& line : srs::verdictLines(r)) {
        const TextStyle& st = line.lead ? t.textTheme.bodyLarge : t.textTheme.bodyMedium;
        auto* text = plainLabel(line.text, st, t.scheme.onSurface);
        text->setObjectName(QStringLiteral("reports.shift.verdict.line"));
        auto* dot = new ShiftToneMark(QString(), line.dot, 8);
        dot->setObjectName(QStringLiteral("reports.shift.verdict.dot"));
        // Sets the 8 px dot at the middle of the first line: a line height of 24 puts it 8 px
        // down.
        v->addWidget(markedRow(dot, text, 10, int((st.lineHeight - 8) / 2)));
    }
    auto* card = new PanelCard(body);
    card->setObjectName(QStringLiteral("reports.shift.verdict"));
    return card;
}

QWidget* stopsOf(const ShiftReport& r) {
    QList<QWidget*> rows;
    // There is no widget to read the theme from yet, so none is given; stopsInPlace later reads it
    // from the box that stands on the page.
    const AppThemeData& t = AppThemeContext::of(nullptr);
    for (const srs::StopLine& s : srs::stopLines(r)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("reports.shift.stop"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* machine = plainLabel(s.machine, t.textTheme.titleSmall, t.scheme.onSurface);
        machine->setObjectName(QStringLiteral("reports.shift.stop.machine"));
        // One width for all machine names makes the texts beside them start at the same place in
        // every row.
        machine->setFixedWidth(92);
        machine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(machine, 0, Qt::AlignTop);
        auto* what = plainLabel(s.what, t.textTheme.bodyMedium, t.scheme.onSurface);
        what->setObjectName(QStringLiteral("reports.shift.stop.what"));
        // A stop still open has its times in the error colour; stopsInPlace has to choose by the
        // same rule.
        auto* when = plainLabel(s.when, t.textTheme.bodySmall, s.open ? t.scheme.error : t.scheme.onSurfaceVariant);
        when->setObjectName(QStringLiteral("reports.shift.stop.when"));
        h->addWidget(column({what, when}, 2), 1);
        rows << row;
    }
    if (const auto cost = srs::costSentence(r)) {
        auto* line = plainLabel(*cost, t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        line->setObjectName(QStringLiteral("reports.shift.cost"));
        rows << line;
    }
    return column(rows, 8);
}

QWidget* handOverOf(const ShiftReport& r) {
    QList<QWidget*> items;
    const AppThemeData& t = AppThemeContext::of(nullptr);
    const TextStyle& st = t.textTheme.bodyMedium;
    for (const srs::HandOverItem& item : srs::handOver(r)) {
        auto* text = plainLabel(item.text, st, toneColour(item.tone, t));
        text->setObjectName(QStringLiteral("reports.shift.handover.item"));
        auto* mark = new ShiftToneMark(item.icon, item.tone, 18);
        mark->setObjectName(QStringLiteral("reports.shift.handover.icon"));
        // A line lower than the 18 px icon would give a negative offset, which is held at zero; a
        // line of 24 gives 3.
        items << markedRow(mark, text, 10, std::max(0, int((st.lineHeight - 18) / 2)));
    }
    auto* card = new SectionCard(QStringLiteral("Hand-over"), {column(items, 8)}, QStringLiteral("What the next shift inherits"));
    card->setObjectName(QStringLiteral("reports.shift.handover"));
    return card;
}

QWidget* trucksOf(const ShiftReport& r) {
    auto* card = new SectionCard(QStringLiteral("Trucks"), {new ShiftTable(srs::trucksTable(r))},
                                 QStringLiteral("Loads and BCM hauled, busiest first"));
    card->setObjectName(QStringLiteral("reports.shift.trucks"));
    return card;
}

QWidget* machinesOf(const ShiftReport& r) {
    const AppThemeData& t = AppThemeContext::of(nullptr);
    QList<QWidget*> parts;
    if (const auto table = srs::machinesTable(r)) {
        parts << new ShiftTable(*table);
    } else {
        auto* none = plainLabel(QStringLiteral("No machine hours for this shift."), t.textTheme.bodySmall, t.scheme.onSurfaceVariant);
        none->setObjectName(QStringLiteral("reports.shift.machines.none"));
        parts << none;
    }
    const QList<srs::KeyValue> diesel = srs::dieselRows(r);
    if (!diesel.isEmpty()) {
        // The block exists only with rows to show, and its presence is part of the shape that
        // machinesInPlace checks.
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("reports.shift.diesel"));
        auto* v = new QVBoxLayout(block);
        // The parts are stacked with no spacing, so the block brings its own 16 px from the table
        // or sentence above.
        v->setContentsMargins(0, 16, 0, 0);
        v->setSpacing(0);
        v->addWidget(plainLabel(QStringLiteral("Diesel"), t.textTheme.titleSmall, t.scheme.onSurface));
        v->addSpacing(8);
        for (const srs::KeyValue& kv : diesel) v->addWidget(new KeyValueRow(kv.label, kv.value, true));
        parts << block;
    }
    auto* card = new SectionCard(QStringLiteral("Machines"), {column(parts, 0)}, QStringLiteral("Availability and use over the shift"));
    card->setObjectName(QStringLiteral("reports.shift.machines"));
    return card;
}

// ---- in place -------------------------------------------------------------------
// A new report of the same shape (as many lines, stops, items and rows, and
// the same parts present) goes into the section's widgets as they stand;
// another shape is made anew (false). The texts and colours are those the
// builders above give, the colours taken from the theme the widgets stand
// in, so what is drawn is the same either way.

bool headingInPlace(QWidget* row, const ShiftReport& r) {
    auto* chip = row->findChild<TagChip*>(QStringLiteral("reports.shift.status"));
    auto* subtitle = row->findChild<QLabel*>(QStringLiteral("reports.shift.subtitle"));
    auto* names = row->findChild<QLabel*>(QStringLiteral("reports.shift.people"));
    const std::optional<QString> who = srs::people(r);
    // All checks come before the first change, so a false answer leaves the old widgets as they
    // were. The names label must be there exactly when the report names someone.
    if (!chip || !subtitle || bool(names) != who.has_value()) return false;
    const AppThemeData& t = AppThemeContext::of(chip);
    const bool positive = srs::statusPositive(r);
    chip->setText(srs::statusText(r));
    chip->setColours(positive ? t.colors.goodContainer : t.colors.warnContainer,
                     positive ? t.colors.onGoodContainer : t.colors.onWarnContainer);
    subtitle->setText(shift_report_document::shiftSubtitle(r, false));
    if (names) names->setText(*who);
    return true;
}

bool verdictInPlace(QWidget* card, const ShiftReport& r) {
    auto* title = card->findChild<QLabel*>(QStringLiteral("panelHeader.title"));
    const QList<QLabel*> texts = card->findChildren<QLabel*>(QStringLiteral("reports.shift.verdict.line"));
    const QList<ShiftToneMark*> dots = card->findChildren<ShiftToneMark*>(QStringLiteral("reports.shift.verdict.dot"));
    const QList<srs::VerdictLine> lines = srs::verdictLines(r);
    // Lines and dots are matched by position, in the order in which verdictOf added them, so both
    // counts have to agree with the report. The lead is the first line in either case, so its
    // larger text needs no change.
    if (!title || texts.size() != lines.size() || dots.size() != lines.size()) return false;
    title->setText(srs::verdictTitle(r));
    for (int i = 0; i < lines.size(); ++i) {
        texts[i]->setText(lines[i].text);
        dots[i]->setMark(QString(), lines[i].dot);
    }
    return true;
}

bool stopsInPlace(QWidget* box, const ShiftReport& r) {
    const QList<QWidget*> rows = box->findChildren<QWidget*>(QStringLiteral("reports.shift.stop"));
    auto* costLine = box->findChild<QLabel*>(QStringLiteral("reports.shift.cost"));
    const QList<srs::StopLine> stops = srs::stopLines(r);
    const std::optional<QString> cost = srs::costSentence(r);
    if (rows.size() != stops.size() || bool(costLine) != cost.has_value()) return false;
    const AppThemeData& t = AppThemeContext::of(box);
    struct StopLabels {
        QLabel *machine, *what, *when;
    };
    // All labels are gathered before any is written, so a row that lacks one can't leave the stops
    // half updated.
    QList<StopLabels> labels;
    labels.reserve(rows.size());
    for (QWidget* row : rows) {
        const StopLabels l{row->findChild<QLabel*>(QStringLiteral("reports.shift.stop.machine")),
                           row->findChild<QLabel*>(QStringLiteral("reports.shift.stop.what")),
                           row->findChild<QLabel*>(QStringLiteral("reports.shift.stop.when"))};
        if (!l.machine || !l.what || !l.when) return false;
        labels.append(l);
    }
    for (int i = 0; i < stops.size(); ++i) {
        const srs::StopLine& s = stops[i];
        labels[i].machine->setText(s.machine);
        labels[i].what->setText(s.what);
        labels[i].when->setText(s.when);
        AppTheme::setInk(labels[i].when, s.open ? t.scheme.error : t.scheme.onSurfaceVariant);
    }
    if (costLine) costLine->setText(*cost);
    return true;
}

bool handOverInPlace(QWidget* card, const ShiftReport& r) {
    const QList<QLabel*> texts = card->findChildren<QLabel*>(QStringLiteral("reports.shift.handover.item"));
    const QList<ShiftToneMark*> marks = card->findChildren<ShiftToneMark*>(QStringLiteral("reports.shift.handover.icon"));
    const QList<srs::HandOverItem> items = srs::handOver(r);
    // Counts are enough, because one kind of item may turn into another in place: text, ink, icon
    // and tone are all set below.
    if (texts.size() != items.size() || marks.size() != items.size()) return false;
    const AppThemeData& t = AppThemeContext::of(card);
    for (int i = 0; i < items.size(); ++i) {
        texts[i]->setText(items[i].text);
        AppTheme::setInk(texts[i], toneColour(items[i].tone, t));
        marks[i]->setMark(items[i].icon, items[i].tone);
    }
    return true;
}

bool machinesInPlace(QWidget* card, const ShiftReport& r) {
    auto* table = card->findChild<ShiftTable*>();
    const std::optional<srs::Table> rows = srs::machinesTable(r);
    const QList<srs::KeyValue> diesel = srs::dieselRows(r);
    auto* block = card->findChild<QWidget*>(QStringLiteral("reports.shift.diesel"));
    // With no diesel block the list is empty, which matches a report without diesel rows.
    const QList<KeyValueRow*> values = block ? block->findChildren<KeyValueRow*>() : QList<KeyValueRow*>{};
    // Also false when the sentence about missing machine hours stands and the new report has a
    // table, or the other way round, since no ShiftTable is found then.
    if (bool(table) != rows.has_value() || values.size() != diesel.size()) return false;
    if (table) table->setTable(*rows);
    // The labels stand in one order (Issued, Fills, Per BCM): as many rows, the same labels.
    for (int i = 0; i < diesel.size(); ++i) values[i]->valueLabel()->setText(keyValueText(diesel[i].value));
    return true;
}

// A key must hold all that the section draws. Something drawn but left out of it would stay old on
// screen until another part changed, so a new item in a builder belongs in its key too.
QString keyOfHeading(const ShiftReport& r) {
    return srs::statusText(r) + u'|' + (srs::statusPositive(r) ? u'+' : u'-') + u'|' +
           shift_report_document::shiftSubtitle(r, false) + u'|' + srs::people(r).value_or(QString());
}

QString keyOfVerdict(const ShiftReport& r) {
    QStringList parts{srs::verdictTitle(r)};
    // The tone is part of the key, as the plan band can change while the sentences stay the same.
    for (const srs::VerdictLine& l : srs::verdictLines(r)) parts << l.text + u'|' + QString::number(int(l.dot));
    return parts.join(u'\x1e');
}

QString keyOfStops(const ShiftReport& r) {
    QStringList parts;
    for (const srs::StopLine& s : srs::stopLines(r))
        parts << s.machine + u'|' + s.what + u'|' + s.when + (s.open ? u'!' : u'.');
    // Added even when there is no cost, as an empty part.
    parts << srs::costSentence(r).value_or(QString());
    return parts.join(u'\x1e');
}

QString keyOfHandOver(const ShiftReport& r) {
    QStringList parts;
    for (const srs::HandOverItem& i : srs::handOver(r)) parts << i.icon + u'|' + i.text + u'|' + QString::number(int(i.tone));
    return parts.join(u'\x1e');
}

QString keyOfMachines(const ShiftReport& r) {
    QStringList parts;
    if (const auto t = srs::machinesTable(r)) parts << keyOfTable(*t);
    for (const srs::KeyValue& kv : srs::dieselRows(r)) parts << kv.label + u'|' + kv.value;
    // Joined by a third separator, a level above the two that keyOfTable already uses inside the
    // table's own key.
    return parts.join(u'\x1d');
}

}  // namespace

// ---- content -----------------------------------------------------------------

ShiftReportContent::ShiftReportContent(const ShiftReport& report, bool wide, QWidget* parent)
    : QWidget(parent), report_(report), wide_(wide) {
    // The order in which sections_ is filled is used later by number: 0 heading, 1 verdict, 2 to 4
    // what stands under the plots, 5 hand-over, 6 trucks, 7 machines. A section put in between
    // shifts the indexes in setReport and arrange.
    setObjectName(QStringLiteral("reports.shift.content"));
    column_ = new HeightCachedColumn(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(srs::kGap);

    auto* heading = new ShiftSection(QStringLiteral("reports.shift.heading"), keyOfHeading, headingOf, headingInPlace);
    auto* verdict = new ShiftSection(QStringLiteral("reports.shift.verdict"), keyOfVerdict, verdictOf, verdictInPlace);
    // Not a section: the tiles compare and update themselves.
    tiles_ = new ShiftTiles;
    column_->addWidget(heading);
    column_->addWidget(verdict);
    column_->addWidget(tiles_);
    sections_ << heading << verdict;

    // What goes under the plots: sections of their own, drawn anew only
    // when their rows change.
    auto* streamsBelow = new ShiftSection(
        QStringLiteral("reports.shift.streams.table"), [](const ShiftReport& r) { return keyOfTable(srs::streamsTable(r)); },
        [](const ShiftReport& r) -> QWidget* {
            auto* t = new ShiftTable(srs::streamsTable(r));
            t->setObjectName(QStringLiteral("reports.shift.streams.table"));
            return t;
        },
        [](QWidget* table, const ShiftReport& r) {
            // The cast holds because the builder above makes nothing but a ShiftTable for this
            // section.
            static_cast<ShiftTable*>(table)->setTable(srs::streamsTable(r));
            return true;
        });
    auto* diggersBelow = new ShiftSection(
        QStringLiteral("reports.shift.diggers.table"), [](const ShiftReport& r) { return keyOfTable(srs::diggersTable(r)); },
        [](const ShiftReport& r) -> QWidget* {
            auto* t = new ShiftTable(srs::diggersTable(r));
            t->setObjectName(QStringLiteral("reports.shift.diggers.table"));
            return t;
        },
        [](QWidget* table, const ShiftReport& r) {
            static_cast<ShiftTable*>(table)->setTable(srs::diggersTable(r));
            return true;
        });
    auto* stops = new ShiftSection(QStringLiteral("reports.shift.stops"), keyOfStops, stopsOf, stopsInPlace);
    // Listed so that redraws() finds them by key, though it is their plot cards that pass them the
    // report.
    sections_ << streamsBelow << diggersBelow << stops;

    // The cards stand in the order of the plots from shiftReportPlots, which setReport matches by
    // index: hours, streams, diggers, downtime.
    plotCards_ << new ShiftPlotCard({.key = QStringLiteral("reports.shift.hours"), .title = QStringLiteral("Production by hour")},
                                    nullptr)
               << new ShiftPlotCard({.key = QStringLiteral("reports.shift.streams"), .title = QStringLiteral("Streams against plan")},
                                    streamsBelow)
               << new ShiftPlotCard({.key = QStringLiteral("reports.shift.diggers"), .title = QStringLiteral("Excavators")},
                                    diggersBelow)
               << new ShiftPlotCard({.key = QStringLiteral("reports.shift.downtime"),
                                     .title = QStringLiteral("Downtime"),
                                     .emptyText = false,
                                     .gapAfterPlot = 12},
                                    stops);
    // The hourly plot takes the full width alone; the other three cards go into the pairs below.
    column_->addWidget(plotCards_[0]);

    auto* handOver = new ShiftSection(QStringLiteral("reports.shift.handover"), keyOfHandOver, handOverOf, handOverInPlace);
    auto* trucks = new ShiftSection(
        QStringLiteral("reports.shift.trucks"), [](const ShiftReport& r) { return keyOfTable(srs::trucksTable(r)); },
        trucksOf, [](QWidget* card, const ShiftReport& r) {
            // The card holds a single table, so looking it up by type is enough. Without one,
            // false has the card built anew.
            auto* table = card->findChild<ShiftTable*>();
            if (table) table->setTable(srs::trucksTable(r));
            return table != nullptr;
        });
    auto* machines = new ShiftSection(QStringLiteral("reports.shift.machines"), keyOfMachines, machinesOf, machinesInPlace);
    sections_ << handOver << trucks << machines;
    noTrucks_ = new QWidget;
    noTrucks_->setObjectName(QStringLiteral("reports.shift.notrucks"));
    noTrucks_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    const QList<std::pair<QList<QWidget*>, int>> pairs{{{plotCards_[1], plotCards_[2]}, 0},
                                                       {{plotCards_[3], handOver}, 1},
                                                       {{trucks, noTrucks_, machines}, 2}};
    for (const auto& [widgets, at] : pairs) {
        auto* box = new QBoxLayout(QBoxLayout::TopToBottom);
        box->setSpacing(srs::kGap);
        // Equal stretch gives both sides the same width when they stand side by side, and the top
        // alignment keeps a short card from being drawn out to its neighbour's height.
        for (QWidget* w : widgets) box->addWidget(w, 1, Qt::AlignTop);
        column_->addLayout(box);
        pairs_ << box;
    }
    // Fills the page for the first time. report_ already equals the report by now, and only the
    // test for a first draw keeps setReport from returning early.
    setReport(report, wide);
    // The first draw counts as none of the in-place redraws.
    arrange();
}

ShiftReportContent::~ShiftReportContent() = default;

void ShiftReportContent::setReport(const ShiftReport& report, bool wide) {
    // The heading has been shown by every earlier report, so a count of zero there means that
    // nothing was drawn yet.
    const bool first = sections_.first()->redraws() == 0;
    const bool same = !first && report == report_;
    // Stored before arrange is called, because arrange reads the trucks from report_.
    report_ = report;
    // A change of width alone turns the pairs round and redraws no section.
    if (wide != wide_) {
        wide_ = wide;
        arrange();
    }
    if (same) return;
    sections_[0]->show(report_);
    sections_[1]->show(report_);
    tiles_->show(srs::tiles(report_));
    // Both counts bound the loop below, so a plot without a card or a card without a plot is
    // passed over. Card 3 is the downtime one, with a subtitle of its own.
    const QList<DocPlot> plots = shift_report_document::shiftReportPlots(report_);
    for (int i = 0; i < plotCards_.size() && i < plots.size(); ++i)
        plotCards_[i]->show(i == 3 ? srs::downtimeSubtitle(report_) : plots[i].caption, plots[i], report_);
    // Starts at the hand-over; sections 2 to 4 were shown by their plot cards just above.
    for (ShiftSection* s : sections_.mid(5)) s->show(report_);
    // Needed again after a new report, as the shift may have gained or lost its trucks.
    arrange();
}

void ShiftReportContent::arrange() {
    for (QBoxLayout* box : pairs_) box->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool trucks = !report_.trucks.isEmpty();
    // Section 6 is the trucks card. Without trucks it is hidden rather than shown as an empty
    // table.
    showIf(sections_[6], trucks);
    // With no trucks on a wide page the left half of the last pair stays empty.
    showIf(noTrucks_, !trucks && wide_);
}

QList<QWidget*> ShiftReportContent::plots() const {
    QList<QWidget*> out;
    // Visibility is asked relative to this widget, so the plots count even while the page itself
    // isn't on screen. Cards whose plot was never made or is hidden for lack of data are left out.
    for (ShiftPlotCard* card : plotCards_)
        if (card->plot() && card->plot()->isVisibleTo(this)) out << card->plot();
    return out;
}

// The count includes the first build, so a section drawn once and left alone since gives 1. An
// unknown key gives 0, the same as a section not yet shown.
int ShiftReportContent::redraws(const QString& key) const {
    for (ShiftSection* s : sections_)
        if (s->key() == key) return s->redraws();
    return 0;
}

}  // namespace qrd
