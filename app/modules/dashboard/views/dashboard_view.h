#pragma once
// The dashboard destination's page: the filter strip pinned on top, then in
// one scrolling body the offline notice, the board of the filter's variant
// (or, with no site to show, the empty state) and the as-of footer. Pulling
// the body down past its top (a drag, or the wheel) refreshes the scope; the
// indicator goes at once while the refresh runs on. The page owns no
// figures: everything comes from the dashboard's scope controller, which
// counts as shown from the page's first frame until it closes.
//
//   auto* page = new DashboardView(registry.find<DashboardScopeController>(), registry, parent);
//
// The page is built once; each part changes in place and is made anew only
// when its key does (the board by its kind, the empty state by its form).
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/core/reactive/registry.h"
#include "app/modules/dashboard/dashboard_filter.h"
#include "app/modules/dashboard/dashboard_variant.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AsOfCaption;
class DashboardScopeController;
class DashboardStripElement;
class PinnedStripHeader;
class ShimmerScope;

namespace dashboard_page {

enum class BoardKind { none, mineManager, shiftSupervisor, tallyClerk };

// The board for the variant while a site resolves or the roster loads or is
// ready; none (the empty state) otherwise.
BoardKind boardFor(DashboardVariant variant, bool siteResolved, RosterState rosterState);

// The empty state's icon and title by roster state.
struct NoSitesForm {
    QString icon;
    QString title;
    bool operator==(const NoSitesForm&) const = default;
};
NoSitesForm noSitesFormOf(RosterState rosterState);

inline const QString kOffline = QStringLiteral("Showing the last synced copy; could not reach the server");
// How far the body is pulled past its top before it refreshes.
inline constexpr double kPullToRefresh = 72;
// A wheel notch pulls this far.
inline constexpr double kWheelPull = 36;
inline constexpr double kIndicatorStroke = 2.5;
inline constexpr int kNoSitesPadding = 48;

}  // namespace dashboard_page

// The pull's round indicator: an arc that closes as the pull nears its
// refresh point.
class PullIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 36;
    explicit PullIndicator(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }
    double stroke() const { return dashboard_page::kIndicatorStroke; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_ = 0;
};

class DashboardView : public QWidget {
    Q_OBJECT
public:
    using BoardKind = dashboard_page::BoardKind;

    DashboardView(DashboardScopeController& controller, Registry& registry, QWidget* parent = nullptr);
    ~DashboardView() override;

    DashboardScopeController& controller() const { return c_; }
    DashboardStripElement* strip() const { return strip_; }
    PinnedStripHeader* stripHeader() const { return header_; }
    QScrollArea* body() const { return body_; }
    ShimmerScope* shimmer() const { return shimmer_; }
    PullIndicator* indicator() const { return indicator_; }
    // The board shown (none while the empty state shows) and its kind.
    QWidget* board() const { return board_; }
    BoardKind boardKind() const { return kind_; }
    QWidget* noSites() const { return noSites_; }
    QWidget* offlineNotice() const { return notice_; }
    AsOfCaption* footer() const { return footer_; }
    // How often the board was made (tests, bench).
    int boardBuilds() const { return boardBuilds_; }

    // The pull's action: a refresh without waiting for it.
    void pullRefresh();
    // Pulls the body by that many pixels past its top and lets go.
    void pullBy(double pixels);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySpacing();
    void showBoard();
    void showOffline();
    void showFooter();
    bool atTop() const;
    void pulling(double pixels);
    void letGo();
    void placeIndicator();

    DashboardScopeController& c_;
    Registry& registry_;
    DashboardStripElement* strip_;
    PinnedStripHeader* header_;
    ShimmerScope* shimmer_;
    QScrollArea* body_;
    QVBoxLayout* column_;
    QWidget* noticeBox_;
    QWidget* notice_ = nullptr;
    QWidget* boardBox_;
    QVBoxLayout* boardSlot_;
    QWidget* board_ = nullptr;
    QWidget* noSites_ = nullptr;
    std::optional<dashboard_page::NoSitesForm> noSitesForm_;
    BoardKind kind_ = BoardKind::none;
    bool kindShown_ = false;
    QWidget* footerBox_;
    AsOfCaption* footer_ = nullptr;
    PullIndicator* indicator_;
    std::optional<double> dragFrom_;
    double pulled_ = 0;
    double wheelPulled_ = 0;
    double margin_ = -1;
    double gap_ = -1;
    int boardBuilds_ = 0;
};

}  // namespace qrd
