#pragma once
// The card kit's open stops. A row: the stop glyph, the fleet number (or
// "Whole site"), the cause, how long it has been down (running with a
// clock) and since when, what happened and the comments, with an optional
// Resume button and a menu holding "Correct this stop…"; narrow or wide by
// the width it is given. The list: the open stops of the scope (whole-site
// ones first), then older stops never closed under "Unclosed since" day
// headings, up to a limit with a more-line; or its empty line; or its
// loading form.
//
//   auto* row = new OpenStopRow({.stop = stop, .clock = &scope.nowRx, .machine = machine,
//                                .onResume = [&] { resume(stop); }});
//   auto* list = new OpenStopList({.stops = stops, .machines = machines, .clock = &scope.nowRx,
//                                  .emptyText = "Nothing is stopped.", .limit = 5});
//   list->setOptions(next);   // rows of unchanged stops stay; a clock tick changes only durations
#include <QAction>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/core/reactive/observable.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qrd {

class CardTap;

struct OpenStopRowOptions {
    Downtime stop{};
    Instant now{};                              // the time durations run to without a clock
    const Observable<Instant>* clock = nullptr;  // when given, durations follow it
    std::optional<Machine> machine{};
    std::function<void()> onTap{};
    std::function<void()> onResume{};
    std::function<void()> onCorrect{};
    bool markWholeSite = false;  // a whole-site stop in the strong tint
    bool inset = false;          // inside a card: a tinted box; else a panel of its own
    bool pending = false;        // the machine is not loaded yet: a placeholder for its fleet number
};

class OpenStopRow : public QWidget {
    Q_OBJECT
public:
    using Options = OpenStopRowOptions;
    explicit OpenStopRow(Options o, QWidget* parent = nullptr);

    // Narrow or wide at a width: with actions, on a screen 720 wide or more,
    // narrow under 560, and on a narrower screen always; without, narrow
    // under 300. An unbounded width is never narrow.
    static bool narrowAt(int width, int screenWidth, bool actions);
    // "HH:mm" of the start under 24 hours before `now`; else the day, a
    // blank and "HH:mm".
    static QString sinceWords(const Downtime& stop, Instant now);

    // "Whole site", the fleet number, or "—" for an unknown machine.
    QString fleetNo() const;
    QString title() const { return fleetNo(); }
    // "1h 5m · since 07:40".
    QString runningLine() const;
    QString durationText() const;
    bool narrow() const { return narrow_; }
    bool strong() const;
    Instant now() const;
    const Options& options() const { return o_; }
    QPushButton* resumeButton() const { return resume_; }
    QToolButton* menuButton() const { return menu_; }
    QAction* correctAction() const { return correct_; }
    CardTap* tapSurface() const { return tap_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeByWidth(int width);
    void takeTime();
    Options o_;
    bool narrow_ = false;
    CardTap* tap_ = nullptr;
    QWidget* time_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* since_ = nullptr;
    QWidget* actions_ = nullptr;
    QHBoxLayout* top_ = nullptr;
    QHBoxLayout* second_ = nullptr;
    QPushButton* resume_ = nullptr;
    QToolButton* menu_ = nullptr;
    QAction* correct_ = nullptr;
};

struct OpenStopListOptions {
    QList<Downtime> stops{};
    QList<Downtime> olderStops{};
    QHash<QString, Machine> machines{};
    const Observable<Instant>* clock = nullptr;
    std::function<void(const Downtime&)> onOpen{};
    QString emptyText{};
    bool inset = true;
    int limit = 12;  // negative counts as 0
    std::optional<QString> heading{};
    QString headingKey{};
    std::function<bool(const QString& machineId)> isPending{};
    std::optional<int> skeletonRows{};
    bool actions = false;
};

class OpenStopList : public QWidget {
    Q_OBJECT
public:
    using Options = OpenStopListOptions;
    explicit OpenStopList(Options o, QWidget* parent = nullptr);

    // The open stops in display order: whole-site stops first, each group by
    // its start, earliest first.
    static QList<Downtime> order(const QList<Downtime>& stops);
    // "Mon 3 Feb": the local start day.
    static QString sinceDay(const Downtime& stop);
    // The loading form: two placeholder rows, with room for a Resume button
    // when `actions` is set, following the idle clock.
    static OpenStopList* skeleton(bool actions = false, bool inset = true, QWidget* parent = nullptr);
    // The placeholder's clock: fixed at 1 January 2000.
    static const Observable<Instant>& idleClock();

    const Options& options() const { return o_; }
    // New stops, machines or clock: rows of unchanged stops stay, headings
    // and the more-line take their texts; only what comes or goes is made
    // or dropped.
    void setOptions(const Options& o);
    QList<OpenStopRow*> rows() const;
    bool isPlaceholder() const { return o_.skeletonRows.has_value(); }

private:
    struct Built {
        QString id;
        Downtime stop;
        std::optional<Machine> machine;
        bool pending = false;
        QPointer<OpenStopRow> row;
    };
    void build();
    QLabel* headingLabel(const QString& text, const QString& key);
    Options o_;
    QVBoxLayout* column_ = nullptr;
    QList<Built> rows_;
    QHash<QString, QPointer<QLabel>> headings_;
    QPointer<QLabel> more_;
    QPointer<QWidget> empty_;
};

// The loading form of one row: the row's shape with placeholders, narrow or
// wide as the row would be, with room for a Resume button with `actions`.
class OpenStopRowSkeleton : public QWidget {
    Q_OBJECT
public:
    OpenStopRowSkeleton(bool inset, bool actions, QWidget* parent = nullptr);
    // The height of a filled button in the theme of `context`.
    static int resumeHeight(const QWidget* context);
    bool narrow() const { return narrow_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool inset_, actions_;
    bool narrow_ = false;
    QWidget* time_ = nullptr;
    QWidget* button_ = nullptr;
    QHBoxLayout* top_ = nullptr;
    QHBoxLayout* second_ = nullptr;
};

}  // namespace qrd
