#pragma once
// How many widgets an update made and dropped under an element: the widgets
// under it are counted before and after, with the event loop run on both
// sides, so that in-place updates can be told from rebuilds.
//
//   const Churn c = churnOf(card, [&] { card->setPace(next); });
//   EXPECT_EQ(c.made, 0);
#include <QCoreApplication>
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

inline Churn churnOf(QWidget* element, const std::function<void()>& update) {
    QCoreApplication::processEvents();
    const QSet<QWidget*> before = widgetsUnder(element);
    update();
    QCoreApplication::processEvents();
    const QSet<QWidget*> after = widgetsUnder(element);
    return {int((after - before).size()), int((before - after).size())};
}

}  // namespace qrd::test
