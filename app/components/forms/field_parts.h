#pragma once
// The parts the form fields are made of: the overlay layer that holds
// popups and dialogs over a window, a label that cuts its line with an
// ellipsis, the input box that frames an editor, and the tappable box of
// the picker fields.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/common/status_pill.h"  // ElidedLabel
#include "app/components/forms/field_icons.h"
#include "app/core/reactive/guard.h"
#include "app/theme/app_tokens.h"

class QHBoxLayout;

namespace qrd {

// A layer over the whole window of an anchor widget, holding one content
// widget (a popup or a dialog card). A press on the layer outside the
// content closes it when dismissible; Escape closes it; Tab stays inside
// the content. The layer deletes itself once closed, and the focus goes
// back to the anchor.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    // A soft shadow under the content: the scheme's scrim colour at
    // `opacity`, `down` pixels below it, blurred over `blur` pixels.
    struct Shadow {
        double radius = 14;  // the content's corners
        int down = 8;
        int blur = 18;
        double opacity = 0.07;
    };
    struct Options {
        bool scrim = false;         // dim the window behind (dialogs)
        bool dismissible = true;    // a press outside closes
        std::optional<Shadow> shadow{};
    };
    // Places content in window coordinates; place(windowSize) gives the
    // rectangle again whenever the window changes size.
    using Placement = std::function<QRect(const QSize& window)>;

    static OverlayLayer* open(QWidget* anchor, QWidget* content, Placement place, Options options);
    static OverlayLayer* open(QWidget* anchor, QWidget* content, Placement place) {
        return open(anchor, content, std::move(place), Options{});
    }
    // A dialog card centred in the window, at its size hint (cut to the window).
    static OverlayLayer* openDialog(QWidget* anchor, QWidget* content, bool dismissible = true);

    // The layer that holds a widget, if any.
    static OverlayLayer* of(const QWidget* inside);
    // The topmost open layer over a window (tests, keyboard routing).
    static OverlayLayer* topmost(const QWidget* window);

    QWidget* content() const { return content_; }
    bool isClosing() const { return closing_; }
    // Closes the layer; the closed() signal fires once.
    void dismiss();
    void relayout();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    OverlayLayer(QWidget* window, QWidget* anchor, QWidget* content, Placement place, Options options);

    QPointer<QWidget> anchor_;
    QWidget* content_;
    Placement place_;
    Options options_;
    bool closing_ = false;
    QImage shadow_;  // drawn for shadowSize_ in shadowColour_
    QSize shadowSize_;
    QColor shadowColour_;
};

// A text that wraps to at most n lines (error and supporting texts).
class WrappedText : public QLabel {
public:
    WrappedText(int maxLines, QWidget* parent = nullptr);
    void setStyle(const TextStyle& style, const QColor& color);
    int maxLines() const { return maxLines_; }

private:
    int maxLines_;
};

// The frame of an input: radius 12, filled surfaceContainerLowest, its
// border following focus, error and enabled; holds an optional leading
// widget, the editor and an optional trailing widget in a row.
class FieldBox : public QFrame {
public:
    explicit FieldBox(QWidget* parent = nullptr);
    void setLeading(QWidget* widget);
    void setEditor(QWidget* editor);
    void setTrailing(QWidget* widget);
    void setError(bool error);
    QWidget* leading() const { return leading_; }
    QWidget* trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* row_;
    QWidget* leading_ = nullptr;
    QWidget* editor_ = nullptr;
    QWidget* trailing_ = nullptr;
    bool error_ = false;
};

// The tappable box of the date and time fields: leading icon at 19 px, the
// value in tinyFigure at 15, a drop-down arrow at 22 px. A click, Space,
// Enter, Alt+Down or F4 activates it while it is enabled.
class PickerBox : public QWidget {
    Q_OBJECT
public:
    PickerBox(FieldIcon icon, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // A muted text is a hint standing where no value is yet.
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The colour the value is drawn in now.
    QColor textColor() const;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FieldIcon icon_;
    QString text_;
    bool muted_ = false;
};

// A raised surface: a rounded rectangle in a colour of the scheme with an
// optional 1 px outlineVariant border (popups, menus, dialog cards).
class SurfaceCard : public QFrame {
public:
    SurfaceCard(QColor ColorScheme::*fill, double radius, bool border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor ColorScheme::*fill_;
    double radius_;
    bool border_;
};

// Whether a key opens a closed picker or menu: Space, Enter, Return,
// Alt+Down or F4.
bool isOpenKey(const QKeyEvent* event);

// Calls a caller's callback; what it throws is logged, never passed on.
template <class F, class... A>
void callBack(const char* area, const F& fn, A&&... args) {
    if (!fn) return;
    guard(QString::fromLatin1(area), [&] { fn(std::forward<A>(args)...); });
}

}  // namespace qrd
