#pragma once
// The frame of a small modal form: a title, a body that scrolls when the
// window is too short for it, and "Cancel" with a confirm button at the
// foot. A subclass builds the body, checks what was typed in submit(), and
// hands its answer back in answer(); presentDialog shows it over a window,
// where Escape or a press outside cancels.
//
//   class ReasonDialog final : public FormDialog { ... };
//   auto* d = presentDialog(this, new ReasonDialog(..., window()), d->field()->editor());
#include <QLabel>
#include <QPointer>

#include "app/components/forms/field_parts.h"

class QPushButton;
class QScrollArea;

namespace qrd {

class FormDialog : public QWidget {
public:
    QString title() const { return title_->text(); }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QScrollArea* scrollArea() const { return scroll_; }
    virtual void submit() = 0;
    void cancel() { finishWith(false); }
    QSize sizeHint() const override;

protected:
    FormDialog(const QString& title, const QString& confirm, QWidget* parent);
    // Puts the body, `width` wide, between the title and the buttons; in a
    // window too narrow for that the body takes the width the window leaves.
    void setBody(QWidget* body, int width);
    // Its width as the dialog shows it in a window `windowWidth` wide.
    static int bodyWidthIn(int width, int windowWidth);
    // Closes the dialog; `answered` tells whether the subclass's answer goes back.
    void finishWith(bool answered);
    virtual void answer(bool answered) = 0;
    // Shown, its texts carry their own fonts: the layer places it again at
    // the height they take.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* title_;
    QPushButton* cancel_;
    QPushButton* confirm_;
    int shownBodyWidth() const;
    // Stacks the body's rows of fields that do not fit `width` across, and
    // lays side by side again those that do.
    void arrangeBody(int width) const;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    int width_ = 0;
    bool finished_ = false;
};

// A scroll area for a dialog's body: no frame, no horizontal bar, and the
// card's fill showing through.
QScrollArea* transparentScrollArea();
// The height of a whole body `width` wide in such an area, measured as
// wrapped beside a scroll bar, so that the bar never appears only to wrap
// the lines again.
int scrolledBodyHeight(const QScrollArea* scroll, const QWidget* body, int width);

// A message that comes or goes changes a dialog's height: the layer places
// the card again once the layouts have settled.
void refitDialog(QWidget* inside);

// Shows a dialog over context's window and gives focus the keyboard; a
// press outside or Escape cancels it.
template <class D>
D* presentDialog(QWidget* context, D* dialog, QWidget* focus) {
    OverlayLayer* layer = OverlayLayer::openDialog(context, dialog);
    QPointer<D> alive = dialog;
    QObject::connect(layer, &OverlayLayer::closed, dialog, [alive] {
        if (alive) alive->cancel();
    });
    if (focus) focus->setFocus(Qt::PopupFocusReason);
    return dialog;
}

}  // namespace qrd
