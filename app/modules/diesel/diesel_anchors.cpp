/*
 * Scrolls the diesel page to a place known by name. attach files a widget under its name in one
 * static map, and reveal later looks the name up and animates the scroll bars around that widget.
 * The map holds widgets weakly, so a destroyed one leaves an entry that reveals nothing. The map
 * has no lock, so calls belong on the GUI thread.
 */
#include "app/modules/diesel/diesel_anchors.h"

#include <QHash>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qrd {

namespace {

QHash<QString, std::shared_ptr<DieselAnchor>>& anchors() {
    static QHash<QString, std::shared_ptr<DieselAnchor>> map;
    return map;
}

const QString kTop = QStringLiteral("top");
const QString kChecks = QStringLiteral("checks");

}  // namespace

std::shared_ptr<DieselAnchor> DieselAnchors::of(const QString& name) {
    auto& map = anchors();
    auto it = map.find(name);
    if (it == map.end()) {
        auto made = std::make_shared<DieselAnchor>();
        made->label = QStringLiteral("diesel.anchor.") + name;
        it = map.insert(name, made);
    }
    return *it;
}

void DieselAnchors::attach(const QString& name, QWidget* element) {
    auto anchor = of(name);
    anchor->element = element;
    if (element) element->setObjectName(anchor->label);
}

// The upper bound is raised to the minimum when it lies below it, because std::clamp needs ordered
// bounds. Content at 900 in a 600-high viewport goes to 900 - 180 = 720, or to 500 if the bar ends
// there.
int DieselAnchors::revealValue(int contentY, int viewportHeight, bool atTop, int minimum, int maximum) {
    const int offset = atTop ? 0 : int(std::lround(viewportHeight * kRevealShare));
    return std::clamp(contentY - offset, minimum, std::max(minimum, maximum));
}

void DieselAnchors::reveal(const QString& name) {
    auto it = anchors().constFind(name);
    if (it == anchors().constEnd()) return;
    QWidget* element = (*it)->element.data();
    if (!element || !element->isVisible()) return;
    const bool atTop = name == kTop;
    // The walk goes on to the top-level window, so nested scroll areas each get their own target.
    for (QWidget* up = element->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(element)) continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int y = element->mapTo(area->widget(), QPoint(0, 0)).y();
        const int target = revealValue(y, area->viewport()->height(), atTop, bar->minimum(), bar->maximum());
        if (target == bar->value()) continue;
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(kRevealMs);
        animation->setStartValue(bar->value());
        animation->setEndValue(target);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void DieselAnchors::retain(const QSet<QString>& fillIds) {
    auto& map = anchors();
    for (auto it = map.begin(); it != map.end();) {
        if (it.key() == kTop || it.key() == kChecks || fillIds.contains(it.key())) {
            ++it;
        } else {
            // erase already returns the next entry, so only the kept branch steps forward. Anchors
            // handed out earlier stay alive, but of would then make a new one.
            it = map.erase(it);
        }
    }
}

void DieselAnchors::clear() { anchors().clear(); }

bool DieselAnchors::has(const QString& name) { return anchors().contains(name); }

int DieselAnchors::count() { return int(anchors().size()); }

}  // namespace qrd
