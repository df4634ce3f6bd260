#pragma once
// The frame, colours and shared settings of every grid, and the cell, chip,
// action, bulk-action, empty, placeholder and notice elements around it. The
// grids themselves are QTableViews; these helpers make them look alike.
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace qrd {

class GridWidths;

// Wraps a table view: colours, 40 px rows, 38 px header (52 on the tall
// tables), horizontal lines only, row selection, clipped to 12 px corners.
class AppGridTheme : public QWidget {
    Q_OBJECT
public:
    explicit AppGridTheme(QTableView* grid, bool tallHeader = false, QWidget* parent = nullptr);
    QTableView* grid() const { return grid_; }
    // Lets the grid's header drags store widths in `widths` and restores the
    // stored ones; keys are the columns' names in the model's header data.
    void followWidths(GridWidths* widths);
    // While no width is stored, the columns take the widths `fit` gives for
    // the grid's visible width, again whenever that width changes; widths set
    // this way are not stored as the user's.
    using Fit = std::function<QList<int>(int room)>;
    void fitColumns(Fit fit);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidths();
    void applyFit();
    QTableView* grid_;
    QPointer<GridWidths> widths_;
    Fit fit_;
    bool fitting_ = false;
};

class GridHeader : public QLabel {
    Q_OBJECT
public:
    explicit GridHeader(const QString& text, QWidget* parent = nullptr);
};

class GridCell : public QLabel {
    Q_OBJECT
public:
    explicit GridCell(const QString& text, std::optional<QFont> font = std::nullopt,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, QWidget* parent = nullptr);
};

class GridChip : public QWidget {
    Q_OBJECT
public:
    GridChip(const QString& text, const QColor& fill, const QColor& textColor, const QString& tooltip = {},
             QWidget* parent = nullptr);
    QString text() const { return text_; }
    // A new text or colours in place.
    void setText(const QString& text);
    void setColours(const QColor& fill, const QColor& textColor);
    QColor textColor() const { return textColor_; }
    // The text as drawn at the chip's width (with an ellipsis when cut).
    QString shownText() const;
    QColor fill() const { return fill_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {18, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor fill_;
    QColor textColor_;
};

class GridStatusCell : public QWidget {
    Q_OBJECT
public:
    GridStatusCell(const QString& status, const QColor& fill, const QColor& textColor, QWidget* parent = nullptr);
};

class ChipOverflow : public QWidget {
    Q_OBJECT
public:
    ChipOverflow(const QStringList& texts, const QColor& fill, const QColor& textColor, int shown,
                 const QString& emptyText, QWidget* parent = nullptr);
    QList<GridChip*> chips() const;
};

class GridIconAction : public QToolButton {
    Q_OBJECT
public:
    GridIconAction(const QIcon& icon, const QString& tooltip, std::function<void()> action = {},
                   std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
};

class GridRowActions : public QWidget {
    Q_OBJECT
public:
    explicit GridRowActions(const QList<QWidget*>& actions, QWidget* parent = nullptr);
};

class GridBulkBar : public QWidget {
    Q_OBJECT
public:
    GridBulkBar(int selected, std::function<void()> onClear, const QList<QWidget*>& actions,
                QWidget* parent = nullptr);
    // Whether the actions sit on the text's row (true from 600 px inside the box).
    bool actionsOnOneRow() const { return oneRow_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void arrange();
    int selected_;
    bool oneRow_ = true;
    QWidget* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QWidget* clear_ = nullptr;
    QList<QWidget*> actions_;
};

class GridEmpty : public QWidget {
    Q_OBJECT
public:
    // `glyph` is shown in place of the default icon when given.
    GridEmpty(const QString& text, QWidget* glyph = nullptr, QWidget* parent = nullptr);
};

// The loading grid: a header band and up to 8 placeholder rows.
class GridSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit GridSkeleton(int columns, QWidget* parent = nullptr);
    int shownColumns() const { return shownColumns_; }
    int shownRows() const { return shownRows_; }
    QSize sizeHint() const override { return {600, 38 + 8 * 40}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    int columns_;
    int shownColumns_ = 0;
    int shownRows_ = 0;
    QWidget* body_ = nullptr;
};

class GridNotice : public QWidget {
    Q_OBJECT
public:
    explicit GridNotice(const QString& text, std::function<void()> onDismiss = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A signed number coloured by its sign, with an optional arrow and unit.
class VarianceCell : public QWidget {
    Q_OBJECT
public:
    VarianceCell(double value, const QString& unit = {}, bool arrow = false, QWidget* parent = nullptr);
    // A new value in place: the text and colour change; the arrow comes,
    // goes or turns as the sign asks.
    void setValue(double value);
    double value() const { return number_; }
    QString text() const { return value_->text(); }
    QColor color() const { return color_; }
    bool showsArrow() const { return arrow_ != nullptr; }
    bool arrowPointsUp() const;

private:
    QColor colourOf(double value) const;
    void placeArrow();
    QLabel* value_;
    QLabel* unit_ = nullptr;
    QWidget* arrow_ = nullptr;
    QColor color_;
    double number_ = 0;
    bool withArrow_ = false;
};

// Diagonal hatch lines rising to the right, 7 px apart, filling the widget.
class Hatched : public QWidget {
    Q_OBJECT
public:
    explicit Hatched(std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QColor> color_;
};

// Shift with the mouse wheel scrolls a view sideways. Installs itself as an
// event filter on the view's viewport; a wheel it turned sideways stops
// there (the view would move the same bar again, or page the other one),
// any other still reaches the view.
class SidewaysWheel : public QObject {
    Q_OBJECT
public:
    explicit SidewaysWheel(QAbstractScrollArea* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> view_;
};

}  // namespace qrd
