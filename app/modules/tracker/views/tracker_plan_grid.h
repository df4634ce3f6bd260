#pragma once
// The plan grid of the tracker's Plan section: one row per day of the month
// against one column per shown stream, with a target row above the days, a
// total row below them and the day's Waste, Coal, TCM and Exc checks at the
// right. The head row (stream names, units, rule marks) stays pinned at the
// top of the page while it scrolls through the days; the day column stays at
// the left while the streams scroll sideways (Shift+wheel too).
//
// The pieces the month view, the cell editor and the plan forms reuse live
// here too: the cell box (TrackerCell) and its builders trackerCell and
// trackerHead, the frozen grid, the figure format and the day label, the
// dashed outline of unsaved cells and the day chip of the spread form.
//
//   auto* grid = new TrackerPlanGrid(controller);
//   connect(grid, &TrackerPlanGrid::cellTapped, this, [](const CellKey& k) { ... });
//
// A drafted cell, a row filed elsewhere or a save repaints only the cells,
// totals and checks whose text or marks changed; the grid is built anew only
// when its shape changes (month, streams shown, signed days, rights, rules).
#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/tracker/tracker_math.h"
#include "app/modules/tracker/tracker_page_rules.h"

class QScrollBar;

namespace qrd {

class TrackerController;
class Hatched;
template <class T>
class SearchableDropdown;

// The grid's metrics at a place: the hour grid's form factor (compact below
// the desktop) and row height.
TrackerGridMetrics trackerGridMetrics(const QWidget* place);
// The figure text and the day label (see tracker_page_rules.h).
inline QString trackerFigure(std::optional<double> value) { return tracker_page::figure(value); }
inline QString trackerDayLabel(const QDate& month, int day) { return tracker_page::dayLabel(month, day); }

// The dashed outline of an unsaved cell: 1-px dashes 3 long every 6 along
// each edge.
class DashedOutline {
public:
    explicit DashedOutline(QColor color) : color_(std::move(color)) {}
    const QColor& color() const { return color_; }
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const DashedOutline& old) const { return old.color_ != color_; }

private:
    QColor color_;
};

// One text of a cell, painted in a role of the theme at paint time, always
// as plain text. Tests find it by its key and read text().
class CellText : public QWidget {
    Q_OBJECT
public:
    enum class Style { figure, boldFigure, smallLabel, caption, dayLabel };
    // behind: on the error container; notice: on the notice tint.
    enum class Tone { onSurface, muted, behind, notice };
    CellText(QWidget* parent = nullptr);
    // lines: 1, or 2 for a label that wraps once (the second cut with an ellipsis).
    void set(const QString& text, Style style, Tone tone, Qt::Alignment align, int lines = 1);
    // The lines drawn at a width.
    QStringList shownLines(int width) const;
    // The lines of `text` in `font` at a width: one, or two broken at a blank.
    static QStringList linesOf(const QString& text, const QFont& font, int width, int lines);
    // The font and colour of a style and tone at a place, at paint time.
    static QFont fontOf(const QWidget* place, Style style);
    static QColor colorOf(const QWidget* place, Tone tone);
    QString text() const { return text_; }
    Style style() const { return style_; }
    Tone tone() const { return tone_; }
    QColor color() const;
    QFont textFont() const;
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Style style_ = Style::figure;
    Tone tone_ = Tone::onSurface;
    Qt::Alignment align_ = Qt::AlignRight | Qt::AlignVCenter;
    int lines_ = 1;
};

// What one cell box shows. Two looks that compare equal paint the same.
struct TrackerCellLook {
    // behind: the error container (a shortfall); notice: the notice tint.
    enum class Fill { none, header, info, behind, notice };
    QString text;
    CellText::Style style = CellText::Style::figure;
    CellText::Tone tone = CellText::Tone::onSurface;
    QString second;  // a second line under the first (a target off its days' sum)
    QString textKey;    // the text's element key
    QString secondKey;
    QString unit;       // under a head label
    Fill fill = Fill::none;
    bool header = false;
    bool dashed = false;     // unsaved: inset in a dashed outline
    bool remote = false;     // changed on another device
    bool override = false;   // typed over the rule
    bool locked = false;     // the lock after a signed day's label
    bool hatched = false;    // over diagonal hatching
    bool tappable = false;
    bool skeleton = false;   // a placeholder line 70 % of the cell wide in place of the text
    QString tooltip;
    Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter;
    int headLines = 1;       // a head label: up to two lines

    bool operator==(const TrackerCellLook&) const = default;
};

// A cell box of the tracker's grids: exactly its size, a 1-px right and
// bottom border in the grid line (the header line under a header cell), its
// fill, and its texts and marks. A tappable cell takes the keyboard; Enter
// and Space tap it.
class TrackerCell : public QWidget {
    Q_OBJECT
public:
    TrackerCell(const QString& key, QSize size, QWidget* parent = nullptr);
    // Shows a look; true when it differed from the one shown (and repainted).
    bool setLook(const TrackerCellLook& look);
    const TrackerCellLook& look() const { return look_; }
    // The text as its own keyed widget (targets and totals); none where the
    // cell paints its text itself.
    CellText* textView() const { return text_; }
    CellText* secondView() const { return second_; }
    // The fill and border colours it paints in now.
    QColor fillColor() const;
    QColor borderColor() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void arrange();
    void placeText(const QRect& rect);
    int textWidth() const;
    void mark(QPointer<QWidget>& slot, bool on, const std::function<QWidget*()>& make);
    TrackerCellLook look_;
    QString key_;
    CellText* text_ = nullptr;
    QRect textRect_;
    Qt::Alignment textAlign_ = Qt::AlignRight | Qt::AlignVCenter;
    CellText* second_ = nullptr;
    CellText* unit_ = nullptr;
    QPointer<QWidget> remote_;
    QPointer<QWidget> override_;
    QPointer<QWidget> lock_;
    QPointer<Hatched> hatch_;
    bool pressed_ = false;
};

// A cell box of `width` × `height` (trackerCell), and a head cell of height
// 52 with its label upper-cased over an optional unit (trackerHead).
TrackerCell* trackerCell(const QString& key, int width, int height, TrackerCellLook look, QWidget* parent = nullptr);
TrackerCell* trackerHead(const QString& key, const QString& label, int width, Qt::Alignment align = Qt::AlignRight,
                         const QString& tooltip = {}, const QString& unit = {}, QWidget* parent = nullptr);

// Children stacked top to bottom (or left to right) at their fixed sizes.
QWidget* trackerStrip(const QList<QWidget*>& parts, Qt::Orientation orientation, QWidget* parent = nullptr);
// A tracker section's page scroll view: no frame, the bar always there (the
// pinned heads follow it), never sideways, no keyboard of its own.
QScrollArea* trackerPageScroll(const QString& key, QWidget* parent = nullptr);

// Keeps one scroll position following another: a change of `source` jumps
// `target` to the same offset (clamped to its range) when they differ by
// 0.5 px or more, unless a jump is already running (`syncing`).
void followScroll(QScrollBar* source, QScrollBar* target, bool& syncing);

// A grid whose left column stays while its body scrolls sideways under a
// head that follows it. In sliver mode (`sliver`) it stands in a page's
// scroll view and its head stays pinned at the top of the view while the
// page scrolls through the body; otherwise it is one self-contained box.
class TrackerFrozenGrid : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        bool sliver = true;
        int frozenWidth = 0;
        QList<QWidget*> corner;        // above the frozen column, inside the head
        QList<QWidget*> frozenColumn;  // the frozen column's cells, top to bottom
        int bodyWidth = 0;
        QList<QWidget*> head;          // the scrolling part of the head
        QList<QWidget*> body;          // the body rows, top to bottom
        int bodyHeight = 0;
        int headHeight = 52;
    };
    explicit TrackerFrozenGrid(Parts parts, QWidget* parent = nullptr);

    bool sliver() const { return parts_.sliver; }
    // The four scroll positions: the body and head sideways, the body and the
    // frozen column up and down.
    QScrollBar* bodyX() const;
    QScrollBar* headX() const;
    QScrollBar* bodyY() const;
    QScrollBar* columnY() const;
    QWidget* headRow() const { return headRow_; }
    QWidget* bodyRow() const { return bodyRow_; }
    QScrollArea* bodyArea() const { return bodyArea_; }
    // How far the head is pushed down to stay pinned at the top of the page's view.
    int pinnedBy() const { return pin_; }
    // Follows the page's scroll now (tests; a scroll does the same).
    void repin();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void attachToPage();
    Parts parts_;
    QWidget* headRow_ = nullptr;
    QWidget* bodyRow_ = nullptr;
    QScrollArea* headArea_ = nullptr;
    QScrollArea* columnArea_ = nullptr;
    QScrollArea* bodyArea_ = nullptr;
    QPointer<QScrollArea> page_;
    bool syncing_ = false;
    int pin_ = 0;
};

// The plan grid of the controller's month.
class TrackerPlanGrid : public QWidget {
    Q_OBJECT
public:
    explicit TrackerPlanGrid(TrackerController& controller, QWidget* parent = nullptr);

    TrackerFrozenGrid* frozen() const { return frozen_; }
    TrackerCell* cell(const QString& key) const { return cells_.value(key); }
    QStringList cellKeys() const { return cells_.keys(); }
    // What changes cost (tests, the benchmark): cells made since the grid
    // was first built, cells that showed a new look, and whole builds.
    int cellsMade() const { return made_; }
    int cellsRepainted() const { return repainted_; }
    int builds() const { return builds_; }
    // Applies what changed now rather than on the next turn of the event loop.
    void flush();
    // Builds the whole grid again (the benchmark's yardstick).
    void rebuild();

signals:
    // The grid was built anew (the keyboard's order follows).
    void rebuilt();
    void cellTapped(const CellKey& key);
    void targetTapped(const QString& materialId);

protected:
    // The metrics follow the page's form factor, known once the grid is shown.
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shape;
    Shape shape() const;
    void schedule(bool structural);
    void build(const Shape& s);
    void refresh();
    QHash<QString, TrackerCellLook> looks(const Shape& s) const;
    void addCaption(const Shape& s);

    TrackerController& c_;
    TrackerGridMetrics metrics_;
    QWidget* caption_ = nullptr;
    QPointer<TrackerFrozenGrid> frozen_;
    QHash<QString, TrackerCell*> cells_;
    QString shapeKey_;
    bool pending_ = false;
    bool pendingShape_ = false;
    int made_ = 0;
    int repainted_ = 0;
    int builds_ = 0;
};

// One day of the spread form's calendar: the day number, a lock on a signed
// day, hatching on a weekday skipped as a whole; a tap toggles it unless it
// is blocked.
class DayChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Params {
        int day = 1;
        bool off = false;
        std::function<void()> onTap{};
        std::optional<QString> weekdayNote{};
        bool signedDay = false;
    };
    explicit DayChip(Params p, QWidget* parent = nullptr);
    // Shows other params in place (the spread form's calendar).
    void setParams(Params p);
    const Params& params() const { return p_; }
    bool blocked() const { return p_.weekdayNote.has_value() || p_.signedDay; }
    bool on() const { return p_.off && !blocked(); }
    // "Day 5, worked", "Day 5, off, signed".
    QString semanticLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void take();
    Params p_;
    Hatched* hatch_ = nullptr;
};

}  // namespace qrd
