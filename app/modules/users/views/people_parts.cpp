/*
 * Paints small glyphs from shapes measured in fractions of a square's side, so one set of numbers
 * serves any size. paintPeopleGlyph holds the shapes; peopleIcon bakes them into pixmaps in a
 * fixed colour, while PeopleGlyphIcon paints them afresh and asks its tone for the colour each
 * time. The switch keeps two flags, on and busy, that change through its setters alone, so a press
 * reports itself and alters nothing here.
 */
#include "app/modules/users/views/people_parts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/components/common/progress_ring.h"
#include "app/components/common/toggle_switch.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

// A head and shoulders in a box, `at` its top-left corner, `s` its side.
void drawPerson(QPainter& p, QPointF at, qreal s) {
    // With s = 100 the head spans x 32 to 68 and y 8 to 44, and the shoulders run from x 12 to 88,
    // ending at y 92.
    p.drawEllipse(QRectF(at.x() + s * 0.32, at.y() + s * 0.08, s * 0.36, s * 0.36));
    QPainterPath body;
    body.moveTo(at.x() + s * 0.12, at.y() + s * 0.92);
    body.cubicTo(at.x() + s * 0.12, at.y() + s * 0.56, at.x() + s * 0.88, at.y() + s * 0.56, at.x() + s * 0.88,
                 at.y() + s * 0.92);
    body.closeSubpath();
    p.drawPath(body);
}

}  // namespace

void paintPeopleGlyph(QPainter& p, PeopleGlyph glyph, const QRectF& box, const QColor& color) {
    // The cases change pen, brush and, for the plus and cross, the transform; save and restore
    // keep all of that from the caller's later painting.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph takes the largest centred square: a 40 x 20 box at the origin gives s = 20 and a
    // top-left corner of (10, 0).
    const qreal s = std::min(box.width(), box.height());
    const QPointF at(box.center().x() - s / 2, box.center().y() - s / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (glyph) {
        case PeopleGlyph::person: drawPerson(p, at, s); break;
        case PeopleGlyph::groups:
            drawPerson(p, QPointF(at.x() - s * 0.22, at.y() + s * 0.12), s * 0.76);
            drawPerson(p, QPointF(at.x() + s * 0.46, at.y() + s * 0.12), s * 0.76);
            drawPerson(p, QPointF(at.x() + s * 0.08, at.y()), s * 0.86);
            break;
        case PeopleGlyph::lock: {
            QPen shackle(color, s * 0.1);
            p.setPen(shackle);
            p.setBrush(Qt::NoBrush);
            // Angles count in sixteenths of a degree from three o'clock, so this is the upper half
            // of the ellipse. It ends at mid-height, 0.08 + 0.5 / 2 = 0.33, which is where the two
            // straight legs begin.
            p.drawArc(QRectF(at.x() + s * 0.28, at.y() + s * 0.08, s * 0.44, s * 0.5), 0, 180 * 16);
            p.drawLine(QPointF(at.x() + s * 0.28, at.y() + s * 0.33), QPointF(at.x() + s * 0.28, at.y() + s * 0.46));
            p.drawLine(QPointF(at.x() + s * 0.72, at.y() + s * 0.33), QPointF(at.x() + s * 0.72, at.y() + s * 0.46));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // The body starts at 0.44, just above the legs' ends at 0.46, so no gap shows between
            // them.
            p.drawRoundedRect(QRectF(at.x() + s * 0.18, at.y() + s * 0.44, s * 0.64, s * 0.48), s * 0.08, s * 0.08);
            break;
        }
        case PeopleGlyph::personAdd: {
            drawPerson(p, QPointF(at.x() - s * 0.1, at.y()), s * 0.9);
            QPen plus(color, s * 0.1);
            plus.setCapStyle(Qt::RoundCap);
            p.setPen(plus);
            p.drawLine(QPointF(at.x() + s * 0.84, at.y() + s * 0.22), QPointF(at.x() + s * 0.84, at.y() + s * 0.5));
            p.drawLine(QPointF(at.x() + s * 0.7, at.y() + s * 0.36), QPointF(at.x() + s * 0.98, at.y() + s * 0.36));
            break;
        }
        case PeopleGlyph::more:
            // The dots' centres lie at 0.22, 0.50 and 0.78 of the side.
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(box.center().x(), at.y() + s * (0.22 + 0.28 * i)), s * 0.09, s * 0.09);
            break;
        case PeopleGlyph::copy: {
            QPen pen(color, s * 0.09);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(at.x() + s * 0.34, at.y() + s * 0.3, s * 0.5, s * 0.6), s * 0.06, s * 0.06);
            // The rear sheet is an open line that stops short of the front one: with no fill, a
            // full outline would show through the front sheet.
            QPainterPath back;
            back.moveTo(at.x() + s * 0.22, at.y() + s * 0.72);
            back.lineTo(at.x() + s * 0.16, at.y() + s * 0.72);
            back.lineTo(at.x() + s * 0.16, at.y() + s * 0.1);
            back.lineTo(at.x() + s * 0.64, at.y() + s * 0.1);
            back.lineTo(at.x() + s * 0.64, at.y() + s * 0.18);
            p.drawPath(back);
            break;
        }
        case PeopleGlyph::error: {
            QPainterPath mark;
            mark.addEllipse(QRectF(at.x() + s * 0.08, at.y() + s * 0.08, s * 0.84, s * 0.84));
            mark.addRoundedRect(QRectF(at.x() + s * 0.455, at.y() + s * 0.26, s * 0.09, s * 0.3), s * 0.04, s * 0.04);
            mark.addEllipse(QPointF(at.x() + s * 0.5, at.y() + s * 0.69), s * 0.06, s * 0.06);
            // The bar and dot lie inside the disc, so the odd-even rule leaves them as holes and
            // the ground shows through the mark.
            mark.setFillRule(Qt::OddEvenFill);
            p.drawPath(mark);
            break;
        }
        case PeopleGlyph::plus:
        case PeopleGlyph::close: {
            QPen pen(color, s * 0.11);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // Moving the origin to the centre lets the rotation turn about it, and 45 degrees
            // makes the cross out of the plus.
            p.translate(box.center());
            if (glyph == PeopleGlyph::close) p.rotate(45);
            p.drawLine(QPointF(0, -s * 0.34), QPointF(0, s * 0.34));
            p.drawLine(QPointF(-s * 0.34, 0), QPointF(s * 0.34, 0));
            break;
        }
    }
    p.restore();
}

QIcon peopleIcon(PeopleGlyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
    // The pixmap is sized in device pixels: size 16 at ratio 2 gives 32 x 32, while the painter
    // below still works in a 16 x 16 square.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintPeopleGlyph(p, glyph, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    QIcon icon(pixmap);
    // The disabled face in the same glyph, faded.
    QPixmap faded(pixmap.size());
    faded.setDevicePixelRatio(devicePixelRatio);
    faded.fill(Qt::transparent);
    QPainter f(&faded);
    paintPeopleGlyph(f, glyph, QRectF(0, 0, size, size), Paint::withOpacity(color, 0.38));
    f.end();
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

PeopleGlyphIcon::PeopleGlyphIcon(PeopleGlyph glyph, int size, Tone tone, QWidget* parent)
    : QWidget(parent), glyph_(glyph), tone_(std::move(tone)) {
    setFixedSize(size, size);
    // Clicks on the glyph go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PeopleGlyphIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPeopleGlyph(p, glyph_, QRectF(rect()), tone_(AppThemeContext::of(this)));
}

// ---- switch ----

PermissionSwitch::PermissionSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    ring_ = new ProgressRing(20, 2.2, QColor(), this);
    ring_->hide();
}

void PermissionSwitch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void PermissionSwitch::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    // The ring was made without a colour, so it takes the theme's primary one whenever the busy
    // state changes.
    ring_->setColor(AppThemeContext::scheme(this).primary);
    ring_->setVisible(busy);
    update();
}

// 20 is the ring's side from the constructor; at 44 x 24 it lands on (12, 2).
void PermissionSwitch::resizeEvent(QResizeEvent*) { ring_->move((width() - 20) / 2, (height() - 20) / 2); }

// While busy no point counts as a hit, so a mouse press does not begin a click.
bool PermissionSwitch::hitButton(const QPoint& pos) const { return !busy_ && rect().contains(pos); }

void PermissionSwitch::paintEvent(QPaintEvent*) {
    if (busy_) return;
    QPainter p(this);
    paintToggleSwitch(p, QRectF(rect()), AppThemeContext::of(this), on_, hasFocus(), isEnabled());
}

// Reaches the labels that exist now, so call it once the tree is built; findChildren leaves out
// root, hence the separate check of root itself.
void keepTextsPlain(QWidget* root) {
    if (!root) return;
    for (QLabel* label : root->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (auto* self = qobject_cast<QLabel*>(root)) self->setTextFormat(Qt::PlainText);
}

}  // namespace qrd
