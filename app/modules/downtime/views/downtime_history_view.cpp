/*
 * Turns stops into day cards: pitDays cuts them to the counted window and groups them by
 * production day, free functions word the parts of a row, and the widgets lay those words out. A
 * StopHistoryRow is built whole in its constructor from one span. A DowntimeDayCard lives on
 * through setDay, which matches rows to stops by id, keeps those the caller vouches for and has
 * rowBuilder make the others.
 */
#include "app/modules/downtime/views/downtime_history_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/cached_height_label.h"
#include "app/components/common/height_cached_column.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/section_card.h"
#include "app/components/common/status_pill.h"
#include "app/components/downtime/downtime_bits.h"
#include "app/components/downtime/stop_notices.h"
#include "app/components/shell/shell_icons.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// A time that makes no Instant falls back to a default one, so there is a value to format in
// either case.
Instant localOf(const QDateTime& at) { return Instant::fromQDateTime(at).value_or(Instant()).toLocal(); }

// wrap is switched off for the texts that share a header line with other widgets.
QLabel* textLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent,
                  bool wrap = true) {
    // A period's cards hold hundreds of wrapped lines: each keeps its height
    // for the widths it was asked, so a layout pass does not lay them out again.
    auto* label = new CachedHeightLabel(text, parent);
    label->setWordWrap(wrap);
    AppTheme::styleText(label, style, color);
    return label;
}

}  // namespace

namespace downtime_history_view {

namespace {

// The spans of the stops that reach into the window, added to spans.
template <class Stops>
void addSpans(QList<StopSpan>& spans, const Stops& stops, const CountedWindow& window, const QDateTime& now,
              const ShiftSpec& spec) {
    for (const Downtime& stop : stops) {
        auto span = downtime_history::spanOf(stop, window.start, window.end, now, spec);
        if (!span) continue;
        // spanOf leaves counts false, so it is set here. In this list voiding alone takes a stop
        // out of the count; a whole-site stop counts like another.
        span->counts = !stop.endDate;
        spans << std::move(*span);
    }
}

// The spans by day, newest stop and newest day first.
QList<DowntimeDay> daysOf(QList<StopSpan> spans) {
    // Sorts by the stop's own start, not the span's: spans are clipped to the window, so stops
    // begun before it would all tie.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const StopSpan& a, const StopSpan& b) { return b.stop.stoppedAt < a.stop.stoppedAt; });
    QList<DowntimeDay> days;
    for (StopSpan& span : spans) {
        // The day is that of the shift window holding the span's start, and the search opens it
        // once. If each stop falls in the production day of its date, Tue 14:00, Mon 09:00 and Tue
        // 08:00 become Tue with 14:00 and 08:00, then Mon with 09:00.
        auto day = std::find_if(days.begin(), days.end(), [&](const DowntimeDay& d) { return d.day == span.window.day; });
        if (day == days.end()) day = days.insert(days.end(), DowntimeDay{span.window.day, {}});
        // The span's day has been read by now; after this move the span must not be used again.
        day->spans << std::move(span);
    }
    // The order of the days gets a sort of its own and is not left to follow from the order in
    // which stops opened them.
    std::stable_sort(days.begin(), days.end(), [](const DowntimeDay& a, const DowntimeDay& b) { return b.day < a.day; });
    return days;
}

}  // namespace

// Takes live and voided stops in one list; endDate tells them apart.
QList<DowntimeDay> pitDays(const CountedWindow& window, const QDateTime& now, const ShiftSpec& spec,
                           const QList<Downtime>& stops) {
    QList<StopSpan> spans;
    addSpans(spans, stops, window, now, spec);
    return daysOf(std::move(spans));
}

// Live stops go in before voided ones and the sorts are stable, so at the same stoppedAt the live
// one stands first. The reserve is an upper bound, as stops outside the window are dropped.
QList<DowntimeDay> pitDays(const CountedWindow& window, const QDateTime& now, const ShiftSpec& spec,
                           const StopRefs& live, const StopRefs& voided) {
    QList<StopSpan> spans;
    spans.reserve(live.size() + voided.size());
    addSpans(spans, live, window, now, spec);
    addSpans(spans, voided, window, now, spec);
    return daysOf(std::move(spans));
}

// The dates are compared after conversion to local time. An end on the same local date is given as
// a time alone; any other gets stampOf, so that 22:00 to 02:00 does not read as running backwards.
QString when(const StopSpan& span) {
    const Instant start = localOf(span.start);
    const Instant end = localOf(span.end);
    const QString to = start.date() == end.date() ? downtime_bits::hhmm(end) : downtime_bits::stampOf(end);
    return downtime_bits::hhmm(start) + QStringLiteral(" → ") + to;
}

// The C locale keeps the day and month names English whatever the system's language.
QString dayLabel(const QDateTime& day) { return QLocale::c().toString(day.date(), QStringLiteral("ddd d MMM")); }

QString stopCount(qsizetype n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" stop") : QStringLiteral(" stops"));
}

// The shift named is the one holding the span's start, so a stop that runs from day into night
// still reads Day. The minutes are the span's, hence just those inside the window.
QString timeLine(const StopSpan& span) {
    return QStringList{when(span), span.window.kind == ShiftKind::night ? QStringLiteral("Night") : QStringLiteral("Day"),
                       downtime_bits::downForMinutes(span.minutes)}
        .join(QStringLiteral(" · "));
}

// The first match wins: a voided stop reads VOIDED even if it was never resumed, and an open one
// STILL DOWN even if it does not count. Openness is taken from the stop's resumedAt, not from
// stillDown, which speaks of the moment counting stopped and appears in the footer.
std::optional<QString> stateTag(const StopSpan& span) {
    if (span.stop.endDate) return QStringLiteral("VOIDED");
    if (!span.stop.resumedAt) return QStringLiteral("STILL DOWN");
    if (!span.counts) return QStringLiteral("NOT COUNTED");
    return std::nullopt;
}

// A recorded text is shown whether the stop is voided or not. Without one, a resumed live stop
// reads Not recorded, while an open or voided stop gets no line.
std::optional<QString> resolutionLine(const Downtime& stop) {
    const auto resolution = resolutionText(stop.resolution);
    if (!resolution && !(stop.resumedAt && !stop.endDate)) return std::nullopt;
    return downtime_bits::resolutionNoun(stop.category) + QStringLiteral(": ") +
           resolution.value_or(QStringLiteral("Not recorded"));
}

// Empty when no part applies, which the row takes as no footer. The last part passes over voided
// stops, whose counts flag is false for another reason.
QString footer(const StopSpan& span, const QString& filedBy) {
    QStringList parts;
    if (!filedBy.isEmpty()) parts << QStringLiteral("filed by ") + filedBy;
    if (span.beganBefore) parts << QStringLiteral("began before this period");
    if (span.stillDown) parts << QStringLiteral("still down when counting stopped");
    if (!span.counts && !span.stop.endDate) parts << QStringLiteral("charged to no machine -- the whole pit stopped");
    return parts.join(QStringLiteral(" · "));
}

}  // namespace downtime_history_view

// An empty action disables the button but keeps it in its place, where the tooltip can say why.
HistoryRowAction::HistoryRowAction(const QString& key, const QString& tooltip, const QString& icon,
                                   std::function<void()> action, std::optional<QColor> color, QWidget* parent)
    : QToolButton(parent) {
    setObjectName(key);
    setToolTip(tooltip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(32, 32);
    setIconSize(QSize(18, 18));
    AppTheme::setRole(this, "downtimeIcon");
    const QColor tint = color.value_or(AppThemeContext::scheme(parent).onSurfaceVariant);
    setIcon(shellIcon(icon, 18, tint));
    setEnabled(bool(action));
    if (action) connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

StopHistoryRow::StopHistoryRow(Params params, QWidget* parent) : QFrame(parent), p_(std::move(params)) {
    // Refers into p_, since params has been moved from.
    const Downtime& stop = p_.span.stop;
    setObjectName(QStringLiteral("downtime.stop.") + stop.id);
    const auto& s = AppThemeContext::scheme(this);
    const auto& c = AppThemeContext::appColors(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    const bool voided = stop.endDate.has_value();
    const QColor muted = s.onSurfaceVariant;

    auto* column = new HeightCachedColumn(this);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(4);

    // Header: glyph, title, tags; the actions at its right.
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // Without showMachine the glyph and the title are left out and the header starts with the
    // tags.
    if (p_.showMachine) {
        head->addWidget(new StopGlyph(p_.machine, p_.span.wholeSite(), 20, this));
        head->addWidget(textLabel(p_.title, tt.titleSmall, voided ? muted : s.onSurface, this, false));
    }
    // Notes the text in tags_ as well as adding the chip, so a header tag added without this
    // helper would be absent from that list.
    auto tag = [&](const QString& text, const QColor& fill, const QColor& ink) {
        tags_ << text;
        head->addWidget(new TagChip(text, TagChipOptions{fill, ink, std::nullopt, false}, this));
    };
    if (voided) tag(downtime_bits::categoryLabel(stop.category), s.surfaceContainerHighest, muted);
    else tag(downtime_bits::categoryLabel(stop.category), c.warnContainer, c.onWarnContainer);
    if (p_.span.wholeSite()) tag(QStringLiteral("SITE-WIDE"), s.surfaceContainerHighest, s.onSurface);
    if (const auto state = downtime_history_view::stateTag(p_.span)) {
        // Compared by wording: if stateTag's text changes, this must change with it, or a running
        // stop loses its warning colours.
        if (*state == QStringLiteral("STILL DOWN")) tag(*state, c.warnContainer, c.onWarnContainer);
        else tag(*state, s.surfaceContainerHighest, muted);
    }
    head->addStretch(1);
    const QString refusal = p_.refusal.value_or(QString());
    // A refusal swaps the action for an empty one, so the button stays visible but disabled, with
    // the refusal as its tooltip. With no callback set, no button is made at all.
    auto guarded = [&](const std::function<void()>& action) { return p_.refusal ? std::function<void()>{} : action; };
    if (p_.onCorrect)
        head->addWidget(new HistoryRowAction(QStringLiteral("downtime.record.correct.") + stop.id,
                                             p_.refusal ? refusal : QStringLiteral("Correct this stop"),
                                             QStringLiteral("edit"), guarded(p_.onCorrect), std::nullopt, this));
    if (p_.onVoid)
        head->addWidget(new HistoryRowAction(QStringLiteral("downtime.record.void.") + stop.id,
                                             p_.refusal ? refusal : QStringLiteral("Void this stop"),
                                             QStringLiteral("block"), guarded(p_.onVoid), c.danger, this));
    column->addLayout(head);

    auto* time = textLabel(downtime_history_view::timeLine(p_.span), tt.bodySmall, voided ? muted : s.onSurface, this);
    time->setObjectName(QStringLiteral("downtime.stop.when"));
    column->addWidget(time);

    auto* what = textLabel(stop.description, tt.bodyMedium, voided ? muted : s.onSurface, this);
    if (voided) {
        // Starts from the font textLabel has already styled, so that only the strike-out changes.
        QFont struck = what->font();
        struck.setStrikeOut(true);
        what->setFont(struck);
    }
    column->addWidget(what);

    // Comments made of blanks alone get no line.
    if (stop.comments && !stop.comments->trimmed().isEmpty())
        column->addWidget(textLabel(*stop.comments, tt.bodySmall, muted, this));

    if (const auto line = downtime_history_view::resolutionLine(stop)) {
        // Full ink is for a recorded resolution on a live stop; Not recorded and a voided stop's
        // text stay muted like the noun.
        const bool shown = resolutionText(stop.resolution) && !voided;
        const QString noun = downtime_bits::resolutionNoun(stop.category) + QStringLiteral(": ");
        auto* label = new CachedHeightLabel(this);
        label->setObjectName(QStringLiteral("downtime.resolution.") + stop.id);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        // Cuts off the noun resolutionLine put in front. Both places must build it alike, or the
        // cut falls in the wrong spot. The text is escaped because the label renders rich text.
        const QString rest = line->mid(noun.size()).toHtmlEscaped();
        // The four values go into one arg call, which fills the places in a single pass, so a %1
        // typed in the resolution is left as it stands.
        label->setText(QStringLiteral("<span style='color:%1'>%2</span><span style='color:%3'>%4</span>")
                           .arg(muted.name(), noun.toHtmlEscaped(), (shown ? s.onSurface : muted).name(), rest));
        // Gives assistive tools the plain line in place of the marked-up text.
        label->setAccessibleName(*line);
        AppTheme::styleText(label, tt.bodySmall, muted);
        column->addWidget(label);
    }

    if (voided && stop.endReason && !stop.endReason->trimmed().isEmpty())
        column->addWidget(textLabel(QStringLiteral("Withdrawn: ") + *stop.endReason, tt.bodySmall, muted, this));

    const QString foot = downtime_history_view::footer(p_.span, p_.filedBy);
    if (!foot.isEmpty()) {
        auto* label = textLabel(foot, tt.bodySmall, muted, this);
        label->setObjectName(QStringLiteral("downtime.stop.footer"));
        column->addWidget(label);
    }
}

// Voided is tested first, so a stop that is voided and was never resumed gets the void's fill. A
// resumed live stop leaves the colour invalid, and nothing is painted.
void StopHistoryRow::paintEvent(QPaintEvent*) {
    const auto& s = AppThemeContext::scheme(this);
    const Downtime& stop = p_.span.stop;
    QColor fill;
    if (stop.endDate) fill = s.surfaceContainerHigh;
    else if (!stop.resumedAt) fill = Paint::withOpacity(AppThemeContext::appColors(this).warnContainer, 0.35);
    if (!fill.isValid()) return;
    QPainter p(this);
    p.fillRect(rect(), fill);
}

DowntimeDayCard::DowntimeDayCard(Params params, QWidget* parent) : QWidget(parent), p_(std::move(params)) {
    // The first ten characters of the ISO text are its date part, so the name carries no time of
    // day.
    setObjectName(QStringLiteral("downtime.day.") + p_.day.day.toString(Qt::ISODate).left(10));
    const auto& s = AppThemeContext::scheme(this);
    const auto& tt = AppThemeContext::of(this).textTheme;
    // The card and its rows keep their heights per width (a long column of
    // cards is measured at two widths in every pass of its scroll area).
    auto* column = new HeightCachedColumn(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(textLabel(label(), tt.titleSmall, s.onSurface, this, false));
    count_ = textLabel(countLine(), tt.bodySmall, s.onSurfaceVariant, this, false);
    count_->setObjectName(QStringLiteral("downtime.day.count"));
    head->addWidget(count_);
    head->addStretch(1);
    column->addLayout(head);

    rows_ = new QWidget(this);
    auto* v = new HeightCachedColumn(rows_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // rows_ must have its layout by now, as layRows fetches it from there. With an empty keep and
    // no earlier rows, this pass builds each row.
    layRows({});
    PanelCardOptions frame;
    frame.inset = 0;
    column->addWidget(new PanelCard(rows_, frame, this));
}

void DowntimeDayCard::setDay(Params params, const std::function<bool(const StopSpan&)>& keep) {
    // Set first, because countLine and layRows both read p_.
    p_ = std::move(params);
    const QString count = countLine();
    if (count_->text() != count) count_->setText(count);
    layRows(keep);
}

// Lays the rows of the current day, reusing an old row only when keep accepts the new span for it.
// A reused row is not updated, so keep may accept only spans whose row would look the same.
void DowntimeDayCard::layRows(const std::function<bool(const StopSpan&)>& keep) {
    auto* v = static_cast<QVBoxLayout*>(rows_->layout());
    // Only the rows out of their places are taken out and put back.
    QHash<QString, QWidget*> had;
    // rowOf_ starts empty and is refilled with the rows in use; what is left in had at the end
    // belongs to stops gone from the day.
    had.swap(rowOf_);
    QList<QWidget*> wanted;
    for (const StopSpan& span : p_.day.spans) {
        const QString& id = span.stop.id;
        QWidget* row = had.take(id);
        if (row && !(keep && keep(span))) {
            delete row;
            row = nullptr;
        }
        if (!row && p_.rowBuilder) row = p_.rowBuilder(span);
        // Without a row from rowBuilder the stop is passed over before a divider is added for it.
        if (!row) continue;
        rowOf_.insert(id, row);
        if (!wanted.isEmpty()) {
            // wanted alternates row, divider, row, so its size is odd here: 1 picks divider 0, 3
            // picks divider 1. Dividers are reused from pass to pass and made only when there are
            // too few.
            while (dividers_.size() <= wanted.size() / 2) {
                auto* divider = new QFrame(rows_);
                divider->setFixedHeight(1);
                AppTheme::setSurface(divider, {.fill = AppThemeContext::scheme(this).outline, .border = {}});
                dividers_ << divider;
            }
            wanted << dividers_[wanted.size() / 2];
        }
        wanted << row;
    }
    // Rows left over go first, then the surplus dividers: three rows make wanted 5 long, and 5 / 2
    // keeps 2 dividers.
    qDeleteAll(had);
    while (dividers_.size() > wanted.size() / 2) delete dividers_.takeLast();
    // Puts the layout into the order of wanted; the loop after it drops the items beyond that
    // length.
    placeInOrder(v, wanted);
    while (v->count() > wanted.size()) delete v->takeAt(v->count() - 1);
}

QString DowntimeDayCard::label() const { return downtime_history_view::dayLabel(p_.day.day); }

// The count takes in voided stops but the minutes do not, so a day holding a single voided stop
// reads as 1 stop with zero minutes.
QString DowntimeDayCard::countLine() const {
    QString line = downtime_history_view::stopCount(p_.day.count());
    if (p_.showMinutes) line += QStringLiteral(" · ") + downtime_bits::downForMinutes(p_.day.minutes());
    return line;
}

}  // namespace qrd
