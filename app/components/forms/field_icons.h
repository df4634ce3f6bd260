#pragma once
// The small line icons of the fields, dropdowns, filter controls and stop
// notices, drawn with the painter in one colour so they need no assets.
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qrd {

enum class FieldIcon {
    event,          // a calendar page
    schedule,       // a clock face
    expandMore,     // a chevron pointing down
    keyboardArrowDown,
    search,         // a magnifier
    check,
    tune,           // three sliders
    pauseCircle,    // a filled disc with two bars
    playArrow,      // a triangle
    helpOutline,    // a ring with a question mark
    publicGlobe,    // a globe
    chevronLeft,
    chevronRight,
    sun,            // a disc with eight rays
    moon,           // a crescent
    brightnessAuto, // a disc half filled: follows the system's light or dark
    allInclusive,   // an infinity loop
    place,          // a map pin
    tag,            // a price tag
    numbers,        // a hash sign
    pin,            // a number plate
    ruler,          // a ruler with ticks
    speed,          // a speedometer dial
    calculator,     // a calculator
    hourglass,      // an hourglass with sand in its lower bulb
    badge,          // a name badge with a head on it
    cake,           // a cake with a candle
    alternateEmail, // an at sign
    phone,          // a handset
};

// Draws the icon fitted into box.
void paintFieldIcon(QPainter& p, FieldIcon icon, const QRectF& box, const QColor& color);

// A fixed square showing one icon; without a colour it takes the widget's
// text colour.
class FieldIconView : public QWidget {
public:
    FieldIconView(FieldIcon icon, int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    FieldIcon icon() const { return icon_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FieldIcon icon_;
    int size_;
    std::optional<QColor> color_;
};

}  // namespace qrd
