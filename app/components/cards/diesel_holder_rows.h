#pragma once
// Each diesel holder of the pit, a tank or a bowser, as a row: its code and
// name, its book stock against its capacity, a gauge, when it was last
// dipped (in a warning pill when that was before the window), how far the
// dip was over or short, and an "unsigned" tag while its latest sheet is
// unsigned. Narrow or wide by the width of the board cell it stands in.
//
//   auto* rows = new DieselHolderRows({.lines = lines, .since = windowStart});
//   rows->setOptions(next);   // rows of unchanged holders stay
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/core/diesel_figures.h"
#include "app/core/instant.h"

class QLabel;

namespace qrd {

namespace diesel_holder_rows {

// "not dipped"; else the stock, " / " and the capacity when it is known and
// above 0, and " L".
QString stockWords(const HolderLine& line);
// "dipped " and when, with " (earlier shift)" for a dip before `since`;
// empty without a stock or a dip time.
QString dipWords(const HolderLine& line, const Instant& since);
// "150 L short at dip", "0 L over at dip"; empty without a stock or a variance.
QString varianceWords(const HolderLine& line);
// More than 100 L short at the last dip.
bool dangerShort(const HolderLine& line);
// The rows are narrow when the width less 32 is under 560.
bool narrowAt(double width);

}  // namespace diesel_holder_rows

// One holder's row.
class DieselHolderRow : public QWidget {
    Q_OBJECT
public:
    DieselHolderRow(const HolderLine& line, const Instant& since, bool narrow, QWidget* parent = nullptr);
    const HolderLine& line() const { return line_; }
    const Instant& since() const { return since_; }
    bool narrow() const { return narrow_; }

private:
    HolderLine line_;
    Instant since_;
    bool narrow_;
};

struct DieselHolderRowsOptions {
    QList<HolderLine> lines{};
    Instant since{};  // the window's start: a dip before it belongs to an earlier shift
};

class DieselHolderRows : public QWidget {
    Q_OBJECT
public:
    using Options = DieselHolderRowsOptions;
    explicit DieselHolderRows(Options o, QWidget* parent = nullptr);

    const Options& options() const { return o_; }
    // New lines: the rows of unchanged holders stay; a holder that comes or
    // goes is the only row made or dropped.
    void setOptions(const Options& o);
    QList<DieselHolderRow*> rows() const;
    bool narrow() const { return narrow_; }

protected:
    bool event(QEvent* e) override;

private:
    bool narrowHere();
    void build(bool remake);
    Options o_;
    bool narrow_ = false;
    QList<QPointer<DieselHolderRow>> rows_;
    QList<QPointer<QWidget>> dividers_;
};

}  // namespace qrd
