#pragma once
// What the three role boards share: the reuse cache that keeps a built card
// while its inputs are equal, the open-page flags worked out once, the
// board's hour rules, the chart point of an hour summary, and the wrapper
// that keeps a card at its natural height inside a stretched row.
//
//   BoardReuse reuse_{QStringLiteral("build.dash.")};
//   QWidget* card = reuse_.get(QStringLiteral("downtime"), ReuseInputs::of(minutes, loss),
//                              [&] { return new DowntimeCard(minutes, loss); });
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/core/instant.h"
#include "app/core/shell/nav.h"
#include "app/core/shift_window.h"
#include "app/modules/logsheet/pace_math.h"

class QVBoxLayout;

namespace qrd {

// A list of values compared element by element, each by its own equality.
class ReuseInputs {
public:
    ReuseInputs() = default;
    template <class... T>
    static ReuseInputs of(const T&... values) {
        ReuseInputs inputs;
        (inputs.items_.push_back(std::make_shared<Held<T>>(values)), ...);
        return inputs;
    }
    qsizetype size() const { return qsizetype(items_.size()); }
    bool operator==(const ReuseInputs& other) const;

private:
    struct Item {
        virtual ~Item() = default;
        virtual bool equals(const Item& other) const = 0;
    };
    template <class T>
    struct Held final : Item {
        explicit Held(const T& v) : value(v) {}
        bool equals(const Item& other) const override {
            const auto* same = dynamic_cast<const Held<T>*>(&other);
            return same && same->value == value;
        }
        T value;
    };
    std::vector<std::shared_ptr<const Item>> items_;
};

// A board's cache of built pieces by key: a piece is made again only when
// its inputs differ from the stored ones (or it has gone with its parent).
// While timing is on each making notes "<prefix><key>" with its time.
class BoardReuse {
public:
    // "build.dash.ss.", "build.dash.clerk." or "build.dash.".
    explicit BoardReuse(QString prefix);

    QWidget* get(const QString& key, const ReuseInputs& inputs, const std::function<QWidget*()>& make);
    // As get, but a piece already made takes changed inputs in place when
    // `update` can (it answers false when the piece's parts would change):
    // the piece is made anew only then.
    QWidget* get(const QString& key, const ReuseInputs& inputs, const std::function<QWidget*()>& make,
                 const std::function<bool(QWidget*)>& update);
    // The piece stored under a key, whatever its inputs; none when gone.
    QWidget* held(const QString& key) const;
    // How many pieces were made, in all and under a key (tests, bench).
    int makes() const { return makes_; }
    int makesOf(const QString& key) const { return makesByKey_.value(key); }
    // How often a piece took new inputs in place, in all and under a key.
    int updates() const { return updates_; }
    int updatesOf(const QString& key) const { return updatesByKey_.value(key); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    const QString& prefix() const { return prefix_; }
    // The timing line of a making.
    static QString timingLine(const QString& prefix, const QString& key, qint64 microseconds);

private:
    struct Entry {
        ReuseInputs inputs;
        QPointer<QWidget> piece;
    };
    QString prefix_;
    std::map<QString, Entry> entries_;
    QHash<QString, int> makesByKey_;
    int makes_ = 0;
    QHash<QString, int> updatesByKey_;
    int updates_ = 0;
};

// The board's open-page flags: each destination's flag is read from the
// shell on first use and kept for the board's life.
class OpenFlags {
public:
    using Source = std::function<bool(NavId)>;
    explicit OpenFlags(Source source) : source_(std::move(source)) {}
    bool canOpen(NavId id);

private:
    Source source_;
    std::map<NavId, bool> known_;
};

namespace board_kit {

// The shift supervisor's hour: the current hour while the window is live,
// else the start of the window's last hour.
Instant boardHour(bool live, const Instant& hourNow, const ShiftWindow& window);
// The tally clerk's hour: the current hour while the window is live, else
// the window's end less one hour.
Instant hourInView(bool live, const Instant& hourNow, const ShiftWindow& window);

// The chart column of an hour: label the hour (two digits), tip
// "HH:MM – HH:MM" in local time, BCM, target, state and loads.
HourPoint point(const HourSummary& summary);
HourPointState pointState(HourState state);

}  // namespace board_kit

// The chart points of the hour summaries last converted, kept while the
// aggregate hands over the same list (held by identity, not compared).
class PointsMemo {
public:
    const QList<HourPoint>& of(const QList<HourSummary>& summaries);
    int conversions() const { return conversions_; }

private:
    std::optional<QList<HourSummary>> summaries_;
    QList<HourPoint> points_;
    int conversions_ = 0;
};

// What a board is built with: the page's scope controller and where the
// shell says which destinations it shows.
class DashboardScopeController;
class Registry;
struct BoardContext {
    DashboardScopeController& c;
    OpenFlags::Source canOpen{};
    // Where the shell, session and sync services are found; none: the program's registry.
    Registry* registry = nullptr;
    // Switches the shell to the logsheet at that hour of that site.
    std::function<void(const QDateTime& hour, const QString& siteCode)> showLogsheetFor{};
    // The control the board's own follow on the keyboard's path (the strip's last).
    std::function<QWidget*()> keysBefore{};
};

// Keeps its child at the child's natural height for the offered width (at
// least the height it is given itself), capped at `maxHeight` (none: no
// cap), and clips what lies below; tells `onLaidOut` the child's natural
// height after each layout.
class NaturalHeight : public QWidget {
    Q_OBJECT
public:
    using LaidOut = std::function<void(double)>;
    NaturalHeight(QWidget* child, std::optional<double> maxHeight, LaidOut onLaidOut, QWidget* parent = nullptr);

    // A new cap and callback (the same cap lays nothing out again).
    void setCap(std::optional<double> maxHeight, LaidOut onLaidOut);
    QWidget* child() const { return child_; }
    std::optional<double> maxHeight() const { return maxHeight_; }
    // The child's height at the current width, as last laid out.
    int natural() const { return natural_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> child_;
    std::optional<double> maxHeight_;
    LaidOut onLaidOut_;
    int natural_ = 0;
};

// A column of pieces, `spacing` apart, stretched to its width: a new list
// puts the pieces in its order, and a piece that left the list is dropped
// at once (the reuse cache, which holds it by a guarded pointer, makes it
// again should it come back). The same list again changes nothing.
class PieceColumn : public QWidget {
    Q_OBJECT
public:
    PieceColumn(const QString& name, int spacing, QWidget* parent = nullptr);
    void setPieces(const QList<QWidget*>& pieces);
    QList<QWidget*> pieces() const;

private:
    QVBoxLayout* column_;
    QList<QPointer<QWidget>> pieces_;
};

namespace board_kit {
// The board's body: an empty column the cards go into, the board named.
QVBoxLayout* bodyColumn(QWidget* board, const QString& name);
// A piece kept at its natural height inside a stretched row: no cap, the height ignored.
NaturalHeight* fit(QWidget* piece);
// The last control of `part` that Tab reaches, in the keyboard's order; none without one.
QWidget* lastStopIn(QWidget* part);
// The control that Tab reaches just before the first of `part`'s, outside it; none without one.
QWidget* stopBefore(QWidget* part);
// Puts the controls of `part` that Tab reaches, in their order, right after
// `before` on the keyboard's path.
void chainAfter(QWidget* before, QWidget* part);
// A box `width` wide around `child`, its size hint that width too (a card's
// header places its trailing part at its hint): the child is held to it.
QWidget* widthBox(QWidget* child, int width, const QString& name);
}  // namespace board_kit

}  // namespace qrd
