#pragma once
// The keyboard's stops on a board: a card that takes no tap still takes the
// keyboard (CardFocus), so Tab walks the board's cards in reading order and a
// reader names each by its title; and the columns of an hourly chart whose
// bars open a page take Tab one by one and act on Enter or Space
// (ChartBarKeys), their tip shown while they hold the keyboard.
//
//   auto* stop = new CardFocus(card, "Shift pace");
//   auto* keys = new ChartBarKeys(chart, [](int i) { open(i); });
//   keys->sync(stop);   // after the chart took new points: the keys follow
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/components/cards/hourly_pace_chart.h"

namespace qrd {

// A card that holds the keyboard as one stop: its edge takes the primary
// colour under the keyboard; it does nothing on a key.
class CardFocus : public QWidget {
    Q_OBJECT
public:
    CardFocus(QWidget* card, const QString& name, QWidget* parent = nullptr);
    QWidget* card() const { return card_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* card_;
    QWidget* ring_;
};

// One column of a chart as a keyboard stop.
class BarKey : public QWidget {
    Q_OBJECT
public:
    BarKey(int index, std::function<void(int)> onKey, QWidget* parent);
    int index() const { return index_; }

signals:
    void focused(int index, bool in);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    int index_;
    std::function<void(int)> onKey_;
};

// The keys of a chart's columns, laid over its plot: one per point while
// the chart draws a plot and has a tap, none otherwise.
class ChartBarKeys : public QObject {
    Q_OBJECT
public:
    ChartBarKeys(HourlyPaceChart* chart, std::function<void(int)> onKey);

    // Keys for the chart's points now, placed over their columns and put on
    // the keyboard's path right after `before` (none: after the last one
    // given) when they were made, moved or `rechain` asks.
    void sync(QWidget* before, bool rechain = false);
    void setOnKey(std::function<void(int)> onKey);
    const QList<BarKey*>& keys() const { return keys_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void chain();
    HourlyPaceChart* chart_;
    std::function<void(int)> onKey_;
    QList<BarKey*> keys_;
    QList<HourPoint> named_;
    QPointer<QWidget> before_;
    QPointer<QObject> plotChart_;
    QPointer<QWidget> plotView_;
};

}  // namespace qrd
