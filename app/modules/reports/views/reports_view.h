#pragma once
// The page of the shell's reports destination: the catalogue of the reports
// the user's permissions open, grouped by how often each is sent, or one
// report page in its place. A card or a report intent of the shell opens a
// report page; its back action, or the shell's system back while it is
// shown, returns to the catalogue at its top.
//
//   modules.shell.destination(NavId::reports,
//       [](Registry& r, QWidget* parent) { return new ReportsView(parent, &r); }, binding);
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/components/cards/card_tap.h"
#include "app/core/reactive/workers.h"
#include "app/modules/reports/reports_catalogue.h"
#include "app/modules/shell/views/system_back.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class ConIcon;
class Registry;
class RouteOpening;
class WrapLayout;

namespace reports_view {

// What a user without a session holds: every catalogue entry shows.
inline const QSet<QString> kHeldWithoutSession{QStringLiteral("site.read"), QStringLiteral("report.read"),
                                               QStringLiteral("logsheet.capture")};

// The permission set of the signed-in user (the session service's), else
// the fixed set above.
QSet<QString> held(Registry& registry);

// What the page shows for an open report id.
enum class ReportPageKind { catalogue, hourly, utilisation, meters, shift, dieselSheet, dieselSummary };
ReportPageKind pageFor(const std::optional<QString>& openId);

// One cadence group of the catalogue: its entries in catalogue order.
struct CatalogueGroup {
    ReportCadence cadence = ReportCadence::everyHour;
    QList<ReportSpec> entries;
    bool operator==(const CatalogueGroup&) const = default;
};
// The groups of the entries in cadence order; a cadence without entries
// has no group.
QList<CatalogueGroup> groupsOf(const QList<ReportSpec>& entries);

// A card opens when its report is built and carries no note.
bool opens(const ReportSpec& spec);
// Why a card cannot open: its note, else "Not built yet"; none for a card
// that opens.
std::optional<QString> whyNot(const ReportSpec& spec);
// Whether an intent for `id` opens a page: an entry the held set lists,
// built.
bool takes(const QString& id, const QSet<QString>& held);

// 20 px from a page 600 px wide on, else 12 px.
int sideMargin(int pageWidth);
// 340 px from 720 px inside the margins on; below that the whole inner width.
int cardWidth(int innerWidth);

// The group head's key ("reports.group.overAPeriod") and icon asset.
QString groupKey(ReportCadence cadence);
QString iconOf(ReportCadence cadence);

}  // namespace reports_view

// The card of one catalogue entry ("reports.card.<id>"): title, blurb and
// "Open" with an arrow, or the reason it cannot open yet ("reports.why.<id>"),
// painted in the theme's colours of the moment.
// One that opens takes the keyboard and opens on a click, Enter or Space;
// one that cannot open takes no keyboard and does nothing when tapped.
class ReportCard final : public CardTap {
    Q_OBJECT
public:
    ReportCard(const ReportSpec& spec, std::function<void(const ReportSpec&)> onOpen, int width,
               QWidget* parent = nullptr);
    const ReportSpec& spec() const { return spec_; }
    bool opens() const { return opens_; }
    // Why it cannot open, as its "reports.why.<id>" row draws it; empty for
    // a card that opens.
    QString whyText() const;
    void setCardWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ReportSpec spec_;
    bool opens_;
    int width_;
    QWidget* why_ = nullptr;  // the reason row of a card that cannot open
};

// The catalogue: title, subtitle, and the cadence groups with their cards
// wrapped left to right (or "No reports for your role yet.").
class ReportsCatalogue final : public QWidget {
    Q_OBJECT
public:
    ReportsCatalogue(const QList<ReportSpec>& entries, std::function<void(const ReportSpec&)> onOpen,
                     QWidget* parent = nullptr);
    QScrollArea* scroll() const { return scroll_; }
    QList<ReportCard*> cards() const { return cards_; }
    ReportCard* card(const QString& id) const;
    // The side margin and card width of a page width.
    void fit(int pageWidth);
    int fittedWidth() const { return fitted_; }
    void toTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* scroll_;
    QVBoxLayout* body_;
    QList<ReportCard*> cards_;
    int fitted_ = -1;
};

class ReportsView : public QWidget {
    Q_OBJECT
public:
    // registry: where the shell, the session and the controllers are found
    // (none: the program's). routes: how the machine-hours pages open routes.
    explicit ReportsView(QWidget* parent = nullptr, Registry* registry = nullptr,
                         std::shared_ptr<RouteOpening> routes = {});
    ~ReportsView() override;

    const std::optional<QString>& openId() const { return openId_; }
    // Takes the shell's pending report intent and opens it when the held
    // set lists it, built; any other intent is dropped.
    void take();
    // A card's open and the report pages' back action.
    void open(const ReportSpec& spec);
    void back();

    ReportsCatalogue* catalogue() const { return catalogue_; }
    // The report page shown, none on the catalogue.
    QWidget* reportPage() const { return page_; }
    // The kind of the report page shown; none on the catalogue.
    std::optional<reports_view::ReportPageKind> pageKind() const { return pageKind_; }
    bool watchesIntents() const { return watching_; }

private:
    void setOpenId(std::optional<QString> id);
    void present();
    void showCatalogue();
    void showPage(reports_view::ReportPageKind kind);
    QWidget* makePage(reports_view::ReportPageKind kind);
    void retire(QWidget* page);
    void rebuildCatalogue();

    Registry& registry_;
    std::shared_ptr<RouteOpening> routes_;
    std::optional<QString> openId_;
    QString lastOpened_;  // the id of the last report page made
    bool mounted_ = false;
    bool watching_ = false;
    QSet<QString> catalogueHeld_;
    QVBoxLayout* box_ = nullptr;
    QPointer<ReportsCatalogue> catalogue_;
    QPointer<QWidget> page_;
    QPointer<SystemBack> systemBack_;  // the shown page's place on the shell's back stack
    std::optional<reports_view::ReportPageKind> pageKind_;
    Workers workers_;
};

}  // namespace qrd
