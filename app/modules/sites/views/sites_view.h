#pragma once
// The site list: every pit as a card in a grid of up to four columns, with
// a search, the count and "Add site"; a card tells the pit's shifts, fatigue
// breaks, fleet, rate and its source, and whether it still needs setting up,
// and carries, for whoever may change the pit, its edit, rate-and-hours and
// retire or reinstate actions. A tapped card opens the pit's page.
//
// The page changes in place: a card is made again only when its figures or
// the right at its pit changed; a search keystroke moves the cards it keeps
// and hides the others.
//
// Keyboard: Tab walks the search field, then each card and its actions;
// Enter or Space on a card opens the pit, on an action runs it.
#include <QAbstractButton>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <utility>

#include "app/components/common/section_card.h"
#include "app/core/reactive/workers.h"
#include "app/modules/sites/site_list_rules.h"
#include "app/modules/sites/site_overview.h"
#include "app/theme/app_tokens.h"

class QGridLayout;
class QPainter;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class AuthService;
class SitesController;

namespace sites_view {

// The columns and the card width for the page's width.
inline std::pair<int, int> _grid(int width) { return site_list::gridOf(width); }

// The search, the count and "Add site", on one row from 600 px, else the
// search above a row of the count and the button.
class _Toolbar : public QWidget {
public:
    _Toolbar(SitesController& controller, QWidget* parent = nullptr);
    // The count (a skeleton box while loading) and whether "Add site" shows.
    void update(int visible, bool loading, bool canAdd);
    AppTextField* search() const { return search_; }
    QLabel* count() const { return count_; }
    QWidget* countSkeleton() const { return countSkeleton_; }
    QPushButton* addButton() const { return add_; }
    bool oneRow() const { return oneRow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool oneRow);
    SitesController& controller_;
    AppTextField* search_;
    QLabel* count_;
    QWidget* countSkeleton_;
    QPushButton* add_;
    QWidget* countBox_;
    bool oneRow_ = false;
    bool arranged_ = false;
};

// A shift, break or fact line of a card: a label in capitals in a column of
// its own (62 px for the shifts and breaks, 78 for the facts), then the value
// on one line, cut with an ellipsis. Painted, so that a card is one widget
// and its actions.
struct _ShiftLine {
    static constexpr int kLabelColumn = 62;
    static int height(const AppThemeData& t);
    static void paint(QPainter& p, const AppThemeData& t, const QRect& row, const QString& label, const QString& value,
                      const QColor& ink);
};

// FLEET, RATE and SOURCE, each value in its tone.
struct _Facts {
    static constexpr int kLabelColumn = 78;
    static int height(const AppThemeData& t);
    static void paint(QPainter& p, const AppThemeData& t, const QRect& box, const QList<site_list::Fact>& facts,
                      const QColor& ink);
    // The ink of a tone on a card of that ink.
    static QColor inkOf(const AppThemeData& t, site_list::Tone tone, const QColor& ink);
};

// One pit's card over its figures, painted from them at paint time in the
// theme of the moment; its actions are buttons of their own.
class _SiteCard : public PanelCard {
public:
    struct Actions {
        std::function<void()> open, edit, factors, toggleActive;
    };
    _SiteCard(const SiteCard& card, bool manage, Actions actions, QWidget* parent = nullptr);
    const SiteCard& card() const { return card_; }
    bool manage() const { return manage_; }
    // The card's height at a width, with nothing stretched.
    int heightFor(int width) const;

    // What it shows.
    QString stateText() const;  // "ACTIVE", "RETIRED"
    bool showsSetUp() const { return setUp_; }
    QList<site_list::Line> lines() const { return lines_; }
    QColor lineInk(int index) const;
    std::optional<QString> coverage() const { return coverage_; }
    QList<site_list::Fact> facts() const { return facts_; }
    QColor factInk(const QString& label) const;
    QColor ink() const;
    QList<QAbstractButton*> actions() const { return buttons_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Metrics;
    Metrics metrics(int width) const;
    // The card whole (its surface, texts and tags), drawn once for a size
    // and a theme.
    void paintFace(QPainter& p) const;

    SiteCard card_;
    mutable std::optional<std::pair<int, int>> natural_;  // (width, height) last worked out
    QHash<QString, QPixmap> faces_;  // the last few sizes and themes
    QStringList faceKeys_;
    bool down_ = false;
    bool manage_;
    Actions actions_;
    bool setUp_ = false;
    QList<site_list::Line> lines_;
    std::optional<QString> coverage_;
    QList<site_list::Fact> facts_;
    QList<QAbstractButton*> buttons_;
};

// The cards in rows of the grid's columns, scrolling. Each card keeps its
// height at the card width; a row takes its tallest card's. The
// cards are placed by hand, so a search that hides some and shows others
// lays out nothing else.
class _CardGrid : public QScrollArea {
public:
    explicit _CardGrid(QWidget* parent = nullptr);
    // The cards to show, in order; cards not among them are hidden.
    void show(const QList<_SiteCard*>& cards);
    int columns() const { return columns_; }
    int cardWidth() const { return cardWidth_; }
    QWidget* body() const { return body_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool force);
    QWidget* body_;
    QList<QPointer<_SiteCard>> shown_;
    int columns_ = 0;
    int cardWidth_ = 0;
};

// Six site-card placeholders at the grid's card width.
class _CardsSkeleton : public QWidget {
public:
    explicit _CardsSkeleton(QWidget* parent = nullptr);
    int cardWidth() const { return cardWidth_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QGridLayout* grid_;
    QList<QWidget*> cards_;
    int cardWidth_ = 0;
    int columns_ = 0;
};

}  // namespace sites_view

class SitesView : public QWidget {
public:
    SitesView(SitesController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~SitesView() override;
    void renderNow();

    sites_view::_Toolbar* toolbar() const { return toolbar_; }
    sites_view::_CardGrid* grid() const { return grid_; }
    sites_view::_CardsSkeleton* skeleton() const { return skeleton_; }
    QWidget* empty() const { return empty_; }
    QLabel* emptyText() const { return emptyText_; }
    QWidget* notice() const { return notice_; }
    // The cards shown, in order.
    QList<sites_view::_SiteCard*> cards() const;
    sites_view::_SiteCard* card(const QString& siteId) const;
    // The controls Tab walks, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRender();
    void render();
    void chainTabs();
    void renderNotice();
    void renderEmpty(const QString& text);

    SitesController& controller_;
    AuthService* auth_;
    Workers workers_;
    bool pending_ = false;
    sites_view::_Toolbar* toolbar_;
    QVBoxLayout* noticeHolder_;
    QWidget* notice_ = nullptr;
    QString noticeText_;
    sites_view::_CardGrid* grid_;
    sites_view::_CardsSkeleton* skeleton_;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QVBoxLayout* bodyHolder_;
    QHash<QString, sites_view::_SiteCard*> cards_;  // every card made, by site id
    QStringList shownIds_;
};

}  // namespace qrd
