#pragma once
// A modal bottom sheet: a surface with rounded top corners and a drag
// handle, across the window's foot, a given fraction of the window high
// (or, with fitContent, as high as its content up to that fraction). A
// press on the dimmed window above it or Escape dismisses it, which
// answers nothing (see ModalAnswer).
//
//   auto* sheet = new ModalSheet(new TruckPanel(...), context, {.heightFraction = 0.8});
//   sheet->open();
#include "app/components/common/modal_surface.h"

namespace qrd {

class ModalSheet : public ModalSurface {
    Q_OBJECT
public:
    struct Options {
        double heightFraction = 0.8;
        bool fitContent = false;     // at most the fraction, else exactly it
        bool dismissible = true;     // a press outside closes
        int keyboardInset = 0;       // room kept free under the sheet
    };
    static constexpr int kTopRadius = 28;
    static constexpr int kHandleRoom = 22;  // the handle's band above the content

    ModalSheet(QWidget* content, QWidget* context, Options options);
    QWidget* content() const { return content_; }
    const Options& options() const { return options_; }

    // Shows the sheet; focus (when given) gets the keyboard.
    void open(QWidget* focus = nullptr);

    // The sheet's rectangle in a window of that size for a content wanting
    // contentHeight (used with fitContent).
    static QRect placeIn(const QSize& window, const Options& options, int contentHeight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* content_;
    Options options_;
};

}  // namespace qrd
