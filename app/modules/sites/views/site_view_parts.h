#pragma once
// Small parts the site pages share: a record text as a plain label with its
// key, an icon button drawn in the ink of its palette (so a change of theme
// re-tints it), a plain or text button with its key, and the Tab order of a
// page laid out again in the order its layouts show it.
//
//   auto* name = site_parts::label(row, site.name, t.textTheme.bodyMedium, t.scheme.onSurface, "site.name");
//   auto* edit = new site_parts::IconButton("assets/icons/ui/edit.svg", "Edit", "site.breaks.edit.<id>", row);
//   site_parts::orderTabs(page);   // Tab walks the page top to bottom, rows made later included
#include <QBoxLayout>
#include <QHash>
#include <QStringList>
#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QString>
#include <functional>

#include "app/components/common/keyboard_return.h"
#include "app/theme/app_tokens.h"

class QPushButton;
class QScrollArea;

namespace qrd::site_parts {

// The style without a colour of its own, so the colour given with it is
// the one drawn (some text roles carry one).
TextStyle inkless(TextStyle style);

// A label that shows its text as written (never as markup), keyed, in the
// colour given.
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

// The scrolling column of a page: no frame, no keyboard of its own, no
// sideways scrolling, clear over the page.
QScrollArea* pageScroll(QWidget* parent);

// A text button with a plus icon before its label ("Add a break"); filled,
// the page's main action ("Add site").
QPushButton* addButton(QWidget* parent, const QString& label, const QString& key, bool filled = false);

// Enter on the button presses it, as Space does.
using qrd::pressOnEnter;

// The widgets under root that take Tab, in the order the layouts place them
// (depth first, a widget's own children after it); widgets outside any
// layout follow their parent's laid-out ones.
QList<QWidget*> layoutOrder(QWidget* root);
// Chains Tab through layoutOrder(root), starting from the control before root.
void orderTabs(QWidget* root);
// Chains Tab through the controls in the order given, starting from the
// control before root.
void chainTabs(QList<QWidget*> chain, QWidget* root);
// The controls under root that Tab walks, shown and enabled, in the order
// Tab takes them from root's first one.
QList<QWidget*> tabWalk(QWidget* root);

// A panel's rows after a new list: those no longer listed are deleted, the
// kept ones stand in the list's order in `holder` and are shown. True when
// a row went or moved (the panel's parts changed).
template <class Row>
bool placeRows(QBoxLayout* holder, QHash<QString, Row*>& rows, QHash<QString, Row*> kept, const QStringList& order,
               QWidget* panel) {
    bool parts = !rows.isEmpty();
    for (Row* gone : std::as_const(rows)) delete gone;
    rows = std::move(kept);
    for (int i = 0; i < order.size(); ++i) {
        Row* row = rows.value(order[i]);
        if (holder->indexOf(row) != i) {
            holder->removeWidget(row);
            holder->insertWidget(i, row);
            parts = true;
        }
        if (!row->isVisibleTo(panel)) row->show();
    }
    return parts;
}

// Shows the add button where the right is held and the no-permission line
// where it is not; true when either changed.
bool showAddOrRefusal(QWidget* panel, QWidget* add, QWidget* noPermission, bool may);

}  // namespace qrd::site_parts
