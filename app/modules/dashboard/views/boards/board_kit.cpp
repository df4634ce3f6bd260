/*
 * Serves a board with widgets that outlive a single refresh, plus the hour, chart point, layout
 * and keyboard helpers its cards share. BoardReuse keeps each built widget under a key and
 * compares the stored inputs with the new ones to choose between handing it back, updating it in
 * place and making it again. It holds widgets by guarded pointers, so a piece deleted elsewhere,
 * as PieceColumn does with pieces that leave its list, simply counts as absent on the next
 * request. NaturalHeight measures its child through board_frame::heightAt and measures again
 * whenever the child posts a layout request.
 */
#include "app/modules/dashboard/views/boards/board_kit.h"

#include <QHBoxLayout>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/perf.h"
#include "app/modules/dashboard/views/board_frame.h"
#include "app/modules/logsheet/logsheet_rules.h"

namespace qrd {

// ---- the reuse cache ----

bool ReuseInputs::operator==(const ReuseInputs& other) const {
    if (items_.size() != other.items_.size()) return false;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The comparison goes by position, and equals() casts to the held type first, so values of
        // different types at the same place are unequal. Two empty lists are equal.
        if (!items_[i]->equals(*other.items_[i])) return false;
    }
    return true;
}

BoardReuse::BoardReuse(QString prefix) : prefix_(std::move(prefix)) {}

QString BoardReuse::timingLine(const QString& prefix, const QString& key, qint64 microseconds) {
    return prefix + key + QStringLiteral(" us=") + QString::number(microseconds);
}

// A stored piece is handed back only if it still exists and its inputs match. Otherwise the entry
// is overwritten, but the earlier widget is not deleted here: whoever shows it has to do that.
QWidget* BoardReuse::get(const QString& key, const ReuseInputs& inputs, const std::function<QWidget*()>& make) {
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.piece && found->second.inputs == inputs) return found->second.piece;
    QElapsedTimer timer;
    if constexpr (Perf::enabled) timer.start();
    QWidget* piece = make();
    if constexpr (Perf::enabled) Perf::note(timingLine(prefix_, key, timer.nsecsElapsed() / 1000));
    // The inputs are copied along with a guarded pointer, so a piece that dies with its parent
    // leaves an entry that no longer matches and is made again.
    entries_[key] = Entry{inputs, piece};
    ++makes_;
    makesByKey_[key] += 1;
    return piece;
}

QWidget* BoardReuse::get(const QString& key, const ReuseInputs& inputs, const std::function<QWidget*()>& make,
                         const std::function<bool(QWidget*)>& update) {
    // Tries the cheapest way first: equal inputs, then an update in place, then a new piece. An
    // empty `update` makes this the same as the plain get().
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.piece && update) {
        if (found->second.inputs == inputs) return found->second.piece;
        if (update(found->second.piece)) {
            // Stored only after the update succeeded. A refused update leaves the old inputs in
            // the entry, so the get() below sees a difference and makes the piece anew.
            found->second.inputs = inputs;
            ++updates_;
            updatesByKey_[key] += 1;
            return found->second.piece;
        }
    }
    return get(key, inputs, make);
}

QWidget* BoardReuse::held(const QString& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.piece.data();
}

// ---- the open-page flags ----

bool OpenFlags::canOpen(NavId id) {
    const auto found = known_.find(id);
    if (found != known_.end()) return found->second;
    // Without a source the answer is false, and that answer is remembered like any other.
    const bool open = source_ ? source_(id) : false;
    known_.emplace(id, open);
    return open;
}

// ---- hours and points ----

namespace board_kit {

Instant boardHour(bool live, const Instant& hourNow, const ShiftWindow& window) {
    if (live) return hourNow;
    // One millisecond is taken off so that an end on the full hour belongs to the hour before it:
    // 18:00 becomes 17:59:59.999 and then 17:00, while 17:30 also gives 17:00.
    QDateTime last = window.end.addMSecs(-1);
    last.setTime(QTime(last.time().hour(), 0));
    return Instant::fromQDateTime(last).value_or(hourNow);
}

Instant hourInView(bool live, const Instant& hourNow, const ShiftWindow& window) {
    if (live) return hourNow;
    // Nothing is rounded here, so an end at 17:30 gives 16:30 where boardHour() gives 17:00.
    return Instant::fromQDateTime(window.end.addSecs(-3600)).value_or(hourNow);
}

HourPointState pointState(HourState state) {
    switch (state) {
        case HourState::elapsed: return HourPointState::elapsed;
        case HourState::current: return HourPointState::running;
        case HourState::upcoming: return HourPointState::upcoming;
    }
    return HourPointState::upcoming;
}

HourPoint point(const HourSummary& summary) {
    using logsheet_rules::detail::hhmm;
    const Instant start = summary.hour.toLocal();
    HourPoint p;
    // Padded to two digits with zeros, so 7 becomes 07. The tip's end is a real date-time plus
    // 3600 seconds, so the hour from 23:00 runs over into the next day.
    p.label = QStringLiteral("%1").arg(start.time().hour(), 2, 10, QChar(u'0'));
    p.tip = hhmm(start) + QStringLiteral(" \u2013 ") + hhmm(start.addSecs(3600));
    p.bcm = summary.bcm;
    p.plan = summary.target;
    p.state = pointState(summary.state);
    p.loads = summary.loads;
    return p;
}

}  // namespace board_kit

const QList<HourPoint>& PointsMemo::of(const QList<HourSummary>& summaries) {
    // Sharing the same data block proves the list unchanged without looking at its elements. The
    // copy kept in summaries_ holds that block alive, so its address cannot be reused by a
    // different list.
    if (summaries_ && summaries_->isSharedWith(summaries) && summaries_->size() == summaries.size()) return points_;
    summaries_ = summaries;
    points_.clear();
    for (const HourSummary& s : summaries) points_.append(board_kit::point(s));
    ++conversions_;
    return points_;
}

namespace board_kit {

QVBoxLayout* bodyColumn(QWidget* board, const QString& name) {
    board->setObjectName(name);
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

NaturalHeight* fit(QWidget* piece) { return new NaturalHeight(piece, std::nullopt, [](double) {}); }

namespace {
// The controls of `part` that Tab reaches, in the keyboard's order.
QList<QWidget*> stopsIn(QWidget* part) {
    QList<QWidget*> stops;
    QWidget* w = part;
    // The focus chain is a ring, so the walk starts at `part` and ends on coming back to it. The
    // focus policy alone decides, which means hidden and disabled controls are listed too.
    do {
        if ((w == part || part->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus)) stops << w;
        w = w->nextInFocusChain();
    } while (w && w != part);
    return stops;
}
}  // namespace

QWidget* lastStopIn(QWidget* part) {
    if (!part) return nullptr;
    const QList<QWidget*> stops = stopsIn(part);
    return stops.isEmpty() ? nullptr : stops.last();
}

QWidget* stopBefore(QWidget* part) {
    if (!part) return nullptr;
    // The part's controls need not stand where the part was made: the one
    // whose predecessor lies outside it is its first.
    for (QWidget* stop : stopsIn(part)) {
        // Steps back over widgets that Tab skips. In a chain A, P1, P2 with P1 and P2 in the part,
        // P2 leads to P1, which is inside, and P1 leads to A, which is returned.
        QWidget* w = stop->previousInFocusChain();
        while (w && w != stop && !(w->focusPolicy() & Qt::TabFocus)) w = w->previousInFocusChain();
        if (w && w != stop && w != part && !part->isAncestorOf(w)) return w;
    }
    return nullptr;
}

void chainAfter(QWidget* before, QWidget* part) {
    if (!before || !part) return;
    for (QWidget* stop : stopsIn(part)) {
        QWidget::setTabOrder(before, stop);
        // Moving on to the stop just placed keeps the order; with a fixed `before`, each stop
        // would land directly behind it and the part would end up reversed.
        before = stop;
    }
}

QWidget* widthBox(QWidget* child, int width, const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setFixedWidth(width);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    child->setFixedWidth(width);
    h->addWidget(child);
    return box;
}

}  // namespace board_kit

// ---- a column of pieces ----

PieceColumn::PieceColumn(const QString& name, int spacing, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);
}

QList<QWidget*> PieceColumn::pieces() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& p : pieces_)
        if (p) out << p;
    return out;
}

void PieceColumn::setPieces(const QList<QWidget*>& pieces) {
    if (pieces == this->pieces()) return;
    // Pieces that left are deleted first, then the layout items are emptied out. Deleting a layout
    // item leaves its widget alone, so the pieces that stay are merely added again in the new
    // order.
    for (const QPointer<QWidget>& old : pieces_)
        if (old && !pieces.contains(old.data())) delete old.data();
    while (QLayoutItem* item = column_->takeAt(0)) delete item;
    pieces_.clear();
    for (QWidget* piece : pieces) {
        if (!piece) continue;
        column_->addWidget(piece);
        if (!isVisible()) piece->show();
        pieces_ << piece;
    }
}

// ---- the natural height ----

NaturalHeight::NaturalHeight(QWidget* child, std::optional<double> maxHeight, LaidOut onLaidOut, QWidget* parent)
    : QWidget(parent), child_(child), maxHeight_(maxHeight), onLaidOut_(std::move(onLaidOut)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (child_) {
        child_->setParent(this);
        child_->installEventFilter(this);
    }
}

void NaturalHeight::setCap(std::optional<double> maxHeight, LaidOut onLaidOut) {
    // The callback is replaced even when the cap is the same, because it may carry new captures;
    // it is then first called at the next layout.
    onLaidOut_ = std::move(onLaidOut);
    if (maxHeight == maxHeight_) return;
    maxHeight_ = maxHeight;
    updateGeometry();
    place();
}

int NaturalHeight::heightForWidth(int width) const {
    const int natural = board_frame::heightAt(child_, width);
    if (!maxHeight_) return natural;
    // The cap is rounded down: a natural height of 420 under a cap of 300.7 gives 300, and one of
    // 250 stays 250.
    return std::min(natural, int(std::floor(*maxHeight_)));
}

QSize NaturalHeight::sizeHint() const {
    const int w = width() > 0 ? width() : (child_ ? child_->sizeHint().width() : 0);
    return {w, heightForWidth(w)};
}

void NaturalHeight::resizeEvent(QResizeEvent*) { place(); }

bool NaturalHeight::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// The filter sees the request before the child has handled it, so measuring now could read the old
// layout. A posted request reaches event() later, after the child has had its turn.
bool NaturalHeight::eventFilter(QObject* watched, QEvent* event) {
    // The child asked for another size: measure it again.
    if (watched == child_ && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

void NaturalHeight::place() {
    if (!child_) return;
    // Stored before the callback runs, so natural() is already current inside it. With a natural
    // height of 300 and a given height of 400 the child gets 400, yet the callback is told 300.
    natural_ = board_frame::heightAt(child_, width());
    // At least the height given (a row's least or shared height); what lies
    // below the own height is clipped by the parent's bounds.
    child_->setGeometry(0, 0, width(), std::max(natural_, height()));
    if (onLaidOut_) onLaidOut_(double(natural_));
}

}  // namespace qrd
