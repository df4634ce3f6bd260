#pragma once
// A dialog's narrow-window form: the title, the content and the actions of
// an AppDialog on a bottom sheet across the window's foot, as high as they
// need and at most 90 % of the window (the content scrolls past that). It
// takes the same calls as AppDialog, so a flow builds either one; Enter
// runs the default action while it is enabled (on a focused button, that
// button), Escape or a press above dismisses it, which answers nothing.
//
//   QFuture<std::optional<QString>> ask(QWidget* context) {
//       if (isDesktop(Breakpoints::of(context))) return build(new AppDialog(title, context));
//       return build(new SheetDialog(title, context));   // build: a template over either
//   }
#include <QLabel>
#include <functional>

#include "app/components/common/app_dialog.h"
#include "app/components/common/modal_sheet.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace qrd {

class SheetDialog : public ModalSheet {
    Q_OBJECT
public:
    static constexpr double kMostOfTheWindow = 0.9;
    static constexpr int kMargin = 24;
    static constexpr int kActionHeight = 56;  // a thumb's target, as the meter pad's

    SheetDialog(const QString& title, QWidget* context);

    QString title() const { return title_->text(); }
    QLabel* titleLabel() const { return title_; }
    // The content, as wide as the sheet less its margins.
    void setContent(QWidget* content);
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Adds a button at the foot, in order; key names it for tests and focus.
    QPushButton* addAction(const QString& label, std::function<void()> run,
                           DialogActionStyle style = DialogActionStyle::text, const QString& key = {});
    QList<QPushButton*> actions() const { return actions_; }
    // The button Enter presses while it is enabled.
    void setDefaultAction(QPushButton* action) { default_ = action; }
    QPushButton* defaultAction() const { return default_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Face;
    SheetDialog(Face* face, const QString& title, QWidget* context);

    Face* face_;
    QLabel* title_;
    QScrollArea* scroll_;
    QHBoxLayout* foot_;
    QWidget* body_ = nullptr;
    QList<QPushButton*> actions_;
    QPushButton* default_ = nullptr;
};

}  // namespace qrd
