#pragma once
// The stop minutes of a window by cause as horizontal stacked bars, one bar
// per cause, each split into the engineering part, the operational part and
// the part during which the whole pit stood (hatched). Without a card frame
// of its own; the bars are worked out once per change of input and the
// built body is kept until the bars, the empty text, the loading flag or
// the theme change.
//
//   new DowntimeStrip({.minutesByCategory = byCause, .pitWideMinutesByCategory = pitWide,
//                      .emptyText = "No downtime recorded."});
#include <QBrush>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/components/cards/chart_key.h"
#include "app/records/enums.h"

class QChart;

namespace qrd {

// One bar of the strip.
struct DowntimeHour {
    QString label{};
    qint64 engineeringMinutes = 0;
    qint64 operationalMinutes = 0;
    qint64 pitMinutes = 0;
    QList<DowntimeCategory> causes{};
    QString tip{};
    qint64 total() const { return engineeringMinutes + operationalMinutes + pitMinutes; }
    bool operator==(const DowntimeHour&) const = default;
};
QString toString(const DowntimeHour& h);
size_t qHash(const DowntimeHour& h, size_t seed = 0);

using MinutesByCategory = QMap<DowntimeCategory, qint64>;

namespace downtime_strip {

// The cause's name on the strip ("Refuelling" for diesel filling ...).
QString causeName(DowntimeCategory category);
// One bar per cause with minutes, largest total first (ties in the
// enumeration's order); the whole-pit part cut to the cause's minutes.
QList<DowntimeHour> barsFor(const MinutesByCategory& minutes, const std::optional<MinutesByCategory>& pitWide);
// Whole hours between value-axis labels, and the axis's top in hours.
int hourStepFor(double hours);
int hourMaximumFor(double hours);
// The hatch of the whole-pit bars and their key swatch.
QBrush hatch(const QColor& colour);
// The tip of a bar: its title and one line per part above 0.
QStringList tipLines(const DowntimeHour& bar);

}  // namespace downtime_strip

// The key's hatch swatch: 8 by 10, hatched, outlined 1 wide inside.
class HatchKey : public ChartKeySwatch {
    Q_OBJECT
public:
    explicit HatchKey(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

struct DowntimeStripOptions {
    MinutesByCategory minutesByCategory{};
    std::optional<MinutesByCategory> pitWideMinutesByCategory{};
    QString emptyText{};
    bool loading = false;
};

class DowntimeStrip : public QWidget {
    Q_OBJECT
public:
    using Options = DowntimeStripOptions;
    explicit DowntimeStrip(Options o, QWidget* parent = nullptr);
    // New inputs: the same bars keep the built body.
    void setOptions(Options o);
    const QList<DowntimeHour>& bars() const { return rows_; }
    int bodyBuilds() const { return builds_; }
    QChart* chart() const { return chart_; }

private:
    void buildBody();
    Options o_;
    QList<DowntimeHour> rows_;
    QWidget* body_ = nullptr;
    QChart* chart_ = nullptr;
    int builds_ = 0;
};

}  // namespace qrd
