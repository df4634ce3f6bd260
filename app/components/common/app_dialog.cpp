/*
 * Assembles a modal card from a title or header, a scrolling content and a row of buttons, and
 * computes the size it asks for. The constructor lays out the column with the scroll area hidden;
 * setHeader, setContent and setBody then exchange parts of it, and open hands the dialog to the
 * overlay layer. A content or body set while the dialog is in a layer triggers refit, because the
 * size hint depends on it.
 */
#include "app/components/common/app_dialog.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>

#include "app/components/common/form_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/small_controls_math.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
// Used for the card's column and again in sizeHint, which must add the same margin on both sides.
constexpr int kMargin = 24;
}  // namespace

void styleActionButton(QPushButton* button, DialogActionStyle style) {
    switch (style) {
    case DialogActionStyle::text: button->setProperty("variant", QStringLiteral("text")); break;
    case DialogActionStyle::outlined: button->setProperty("variant", QStringLiteral("outlined")); break;
    case DialogActionStyle::danger: button->setProperty("variant", QStringLiteral("danger")); break;
    // An invalid QVariant removes the property, so filled is the look of a button with no variant.
    case DialogActionStyle::filled: button->setProperty("variant", QVariant()); break;
    case DialogActionStyle::tonal: button->setProperty("variant", QStringLiteral("tonal")); break;
    }
    // A button already shown takes its new variant's rules now.
    AppTheme::repolish(button);
}

// header_ is initialised from title_, so title_ must stay declared before it in the class.
AppDialog::AppDialog(const QString& title, QWidget* context)
    : ModalSurface(context), title_(new QLabel(title)), header_(title_) {
    setObjectName(QStringLiteral("dialog"));
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    title_->setWordWrap(true);
    AppTheme::styleText(title_, t.textTheme.titleLarge, t.scheme.onSurface);
    scroll_ = transparentScrollArea();
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes through the content, not the frame
    scroll_->hide();
    foot_ = new QHBoxLayout;
    foot_->setSpacing(8);
    // The leading stretch pushes the buttons added later to the far end of the row.
    foot_->addStretch(1);
    card_ = new SurfaceCard(&ColorScheme::surfaceContainerHigh, t.metrics.dialogRadius, false);
    card_->setLayout(Column{title_, Spacing{16}, Flex{scroll_, 1}, Spacing{16}, foot_}.margins(kMargin).build());
    setLayout(Column{card_}.build());
}

void AppDialog::setHeader(QWidget* header) {
    if (!header || !card_->layout()) return;
    // replaceWidget hands back the old layout item, which the caller owns; deleting it leaves the
    // widget itself alive.
    delete card_->layout()->replaceWidget(header_, header);
    if (header_ == title_) {
        // The title is only hidden, since title() and titleLabel() still read it; an earlier
        // custom header is deleted instead.
        title_->hide();
    } else {
        header_->deleteLater();
    }
    header_ = header;
}

void AppDialog::setContent(QWidget* content) {
    setContent(content, dialogBodyWidth(parentWidget() ? parentWidget()->width() : 0));
}

// A different earlier content is deleted, so callers must not keep using it. Passing the same
// widget again just changes the width.
void AppDialog::setContent(QWidget* content, int width) {
    if (content_ && content_ != content) content_->deleteLater();
    content_ = content;
    width_ = width;
    scroll_->setWidget(content);
    scroll_->show();
    if (layer()) refit();
}

void AppDialog::setBody(QWidget* body, QSize size) {
    // The foot is kept (actions added later still show); the rest of the
    // column goes. Taken out of the column, it must leave its children too,
    // or deleting the column would delete it.
    QLayout* column = card_->layout();
    column->removeItem(foot_);
    foot_->setParent(nullptr);
    delete column;
    // Deleting a layout does not delete its widgets: these two stay children of the card and would
    // show unplaced if not hidden.
    title_->hide();
    scroll_->hide();
    if (size.isValid()) body->setFixedSize(size);  // else the body's own size hint, cut to the window
    card_->setLayout(Column{body, foot_}.build());
    if (layer()) refit();
}

QPushButton* AppDialog::addAction(const QString& label, std::function<void()> run, DialogActionStyle style,
                                  const QString& key) {
    auto* button = new QPushButton(label, card_);
    if (!key.isEmpty()) button->setObjectName(key);
    styleActionButton(button, style);
    // Leaves Enter to the dialog's keyPressEvent, where it is weighed against the default action.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [run = std::move(run)] { callBack("dialog action", run); });
    foot_->addWidget(button);
    actions_.append(button);
    return button;
}

// With no focus given the default action gets the keyboard, so setDefaultAction has to come before
// this call.
void AppDialog::open(QWidget* focus, bool dismissible) {
    attach(OverlayLayer::openDialog(parentWidget(), this, dismissible), focus ? focus : default_);
}

void AppDialog::refit() { refitDialog(this); }

// The wider of content and foot sets the width: 400 and 300 give 400 + 48 = 448. For the height,
// the scroll area's own hint is swapped for the body's height at that width: a frame of 300 with a
// hint of 100 and a body of 250 asks for 450. Without content the frame's own hint counts too.
QSize AppDialog::sizeHint() const {
    const QSize frame = QWidget::sizeHint();
    const int footWidth = foot_->sizeHint().width();
    const int width = std::max(width_, footWidth) + 2 * kMargin;
    if (!content_) return {std::max(frame.width(), width), frame.height()};
    return {width, frame.height() - scroll_->sizeHint().height() + scrolledBodyHeight(scroll_, content_, width_)};
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (enterPresses(event, default_)) return;
    ModalSurface::keyPressEvent(event);  // Escape reaches the layer
}

}  // namespace qrd
