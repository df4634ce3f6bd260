/*
 * Makes cards and chart columns reachable by Tab and shows which one holds the keyboard. CardFocus
 * wraps a card and shows a ring over it; ChartBarKeys lays one see-through BarKey over each column
 * of a chart's plot. sync() has to run after the chart takes new points: it finds the plot,
 * matches the number of keys to the points, names and places them and links them into the tab
 * order. Between syncs, changes to the plot's layout only move the existing keys. A key's focus
 * drives the chart's trackball, and Enter or Space reaches the callback.
 */
#include "app/modules/dashboard/views/boards/board_keys.h"

#include <QChart>
#include <QEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/cards/hourly_pace_chart.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace {

constexpr double kCardRadius = 16;

// The keyboard's edge over a card: drawn above it, never in the way of the mouse.
class FocusRing : public QWidget {
public:
    FocusRing(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppThemeContext::scheme(this).primary, 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 pixel to each side of its path, so the inset keeps the outer half
        // from being clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(r, radius_, radius_);
    }

private:
    double radius_;
};

}  // namespace

// ---- a card as a stop ----

CardFocus::CardFocus(QWidget* card, const QString& name, QWidget* parent) : QWidget(parent), card_(card) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The layout makes the card a child of this widget, so it is destroyed along with it.
    v->addWidget(card_);
    // The ring is kept out of the layout so that it can lie over the card; its geometry therefore
    // has to be set by hand on focus and on resize.
    ring_ = new FocusRing(kCardRadius, this);
}

void CardFocus::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    ring_->setGeometry(rect());
    ring_->raise();
    ring_->show();
}

void CardFocus::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    ring_->hide();
}

void CardFocus::resizeEvent(QResizeEvent*) { ring_->setGeometry(rect()); }

// ---- a column as a stop ----

BarKey::BarKey(int index, std::function<void(int)> onKey, QWidget* parent)
    : QWidget(parent), index_(index), onKey_(std::move(onKey)) {
    setObjectName(QStringLiteral("chart.bar.%1").arg(index));
    setFocusPolicy(Qt::TabFocus);
    // The key lies over the plot, so clicks and hovers must pass through to the chart beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarKey::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Returning without the base call leaves the event accepted, so Enter does not also
            // act on a parent. Other keys go to the base class, which lets them travel on up.
            if (onKey_) onKey_(index_);
            return;
        default: QWidget::keyPressEvent(event);
    }
}

void BarKey::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    emit focused(index_, true);
}

void BarKey::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    emit focused(index_, false);
}

void BarKey::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppThemeContext::scheme(this).primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// ---- a chart's columns ----

ChartBarKeys::ChartBarKeys(HourlyPaceChart* chart, std::function<void(int)> onKey)
    : QObject(chart), chart_(chart), onKey_(std::move(onKey)) {
    // The keys are children of the chart and do not follow its plot by themselves, so its resizes
    // and moves are watched. The chart is also this object's parent and ends its life.
    chart_->installEventFilter(this);
}

// Existing keys call through this member, so they use the new callback at once; whether keys exist
// at all is only decided again at the next sync().
void ChartBarKeys::setOnKey(std::function<void(int)> onKey) { onKey_ = std::move(onKey); }

void ChartBarKeys::sync(QWidget* before, bool rechain) {
    // Compared before before_ is overwritten on the next line. A null `before` keeps the earlier
    // anchor and does not count as a move.
    const bool moved = before && before != before_.data();
    if (before) before_ = before;
    // The plot (none while the chart shows its empty state), looked up
    // again only when the chart built its body anew, and watched for its
    // own layouts.
    bool restack = false;
    // plotChart_ clears itself when the old chart is destroyed, so a new chart at the same address
    // still counts as a change.
    if (chart_->chart() != plotChart_.data()) {
        plotChart_ = chart_->chart();
        plotView_ = plotChart_ ? chart_->findChild<QGraphicsView*>(QStringLiteral("hourly_pace_chart.plot")) : nullptr;
        if (auto* view = qobject_cast<QGraphicsView*>(plotView_.data())) {
            view->installEventFilter(this);
            // The columns take the keyboard, not the plot behind them.
            view->setFocusPolicy(Qt::NoFocus);
            view->viewport()->setFocusPolicy(Qt::NoFocus);
        }
        // The plot area can change while the view keeps its size, which the event filter would not
        // notice.
        if (chart_->chart()) connect(chart_->chart(), &QChart::plotAreaChanged, this, [this] { place(); });
        restack = true;
    }
    const qsizetype wanted = onKey_ && plotView_ ? chart_->points().size() : 0;
    const bool changed = wanted != keys_.size();
    while (keys_.size() > wanted) delete keys_.takeLast();
    // New keys are numbered by the list's size and surplus ones are removed from the end, so a
    // key's index stays equal to its position in the list.
    while (keys_.size() < wanted) {
        auto* key = new BarKey(int(keys_.size()), [this](int i) {
            if (onKey_) onKey_(i);
        }, chart_);
        // Moving from column 2 to column 3 first sends the loss of focus (-1, tip hidden) and then
        // the gain (3), so the new tip is the one that stays.
        connect(key, &BarKey::focused, this, [this](int index, bool in) { chart_->showTrackball(in ? index : -1); });
        // A child made after its parent is already visible stays hidden until it is shown.
        key->show();
        keys_ << key;
        restack = true;
    }
    // A reader names each column by its tip.
    if (changed || chart_->points() != named_) {
        // The copy lets later syncs with equal points skip the renaming. A tip "A" over "B" is
        // read as "A, B".
        named_ = chart_->points();
        for (BarKey* key : keys_) key->setAccessibleName(chart_->tipAt(key->index()).replace(u'\n', QStringLiteral(", ")));
    }
    place();
    // Above the plot, which a new body would otherwise cover.
    if (restack)
        for (BarKey* key : keys_) key->raise();
    if (changed || moved || rechain) chain();
}

void ChartBarKeys::chain() {
    QWidget* previous = before_;
    for (BarKey* key : keys_) {
        // Links before_, key 0, key 1 and so on, pair by pair. If the anchor is gone, the keys are
        // still linked to each other.
        if (previous) QWidget::setTabOrder(previous, key);
        previous = key;
    }
}

void ChartBarKeys::place() {
    auto* view = qobject_cast<QGraphicsView*>(plotView_.data());
    QChart* chart = chart_->chart();
    if (!view || !chart || keys_.isEmpty()) return;
    const QRectF plot = chart->plotArea();
    const QPolygon mapped = view->mapFromScene(plot);
    const QRect inView = mapped.boundingRect();
    // mapFromScene answers in the viewport's coordinates, but the keys are children of the chart
    // widget, so the corner is mapped once more.
    const QPoint topLeft = view->viewport()->mapTo(chart_, inView.topLeft());
    const double slot = double(inView.width()) / double(keys_.size());
    for (BarKey* key : keys_) {
        // Neighbours share the same floored boundary, so there is neither gap nor overlap: 10
        // pixels for 4 keys gives edges 0, 2, 5, 7, 10 and widths 2, 3, 2, 3.
        const int left = topLeft.x() + int(std::floor(slot * key->index()));
        const int right = topLeft.x() + int(std::floor(slot * (key->index() + 1)));
        const QRect at(left, topLeft.y(), std::max(1, right - left), std::max(1, inView.height()));
        // place() runs on many events; leaving an unmoved key alone avoids needless geometry
        // changes.
        if (key->geometry() != at) key->setGeometry(at);
    }
}

bool ChartBarKeys::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == chart_ || watched == plotView_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
         event->type() == QEvent::LayoutRequest))
        place();
    // The event is only observed and still reaches its widget. The filter runs before the widget
    // handles a resize, so the plot may still have its old area here; plotAreaChanged then places
    // the keys again.
    return QObject::eventFilter(watched, event);
}

}  // namespace qrd
