#pragma once
// The body of the board's "Machines" card: by class, one row per fleet group
// with how many work now, the fleet, availability, utilisation and BCM per
// meter hour; or by machine, the machines in group blocks with their
// readings, hours and loads or pushes, as a table or, in a narrow cell, as
// two-line rows. The board computes every figure.
//
//   auto* t = new MachinesTable({.classRows = rows, .view = MachinesView::classes});
//   t->setOptions(next);   // the same options: nothing is made anew
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/core/machine_window_row.h"

class QScrollArea;

namespace qrd {

struct TextStyle;

enum class MachinesView { classes, machines };
// "MachinesView.classes", "MachinesView.machines".
QString machinesViewText(MachinesView view);

struct ClassRow {
    MachineBucket bucket = MachineBucket::loaders;
    std::optional<int> working{};  // none when the window is not live
    int fleet = 0;
    std::optional<double> availability{};
    std::optional<double> utilisation{};
    std::optional<double> averageRate{};

    bool operator==(const ClassRow&) const = default;
    // "ClassRow(adt 3 of 5)"; "null" for a missing working count.
    QString toString() const;
};
size_t qHash(const ClassRow& row, size_t seed = 0);

struct MachinesTableOptions {
    QList<ClassRow> classRows{};
    std::optional<QString> workingNote{};
    MachinesView view = MachinesView::classes;
    QList<MachineWindowRow> machineRows{};
    QMap<MachineBucket, int> idleOnRegister{};
    bool skeleton = false;

    bool operator==(const MachinesTableOptions&) const = default;
};

class MachinesTable : public QWidget {
    Q_OBJECT
public:
    using Options = MachinesTableOptions;
    static constexpr int kScrollsBelow = 436;
    static constexpr int kScrollbarRoom = 10;

    explicit MachinesTable(Options o = {}, QWidget* parent = nullptr);

    // The groups of the classes table: every bucket but support, in order.
    static const QList<MachineBucket>& buckets();
    // 36 for the header and 40 for each group: 236.
    static int tableHeight();
    // The classes table's height at an available width, known without
    // laying the table out: the table, plus the scrollbar's room below 436.
    static int knownHeight(int width);
    // Two-line rows on a phone, or in a board cell narrower than 426.
    static bool twoLineFor(QWidget* place);

    const Options& options() const { return o_; }
    void setOptions(const Options& o);
    bool twoLine() const { return twoLine_; }
    // The classes table's sideways scroll view (null in the machines view).
    QScrollArea* scroller() const { return scroller_; }

protected:
    bool event(QEvent* e) override;

private:
    void build();
    QWidget* classesView();
    QWidget* machinesView();
    QWidget* groupBlock(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows, int idle,
                        QWidget* parent);
    QWidget* machineTable(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows, QWidget* parent);
    QWidget* twoLineRows(std::optional<MachineBucket> bucket, const QList<MachineWindowRow>& rows);
    Options o_;
    bool twoLine_ = false;
    QWidget* body_ = nullptr;
    QScrollArea* scroller_ = nullptr;
};

// One machine's line of the by-machine table, painting its five cells
// itself: the fleet number (with the arrow of a meter swap), the opening and
// the closing readings or their end words, the hours (with a dot when the
// tip says more) and the loads or pushes. A board lists dozens of machines:
// one widget a line keeps its first build and its theme change cheap.
class MachineLine : public QWidget {
    Q_OBJECT
public:
    MachineLine(const MachineWindowRow& row, MachineBucket bucket, QWidget* parent = nullptr);

    // The cells' texts as drawn, left to right (an empty cell has none).
    QStringList texts() const;
    // The cells' tips that are not empty, left to right.
    QStringList tips() const;
    // The warning dot before an owed closing end; the dot after hours with more to say.
    bool owedDot() const;
    bool hoursDot() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // A piece of a cell: a text in a style, a dot, the swap arrow or a gap.
    struct Piece {
        enum class Kind { text, dot, arrow, gap } kind = Kind::text;
        QString text{};
        int style = 0;  // which of the line's styles
        int ink = 0;    // which of the theme's colours
        int size = 0;   // a dot's or the arrow's side, a gap's width
    };
    struct Cell {
        QList<Piece> pieces{};
        int width = 0;  // 0: the spare width
        bool alignEnd = false;
        QString tip{};
    };
    QSize pieceSize(const Piece& piece) const;
    QSize contentSize(const Cell& cell) const;
    QList<QRect> cellBoxes() const;
    QList<Cell> cells_;
    QWidget* placeholder_ = nullptr;  // the fleet number's, while the machine list loads
};

}  // namespace qrd
