/*
 * Gives a form one set of calls over two kinds of window, a dialog or a bottom sheet. make()
 * creates exactly one of the two, and the later calls go to whichever pointer is set. The dialog
 * limits its content's width and height, while the sheet stacks header and content in one padded
 * column. A header therefore has to be set before the content.
 */
#include "app/modules/tracker/views/tracker_form_surface.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/components/common/form_dialog.h"
#include "app/components/common/sheet_dialog.h"

namespace qrd {

namespace {

// A dialog whose content stops growing at a height (then it scrolls).
class CappedDialog final : public AppDialog {
public:
    CappedDialog(const QString& title, QWidget* context, int maxHeight)
        : AppDialog(title, context), maxHeight_(maxHeight) {}
    // Takes the surplus body height off the base hint and leaves the rest of the dialog as it was.
    // With a hint of 700, a body of 600 and a cap of 400, the result is 500. A cap of 0 or less
    // means no cap.
    QSize sizeHint() const override {
        QSize hint = AppDialog::sizeHint();
        if (maxHeight_ <= 0 || !content()) return hint;
        const int body = scrolledBodyHeight(scrollArea(), content(), contentWidth());
        if (body > maxHeight_) hint.setHeight(hint.height() - body + maxHeight_);
        return hint;
    }

private:
    int maxHeight_;
};

// The sheet's content: the caller's, padded at the foot by the on-screen
// keyboard's height (none on a desktop computer).
QWidget* keyboardPadded(QWidget* header, QWidget* content) {
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    int keyboard = 0;
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && im->isVisible()) {
        keyboard = int(im->keyboardRectangle().height());
    }
    v->setContentsMargins(0, 0, 0, keyboard);
    v->setSpacing(12);
    if (header) v->addWidget(header);
    v->addWidget(content);
    return holder;
}

}  // namespace

TrackerFormSurface TrackerFormSurface::make(QWidget* context, const QString& title, bool asDialog, int maxWidth,
                                            int maxHeight) {
    TrackerFormSurface s;
    s.maxWidth_ = maxWidth;
    if (asDialog) {
        s.dialog_ = new CappedDialog(title, context, maxHeight);
    } else {
        s.sheet_ = new SheetDialog(title, context);
    }
    return s;
}

ModalSurface* TrackerFormSurface::surface() const {
    if (dialog_) return dialog_;
    return sheet_;
}

void TrackerFormSurface::setHeader(QWidget* header) {
    // Kept for the sheet, which reads it only in setContent(); a header set after that would not
    // show there.
    header_ = header;
    if (dialog_) dialog_->setHeader(header);
}

void TrackerFormSurface::setContent(QWidget* content) {
    if (dialog_) {
        // The two 48s are both sides of those margins. A window 1000 wide leaves 904, so a maximum
        // of 480 stands; one 500 wide leaves 404, which wins. Under 96 the room turns negative and
        // is raised to 0. A window without a width yet falls back to the maximum.
        const QWidget* window = dialog_->parentWidget();
        // The overlay keeps 24 px from the window's edges, the card 24 px inside.
        const int room = window && window->width() > 0 ? window->width() - 48 - 48 : maxWidth_;
        dialog_->setContent(content, std::max(0, std::min(maxWidth_, room)));
    } else {
        sheet_->setContent(keyboardPadded(header_, content));
    }
}

QPushButton* TrackerFormSurface::addAction(const QString& label, std::function<void()> run, DialogActionStyle style,
                                           const QString& key) {
    if (dialog_) return dialog_->addAction(label, std::move(run), style, key);
    return sheet_->addAction(label, std::move(run), style, key);
}

void TrackerFormSurface::setDefaultAction(QPushButton* action) {
    if (dialog_) dialog_->setDefaultAction(action);
    else sheet_->setDefaultAction(action);
}

void TrackerFormSurface::open(QWidget* focus) {
    if (dialog_) dialog_->open(focus);
    else sheet_->open(focus);
}

void TrackerFormSurface::refit() {
    if (dialog_) dialog_->refit();
    else refitDialog(sheet_);
}

}  // namespace qrd
