#pragma once
// Small parts the site pages share: a record text as a plain label with its
// key, an icon button drawn in the ink of its palette (so a change of theme
// re-tints it), a plain or text button with its key, and the Tab order of a
// page laid out again in the order its layouts show it.
//
//   auto* name = site_parts::label(row, site.name, t.textTheme.bodyMedium, t.scheme.onSurface, "site.name");
//   auto* edit = new site_parts::IconButton("assets/icons/ui/edit.svg", "Edit", "site.breaks.edit.<id>", row);
//   site_parts::orderTabs(page);   // Tab walks the page top to bottom, rows made later included
#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QString>
#include <functional>

#include "app/theme/app_tokens.h"

class QPushButton;

namespace qrd::site_parts {

// A label that shows its text as written (never as markup), keyed.
QLabel* label(QWidget* parent, const QString& text, const TextStyle& style, const QColor& color,
              const QString& key = {}, bool wrap = true);

// A round 32 px button with an SVG icon of 18 px in its ink (the muted ink
// unless told), a hover and focus tint, and an escaped tooltip.
class IconButton : public QAbstractButton {
public:
    IconButton(const QString& asset, const QString& tooltip, const QString& key, QWidget* parent = nullptr,
               std::optional<QColor> ink = std::nullopt);
    QString asset() const { return asset_; }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString asset_;
};

// A row's two lines of record text (a figure or strong first line, a muted
// second), painted in the theme's styles at paint time and cut with an
// ellipsis; never markup. New texts repaint the widget and move nothing, so
// a row changed in place costs no layout.
class TwoLines : public QWidget {
public:
    enum class First { figure, strong };
    explicit TwoLines(First first, QWidget* parent = nullptr);
    void setTexts(const QString& first, const QString& second);
    const QString& first() const { return first_; }
    const QString& second() const { return second_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    First style_;
    QString first_;
    QString second_;
};

// A text button with a plus icon before its label ("Add a break").
QPushButton* addButton(QWidget* parent, const QString& label, const QString& key);

// Enter on the button presses it, as Space does (a page's buttons are no
// dialog's default buttons, so Qt would pass Enter on to the page).
void pressOnEnter(QAbstractButton* button);

// The widgets under root that take Tab, in the order the layouts place them
// (depth first, a widget's own children after it); widgets outside any
// layout follow their parent's laid-out ones.
QList<QWidget*> layoutOrder(QWidget* root);
// Chains Tab through layoutOrder(root), starting from the control before root.
void orderTabs(QWidget* root);

}  // namespace qrd::site_parts
