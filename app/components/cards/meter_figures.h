#pragma once
// One machine's meter line over the dashboard window: the opening and the
// closing hour-meter readings joined by an arrow (or the word saying why one
// is missing), the hours worked with what is still syncing or unknown, the
// output (loads, or pushes with the open ones) and a "METER SWAP" tag. One
// line (optionally in shared columns), two stacked lines, or a skeleton.
//
//   auto* m = new MeterFigures({.row = row, .showOutput = true, .columns = cols});
//   m->setRow(next);   // same row: nothing changes; another row: the parts anew
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/core/machine_window_row.h"
#include "app/theme/app_tokens.h"

class QLabel;

namespace qrd {

// The widths a board measures once and shares among its fleet rows.
struct MeterColumns {
    qreal readingWidth = 0;
    qreal hoursWidth = 0;
    qreal outputWidth = 0;

    bool operator==(const MeterColumns&) const = default;
    // "MeterColumns(64, 48, 72)".
    QString toString() const;
};
size_t qHash(const MeterColumns& c, size_t seed = 0);

struct MeterFiguresOptions {
    std::optional<MachineWindowRow> row{};  // none: the skeleton
    bool showOutput = false;
    bool stacked = false;
    std::optional<MeterColumns> columns{};  // the one-line form only
};

class MeterFigures : public QWidget {
    Q_OBJECT
public:
    using Options = MeterFiguresOptions;
    explicit MeterFigures(Options o = {}, QWidget* parent = nullptr);

    // The line box of the readings' style; every line is at least this high.
    static qreal lineHeight(const QWidget* context);

    // "—" for a row that counts no shift and has no reading; else the opening
    // side, " → " and the closing side ("—" alone when both are "—").
    static QString readingsText(const MachineWindowRow& row);
    // "—" or "syncing" without hours; else "12.5 h" with " · syncing" or
    // " · 2 unknown".
    static QString hoursText(const MachineWindowRow& row);
    // "1 load", "12 loads", "3 pushes · 1 open", or empty.
    static QString outputText(const MachineWindowRow& row);
    // "owed", "running", "not read", else "—".
    static QString endWord(MeterEnd end);
    // The end word as drawn: "owed" after a warning dot, "running" and "not
    // read" muted, else a muted "—".
    static QWidget* endWordWidget(MeterEnd end, const QWidget* place);
    // The output of a machine that counted no shift: "—" for a hauler or a
    // machine with loads or pushes, else empty.
    static QString offRosterOutput(const MachineWindowRow& row);
    // A row of placeholder bars `height` high; 22 apart with arrowGap (the
    // arrow's room), else 12; with arrowGap and columns each bar stands in a
    // reading-wide box, the first to the end and the others to the start.
    static QWidget* bars(const QList<qreal>& widths, qreal height, bool arrowGap,
                         const std::optional<MeterColumns>& columns, QWidget* parent = nullptr);

    const Options& options() const { return o_; }
    void setRow(const std::optional<MachineWindowRow>& row);
    void setOptions(const Options& o);

private:
    void build();
    QWidget* readingsPart();
    QWidget* hoursPart();
    QWidget* outputPart();
    Options o_;
    QWidget* body_ = nullptr;
};

// The "METER SWAP" tag, keyed "meter.swap".
class MeterSwapTag : public QWidget {
    Q_OBJECT
public:
    explicit MeterSwapTag(QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
};

}  // namespace qrd
