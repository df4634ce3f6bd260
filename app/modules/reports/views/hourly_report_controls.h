#pragma once
// The hourly report's window controls and digger chips, and their rules free
// of widgets: where choosing a production day or a shift lands, the text of an
// hour, the date field's width, the narrow page's filter tags, and which
// digger chips show and what tapping one does.
//
//   const QDateTime at = hourly_report_controls::landOn(c.spec(), c.defaultHour(), day, ShiftKind::night);
//   c.pickedHour = at;
#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/observable.h"
#include "app/core/reactive/workers.h"
#include "app/core/shift_pattern.h"
#include "app/core/shift_window.h"
#include "app/modules/reports/hourly_report_figures.h"
#include "app/records/enums.h"
#include "app/records/machine.h"
#include "app/records/site.h"

namespace qrd::hourly_report_controls {

// Where a pick of `day` and `kind` lands: the last full hour when it lies in
// that shift (the shift that runs), else the shift's first hour.
QDateTime landOn(const ShiftSpec& spec, const QDateTime& defaultHour, QDate day, ShiftKind kind);

// "06:00 - 07:00": the hour and the hour after it, on the local clock.
QString span(const QDateTime& hour);

// Below this width the controls take their narrow form.
inline constexpr int kNarrowBelow = 600;
// The date field: 208 px, or when narrow the width less 164 px, kept
// between 196 and 208 px.
int dateWidth(int available);

// The diggers the report counts (n) and those dropped (d): the chips and the
// diggers tag show from two together on, and whenever one is dropped, so a
// dropped digger can always be restored.
bool showsDiggers(int counted, int dropped);

// The filter button's tags: "3 Feb", "Day" or "Night", the hour's span, and
// when the diggers show, "n diggers" or "n of n + d diggers".
QStringList filterTags(const ShiftWindow& window, const QDateTime& hour, const std::optional<HourlyReport>& report,
                       int dropped);

// One digger chip: its label (a fleet number, or the id of a machine that
// has gone) and whether the digger is counted (false: dropped). `id` is the
// machine a dropped chip restores.
struct DiggerChip {
    QString label;
    bool counted = true;
    QString id;
    bool operator==(const DiggerChip&) const = default;
};

// The counted chips in the report's order, then the dropped ones in the
// order given; none unless the diggers show.
QList<DiggerChip> chips(const std::optional<HourlyReport>& report, const QList<Machine>& machines,
                        const QStringList& dropped);

// The machine a counted chip drops: its fleet number among the site's
// machines, or among all without a site record; none when no machine has it.
std::optional<QString> dropId(const QString& fleetNo, const QList<Machine>& machines, const std::optional<Site>& site);

// A tooltip that shows a record's text as typed, never as markup.
QString plainTip(const QString& text);

}  // namespace qrd::hourly_report_controls

// ---- the widgets ------------------------------------------------------------

class QVariantAnimation;

namespace qrd {

class AppDateField;
template <class T>
class AppSegmentedRow;
template <class T>
class SearchableDropdown;
class FilterMenuButton;
class HourlyReportController;
class StepButton;
class WrapLayout;

// The report and its message text as the hourly report's parts show them,
// worked out once for each change of what the controller makes them from
// (its lists, the dropped diggers, the picked hour, the clock, the markers)
// and shared by the chips, the filter tags and both faces; `serial` moves on
// after each change, so a part watches that alone.
class HourlyReportShown final : public QObject {
public:
    explicit HourlyReportShown(HourlyReportController& controller, QObject* parent = nullptr);
    HourlyReportController& controller() const { return c_; }
    const std::optional<HourlyReport>& report() const { return report_; }
    const std::optional<QString>& body() const { return body_; }
    // How many diggers are dropped.
    int dropped() const;
    Observable<quint64> serial{0};
    // Works both out again (also done on every change of the inputs).
    void recompute();

private:
    HourlyReportController& c_;
    std::optional<HourlyReport> report_;
    std::optional<QString> body_;
    Workers workers_;
};

// The production day, the shift and the hour of the hourly report, with the
// steps to the hour before and after ("reports.hourly.date", ".shift",
// ".prev", ".hour", ".next"). It holds nothing: every pick sets the
// controller's picked hour, and every change of the controller's window
// shows again (also when the controller keeps the hour it had).
class HourlyWindowControls final : public QWidget {
public:
    HourlyWindowControls(HourlyReportController& controller, int available, QWidget* parent = nullptr);
    // The width it lays its groups out for (narrow under 600 px).
    void setAvailable(int available);
    // The controller's window, hour and steps shown again.
    void refresh();

    AppDateField* date() const { return date_; }
    AppSegmentedRow<ShiftKind>* shift() const { return shift_; }
    SearchableDropdown<QDateTime>* hours() const { return hours_; }
    StepButton* prev() const { return prev_; }
    StepButton* next() const { return next_; }

private:
    void pick(const QDateTime& hour);
    void fit();

    HourlyReportController& c_;
    int available_;
    AppDateField* date_ = nullptr;
    QWidget* dateGroup_ = nullptr;
    QWidget* shiftGroup_ = nullptr;
    QWidget* hourGroup_ = nullptr;
    AppSegmentedRow<ShiftKind>* shift_ = nullptr;
    SearchableDropdown<QDateTime>* hours_ = nullptr;
    StepButton* prev_ = nullptr;
    StepButton* next_ = nullptr;
    QList<QDateTime> listed_;  // the hours the list offers
    Workers workers_;
};

// One digger chip ("reports.hourly.digger.<label>"): counted, in the primary
// colour with a close mark, or dropped, quieter with a plus mark; the change
// between the two fades over 200 ms. Space or Enter taps it.
class HourlyDiggerChip final : public QAbstractButton {
public:
    HourlyDiggerChip(const hourly_report_controls::DiggerChip& chip, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    const hourly_report_controls::DiggerChip& chip() const { return chip_; }
    // Takes a new chip in place: its label and the counted flag, with the fade.
    void setChip(const hourly_report_controls::DiggerChip& chip, std::function<void()> onTap);
    // True while the colour change runs.
    bool fading() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Its key, text, name and tooltip from the chip it shows.
    void name();

    hourly_report_controls::DiggerChip chip_;
    std::function<void()> onTap_;
    QVariantAnimation* fade_ = nullptr;  // 0: dropped .. 1: counted
    double mix_ = 1;
};

// The digger chips under "Diggers" ("tap to drop one"): a counted chip drops
// its digger from the report, a dropped one restores it. Hidden while the
// report has fewer than two diggers counted and dropped together and none is
// dropped.
class HourlyDiggerChips final : public QWidget {
public:
    explicit HourlyDiggerChips(HourlyReportShown& shown, QWidget* parent = nullptr);
    void refresh();
    QList<HourlyDiggerChip*> chips() const { return chips_; }
    // The dropped ids in the order they were dropped.
    const QStringList& droppedOrder() const { return order_; }

private:
    HourlyReportShown& shown_;
    HourlyReportController& c_;
    WrapLayout* wrap_ = nullptr;
    QWidget* row_ = nullptr;
    QList<HourlyDiggerChip*> chips_;
    QStringList order_;
    Workers workers_;
};

// The narrow page's filter button ("reports.hourly.filters"): the tune
// mark, the choices as tags, and a panel under it holding the window
// controls and the digger chips, which follow every pick made in them while
// it stays open. Enter or Space opens it, Escape closes it.
class HourlyFilterButton final : public QWidget {
public:
    explicit HourlyFilterButton(HourlyReportShown& shown, QWidget* parent = nullptr);
    FilterMenuButton* button() const { return button_; }
    QStringList tags() const;
    HourlyWindowControls* controls() const { return controls_; }
    HourlyDiggerChips* chips() const { return chips_; }
    // The panel's height: one region that scrolls.
    static constexpr int kRegionHeight = 340;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HourlyReportShown& shown_;
    FilterMenuButton* button_ = nullptr;
    HourlyWindowControls* controls_ = nullptr;
    HourlyDiggerChips* chips_ = nullptr;
    Workers workers_;
};

}  // namespace qrd
