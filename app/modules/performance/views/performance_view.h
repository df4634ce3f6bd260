#pragma once
// The performance board (PerfBoardView): the column of cards a PerfBoard is
// drawn as. The headlines, seven tiles, the trend, the site league beside the
// sites chart, the heatmap, the top excavators beside the top trucks, what
// needs attention beside downtime by cause, and diesel by site beside the
// thirstiest machines; the pairs side by side when wide, one above the other
// otherwise.
//
// The board is built once and changes in place: each card keeps the inputs
// it was drawn from and, given a new board, compare flag or width, changes
// only what those inputs change (a subtitle, a tile's footer, the trend's
// comparison line) or makes again only its own content. Every ratio is
// guarded ("—" where its divisor is not above zero) and every record text
// (site codes and names, fleet numbers, cause keys) is shown as written.
//
//   auto* board = new PerfBoardView(*controller.board(), controller.compare(), width >= 1100);
//   board->showBoard(*controller.board(), false, true);   // compare switched off: in place
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/performance/performance_figures.h"
#include "app/components/common/cached_height_label.h"
#include "app/modules/performance/views/perf_charts.h"
#include "app/theme/app_tokens.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class SectionCard;
class StatTile;

namespace perf_view {

// ---- the rules of the cards ------------------------------------------------------

inline const QString kDash = QStringLiteral("\u2014");
inline const QString kNoSite = QStringLiteral("No site moved anything in this period.");
inline const QString kNoExcavator = QStringLiteral("No excavator loaded in this period.");
inline const QString kNoTruck = QStringLiteral("No truck hauled in this period.");
inline const QString kNoDowntime = QStringLiteral("No downtime captured in this period.");
inline const QString kNoDiesel = QStringLiteral("No diesel issued in this period.");
inline const QString kNoFuelled = QStringLiteral("No machine was fuelled in this period.");
inline const QString kAllClear = QStringLiteral("Every site on plan; no excavator to single out.");

// Actual over plan as a whole percent ("83%"), or none without a plan above zero.
std::optional<QString> achievement(double actual, double plan);
// A change through perfSigned with "%" ("+12%"), or "—" when there is none.
QString changeText(std::optional<double> change);
// x ÷ y in fixed point with `decimals`, or "—" unless both are above zero.
QString ratioText(double x, double y, int decimals);
// The comparison footer of a figure: nothing when not comparing; "nothing "
// and the words when the change cannot be worked out; else "+12% on last week".
std::optional<QString> vs(double now, double before, bool compare, const QString& comparedWith);
// The trend card's and the heatmap's words for the period's buckets.
QString trendTitle(PerfPeriod period);   // "By hour", "By day", "By month"
QString bucketWord(PerfPeriod period);   // "hour", "day", "month"
QString trendSubtitle(bool compare, const QString& comparedWith);
// The last blank-separated word of a bucket's label.
QString bucketCaption(const QString& label);
// A downtime cause key as shown: its category's display text, else the key
// with every "_" as a blank.
QString downtimeLabel(const QString& key);
QString downtimeSubtitle(const PerfBoard& board, bool compare);
// The entries of the downtime doughnut, longest first.
QList<PerfAmount> downtimeEntries(const QList<PerfAmount>& causes);
// The tip lines of a loading or hauling machine.
QStringList machineTip(const PerfMachine& machine, bool loader);
// The excavators' bars and the subtitle they go under.
struct Ranked {
    QList<PerfBar> bars;
    QString subtitle;
    bool operator==(const Ranked&) const = default;
};
Ranked loaderBars(const PerfBoard& board);
Ranked haulerBars(const PerfBoard& board);
Ranked consumerBars(const PerfBoard& board);
// The lines of the attention card, or the all-clear sentence alone.
struct AttentionLine {
    enum class Kind { behind, slow };
    Kind kind = Kind::behind;
    QString text;
    bool operator==(const AttentionLine&) const = default;
};
QList<AttentionLine> attentionLines(const PerfBoard& board);
// The diesel by site card's rows (site rows with litres, or while comparing
// litres before), most litres first; the lowest litres per BCM among them.
QList<PerfSiteRow> dieselRows(const PerfBoard& board, bool compare);
std::optional<double> leanestLitresPerBcm(const QList<PerfSiteRow>& rows);
QString dieselSubtitle(const PerfBoard& board, bool compare);
QList<PerfPair> dieselPairs(const PerfBoard& board, const QList<PerfSiteRow>& rows, bool compare);
// How a diesel table's "L/BCM" cell is drawn.
enum class Burn { plain, leanest, over };
Burn burnOf(const PerfSiteRow& row, std::optional<double> leanest, bool compare);
QString dieselNote(const QString& comparedWith);
// The tiles per row at an available width: 7 from 1300, 4 from 700, else 2.
int tilesPerRow(double width);

// One tile's figures.
struct TileFigures {
    QString key{};
    QString label{};
    QString value{};
    std::optional<QString> unit{};
    std::optional<double> variance{};
    std::optional<QString> varianceUnit{};
    std::optional<double> fraction{};
    std::optional<QString> footer{};
    bool operator==(const TileFigures&) const = default;
};
QList<TileFigures> tiles(const PerfBoard& board, bool compare);

// ---- the cards ------------------------------------------------------------------------

// A card of the board: it keeps what it was drawn from and is given the
// board again on every change.
class BoardCard : public QWidget {
    Q_OBJECT
public:
    virtual void showBoard(const PerfBoard& board, bool compare) = 0;
    // How often its content was made (tests, bench).
    int builds() const { return builds_; }

protected:
    explicit BoardCard(const QString& key, QWidget* parent = nullptr);
    // Puts `card` in place of the card shown (giving the keyboard back to the
    // control of the same name when it was inside the old one).
    void setCard(QWidget* card);
    QWidget* card() const { return card_; }
    int builds_ = 0;

private:
    QVBoxLayout* slot_;
    QPointer<QWidget> card_;
};

// A line of text led by a mark: a headline's dot, or an attention line's
// icon. The text as written, wrapping under itself.
class MarkedLine : public CachedHeightLabel {
    Q_OBJECT
public:
    // A dot of `colour`, or with `icon` (a ui icon name) that icon in it.
    MarkedLine(const QString& text, const TextStyle& style, QColor colour, QString icon = {}, QWidget* parent = nullptr);
    QColor markColour() const { return colour_; }
    const QString& icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor colour_;
    QString icon_;
    double lineHeight_;
};

class Headlines : public BoardCard {
    Q_OBJECT
public:
    explicit Headlines(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;

private:
    struct Inputs {
        bool partial = false;
        QStringList lines;
        std::optional<PerfBand> band;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> shown_;
};

// The tiles' grid: n a row, each (width − (n − 1) × 12) ÷ n wide.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QList<QWidget*> tiles, QWidget* parent = nullptr);
    int perRow() const { return tilesPerRow(width()); }
    // The tiles' figures changed: their heights are measured again.
    void remeasure();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int place(int width, bool move) const;
    QList<QWidget*> tiles_;
    mutable QHash<int, int> heights_;  // by width, until the figures change
};

class Tiles : public BoardCard {
    Q_OBJECT
public:
    // `open` brings a card of the board into view (by its key).
    explicit Tiles(std::function<void(const QString&)> open, QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    StatTile* tile(const QString& key) const;
    TileGrid* grid() const { return grid_; }

private:
    std::function<void(const QString&)> open_;
    TileGrid* grid_ = nullptr;
    QList<StatTile*> tiles_;
    QList<TileFigures> shown_;
};

class Trend : public BoardCard {
    Q_OBJECT
public:
    explicit Trend(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    PerfTrendChart* chart() const { return chart_; }

private:
    std::optional<PerfPeriod> period_;
    QList<PerfPoint> points_;
    QLabel* subtitle_ = nullptr;
    PerfTrendChart* chart_ = nullptr;
};

class SitesChart : public BoardCard {
    Q_OBJECT
public:
    explicit SitesChart(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    PerfSiteChart* chart() const { return chart_; }

private:
    std::optional<QList<PerfSiteRow>> rows_;
    PerfSiteChart* chart_ = nullptr;
};

// A table that keeps its width and scrolls sideways when given less; it
// takes the keyboard (and scrolls by the arrow keys) only while it scrolls.
class SideScroll : public QWidget {
    Q_OBJECT
public:
    SideScroll(QWidget* content, int minWidth, const QString& key, QWidget* parent = nullptr);
    QScrollArea* area() const { return area_; }
    QWidget* content() const { return content_; }
    bool scrolls() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void follow();
    QScrollArea* area_;
    QWidget* content_;
    int minWidth_;
};

// How a table cell's text is inked; looked up in the theme at paint time.
enum class Ink { text, muted, on, near, behind, none, danger, positive, warn };
QColor inkOf(Ink ink, const AppThemeData& theme);
Ink inkOfBand(std::optional<PerfBand> band);

// One cell of a table.
struct TableCell {
    enum class Style { figure, code, strong, head };
    QString key{};
    QString text{};
    Qt::Alignment align = Qt::AlignRight;
    Style style = Style::figure;
    Ink ink = Ink::text;
    QString icon{};  // a ui icon drawn in place of the text (the trophy)
    bool operator==(const TableCell&) const = default;
};

// A table painted in one piece: a header row and rows of cells, each column
// its share of the width, every row but the last ruled off below, every
// text as written.
class PerfTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 30, kRowHeight = 36, kGap = 8;
    PerfTable(QList<int> shares, QList<QList<TableCell>> rows, QWidget* parent = nullptr);
    void setRows(QList<int> shares, QList<QList<TableCell>> rows);
    // The rows under the header.
    int rowCount() const { return std::max(0, int(rows_.size()) - 1); }
    // A cell of a row under the header by its key; none when it has none.
    const TableCell* cell(int row, const QString& key) const;
    QString text(int row, const QString& key) const;
    QColor ink(int row, const QString& key) const;
    QFont font(int row, const QString& key) const;
    // The header's texts.
    QStringList heads() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont fontOf(const TableCell& cell) const;
    QList<int> shares_;
    QList<QList<TableCell>> rows_;
};

class League : public BoardCard {
    Q_OBJECT
public:
    explicit League(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    SideScroll* table() const { return table_; }
    PerfTable* cells() const { return cells_; }

private:
    struct Inputs {
        QList<PerfSiteRow> rows;
        bool compare = false;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> shown_;
    SideScroll* table_ = nullptr;
    PerfTable* cells_ = nullptr;
};

// One cell of the heatmap (37 by 28 with corners of 4): the percent in it,
// or nothing where the bucket had no plan or has not begun.
struct HeatCell {
    std::optional<double> percent;
    QString heading;

    std::optional<PerfBand> band() const { return perfBandOfPercent(percent); }
    QString text() const;
    QStringList tipLines() const;
    QColor fill(const AppThemeData& theme) const;
    bool operator==(const HeatCell&) const = default;
};

// The heatmap's grid in one piece: the captions, a row per site of its code
// and its cells (3 apart), a cell's tip on hover.
class HeatGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLead = 80, kCaption = 40, kCellW = 37, kCellH = 28, kGap = 3, kCaptionH = 18;
    HeatGrid(QStringList captions, QStringList codes, QList<QList<HeatCell>> cells, QWidget* parent = nullptr);
    const QStringList& captions() const { return captions_; }
    const QStringList& codes() const { return codes_; }
    const HeatCell& cell(int row, int bucket) const { return cells_[row][bucket]; }
    QColor fill(int row, int bucket) const;
    QRect cellRect(int row, int bucket) const;
    void showTip(int row, int bucket);
    PerfTip* tip() const { return tips_.tip(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QStringList captions_, codes_;
    QList<QList<HeatCell>> cells_;
    PerfTipHost tips_;
    QPoint shown_{-1, -1};
};

class Heatmap : public BoardCard {
    Q_OBJECT
public:
    explicit Heatmap(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    SideScroll* grid() const { return grid_; }
    HeatGrid* cells() const { return cells_; }

private:
    struct Inputs {
        PerfPeriod period = PerfPeriod::week;
        QStringList buckets;
        QList<PerfSiteRow> rows;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> shown_;
    SideScroll* grid_ = nullptr;
    HeatGrid* cells_ = nullptr;
};

// The top excavators, the top trucks and the thirstiest machines: bars
// under a subtitle, or their sentence.
class Ranking : public BoardCard {
    Q_OBJECT
public:
    using Rank = std::function<Ranked(const PerfBoard&)>;
    Ranking(const QString& key, QString title, QString empty, Rank rank, QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    PerfBars* bars() const { return bars_; }

private:
    QString key_, title_, empty_;
    Rank rank_;
    std::optional<Ranked> shown_;
    PerfBars* bars_ = nullptr;
};

class Attention : public BoardCard {
    Q_OBJECT
public:
    explicit Attention(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;

private:
    std::optional<QList<AttentionLine>> shown_;
};

class DowntimeByCause : public BoardCard {
    Q_OBJECT
public:
    explicit DowntimeByCause(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    static QString label(const QString& key) { return downtimeLabel(key); }
    PerfDonut* donut() const { return donut_; }

private:
    std::optional<QList<PerfAmount>> entries_;
    QLabel* subtitle_ = nullptr;
    PerfDonut* donut_ = nullptr;
};

class DieselSites : public BoardCard {
    Q_OBJECT
public:
    explicit DieselSites(QWidget* parent = nullptr);
    void showBoard(const PerfBoard& board, bool compare) override;
    PerfPairChart* chart() const { return chart_; }
    SideScroll* table() const { return table_; }
    PerfTable* cells() const { return cells_; }

private:
    struct Inputs {
        QList<PerfSiteRow> rows;
        QList<PerfPair> pairs;
        QList<PerfAmount> perHour;
        bool compare = false;
        QString comparedWith;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> shown_;
    QLabel* subtitle_ = nullptr;
    PerfPairChart* chart_ = nullptr;
    SideScroll* table_ = nullptr;
    PerfTable* cells_ = nullptr;
    QLabel* note_ = nullptr;
};

// Two cards side by side, each half the width and both at the top, or one
// above the other.
class CardPair : public QWidget {
    Q_OBJECT
public:
    CardPair(QWidget* first, QWidget* second, bool wide, QWidget* parent = nullptr);
    void setWide(bool wide);
    bool wide() const { return wide_; }

private:
    QGridLayout* grid_;
    QWidget* first_;
    QWidget* second_;
    bool wide_;
};

}  // namespace perf_view

// The board: its cards top to bottom, the pairs side by side when wide.
class PerfBoardView : public QWidget {
    Q_OBJECT
public:
    PerfBoardView(const PerfBoard& board, bool compare, bool wide, QWidget* parent = nullptr);
    // A new board, compare flag or width: each card changes what its inputs change.
    void showBoard(const PerfBoard& board, bool compare, bool wide);
    bool wide() const { return wide_; }
    bool compare() const { return compare_; }
    // A card by its key ("perf.league", ...).
    perf_view::BoardCard* card(const QString& key) const;
    const QList<perf_view::BoardCard*>& cards() const { return cards_; }
    // Brings a card into view in the scrolling body the board lies in.
    void reveal(const QString& key);
    // The controls that take the keyboard, in reading order.
    QList<QWidget*> focusChain() const;

private:
    void orderFocus();
    QList<perf_view::BoardCard*> cards_;
    QList<perf_view::CardPair*> pairs_;
    bool compare_;
    bool wide_;
};

}  // namespace qrd
