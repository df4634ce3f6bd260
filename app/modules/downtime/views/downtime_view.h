#pragma once
// The downtime page: for the site and window of the shell filter, what is
// down now, the stops of the shift or period, where the time went and, with
// one machine picked, that machine's history. A user with capture rights
// logs, resumes, corrects and voids stops from it. The page holds no state
// of its own beyond which actions are running: everything comes from the
// DowntimeController, and the page rebuilds whenever what it reads changes.
//
//   auto* page = new DowntimeView(registry.find<DowntimeController>(), {}, parent);
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>

#include "app/modules/downtime/downtime_history.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"
#include "app/core/machine_buckets.h"
#include "app/records/records.h"

class QScrollArea;
class QVBoxLayout;

namespace qrd {

class DowntimeController;
class DowntimeFilterDropdown;
class DowntimeFilterPanel;
class ShellController;

// The dialogs behind the page's actions. Each opens its dialog over the
// page's window, passes the answer to the controller and calls `done` once
// the dialog and the command are over (also when the dialog is cancelled).
struct DowntimeDialogs {
    using Done = std::function<void()>;
    // A stop to correct, or none to log a new one.
    std::function<void(QWidget*, DowntimeController&, const std::optional<Downtime>&, Done)> editStop{};
    std::function<void(QWidget*, DowntimeController&, const Downtime&, Done)> resume{};
    std::function<void(QWidget*, DowntimeController&, const Downtime&, Done)> voidStop{};

    // The program's own dialogs.
    static DowntimeDialogs program();
};

// The closed stops' column widths for a grid `room` wide while the user has
// stored none: each column at its own width (its compact one on a compact
// page) and "WHAT HAPPENED" filling the rest, never under 280. Short of room
// for that, the other columns give way toward their compact widths; in a
// grid too narrow even then, the grid scrolls sideways.
QList<int> closedColumnWidths(int room, bool compact);

class DowntimeView : public QWidget {
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kSideWidth = 300;
    static constexpr int kCompactBelow = 900;

    // shell: whose filter the page follows (none: the controller follows it).
    DowntimeView(DowntimeController& controller, DowntimeDialogs dialogs = DowntimeDialogs::program(),
                 QWidget* parent = nullptr, ShellController* shell = nullptr);
    ~DowntimeView() override;

    bool wide() const { return wide_; }
    bool compact() const { return compact_; }
    // Whether an action is running (its button shows a spinner and takes no
    // presses): "log", "resume.<id>", "correct.<id>", "void.<id>".
    bool busy(const QString& action) const { return busy_.contains(action); }
    // Builds the page again now instead of at the next turn of the event loop.
    void rebuildNow();
    DowntimeFilterPanel* sidePanel() const { return side_; }
    DowntimeFilterDropdown* filterDropdown() const { return dropdown_; }

    // The page's actions.
    void log();
    void resume(const Downtime& stop);
    void correct(const Downtime& stop);
    void voidStop(const Downtime& stop);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();
    void run(const QString& key, const std::function<void(DowntimeDialogs::Done)>& action);
    void buildContent();
    QWidget* dayCard(const DowntimeDay& day, bool picked, const std::optional<QString>& refusal);
    void layDays(const QList<DowntimeDay>& days, bool picked, const std::optional<QString>& refusal);

    // A day card as it was made, with what each row shows: a row whose
    // stop shows the same is kept as it is when its day's card is shown
    // again, and a card whose rows all show the same is kept whole.
    struct DayRow {
        QString title, filedBy;
        std::optional<Machine> machine;
        bool mayCorrect = false, mayVoid = false;
        bool operator==(const DayRow&) const = default;
    };
    struct DayPart {
        DowntimeDay day;
        QList<DayRow> rows;
        bool picked = false;
        std::optional<QString> refusal;
        QPointer<QWidget> card;
        bool shows(const DayPart& other) const;
        // Whether the row of the other's i-th span shows the same here.
        bool showsRow(const DayPart& other, qsizetype i) const;
    };
    DayPart dayPart(const DowntimeDay& day, bool picked, const std::optional<QString>& refusal) const;

    // A part above or under the day cards as it was made, with the key of
    // what it shows: built again only when its key changes.
    struct KeptPart {
        QPointer<QWidget> widget;
        std::any key;
    };
    template <class Key>
    QWidget* keptPart(const QString& name, const Key& key, const std::function<QWidget*()>& build);

    // Everything the parts above and under the day cards are made from:
    // what the controller holds, the window, the rights, the page's width
    // and running actions. Equal to the last build's, they stay as they are.
    struct HeadKey {
        QList<Site> sites;
        QList<Machine> machines;
        QList<AppUser> users;
        QList<UserSite> userSites;
        QList<Shift> shifts;
        QList<Downtime> stops;
        bool loading = false;
        std::optional<QString> error, notice;
        // The focus follows a scrubbed time; the counted window, the shell's hour.
        QDateTime now, focus, countedStart, countedEnd;
        QString machineNarrowing;
        std::optional<MachineBucket> classNarrowing;
        bool canCapture = false;
        QList<bool> rights;
        QSet<QString> busy;
        bool wide = false, compact = false;
        int width = 0;
        int widthsRevision = 0;
        bool operator==(const HeadKey&) const = default;
    };
    HeadKey headKey() const;

    DowntimeController& controller_;
    DowntimeDialogs dialogs_;
    QSet<QString> busy_;
    bool wide_ = false;
    bool compact_ = false;
    bool scheduled_ = false;
    bool built_ = false;
    QScrollArea* sideScroll_ = nullptr;
    DowntimeFilterPanel* side_ = nullptr;
    DowntimeFilterDropdown* dropdown_ = nullptr;
    QScrollArea* mainScroll_ = nullptr;
    QPointer<QWidget> content_;
    // The content's three columns: the parts above the day cards, the
    // period's day cards (newest day first, kept between rebuilds) and the
    // parts under them.
    QPointer<QWidget> head_, days_, tail_;
    std::optional<HeadKey> headBuilt_;
    QHash<QDateTime, DayPart> dayParts_;
    QHash<QString, KeptPart> keptParts_;
    QSet<QString> partsUsed_;
    // Counts the builds: the key of a part made again on every one.
    int builds_ = 0;
};

}  // namespace qrd
