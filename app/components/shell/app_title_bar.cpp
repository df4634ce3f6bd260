/*
 * Draws the caption strip with its window buttons and connects them to the WindowPort. A
 * WindowButton only reports a finished click; WindowButtons turns it into a request to the port.
 * The icon and label change when the port signals its new state, not on the click, so they also
 * follow a window maximised by other means. WindowCaptionStrip puts the title in a drag area
 * beside the buttons and hands each change of colours down to both.
 */
#include "app/components/shell/app_title_bar.h"

#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/components/common/paint_colour.h"
#include "app/theme/app_tokens.h"
#include "app/platform/desktop/desktop_window.h"

namespace qrd {

// The values are positional, in the field order of CaptionColours: surface, text, hover, icon,
// dangerHover, dangerIcon. All six are QColor, so reordering the fields would compile and mix up
// the colours.
CaptionColours CaptionColours::light() {
    return {QColor(0xEF, 0xEE, 0xEA), QColor(0x8A, 0x88, 0x81), QColor(0xF6, 0xF5, 0xF2),
            QColor(0x8A, 0x88, 0x81), QColor(0xC4, 0x2B, 0x1C), QColor(Qt::white)};
}

CaptionColours CaptionColours::dark() {
    return {QColor(0x14, 0x14, 0x12), QColor(0x9C, 0x9A, 0x92), QColor(0x24, 0x24, 0x21),
            QColor(0x9C, 0x9A, 0x92), QColor(0xC4, 0x2B, 0x1C), QColor(Qt::white)};
}

QWidget* AppTitleBar::dragRegion(QWidget* child) { return new DragToMoveArea(child); }

WindowButton::WindowButton(Icon icon, QString label, bool danger, int height, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(std::move(label)), danger_(danger), tooltipTimer_(scheduler) {
    setFixedSize(buttonWidth, height);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

// Needs a repaint, unlike setLabel, whose text appears only in the tooltip.
void WindowButton::setIcon(Icon icon) {
    icon_ = icon;
    update();
}

void WindowButton::setColours(const CaptionColours& c) {
    colours_ = c;
    update();
}

bool WindowButton::event(QEvent* e) {
    // The toolkit's own tooltip delay is not ours: ours waits 600 ms.
    if (e->type() == QEvent::ToolTip) return true;
    return QWidget::event(e);
}

void WindowButton::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    hover_ = true;
    update();
    tooltipTimer_.start(tooltipDelayMs, [this] { showTooltip(); });
}

void WindowButton::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    hover_ = false;
    update();
    tooltipTimer_.stop();
    QToolTip::hideText();
}

void WindowButton::showTooltip() {
    // Shows nothing if the pointer has left by the time the delay ends.
    if (!hover_) return;
    QToolTip::showText(mapToGlobal(QPoint(0, height() + 4)), label_, this);
}

void WindowButton::mousePressEvent(QMouseEvent* e) {
    // A press ends the wait, so no tooltip pops up over what the click sets off. Accepting the
    // event keeps it from passing to the parent widget.
    tooltipTimer_.stop();
    e->accept();
}

void WindowButton::mouseReleaseEvent(QMouseEvent* e) {
    // Counts as a tap only when released inside, so dragging off the button is a way out.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
    e->accept();
}

void WindowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover_) p.fillRect(rect(), danger_ ? colours_.dangerHover : colours_.hover);
    // The danger colours appear only under the pointer; at rest the close button looks like the
    // other two.
    const QColor ink = hover_ && danger_ ? colours_.dangerIcon : colours_.icon;
    QPen pen(ink, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    // A square centred on the button. On a 46 × 32 button the centre is (23, 16), so a size of 14
    // × 0.68 = 9.52 spans 18.24 to 27.76 across.
    auto box = [&](double size) { return QRectF(c.x() - size / 2, c.y() - size / 2, size, size); };
    switch (icon_) {
        case Icon::dash: {
            // Half the length of the stroke: 4.5, so the dash is 9 px long before its round caps.
            const double half = 15 * 0.3;
            p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
            break;
        }
        case Icon::square:
            p.drawRoundedRect(box(14 * 0.68), 1.5, 1.5);
            break;
        case Icon::overlappingSquares: {
            const double s = 12 * 0.68;
            QRectF front(c.x() - s / 2 - 1, c.y() - s / 2 + 1, s, s);
            QRectF back = front.translated(2.5, -2.5);
            QPainterPath behind;
            behind.addRoundedRect(back, 1.5, 1.5);
            QPainterPath cut;
            // No brush is set, so the front square cannot cover the one behind it. The back
            // outline is therefore cut by the front square grown by 1 px, which keeps its hidden
            // edges from showing through.
            cut.addRect(front.adjusted(-1, -1, 1, 1));
            p.drawPath(behind.subtracted(cut));
            p.drawRoundedRect(front, 1.5, 1.5);
            break;
        }
        case Icon::cross: {
            const double half = 15 * 0.3;
            p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
            p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
            break;
        }
    }
}

WindowButtons::WindowButtons(WindowPort& window, int height, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), window_(window) {
    minimise_ = new WindowButton(WindowButton::Icon::dash, QStringLiteral("Minimise"), false, height, scheduler, this);
    maximise_ = new WindowButton(WindowButton::Icon::square, QStringLiteral("Maximise"), false, height, scheduler, this);
    close_ = new WindowButton(WindowButton::Icon::cross, QStringLiteral("Close"), true, height, scheduler, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(minimise_);
    row->addWidget(maximise_);
    row->addWidget(close_);
    // 138 is three buttons of 46 px; a change to buttonWidth has to be matched in
    // windowButtonsWidth.
    setFixedSize(AppTitleBar::windowButtonsWidth, height);

    connect(minimise_, &WindowButton::tapped, this, [this] {
        try {
            window_.minimise();
        } catch (const WindowFeatureMissing&) {
        }
    });
    connect(maximise_, &WindowButton::tapped, this, [this] {
        try {
            // Chooses by the last known state and leaves maximised_ alone; the port's signals
            // below update it.
            if (maximised_) {
                window_.restore();
            } else {
                window_.maximise();
            }
        } catch (const WindowFeatureMissing&) {
        }
    });
    connect(close_, &WindowButton::tapped, this, [this] {
        try {
            window_.requestClose();
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("window close: ") + QString::fromUtf8(e.what());
        }
    });
    connect(&window_, &WindowPort::maximised, this, [this] { setMaximised(true); });
    connect(&window_, &WindowPort::unmaximised, this, [this] { setMaximised(false); });
    // The window may already be maximised when the buttons are built, and no signal would tell of
    // that. If the port cannot say, the state stays at not maximised.
    try {
        setMaximised(window_.isMaximised());
    } catch (const WindowFeatureMissing&) {
    }
}

void WindowButtons::setMaximised(bool maximised) {
    maximised_ = maximised;
    maximise_->setLabel(maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
    maximise_->setIcon(maximised ? WindowButton::Icon::overlappingSquares : WindowButton::Icon::square);
}

void WindowButtons::setColours(const CaptionColours& c) {
    for (WindowButton* b : {minimise_, maximise_, close_}) b->setColours(c);
}

WindowCaptionStrip::WindowCaptionStrip(const QString& title, WindowPort& window, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(stripHeight);
    title_ = new QLabel(title);
    // Markup in a title is shown as typed and not interpreted.
    title_->setTextFormat(Qt::PlainText);
    title_->setContentsMargins(12, 0, 0, 0);
    QFont f = title_->font();
    f.setPixelSize(12);
    title_->setFont(f);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // one line, never widens the strip
    dragArea_ = AppTitleBar::dragRegion(title_);
    // Created without a parent; adding it to the row below makes the strip its owner.
    buttons_ = new WindowButtons(window, stripHeight, scheduler);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(dragArea_, 1);
    row->addWidget(buttons_, 0, Qt::AlignRight);
    // Gives the label and buttons the strip's starting colours, so all three agree before a theme
    // change arrives.
    setColours(colours_);
    // A change of theme reaches the caption too (it paints its own colours).
    followTheme(this, [this] {
        setColours(AppThemeContext::of(this).brightness == Brightness::dark ? CaptionColours::dark()
                                                                            : CaptionColours::light());
    });
}

void WindowCaptionStrip::setColours(const CaptionColours& c) {
    colours_ = c;
    // The label takes its colour from its palette, while the buttons keep a copy and the strip
    // fills its own background, so a new set has to reach all three.
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, c.text);
    title_->setPalette(pal);
    buttons_->setColours(c);
    update();
}

void WindowCaptionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colours_.surface);
}

}  // namespace qrd
