#pragma once
// Counts the paints of the widgets it is installed on as an event filter,
// to be sure a pass painted (and how often).
//
//   PaintCount count;
//   page->installEventFilter(&count);
#include <QEvent>
#include <QObject>

namespace qrd::bench {

class PaintCount final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace qrd::bench
