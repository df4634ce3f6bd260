#pragma once
// A modal dialog: a title (or a header row of the caller's), a content that
// is as wide as dialogBody makes it and scrolls when the window is too
// short, and actions at the foot. Enter runs the default action while it
// is enabled (on a focused button, that button); Escape or a press outside
// dismisses it, which answers nothing (see ModalAnswer).
//
//   auto* d = new AppDialog(QStringLiteral("Correct AD01"), context);
//   ModalAnswer<int> answer(d);
//   d->setContent(body);
//   d->addAction(QStringLiteral("Cancel"), [d] { d->dismiss(); });
//   d->setDefaultAction(d->addAction(QStringLiteral("Save"), [answer] { answer.give(1); },
//                                    DialogActionStyle::filled, QStringLiteral("x.save")));
//   d->open(field);
#include <QLabel>
#include <functional>

#include "app/components/common/modal_surface.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace qrd {

class SurfaceCard;

enum class DialogActionStyle { text, outlined, tonal, filled, danger };

class AppDialog : public ModalSurface {
    Q_OBJECT
public:
    // Built over context's window, in its theme; open() shows it.
    AppDialog(const QString& title, QWidget* context);

    QString title() const { return title_->text(); }
    QLabel* titleLabel() const { return title_; }
    // Puts a row of the caller's in place of the plain title.
    void setHeader(QWidget* header);
    // The content at dialogBody's width for the window, or at a width of its own.
    void setContent(QWidget* content);
    void setContent(QWidget* content, int width);
    QWidget* content() const { return content_; }
    // A body of the caller's that fills the card edge to edge at this size
    // (or, with an invalid size, its own), with its own header and buttons
    // (a picker), in place of the title, content and actions.
    void setBody(QWidget* body, QSize size);
    QScrollArea* scrollArea() const { return scroll_; }
    int contentWidth() const { return width_; }

    // Adds a button at the foot, in order; key names it for tests and focus.
    QPushButton* addAction(const QString& label, std::function<void()> run,
                           DialogActionStyle style = DialogActionStyle::text, const QString& key = {});
    QList<QPushButton*> actions() const { return actions_; }
    // The button Enter presses while it is enabled.
    void setDefaultAction(QPushButton* action) { default_ = action; }
    QPushButton* defaultAction() const { return default_; }

    // Shows the dialog centred over the window; focus (when given) gets the keyboard.
    void open(QWidget* focus = nullptr, bool dismissible = true);
    // A content that grew or shrank: the dialog is placed again.
    void refit();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* title_;
    QWidget* header_;
    SurfaceCard* card_ = nullptr;
    QHBoxLayout* foot_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    int width_ = 0;
    QList<QPushButton*> actions_;
    QPushButton* default_ = nullptr;
};

// The button of an action style (also for buttons inside a content).
void styleActionButton(QPushButton* button, DialogActionStyle style);

}  // namespace qrd
