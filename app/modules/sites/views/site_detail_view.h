#pragma once
// The page of one pit: what it owns (its shifts, rate and hours, fleet,
// materials, breaks, tanks, duties, truck class factors and people), how its
// month is running, and which of the thirteen set-up checks it fails, each
// with a door to the screen that changes it. Everything comes from
// SiteDetailController and its memoised overview; the page keeps nothing of
// its own. While the ledger is still being read, or after the server could
// not be reached, the figures say so rather than stand as facts.
//
// Each part is made again only when what it shows changed (a key a part);
// the keyboard goes back to the control of the same name in a part made
// again. A drag past the top of the page refreshes it.
//
// Keyboard: Tab walks Refresh, the header's buttons, then every door of the
// cards and of the checklist in reading order; Enter or Space opens one.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/reactive/workers.h"
#include "app/modules/sites/site_overview.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QGridLayout;

namespace qrd {

class AuthService;
class PanelCard;
class ShellController;
class SiteDetailController;
class SitesController;
class SkeletonSlot;
class StatTile;
class StatStrip;
class BoardCellScope;
class TagChip;

namespace site_detail_page {

// What a door does: its button's label and the screen it opens.
struct Door {
    QString label;
    std::function<void()> open;
};

// The controllers a door calls, and the rights it asks.
struct Doors {
    SitesController* sites = nullptr;
    ShellController* shell = nullptr;  // none: no door into the shell's pages
};

// The door of an owned section, asked at the site; none where no screen
// changes it or the user may not.
std::optional<Door> _doorFor(SiteSection section, const Site& site, const Doors& doors);
// The door of a gap: the logsheet for a pit without shifts or a plan (when
// the shell's sites know the pit's code), else its section's door.
std::optional<Door> _doorForGap(SiteGap gap, const Site& site, const Doors& doors);
// The checks in their order, less those that wait on the ledger while it is unread.
QList<SiteCheck> _answerable(const SiteOverview& overview, bool ledgerUnread);
// "06:00 on 3 Jul", in the time's own zone.
QString _at(const QDateTime& time);
QString _at(const Instant& time);

// The header's state tag: "Set up", "N to check" or "N to fix".
struct StateTag {
    enum class Tone { good, warn, bad };
    QString text;
    Tone tone = Tone::good;
};
StateTag stateTag(const SiteOverview& overview, bool ledgerUnread);

// The owned cards' columns at a width, and each card's width.
int ownedColumns(int width);
int ownedCardWidth(int width);

// The warning triangle and a text, both in the colour given.
class _Warning : public QWidget {
public:
    enum class Tone { warn, bad };
    _Warning(const QString& text, Tone tone, QWidget* parent = nullptr);
    QString text() const;
    Tone tone() const { return tone_; }

private:
    QLabel* text_;
    Tone tone_;
};

// A section's title in capitals over its subtitle.
class _Heading : public QWidget {
public:
    _Heading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};

// The code, the active and state tags, the name and zone, Refresh and, with
// site.manage at the pit, "Edit site" and "Retire" or "Reinstate"; the
// controller's error below.
class _Header : public QWidget {
public:
    _Header(const SiteOverview& overview, bool ledgerUnread, bool refreshing, const std::optional<QString>& error,
            SiteDetailController& detail, const Doors& doors, QWidget* parent = nullptr);
    QPushButton* refresh() const { return refresh_; }
    QPushButton* edit() const { return edit_; }
    QPushButton* retire() const { return retire_; }
    TagChip* activeTag() const { return active_; }
    TagChip* stateTag() const { return state_; }

private:
    QPushButton* refresh_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* retire_ = nullptr;
    TagChip* active_ = nullptr;
    TagChip* state_ = nullptr;
};

// The day and night shifts, how they follow from the two stored numbers,
// and the warning of a length other than 12 hours.
class _ShiftsCard : public QWidget {
public:
    _ShiftsCard(const SiteOverview& overview, const Doors& doors, QWidget* parent = nullptr);
    QPushButton* door() const { return door_; }
    _Warning* warning() const { return warning_; }

private:
    QPushButton* door_ = nullptr;
    _Warning* warning_ = nullptr;
};

// One owned section: its title, count, detail lines and door.
class _OwnedCard : public QWidget {
public:
    _OwnedCard(const SiteOwns& owns, const SiteOverview& overview, const Doors& doors, QWidget* parent = nullptr);
    SiteSection section() const { return section_; }
    QStringList lines() const;  // the detail lines as shown
    QPushButton* door() const { return door_; }
    QLabel* noDoor() const { return noDoor_; }

private:
    SiteSection section_;
    QList<QLabel*> lines_;
    QPushButton* door_ = nullptr;
    QLabel* noDoor_ = nullptr;
};

// The owned cards in rows of one to three equal columns.
class _OwnedWrap : public QWidget {
public:
    _OwnedWrap(const SiteOverview& overview, const Doors& doors, QWidget* parent = nullptr);
    QList<_OwnedCard*> cards() const { return cards_; }
    int columns() const { return columns_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QGridLayout* grid_;
    QList<_OwnedCard*> cards_;
    int columns_ = 0;
};

// A row of stat tiles, at least 140 px each, laid out for the width it has.
class _Strip : public QWidget {
public:
    explicit _Strip(QList<QWidget*> tiles, QWidget* parent = nullptr);
    StatStrip* strip() const { return strip_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BoardCellScope* scope_;
    StatStrip* strip_;
};

// The month's figures: captured and owed shifts, sign-offs, the plan, BCM
// moved against the plan of the same days, meters never read and stops
// open; its skeleton while the ledger is pending.
class _RunningCard : public QWidget {
public:
    _RunningCard(const SiteOverview& overview, bool ledgerPending, bool serverFailed, QWidget* parent = nullptr);
    SkeletonSlot* slot() const { return slot_; }
    // The tile of that label, or none.
    StatTile* tile(const QString& label) const;
    QList<_Warning*> warnings() const { return warnings_; }
    QLabel* note() const { return note_; }

private:
    SkeletonSlot* slot_;
    QList<_Warning*> warnings_;
    QList<StatTile*> tiles_;
    QLabel* note_ = nullptr;
};

// One check: its icon, title, count, why and door (unmet only).
class _CheckRow : public QWidget {
public:
    _CheckRow(const SiteCheck& check, const Site& site, const Doors& doors, QWidget* parent = nullptr);
    SiteGap gap() const { return gap_; }
    QLabel* count() const { return count_; }
    QLabel* why() const { return why_; }
    QPushButton* door() const { return door_; }
    QLabel* noDoor() const { return noDoor_; }

private:
    SiteGap gap_;
    QLabel* count_ = nullptr;
    QLabel* why_ = nullptr;
    QPushButton* door_ = nullptr;
    QLabel* noDoor_ = nullptr;
};

// The unmet checks, then those met under "CHECKED — NONE OF THESE APPLY".
class _ChecklistCard : public QWidget {
public:
    _ChecklistCard(const SiteOverview& overview, bool ledgerUnread, bool serverFailed, const Doors& doors,
                   QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QLabel* ledgerLine() const { return ledger_; }
    QList<_CheckRow*> unmet() const { return unmet_; }
    QList<_CheckRow*> met() const { return met_; }

private:
    QString title_;
    QString subtitle_;
    QLabel* ledger_ = nullptr;
    QList<_CheckRow*> unmet_;
    QList<_CheckRow*> met_;
};

// The loading forms.
class _TileBars : public QWidget {
public:
    explicit _TileBars(int tiles, QWidget* parent = nullptr);
};
class _RunningSkeleton : public QWidget {
public:
    explicit _RunningSkeleton(QWidget* parent = nullptr);
};
class _CardBarsRow : public QWidget {
public:
    explicit _CardBarsRow(QWidget* parent = nullptr);
};
class _PageSkeleton : public QWidget {
public:
    explicit _PageSkeleton(QWidget* parent = nullptr);
};

// The page's scrolling column, at most 1100 px wide and centred: the header,
// the three headings and the four cards.
class _Body : public QWidget {
public:
    _Body(SiteDetailController& detail, const Doors& doors, QWidget* parent = nullptr);
    // The parts for the controller's state now; a part whose inputs did not
    // change is kept.
    void show(const SiteOverview& overview);
    _Header* header() const { return header_; }
    _ShiftsCard* shifts() const { return shifts_; }
    _OwnedWrap* owned() const { return owned_; }
    _RunningCard* running() const { return running_; }
    _ChecklistCard* checklist() const { return checklist_; }
    QScrollArea* scroll() const { return scroll_; }
    // How many parts were made again by the last show.
    int partsMade() const { return made_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    template <class Part, class Make>
    void place(Part*& part, QString& key, const QString& next, int at, Make make);

    SiteDetailController& detail_;
    Doors doors_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    _Header* header_ = nullptr;
    _ShiftsCard* shifts_ = nullptr;
    _OwnedWrap* owned_ = nullptr;
    _RunningCard* running_ = nullptr;
    _ChecklistCard* checklist_ = nullptr;
    QString headerKey_, shiftsKey_, ownedKey_, runningKey_, checklistKey_;
    std::optional<SiteOwned> lastOwned_;
    std::optional<SiteRunning> lastRunning_;
    int made_ = 0;
    std::optional<int> pullFrom_;
};

}  // namespace site_detail_page

class SiteDetailView : public QWidget {
public:
    // `shell`: where the fleet, people and logsheet doors lead (none: no such doors).
    SiteDetailView(SiteDetailController& detail, SitesController& sites, ShellController* shell,
                   QWidget* parent = nullptr);

    // Draws what the controller holds now (changes are drawn on the next
    // turn of the event loop; tests call this to see them at once).
    void renderNow();

    // The skeleton, the empty state or the body shown now. The skeleton and
    // the empty state are none until they first show.
    QWidget* shown() const;
    site_detail_page::_PageSkeleton* skeleton() const { return skeleton_; }
    QWidget* empty() const { return empty_; }
    site_detail_page::_Body* body() const { return body_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRender();
    void render();
    QWidget* makeEmpty();

    SiteDetailController& detail_;
    site_detail_page::Doors doors_;
    Workers workers_;
    QVBoxLayout* column_;
    site_detail_page::_PageSkeleton* skeleton_ = nullptr;
    QWidget* empty_ = nullptr;
    site_detail_page::_Body* body_;
    bool pending_ = false;
};

}  // namespace qrd
