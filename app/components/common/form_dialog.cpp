#include "app/components/common/form_dialog.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kMargin = 24;
// What the overlay leaves between a dialog card and the window's edges.
constexpr int kWindowInset = 48;
}  // namespace

int FormDialog::bodyWidthIn(int width, int windowWidth) {
    if (windowWidth <= 0) return width;
    return std::max(0, std::min(width, windowWidth - kWindowInset - 2 * kMargin));
}

int FormDialog::shownBodyWidth() const {
    const QWidget* top = window();
    return bodyWidthIn(width_, top && top != this ? top->width() : 0);
}

FormDialog::FormDialog(const QString& title, const QString& confirm, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), cancel_(new QPushButton(QStringLiteral("Cancel"))),
      confirm_(new QPushButton(confirm)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    const AppThemeData& t = AppThemeContext::of(parent);
    title_->setWordWrap(true);
    AppTheme::styleText(title_, t.textTheme.titleLarge, t.scheme.onSurface);
    cancel_->setProperty("variant", QStringLiteral("text"));
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
}

void FormDialog::setBody(QWidget* body, int width) {
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    body_ = body;
    width_ = width;
    scroll_ = transparentScrollArea();
    scroll_->setWidget(body_);
    auto* card = new SurfaceCard(&ColorScheme::surfaceContainerHigh, t.metrics.dialogRadius, false);
    card->setLayout(Column{title_, Spacing{16}, Flex{scroll_, 1}, Spacing{16}, Row{Stretch{}, cancel_, confirm_}.spacing(8)}
                        .margins(kMargin)
                        .build());
    setLayout(Column{card}.build());
}

void FormDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A body the dialog's height holds whole has no scroll bar: one shown
    // while a message grew the body before the layer placed the card again
    // would stay and cut the body's right edge.
    if (scroll_)
        scroll_->setVerticalScrollBarPolicy(height() >= sizeHint().height() ? Qt::ScrollBarAlwaysOff
                                                                            : Qt::ScrollBarAsNeeded);
}

QSize FormDialog::sizeHint() const {
    const QSize frame = QWidget::sizeHint();
    if (!body_) return frame;
    // The whole body, not the scroll area's own guess; the layer cuts it to
    // the window, and the body scrolls then.
    const int width = shownBodyWidth();
    return {width + 2 * kMargin, frame.height() - scroll_->sizeHint().height() + scrolledBodyHeight(scroll_, body_, width)};
}

void FormDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refitDialog(this);
}

void FormDialog::finishWith(bool answered) {
    if (finished_) return;
    finished_ = true;
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
    answer(answered);
}

QScrollArea* transparentScrollArea() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

int scrolledBodyHeight(const QScrollArea* scroll, const QWidget* body, int width) {
    const int narrowest = width - scroll->verticalScrollBar()->sizeHint().width();
    return body->hasHeightForWidth() ? body->heightForWidth(narrowest) : body->sizeHint().height();
}

void refitDialog(QWidget* inside) {
    QPointer<OverlayLayer> layer = OverlayLayer::of(inside);
    if (!layer) return;
    QTimer::singleShot(0, layer, [layer] {
        if (layer) layer->relayout();
    });
}

}  // namespace qrd
