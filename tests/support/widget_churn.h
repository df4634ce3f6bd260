#pragma once
// How many widgets an update made and dropped under an element: the widgets
// under it are counted before and after, with the event loop run on both
// sides, so that in-place updates can be told from rebuilds.
//
//   const Churn c = churnOf(card, [&] { card->setPace(next); });
//   EXPECT_EQ(c.made, 0);
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QSet>
#include <QWidget>
#include <functional>

namespace qrd::test {

inline QSet<QWidget*> widgetsUnder(QWidget* root) {
    const auto all = root->findChildren<QWidget*>();
    return QSet<QWidget*>(all.begin(), all.end());
}

struct Churn {
    int made = 0, dropped = 0;
};

// The widgets there before are marked and watched rather than compared by
// address: a widget made after one was deleted may take its address.
inline Churn churnOf(QWidget* element, const std::function<void()>& update) {
    static constexpr const char* kSeen = "qrdChurnSeen";
    QCoreApplication::processEvents();
    QList<QPointer<QWidget>> before;
    for (QWidget* w : element->findChildren<QWidget*>()) {
        w->setProperty(kSeen, true);
        before << w;
    }
    update();
    QCoreApplication::processEvents();
    Churn churn;
    for (QWidget* w : element->findChildren<QWidget*>())
        if (!w->property(kSeen).toBool()) ++churn.made;
    for (const QPointer<QWidget>& w : before) {
        if (!w || !element->isAncestorOf(w)) ++churn.dropped;
        if (w) w->setProperty(kSeen, QVariant());
    }
    return churn;
}

}  // namespace qrd::test
