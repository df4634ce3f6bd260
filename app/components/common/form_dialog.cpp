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
// A row of the body that was stacked because it did not fit across.
constexpr const char* kStackedRow = "qrdStackedRow";

bool across(const QBoxLayout* box) {
    return box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
}

// What a row needs side by side, whichever way it runs now: its margins,
// the width each shown child asks for (a field narrower than that cuts its
// value short), the spacing between them, and its fixed spacings (which a
// stacked row holds turned on end). `shown` counts the children.
int widthAcross(const QBoxLayout* box, int& shown) {
    const QMargins m = box->contentsMargins();
    int need = m.left() + m.right();
    shown = 0;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            const QSize hint = spacer->sizeHint();
            if (!spacer->expandingDirections()) need += across(box) ? hint.width() : hint.height();
            continue;
        }
        if (item->isEmpty()) continue;
        need += item->sizeHint().width();
        ++shown;
    }
    return need + std::max(0, shown - 1) * std::max(0, box->spacing());
}

// A plain container of the body (a row of fields, a FormRow), whose layout
// the dialog may arrange; a field or control keeps its own.
bool plainContainer(const QWidget* w) { return w->metaObject() == &QWidget::staticMetaObject; }

// A row turned: the layouts and widgets around it, up to the dialog,
// measure it again now (asked for their sizes at once, they would answer
// from before).
void remeasure(QBoxLayout* box, QWidget* dialog) {
    for (QObject* up = box->parent(); auto* outer = qobject_cast<QLayout*>(up); up = up->parent()) outer->invalidate();
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        if (w->layout()) w->layout()->invalidate();
        w->updateGeometry();
        if (w == dialog) break;
    }
}

// Lays the body's rows of fields side by side where they fit `width` and
// stacks those that do not, from the outside in: a row stacked gives each of
// its children the whole width, and a row inside it may then fit again.
void arrangeRows(QLayout* layout, int width, QWidget* dialog) {
    if (!layout) return;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!box) return;
    const bool stacked = box->property(kStackedRow).toBool();
    if (across(box) || stacked) {
        int shown = 0;
        const int need = widthAcross(box, shown);
        const bool fits = shown < 2 || need <= width;
        if (!fits && !stacked) {
            box->setProperty(kStackedRow, true);
            box->setDirection(QBoxLayout::TopToBottom);
            remeasure(box, dialog);
        } else if (fits && stacked) {
            box->setProperty(kStackedRow, false);
            box->setDirection(QBoxLayout::LeftToRight);
            remeasure(box, dialog);
        }
        // A row that fits across gives its children the width they ask for.
        if (fits) return;
    }
    const QMargins m = box->contentsMargins();
    const int inner = width - m.left() - m.right();
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        if (QLayout* nested = item->layout()) {
            arrangeRows(nested, inner, dialog);
        } else if (QWidget* w = item->widget(); w && !w->isHidden() && plainContainer(w)) {
            const QMargins wm = w->contentsMargins();
            arrangeRows(w->layout(), inner - wm.left() - wm.right(), dialog);
        }
    }
}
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

void FormDialog::arrangeBody(int width) const {
    if (!body_ || width <= 0) return;
    const QMargins m = body_->contentsMargins();
    arrangeRows(body_->layout(), width - scroll_->verticalScrollBar()->sizeHint().width() - m.left() - m.right(),
                const_cast<FormDialog*>(this));
}

QSize FormDialog::sizeHint() const {
    if (!body_) return QWidget::sizeHint();
    // The whole body, not the scroll area's own guess; the layer cuts it to
    // the window, and the body scrolls then. Its rows are arranged for the
    // width it will show at first: a narrow window stacks what does not fit.
    const int width = shownBodyWidth();
    arrangeBody(width);
    // The frame at the width it shows at: a long title wraps to more lines
    // in a narrow window than its own size hint supposes.
    const int shown = width + 2 * kMargin;
    const int frame = hasHeightForWidth() ? QWidget::heightForWidth(shown) : QWidget::sizeHint().height();
    return {shown, frame - scroll_->sizeHint().height() + scrolledBodyHeight(scroll_, body_, width)};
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
    AppTheme::setRole(scroll, "clear");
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
