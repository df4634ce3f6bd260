#pragma once
// The stops of a period day by day: one card per production day, one row per
// stop, newest first. The downtime page shows the site's days this way when
// its window is longer than a shift, and a picked machine's history always.
//
//   auto days = downtime_history_view::pitDays(counted, now, spec, stops);
//   for (const DowntimeDay& d : days)
//       column->addWidget(new DowntimeDayCard({d, [&](const StopSpan& s) { return rowFor(s); }, false}));
#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/core/report_window.h"
#include "app/core/shift_pattern.h"
#include "app/records/machine.h"
#include "app/modules/downtime/controllers/stop_refs.h"
#include "app/modules/downtime/downtime_history.h"

class QLabel;

namespace qrd {

namespace downtime_history_view {

// The site's days of the window: one span per stop that reaches into it
// (voided ones do not count), newest stop first, grouped by the production
// date of the shift holding the span's start, newest day first.
QList<DowntimeDay> pitDays(const CountedWindow& window, const QDateTime& now, const ShiftSpec& spec,
                           const QList<Downtime>& stops);
// The same for the controller's stops read in their places: the live ones,
// then the voided ones.
QList<DowntimeDay> pitDays(const CountedWindow& window, const QDateTime& now, const ShiftSpec& spec,
                           const StopRefs& live, const StopRefs& voided);

// "07:05 → 09:40"; the end as "14 Mar 01:40" when it lies on another date.
QString when(const StopSpan& span);
// "Mon 3 Feb".
QString dayLabel(const QDateTime& day);
// "1 stop", "2 stops".
QString stopCount(qsizetype n);
// "07:05 → 09:40 · Day · 2h 35m".
QString timeLine(const StopSpan& span);
// "VOIDED", "STILL DOWN", "NOT COUNTED" or nothing.
std::optional<QString> stateTag(const StopSpan& span);
// "Fix: Not recorded", "Note: Guard rail fixed" or nothing.
std::optional<QString> resolutionLine(const Downtime& stop);
// The footer notes joined by " · "; empty when there is none.
QString footer(const StopSpan& span, const QString& filedBy);

}  // namespace downtime_history_view

// An icon button of a history row: at least 32 by 32, an 18 px icon, no
// padding; without an action it is switched off.
class HistoryRowAction : public QToolButton {
public:
    HistoryRowAction(const QString& key, const QString& tooltip, const QString& icon, std::function<void()> action,
                     std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
};

class StopHistoryRow : public QFrame {
public:
    struct Params {
        StopSpan span{};
        QString title{};  // "Whole site", "--", or the fleet number
        std::optional<Machine> machine{};
        QString filedBy{};
        bool showMachine = true;
        std::function<void()> onCorrect{};
        std::function<void()> onVoid{};
        std::optional<QString> refusal{};
    };
    explicit StopHistoryRow(Params params, QWidget* parent = nullptr);

    const Params& params() const { return p_; }
    // The tags of the header, in order (cause, "SITE-WIDE", the state).
    QStringList tags() const { return tags_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Params p_;
    QStringList tags_;
};

class DowntimeDayCard : public QWidget {
public:
    struct Params {
        DowntimeDay day{};
        std::function<QWidget*(const StopSpan&)> rowBuilder{};
        bool showMinutes = false;
    };
    explicit DowntimeDayCard(Params params, QWidget* parent = nullptr);

    // Shows the same day's stops again, in place: a stop's row that `keep`
    // says shows the same stays as it is (moved to its new place), the
    // others are made by the new row builder and the rows of stops gone are
    // dropped; the count line follows.
    void setDay(Params params, const std::function<bool(const StopSpan&)>& keep);

    // "Mon 3 Feb" and "2 stops · 1h 5m".
    QString label() const;
    QString countLine() const;

private:
    void layRows(const std::function<bool(const StopSpan&)>& keep);
    Params p_;
    QLabel* count_ = nullptr;
    QWidget* rows_ = nullptr;
    // The rows shown, by their stop, and the lines between them.
    QHash<QString, QWidget*> rowOf_;
    QList<QWidget*> dividers_;
};

}  // namespace qrd
