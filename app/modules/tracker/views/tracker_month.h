#pragma once
// The tracker's Month section: for the chosen site and month the filed plan
// against the actual production that the backend sums per stream and day.
// Under the head, a pace band per stream and per kind total (plan and
// actual to date, variance, target, forecast, what each day left needs),
// then a grid by day and stream with cumulative figures, the variance to
// date and the waste, coal, TCM and strip-ratio checks, planned and actual.
// It only reads: nothing here edits the plan.
//
//   auto* month = new TrackerMonth(controller, shell, width);
//
// The grid and the band are built once for a month's shape (its days, the
// streams shown, coal in tonnes, the widths); new actuals, a filed change,
// a failed read or a new production day repaint only the cells whose look
// changed. While the actuals are not known their cells show placeholder
// lines; when they could not be read at all they read "—", never a shortfall.
#include <QPointer>
#include <QWidget>

#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/modules/tracker/views/tracker_plan_grid.h"

class QScrollArea;
class QVBoxLayout;

namespace qrd {

class ShellController;
class TrackerHead;

// The pace band: a row per stream, then the waste, coal and TCM totals.
class TrackerMonthBand : public QWidget {
    Q_OBJECT
public:
    TrackerMonthBand(QList<MonthBandRow> rows, QDate month, bool pending, bool noActuals, QWidget* parent = nullptr);
    // Other figures in place; other rows (or widths) build the band anew.
    void set(QList<MonthBandRow> rows, QDate month, bool pending, bool noActuals);
    TrackerCell* cell(const QString& key) const { return cells_.value(key); }
    QStringList cellKeys() const { return cells_.keys(); }
    int builds() const { return builds_; }
    int cellsMade() const { return made_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString shapeKey() const;
    void build();
    QHash<QString, TrackerCellLook> looks() const;
    QList<MonthBandRow> rows_;
    QDate month_;
    bool pending_ = false;
    bool noActuals_ = false;
    TrackerGridMetrics metrics_;
    QString shape_;
    QPointer<TrackerFrozenGrid> grid_;
    QHash<QString, TrackerCell*> cells_;
    int builds_ = 0;
    int made_ = 0;
};

class TrackerMonth : public QWidget {
    Q_OBJECT
public:
    TrackerMonth(TrackerController& controller, ShellController* shell, int width, QWidget* parent = nullptr);

    QScrollArea* scroll() const { return scroll_; }
    TrackerHead* head() const { return head_; }
    TrackerMonthBand* band() const { return band_; }
    TrackerFrozenGrid* grid() const { return grid_; }
    TrackerCell* cell(const QString& key) const { return cells_.value(key); }
    QStringList cellKeys() const { return cells_.keys(); }
    // The streams the grid shows now, in their order.
    QList<Material> streams() const;
    // Whole grid builds, cells made since the first, cells that took a new look.
    int builds() const { return builds_; }
    int cellsMade() const { return made_; }
    int cellsRepainted() const { return repainted_; }
    // Applies what changed now rather than on the next turn of the event loop.
    void flush();
    // Builds the grid anew (the benchmark's yardstick).
    void rebuild();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Inputs;
    Inputs inputs() const;
    QString shapeOf(const Inputs& in) const;
    void schedule();
    void refresh();
    void buildGrid(const Inputs& in);
    void refreshNotices(const Inputs& in);
    void frameToday(const Inputs& in);
    QHash<QString, TrackerCellLook> looks(const Inputs& in) const;

    TrackerController& c_;
    ShellController* shell_;
    int width_;
    TrackerGridMetrics metrics_;
    QPointer<QScrollArea> scroll_;
    QVBoxLayout* column_ = nullptr;
    QPointer<TrackerHead> head_;
    QWidget* offlineSlot_ = nullptr;
    QWidget* unsavedSlot_ = nullptr;
    QWidget* paceCaption_ = nullptr;
    QPointer<TrackerMonthBand> band_;
    QWidget* bandSlot_ = nullptr;
    CellText* gridCaption_ = nullptr;
    QWidget* bodySlot_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<TrackerFrozenGrid> grid_;
    QHash<QString, TrackerCell*> cells_;
    QHash<int, QWidget*> rows_;  // the body row of each day
    QList<QPointer<QWidget>> frames_;
    std::optional<int> framed_;
    QString shape_;
    QString bodyKind_;
    QString offlineText_, unsavedText_;
    bool pending_ = false;
    bool started_ = false;
    int builds_ = 0;
    int made_ = 0;
    int repainted_ = 0;
};

}  // namespace qrd
