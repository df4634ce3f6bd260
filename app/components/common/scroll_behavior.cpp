/*
 * Gives scroll areas kinetic scrolling through QScroller, tuned by the values of scrollPhysics().
 * install() puts one event filter on the application, which hands each QScrollArea to apply() when
 * it is shown. apply() marks the area with a property, so later shows leave it as it is.
 */
#include "app/components/common/scroll_behavior.h"

#include <QEvent>
#include <QScrollArea>
#include <QScroller>
#include <QScrollerProperties>

#include "app/core/app_scroll_behavior.h"

namespace qrd::AppScrollBehavior {

void apply(QAbstractScrollArea* area) {
    if (!area || area->property("qrdScroll").toBool()) return;
    area->setProperty("qrdScroll", true);
    QWidget* viewport = area->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    const ScrollPhysics physics = scrollPhysics();
    // This is a copy, so the changes below take effect only once it is set back on the scroller.
    QScrollerProperties props = QScroller::scroller(viewport)->scrollerProperties();
    const QVariant overshoot = QVariant::fromValue(physics.alwaysScrollable ? QScrollerProperties::OvershootAlwaysOn
                                                                             : QScrollerProperties::OvershootWhenScrollable);
    if (physics.bouncing) {
        props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, overshoot);
        props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, overshoot);
    }
    // A factor of 1 gives 0.125 and 2 gives 0.25, which stops a flick sooner.
    props.setScrollMetric(QScrollerProperties::DecelerationFactor, 0.125 * physics.decelerationFactor);
    QScroller::scroller(viewport)->setScrollerProperties(props);
}

namespace {
class Installer final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* area = qobject_cast<QScrollArea*>(watched)) apply(area);
        }
        // False lets the show event go on to its widget.
        return false;
    }
};
}  // namespace

void install(QApplication& app) {
    static Installer* installer = nullptr;
    if (installer) return;
    installer = new Installer(&app);
    app.installEventFilter(installer);
}

}  // namespace qrd::AppScrollBehavior

