#pragma once
// Small building blocks many screens share: the busy-while-running button,
// the keyed animated list, the round outlined icon button, the floating bar,
// dialog contents and the legal links sentence.
#include "app/components/common/small_controls_math.h"

#include <QFuture>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qrd {

// Runs one asynchronous action at a time: while it runs the button shows a
// spinner and is disabled, and further presses do nothing. A failed action
// leaves the button usable again; its failure is logged ("async button: ").
class AsyncButton : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<QFuture<void>()>;
    // Colours in place of the theme's (a warning button); none keeps the theme's.
    struct Look {
        std::optional<QColor> fill{};
        std::optional<QColor> text{};
        std::optional<QColor> border{};
        double borderWidth = 1;
    };
    AsyncButton(const QString& label, Action onPressed, bool filled = true, const QIcon& icon = {},
                QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    void setAction(Action a);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    void setLook(Look look);
    const Look& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void run();
    Action action_;
    Look look_;
    QString label_;
    QIcon icon_;
    bool filled_;
    bool busy_ = false;
    int spinStep_ = 0;
    class QTimer* spin_;
};

// Base of AnimatedDiffList: keyed item widgets that grow in and shrink out
// over 260 ms (ease-out cubic), each with `gap` px above it.
class AnimatedDiffView : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedDiffView(int gap, QWidget* parent = nullptr);
    QStringList shownKeys() const { return keys_; }
    // Items being removed that are still on screen, fading out.
    int leavingCount() const { return leaving_; }
    // For items owned elsewhere (a cache): a replaced or removed item is
    // handed to `release`, which re-parents it, and is never deleted here; an
    // item built again as the same widget stays where it is.
    void setRelease(std::function<void(QWidget*)> release) { release_ = std::move(release); }
    // Hands every item, shown or leaving, to release (before the list goes).
    void releaseItems();

protected:
    // Applies a new list: removals and insertions animate, kept items are
    // rebuilt at once; returns the new indices that were inserted.
    QList<int> apply(const QStringList& keys, const std::function<QWidget*(int)>& build);

private:
    QWidget* wrap(QWidget* item);
    void animate(QWidget* wrapper, bool in);
    // Deletes a wrapper, its item first handed to release when there is one.
    void retire(QWidget* wrapper);
    void releaseFrom(QWidget* wrapper);
    std::function<void(QWidget*)> release_;
    int gap_;
    QVBoxLayout* column_;
    QStringList keys_;
    QList<QWidget*> wrappers_;
    int leaving_ = 0;
};

template <class T>
class AnimatedDiffList : public AnimatedDiffView {
public:
    AnimatedDiffList(QList<T> items, std::function<QString(const T&)> keyOf,
                     std::function<QWidget*(const T&)> itemBuilder, int gap = 0,
                     std::function<void(const T&)> onInserted = {}, QWidget* parent = nullptr)
        : AnimatedDiffView(gap, parent), keyOf_(std::move(keyOf)), build_(std::move(itemBuilder)),
          onInserted_(std::move(onInserted)) {
        first_ = true;
        setItems(std::move(items));
        first_ = false;
    }
    void setItems(QList<T> items) {
        QStringList keys;
        for (const T& item : items) keys << keyOf_(item);
        QList<int> inserted = apply(keys, [&](int i) { return build_(items[i]); });
        items_ = std::move(items);
        if (first_ || !onInserted_) return;
        for (int i : inserted) onInserted_(items_[i]);
    }
    const QList<T>& items() const { return items_; }

private:
    std::function<QString(const T&)> keyOf_;
    std::function<QWidget*(const T&)> build_;
    std::function<void(const T&)> onInserted_;
    QList<T> items_;
    bool first_ = false;
};

// A 34 px outlined circle with a 17 px icon.
class RoundIconButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kSize = 34;  // the round face, drawn edge to edge
    RoundIconButton(const QIcon& icon, std::function<void()> onPressed, const QString& tooltip = {},
                    QWidget* parent = nullptr);
    // The face's size, not the toolkit's hint for a tool button (smaller):
    // holders that size themselves by the hint would cut the face.
    QSize sizeHint() const override { return {kSize, kSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A surface band: floating (margin, 14 px corners, a border over the content)
// or flat (no margin, border or corners).
class FloatingBar : public QWidget {
    Q_OBJECT
public:
    FloatingBar(QWidget* child, QMargins margin, bool floating, QWidget* parent = nullptr);
    bool floating() const { return floating_; }
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool floating_;
    QMargins margin_;
    QWidget* child_;
    class BarBorder* border_ = nullptr;
};

// The child in a box as wide as the window minus 80, between 280 and 480 px.
QWidget* dialogBody(const QWidget* context, QWidget* child);

// The "Terms of Service" and "Privacy Policy" sentence. The addresses come
// from the build-time environment; a link that cannot be opened is logged.
class LegalLinks : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;
    LegalLinks(const QString& lead, QString termsUrl, QString privacyUrl,
               std::optional<Qt::Alignment> align = std::nullopt, QWidget* parent = nullptr);
    // Replaces the platform's URL launcher (tests).
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void open(const QString& which);

protected:
    void changeEvent(QEvent* e) override;

private:
    void restyle();
    QString lead_;
    QString terms_;
    QString privacy_;
    Opener opener_;
};

}  // namespace qrd
