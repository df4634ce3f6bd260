#pragma once
// One scroll anchor per named place of the diesel page (its head "top", the
// checks list "checks", and each fill row by the fill's id), so that a
// command or a check can scroll that place into view. One map for the whole
// program, made on first use.
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

namespace qrd {

// The key of one anchor: its label and the element it is attached to.
struct DieselAnchor {
    QString label;              // "diesel.anchor.<name>"
    QPointer<QWidget> element;  // none until attached, or once destroyed
};

class DieselAnchors {
public:
    static constexpr int kRevealMs = 300;
    static constexpr double kRevealShare = 0.3;

    // The anchor's key, made with its label on first use, the same after.
    static std::shared_ptr<DieselAnchor> of(const QString& name);
    // Attaches the element to the named anchor (the page does so for its
    // head, its checks list and each fill row).
    static void attach(const QString& name, QWidget* element);
    // Scrolls every scroll area around the element so that it shows, over
    // 300 ms: its top at the area's top for "top", at 0.3 of the area's
    // height for any other name. Nothing when the name was never attached or
    // its element is gone or not on screen.
    static void reveal(const QString& name);
    // Keeps "top", "checks" and the anchors of these fills; drops the rest.
    static void retain(const QSet<QString>& fillIds);
    static void clear();
    static bool has(const QString& name);
    static int count();

    // Where a scroll bar goes so that content at contentY shows at the top,
    // or at `share` of the viewport's height, within [minimum, maximum].
    static int revealValue(int contentY, int viewportHeight, bool atTop, int minimum, int maximum);
};

}  // namespace qrd
