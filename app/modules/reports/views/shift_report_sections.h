#pragma once
// The sections of the shift report page: the heading with the status chip,
// the verdict, six headline tiles, the plot cards of production by hour, the
// streams and the excavators with their tables, downtime with every stop, the
// hand-over, the trucks, and the machines with their diesel. Their texts come
// from the pure functions below, free of widgets, so that each text can be
// read by a test; the widgets only lay them out and paint them.
//
//   auto* content = new ShiftReportContent(report, /*wide=*/width >= shift_report_sections::kWideFrom);
//   content->setReport(newer, wide);  // only the sections whose texts changed are redrawn
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/modules/reports/export/report_document.h"
#include "app/modules/reports/shift_report_figures.h"
#include "app/theme/app_tokens.h"

class QBoxLayout;
class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace qrd {

namespace shift_report_sections {

// The report's pairs stand side by side from this page width on.
inline constexpr int kWideFrom = 1100;
// Between the sections, and between the halves of a pair.
inline constexpr int kGap = 14;
// The width a table column needs; under it the table scrolls sideways.
inline constexpr int kColumnNeeds = 86;

// ---- formats ----
// "07:05": the instant's own hour and minute.
QString clock(const Instant& at);
// "45 min", "1 h 05".
QString duration(qint64 minutes);
// "09:00–10:00": the hour and one hour later, joined by an en dash.
QString hourSlot(const Instant& hour);

// ---- the heading and the verdict ----
// What colour a mark takes; the widgets turn it into the theme's colour.
enum class Tone { positive, caution, alert, secondary, outline };

// The status word in capitals ("AWAITING APPROVAL"); empty without one.
QString statusText(const ShiftReport& report);
// The chip takes the positive colours for an approved or closed shift,
// the caution colours otherwise.
bool statusPositive(const ShiftReport& report);
// "Clerk Thandi Mokoena · Supervisor Sipho Dlamini"; none without either.
std::optional<QString> people(const ShiftReport& report);

// "The shift so far" while the shift runs, "The shift in brief" after it.
QString verdictTitle(const ShiftReport& report);
struct VerdictLine {
    QString text{};
    Tone dot = Tone::outline;
    bool lead = false;  // the first sentence, larger
    bool operator==(const VerdictLine&) const = default;
};
// One line per sentence of the verdict; the first one's dot in the band's tone.
QList<VerdictLine> verdictLines(const ShiftReport& report);
Tone bandTone(const std::optional<PlanBand>& band);

// ---- the tiles ----
struct Tile {
    QString label{};
    QString value{};
    std::optional<QString> unit{};
    std::optional<double> variance{};  // in the tile's unit
    std::optional<double> fraction{};  // of plan, for the bar
    std::optional<QString> footer{};
    bool operator==(const Tile&) const = default;
};
// Actual, Achievement, Coal · waste, Loads, Downtime, Diesel.
QList<Tile> tiles(const ShiftReport& report);
// Whether any diesel moved: an issue, or litres transferred or delivered.
bool dieselMoved(const ShiftReport& report);
// 6 from 1100 px available, 3 from 700 px, else 2.
int tileColumns(int width);
inline constexpr int kTileGap = 12;

// ---- the tables ----
struct Table {
    QStringList header{};
    QList<QStringList> rows{};
    QList<double> widths{};  // relative
    bool total = false;      // the last row is a total
    bool operator==(const Table&) const = default;
};
Table streamsTable(const ShiftReport& report);
Table diggersTable(const ShiftReport& report);
Table trucksTable(const ShiftReport& report);
// Per fleet group; none without fleet lines.
std::optional<Table> machinesTable(const ShiftReport& report);
// Each column's whole share of `room`, by the weight of its width × 100
// rounded; what rounding leaves goes to the first columns.
QList<int> columnWidths(const QList<double>& widths, int room);
// The width the table lays its columns out at: at least 86 px a column.
int tableWidth(int columns, int available);

// ---- downtime ----
QString downtimeSubtitle(const ShiftReport& report);
struct StopLine {
    QString machine{};  // the label, or "Pit-wide"
    QString what{};     // the cause, " — " and the trimmed description
    QString when{};     // "08:00 – 10:00 · 2 h 00", or "08:00 – still down · 45 min"
    bool open = false;  // still down: the second line in the alert colour
    bool operator==(const StopLine&) const = default;
};
QList<StopLine> stopLines(const ShiftReport& report);
// "At the site rate the stops cost about …"; none when neither loss is above 0.
std::optional<QString> costSentence(const ShiftReport& report);

// ---- the hand-over ----
struct HandOverItem {
    QString icon{};  // a ui icon name
    QString text{};
    Tone tone = Tone::secondary;
    bool operator==(const HandOverItem&) const = default;
};
// What the next shift inherits, in order; with nothing, the one positive
// "Nothing handed over" item.
QList<HandOverItem> handOver(const ShiftReport& report);

// ---- diesel on the machines card ----
struct KeyValue {
    QString label{};
    QString value{};
    bool operator==(const KeyValue&) const = default;
};
// Issued, Fills and, with actual BCM and litres issued, Per BCM; none when
// no diesel moved.
QList<KeyValue> dieselRows(const ShiftReport& report);

// A label of a text as typed (never read as markup) in a style and colour.
QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& colour, bool wrap = true);

}  // namespace shift_report_sections

// A dot (no icon) or a ui icon in a tone, coloured by the theme at paint time.
class ShiftToneMark final : public QWidget {
    Q_OBJECT
public:
    ShiftToneMark(QString icon, shift_report_sections::Tone tone, int side, QWidget* parent = nullptr);
    shift_report_sections::Tone tone() const { return tone_; }
    // Another icon or tone, painted again only when it differs.
    void setMark(const QString& icon, shift_report_sections::Tone tone);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    shift_report_sections::Tone tone_;
};

// A table of the report: the header in the secondary small style, the rows
// in the body style (a total row bold), rules under the header and every row
// but the last. Painted, so record texts stay plain text; a cut cell shows
// its whole text as a plain tooltip. Narrower than 86 px a column it keeps
// that width and scrolls sideways.
class ShiftTable final : public QWidget {
    Q_OBJECT
public:
    explicit ShiftTable(shift_report_sections::Table table, QWidget* parent = nullptr);
    const shift_report_sections::Table& table() const { return table_; }
    // Another table, redrawn only when it differs.
    void setTable(shift_report_sections::Table table);
    // The width the columns are laid out at, and whether it scrolls sideways.
    int contentWidth() const;
    bool scrolls() const;
    QScrollBar* scrollBar() const { return bar_; }
    // The text of a cell as drawn (cut with an ellipsis where it had no room).
    QString shownText(int row, int column) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int rowsHeight() const;
    int rowHeight(int row) const;  // row -1: the header
    void placeBar();
    // The cell under a point: row (-1 the header) and column.
    std::optional<std::pair<int, int>> cellAt(const QPoint& pos) const;
    QRect cellRect(int row, int column) const;
    // Where a cell's text is drawn: the cell less the gap between two columns' texts.
    QRect textRect(int row, int column) const;

    shift_report_sections::Table table_;
    QScrollBar* bar_ = nullptr;
};

class ShiftPlotCard;
class ShiftTiles;
class ShiftSection;

// The report's sections, one column 14 px apart, the pairs side by side
// when wide. A new report redraws in place only the sections whose texts or
// plots changed.
class ShiftReportContent final : public QWidget {
    Q_OBJECT
public:
    ShiftReportContent(const ShiftReport& report, bool wide, QWidget* parent = nullptr);
    ~ShiftReportContent() override;
    void setReport(const ShiftReport& report, bool wide);
    const ShiftReport& report() const { return report_; }
    bool wide() const { return wide_; }
    // The four plot cards' plots on screen, in the document's order.
    QList<QWidget*> plots() const;
    // How often each section was drawn anew, for tests of the in-place updates.
    int redraws(const QString& key) const;

private:
    void arrange();

    ShiftReport report_;
    bool wide_;
    QVBoxLayout* column_ = nullptr;
    QList<QBoxLayout*> pairs_;
    QWidget* noTrucks_ = nullptr;
    QList<ShiftSection*> sections_;
    QList<ShiftPlotCard*> plotCards_;
    ShiftTiles* tiles_ = nullptr;
};

}  // namespace qrd
