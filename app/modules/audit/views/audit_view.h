#pragma once
// The audit page: what the server's checks found in the record for a day,
// a week or a month. A floating header with the open, serious and explained
// counts and the time of the read; a filter button with its tags and panel
// (period and steps, which findings to show, serious only, sites); the tabs
// Overview, Figures, Procedure and Books; the overview's tiles, its table by
// site and its list of the checks that found something; and on each other
// tab the cards of its checks (audit_findings.h) and the checks that found
// nothing.
//
// The page holds no state of its own: everything comes from the one
// AuditController, and each control calls one of its operations or writes
// one of its values. A change updates the parts whose inputs changed, each
// kept by a key; a tab's cards are made anew only when the tab is.
//
//   auto* page = new AuditView(registry.find<AuditController>(), parent);
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/audit/audit_figures.h"
#include "app/modules/audit/audit_finding.h"
#include "app/modules/performance/performance_figures.h"
#include "app/records/site.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QGridLayout;

namespace qrd {

class AuditController;
class FilterMenuButton;
class ProgressRing;
class StepButton;
class StatTile;
class _CheckCard;
class SegmentedRowBase;

namespace audit_view {

inline constexpr int kSideMarginsFrom = 600;
inline constexpr int kWideFrom = 1100;
inline constexpr int kFourTilesFrom = 700;
inline constexpr int kFilterCompactBelow = 520;
inline constexpr int kBySiteWidth = 520;
inline constexpr int kTabsMaxWidth = 560;

inline const QString kChecking = QStringLiteral("Checking the record\u2026");

// The body's side margins at a page width: 20 from 600, else 12.
int sideMargin(int width);
// Whether the overview puts "By site" and "What was found" side by side.
bool isWide(int width);
// Stat tiles to a run: four from 700, else two.
int tilesPerRun(int width);
// A tile's width with n to a run, 12 apart.
double tileWidth(int width, int perRun);

// "Audit · Week of 9 Mar 2026".
QString titleText(const QString& windowLabel);
// "Checking the record…" before the first good read; after it
// "7 open · 2 serious · 3 explained", with " · as of 06:05" when read.
QString statusText(bool loaded, const AuditSummary& summary, const std::optional<Instant>& readAt);
// The filter button's tags.
QStringList tagsFor(const AuditController& controller, bool compact);
// "The week before", "The month after".
QString stepTooltip(PerfPeriod period, bool later);
// "Figures 4", or the bare label before a read or with nothing open.
QString tabLabel(AuditTab tab, bool loaded, int open);
// The tab of the first check, in the summary's order, with an open serious
// finding; figures when none has one.
AuditTab _firstTabWith(const AuditSummary& summary);
// "2 of 3": the clean site tallies of all.
QString cleanSites(const AuditSummary& summary);
// The small muted line under a check of "What was found".
QString checkLine(const AuditCheckCount& count);
// "Nothing found. Every check ran across week of 9 mar 2026 and came back clean."
QString nothingFound(const QString& windowLabel);
// The empty card of a tab by show.
QString emptyText(AuditShow show, AuditTab tab);
// "Also checked, nothing open: a; b." (empty when there is no such line).
QString alsoChecked(AuditShow show, const std::optional<QString>& openCode, const QList<AuditCheck>& quiet);
// The checks of the tab in the catalogue's order, split into those with
// findings in `listed` (with them, in the list's order) and the quiet ones.
struct TabGroups {
    QList<std::pair<AuditCheck, QList<AuditFinding>>> shown;
    QList<AuditCheck> quiet;
};
TabGroups tabGroups(AuditTab tab, const QList<AuditFinding>& listed);

// What the part under the tabs is made from; the same key, the same part.
struct BodyKey {
    enum class Kind { none, reading, overview, tab };
    Kind kind = Kind::none;
    AuditTab tab = AuditTab::overview;
    AuditSummary summary;
    QString windowLabel;
    QList<Site> sites;
    bool wide = false;
    int perRun = 4;
    bool operator==(const BodyKey&) const = default;
};

}  // namespace audit_view

// The title line, status line and refresh button.
class _Header : public QWidget {
public:
    explicit _Header(AuditController& controller, QWidget* parent = nullptr);
    void refresh();
    QLabel* title() const { return title_; }
    QLabel* status() const { return status_; }
    QAbstractButton* refreshButton() const;

private:
    AuditController& controller_;
    QLabel* title_;
    QLabel* status_;
    class _RefreshButton* refresh_;
};

// The content of the filter drop-down; it follows the controller itself.
class _FilterPanel : public QWidget {
public:
    explicit _FilterPanel(AuditController& controller, QWidget* parent = nullptr);
    void refresh();
    StepButton* earlier() const { return prev_; }
    StepButton* later() const { return next_; }
    QPushButton* now() const { return now_; }
    QWidget* sites() const { return sites_; }

private:
    void buildSites();
    AuditController& controller_;
    QWidget* periodBox_;
    QWidget* showBox_;
    StepButton* prev_;
    StepButton* next_;
    QLabel* window_;
    QPushButton* now_;
    QAbstractButton* serious_;
    QWidget* sites_;
    QVBoxLayout* sitesColumn_;
    QAbstractButton* allSites_ = nullptr;
    // The sites the panel's rows were made for.
    std::optional<QList<Site>> sitesShown_;
};

// The "Filters" button with its tags, opening the panel under it.
class _FilterButton : public QWidget {
public:
    explicit _FilterButton(AuditController& controller, QWidget* parent = nullptr);
    void refresh();
    FilterMenuButton* button() const { return button_; }
    _FilterPanel* panel() const { return panel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FilterMenuButton* button_;
    _FilterPanel* panel_;
};

// The tab choice with the open counts.
class _Tabs : public QWidget {
public:
    explicit _Tabs(AuditController& controller, QWidget* parent = nullptr);
    void refresh();
    SegmentedRowBase* row() const { return row_; }
    QStringList labels() const { return labels_; }

private:
    AuditController& controller_;
    SegmentedRowBase* row_ = nullptr;
    QStringList labels_;
    AuditTab shown_ = AuditTab::overview;
};

// "By site": the site tallies as a table 520 wide at least.
class _BySite : public QWidget {
public:
    _BySite(AuditController& controller, const AuditSummary& summary, QWidget* parent = nullptr);
};

// "What was found": the checks that found something.
class _ByCheck : public QWidget {
public:
    _ByCheck(AuditController& controller, const AuditSummary& summary, const QString& windowLabel,
             QWidget* parent = nullptr);
};

// The overview tab: four tiles, then "By site" and "What was found".
class _Overview : public QWidget {
public:
    _Overview(AuditController& controller, bool wide, int width, QWidget* parent = nullptr);
    QList<StatTile*> tiles() const { return tiles_; }

private:
    QList<StatTile*> tiles_;
};

// One of the tabs Figures, Procedure and Books: a card per check that
// found something, in the catalogue's order, and the quiet checks named.
class _TabList : public QWidget {
public:
    _TabList(AuditController& controller, AuditTab tab, QWidget* parent = nullptr);
    // What the controller lists now: cards of a code are kept (with their
    // shown rows) and take their findings in place.
    void refresh();
    // As if made anew: each card's rows back to 20, each closed.
    void startAgain();
    AuditTab tab() const { return tab_; }
    QList<_CheckCard*> cards() const;

private:
    AuditController& controller_;
    AuditTab tab_;
    QVBoxLayout* column_;
    QPointer<QWidget> only_, empty_;
    QPointer<QLabel> also_;
    QHash<QString, _CheckCard*> cards_;
    QList<QString> order_;
    std::optional<QString> onlyShown_;
    QString emptyShown_, alsoShown_;
};

// The skeleton while the first read runs.
class _Reading : public QWidget {
public:
    explicit _Reading(int width, QWidget* parent = nullptr);
};

class AuditView : public QWidget {
public:
    explicit AuditView(AuditController& controller, QWidget* parent = nullptr);
    ~AuditView() override;

    // Builds what changed now instead of at the next turn of the event loop.
    void renderNow();
    AuditController& controller() const { return controller_; }
    _Header* header() const { return header_; }
    _FilterButton* filters() const { return filters_; }
    _Tabs* tabs() const { return tabs_; }
    QScrollArea* scroll() const { return scroll_; }
    // The part under the tabs: _Reading, _Overview, _TabList or none.
    QWidget* body() const { return body_; }
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void schedule();
    void render();
    // Puts the part under the tabs; the part before is deleted, or hidden
    // when it is a tab's list, kept for the next visit of its tab.
    void placeBody(QWidget* body);

    AuditController& controller_;
    _Header* header_;
    _FilterButton* filters_;
    _Tabs* tabs_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QPointer<QWidget> notice_;
    QString noticeText_;
    QPointer<QWidget> body_;
    std::optional<audit_view::BodyKey> bodyKey_;
    // The lists of the tabs shown so far: a tab visited again takes its
    // list back and updates it in place rather than making every row anew.
    QHash<int, QPointer<_TabList>> lists_;
    bool wide_ = false;
    bool scheduled_ = false;
};

}  // namespace qrd
