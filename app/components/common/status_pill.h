#pragma once
// Whether captured records have reached the server (the pill and the strip),
// and the small upper-case tag used all over the program.
#include "app/core/shell_sync_state.h"

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <optional>

namespace qrd {

// The colour of a sync display state, from the active theme.
QColor syncStateColor(shell::SyncState state, const QWidget* w);

class SyncPill : public QWidget {
    Q_OBJECT
public:
    SyncPill(shell::SyncState state, int pending, QWidget* parent = nullptr);
    void setState(shell::SyncState state, int pending);
    QString label() const { return label_->text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    shell::SyncState state_;
    int pending_;
    QLabel* label_;
    class SyncMarker* marker_;
};

// Nothing (no space) for synced; else a 20 px band across the full width.
class SyncStrip : public QWidget {
    Q_OBJECT
public:
    SyncStrip(shell::SyncState state, int pending, QWidget* parent = nullptr);
    void setState(shell::SyncState state, int pending);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    shell::SyncState state_;
    int pending_;
    QLabel* text_;
    QWidget* dot_;
};

struct TagChipOptions {
    std::optional<QColor> fill;
    std::optional<QColor> textColor;
    std::optional<QColor> dot;
    bool shrink = false;
    bool upperCase = true;  // false: the text as given
};

class TagChip : public QWidget {
    Q_OBJECT
public:
    explicit TagChip(const QString& label, TagChipOptions o = {}, QWidget* parent = nullptr);
    QString text() const { return label_->text(); }
    QColor fill() const { return fill_; }
    QColor textColor() const { return textColor_; }
    // A new label (upper-cased as the chip was made to) or colours in place.
    void setText(const QString& label);
    void setColours(const QColor& fill, const QColor& textColor);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
    QColor fill_;
    QColor textColor_;
    bool upperCase_ = true;
};

// A filled circle of a fixed diameter.
class Dot : public QWidget {
    Q_OBJECT
public:
    Dot(int diameter, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// A label that cuts its text with an ellipsis on one line.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    // Shared by every label of the same text and font (label_hints.h).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's width (cut once for each text, font
    // and width, not at each paint).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool wholeFits() const;

    mutable QString cutFrom_;
    mutable QFont cutFont_;
    mutable int cutWidth_ = -1;
    mutable QString cut_;
};

}  // namespace qrd
