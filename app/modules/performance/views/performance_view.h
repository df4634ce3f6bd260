#pragma once
// The performance page (PerformanceView) and its board.
//
// The page shows what the performance controller holds: the header (title,
// status line, refresh, "Present"), the filter button with its panel (the
// period, its steps, "Now", the comparison, the sites), the notice of a
// failed read, and the board, its loading skeleton or its empty card. Users
// without an organisation-wide role see only the refusal. Presented
// (presentPerformance), the same page fills the screen for a wall display:
// an exit button in place of "Present", Escape to leave, its text at 1.2
// times its size. It is built once and follows each controller value in
// place; the 30 s clock moves its title, tags and later step.
//
//   auto* page = new PerformanceView(controller, false, {.present = [&](QWidget* at) { present(at); }});
//
// The performance board (PerfBoardView) is the column of cards a PerfBoard is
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
#include <QAbstractButton>
#include <QCheckBox>
#include <QFuture>
#include <QHash>
#include <QSet>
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

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class FilterMenuButton;
class LineLimitedText;
class PageRouter;
class PerformanceController;
class SectionCard;
class StatTile;
class StepButton;
class WindowPort;
template <class T>
class AppSegmentedRow;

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
    void setMarkColour(const QColor& colour);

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
    // New cells of as many sites and buckets, in place; false when the grid's shape differs.
    bool setCells(const QStringList& captions, const QStringList& codes, const QList<QList<HeatCell>>& cells);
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
    QLabel* subtitle_ = nullptr;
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
    // Its height at the width it stands at: the grid's own hint would lay
    // both cards out at no width at all (they take whatever their column has).
    QSize sizeHint() const override;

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
    // How often the cards were given a board after they were made (tests).
    int showings() const { return showings_; }

private:
    void orderFocus();
    QList<perf_view::BoardCard*> cards_;
    QList<perf_view::CardPair*> pairs_;
    bool compare_;
    bool wide_;
    int showings_ = 0;
};

// ---- the page -------------------------------------------------------------------

namespace perf_page {

inline const QString kRefused = QStringLiteral(
    "Performance is the organisation-wide board: it is open to super admins, the COO, the CEO and other organisation roles.");
inline const QString kNoFigures = QStringLiteral("No figures yet for this period.");
inline const QString kRefreshNote = QStringLiteral(" · refreshes every 2 min");

// The body's side margins: 20 from 600 wide, else 12.
int margin(int width);
// The board's pairs stand side by side from 1100 wide.
bool wide(int width);
// "Performance · " and the window's title.
QString title(const PerfWindow& window);
// The status line: the sites, the comparison, the read time, the refresh note.
QString status(int chosen, int active, bool compare, const QString& comparedWith, const std::optional<Instant>& readAt,
               bool presenting);
// The filter button's tags; `compact` under 520 wide.
QStringList tags(bool compact, const PerfWindow& window, const QList<PerfSite>& sites, const QSet<QString>& chosen,
                 bool compare);
// "The week before", "The hour after".
QString stepTip(PerfPeriod period, bool later);
// A site's check row: its code, or "code · name" when the name differs.
QString siteRowTitle(const PerfSite& site);

}  // namespace perf_page

// A dense row with a title and a switch at its end; Space or Enter flips it.
class PerfSwitchRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit PerfSwitchRow(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A dense check row; Space or Enter ticks it.
class PerfCheckRow : public QCheckBox {
    Q_OBJECT
public:
    explicit PerfCheckRow(const QString& title, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The content of the filter drop-down, built once and kept in step.
class PerfFilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit PerfFilterPanel(PerformanceController& c, QWidget* parent = nullptr);
    // Takes the controller's values in (the site rows made again only when
    // the list of sites changed).
    void follow();
    StepButton* earlier() const { return prev_; }
    StepButton* later() const { return next_; }
    QAbstractButton* now() const { return now_; }
    PerfSwitchRow* compare() const { return compare_; }
    QWidget* sites() const { return sites_; }
    QSize sizeHint() const override;

private:
    void buildSites(const QList<PerfSite>& sites);
    PerformanceController& c_;
    AppSegmentedRow<PerfPeriod>* period_;
    StepButton* prev_;
    StepButton* next_;
    LineLimitedText* label_;
    QAbstractButton* now_;
    PerfSwitchRow* compare_;
    QWidget* sites_;
    QVBoxLayout* sitesColumn_;
    std::optional<QList<PerfSite>> siteList_;
    QCheckBox* all_ = nullptr;
    QList<std::pair<QString, QCheckBox*>> siteChecks_;
};

// A round outlined icon button of the header; while busy it is disabled
// and shows a small progress circle in place of its icon.
class PerfHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    PerfHeaderButton(QString icon, const QString& tooltip, const QString& key, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString icon_;
    bool busy_ = false;
    QWidget* ring_ = nullptr;
};

// What the page is built with besides its controller.
struct PerformancePageSeams {
    // "Present": presents the page from `context` (none: no button).
    std::function<void(QWidget* context)> present{};
    // The presenting form's exit (its route's pop).
    std::function<void()> leave{};
};

class PerformanceView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPresentingTextScale = 1.2;
    PerformanceView(PerformanceController& controller, bool presenting, PerformancePageSeams seams = {},
                    QWidget* parent = nullptr);
    ~PerformanceView() override;

    bool presenting() const { return presenting_; }
    PerformanceController& controller() const { return c_; }
    // The refusal card (only it, when the user holds no organisation-wide role).
    QWidget* refusal() const { return refusal_; }
    QScrollArea* body() const { return body_; }
    LineLimitedText* title() const { return title_; }
    LineLimitedText* status() const { return status_; }
    PerfHeaderButton* refresh() const { return refresh_; }
    QAbstractButton* presentButton() const { return present_; }
    QAbstractButton* exitButton() const { return exit_; }
    FilterMenuButton* filters() const { return filters_; }
    PerfFilterPanel* panel() const { return panel_; }
    QWidget* notice() const { return notice_; }
    // The body's state: the board, the loading skeleton or the empty card.
    PerfBoardView* board() const { return board_; }
    QWidget* reading() const { return reading_; }
    QWidget* empty() const { return empty_; }
    int margin() const { return margin_; }
    bool wide() const { return wide_; }
    // How often the body was made again (tests, bench).
    int bodyBuilds() const { return bodyBuilds_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void build();
    QWidget* header();
    void follow();
    void followBody();
    void followNotice();
    void showBoard();
    void layOut(int width);

    PerformanceController& c_;
    bool presenting_;
    PerformancePageSeams seams_;
    QWidget* refusal_ = nullptr;
    QScrollArea* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    LineLimitedText* title_ = nullptr;
    LineLimitedText* status_ = nullptr;
    PerfHeaderButton* refresh_ = nullptr;
    QAbstractButton* present_ = nullptr;
    QAbstractButton* exit_ = nullptr;
    FilterMenuButton* filters_ = nullptr;
    PerfFilterPanel* panel_ = nullptr;
    QWidget* noticeSlot_ = nullptr;
    QWidget* notice_ = nullptr;
    std::optional<QString> noticeText_;
    QVBoxLayout* bodySlot_ = nullptr;
    PerfBoardView* board_ = nullptr;
    QWidget* reading_ = nullptr;
    QWidget* empty_ = nullptr;
    int margin_ = -1;
    bool wide_ = false;
    int bodyBuilds_ = 0;
    // What the board's cards were last given: the board (by how often the
    // controller's board changed), the comparison and the width.
    struct ShownBoard {
        int revision = -1;
        bool compare = false;
        bool wide = false;
        bool operator==(const ShownBoard&) const = default;
    };
    int boardRevision_ = 0;
    ShownBoard shownBoard_;
};

// Presents the page full screen: presenting on, the window full screen, the
// presenting route pushed (unless the calling page went meanwhile) and, once
// it is popped, presenting off and the window as it was. A window that cannot
// go full screen presents in the window as it stands. Completes when the
// presenting route is gone.
struct PresentSeams {
    PerformanceController* controller = nullptr;
    PageRouter* router = nullptr;
    WindowPort* window = nullptr;  // none: presents in the window as it stands
};
QFuture<void> presentPerformance(QWidget* context, const PresentSeams& seams);

}  // namespace qrd
