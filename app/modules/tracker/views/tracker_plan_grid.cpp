/*
 * Draws a month plan as a grid of fixed-size cells, one column a stream and one row a day, with a
 * frozen day column and a head that stays in view while the page scrolls. TrackerPlanGrid listens
 * to the controller's signals and gathers them into one deferred flush, which either builds the
 * widgets anew or hands new looks to the existing cells. Shape holds what a build depends on, and
 * its key string decides between the two. looks() computes the cell looks by key, so its keys must
 * match those made in build(). TrackerFrozenGrid keeps the views aligned, and DayChip is a
 * separate day toggle.
 */
#include "app/modules/tracker/views/tracker_plan_grid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/components/common/form_factor.h"
#include "app/components/common/skeleton.h"
#include "app/components/data/app_data_grid.h"
#include "app/components/forms/searchable_dropdown.h"
#include "app/components/icons/app_icons.h"
#include "app/core/reactive/guard.h"
#include "app/modules/logsheet/views/logsheet_grid.h"
#include "app/modules/tracker/controllers/tracker_controller.h"
#include "app/records/enums.h"
#include "app/theme/app_tokens.h"

namespace qrd {

using Look = TrackerCellLook;
using Style = CellText::Style;
using Tone = CellText::Tone;

namespace {

// One text for the lock mark, the cells of a signed day and the signed day chip, so the three
// places can't drift apart.
const QString kSigned = QStringLiteral("Signed on the Logsheet");

// Maps a cell style to the theme's text style. The result is a reference into the theme, so
// callers take the font from it at once and don't keep it. A value outside the enum falls through
// to the plain figure style.
const TextStyle& styleOf(const QWidget* place, Style style) {
    const AppTextStyles& t = AppThemeContext::appText(place);
    switch (style) {
        case Style::figure: return t.cellFigure;
        case Style::boldFigure: return t.totalFigure;
        case Style::smallLabel: return t.sectionLabel;
        case Style::caption: return t.caption;
        case Style::dayLabel: return t.compactFigure;
    }
    return t.cellFigure;
}

QColor muted(const QWidget* place) { return AppThemeContext::scheme(place).onSurfaceVariant; }

// A small painted mark of a cell: the remote-change badge, the typed-over dot
// or the signed day's lock.
class CellMark : public QWidget {
public:
    enum class Kind { remote, override, lock };
    CellMark(Kind kind, const QString& key, const QString& tip, QWidget* parent) : QWidget(parent), kind_(kind) {
        setObjectName(key);
        setToolTip(tip);
        // The side in pixels: 6 for the dot, 17 for the badge, 14 for the lock.
        // TrackerCell::arrange() reads width() and height() of the mark to reserve room, and for
        // the lock it counts on 14.
        const int s = kind == Kind::override ? 6 : kind == Kind::remote ? 17 : 14;
        setFixedSize(s, s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& c = AppThemeContext::appColors(this);
        switch (kind_) {
            case Kind::override:
                p.setPen(Qt::NoPen);
                p.setBrush(muted(this));
                p.drawEllipse(rect());
                break;
            case Kind::remote: {
                p.setPen(Qt::NoPen);
                p.setBrush(c.warnContainer);
                p.drawEllipse(rect());
                // The 13 px icon sits 2 px in from each side of the 17 px disc: 2 + 13 + 2 = 17.
                // The device pixel ratio is passed along so that the icon is rendered for the
                // screen's real resolution.
                const QImage img = renderTintedIcon(QStringLiteral("assets/icons/ui/swap.svg"), 13, c.onWarnContainer,
                                                    devicePixelRatioF());
                p.drawImage(QRectF(2, 2, 13, 13), img);
                break;
            }
            case Kind::lock: {
                const QImage img =
                    renderTintedIcon(QStringLiteral("assets/icons/ui/lock.svg"), 14, muted(this), devicePixelRatioF());
                p.drawImage(QRectF(0, 0, 14, 14), img);
                break;
            }
        }
    }

private:
    Kind kind_;
};

// A scroll view that the user cannot scroll (the page or another view
// drives it) and that draws no bar of its own.
QScrollArea* drivenArea(QWidget* content, QWidget* parent) {
    // The bars are hidden, yet their QScrollBar objects keep a range and a value, which is what
    // followScroll() sets. The content keeps its own fixed size because the area doesn't resize
    // it, and the area becomes its owner.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(false);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches the content's background filling on. Left on, it
    // would cover the rounded surface that TrackerFrozenGrid paints behind its views.
    content->setAutoFillBackground(false);
    return area;
}

}  // namespace

// Picks the general grid metrics for the breakpoint at this place and derives the tracker's column
// widths and heights from them. A resize across a breakpoint therefore changes the result, which
// TrackerPlanGrid::resizeEvent() checks for.
TrackerGridMetrics trackerGridMetrics(const QWidget* place) {
    const GridMetrics& g = GridMetrics::of(Breakpoints::of(place));
    return TrackerGridMetrics::of(g.compact, g.rowHeight);
}

// Lays parts edge to edge, without margins or gaps, so that a cell's position is the plain sum of
// the sizes before it. The layout gives the parts to the holder, so cells may be made without a
// parent. The stretch at the end takes spare room and keeps the parts together at the start.
QWidget* trackerStrip(const QList<QWidget*>& parts, Qt::Orientation orientation, QWidget* parent) {
    auto* holder = new QWidget(parent);
    QBoxLayout* box = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(holder))
                                                  : static_cast<QBoxLayout*>(new QHBoxLayout(holder));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (QWidget* w : parts) box->addWidget(w, 0, orientation == Qt::Vertical ? Qt::AlignLeft : Qt::AlignTop);
    box->addStretch(1);
    return holder;
}

QScrollArea* trackerPageScroll(const QString& key, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A bar that is shown at all times keeps the viewport equally wide whether the content
    // overflows or not, so the content isn't laid out again when its height crosses that limit.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// ---- dashed outline ------------------------------------------------------------------------

void DashedOutline::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    const double w = size.width();
    const double h = size.height();
    // Dashes are 3 px long and start 6 px apart, painted as filled 1 px strips. Opposite sides
    // share one loop, so their dashes face each other.
    for (double x = 0; x < w; x += 6) {
        // Cuts the last dash at the edge. With w = 20 the dashes start at 0, 6, 12 and 18, and the
        // last is min(21, 20) - 18 = 2 px long.
        const double len = std::min(x + 3, w) - x;
        p.drawRect(QRectF(x, 0, len, 1));
        p.drawRect(QRectF(x, h - 1, len, 1));
    }
    for (double y = 0; y < h; y += 6) {
        const double len = std::min(y + 3, h) - y;
        p.drawRect(QRectF(0, y, 1, len));
        p.drawRect(QRectF(w - 1, y, 1, len));
    }
    p.restore();
}

// ---- cell text -----------------------------------------------------------------------------

CellText::CellText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

// Setting the same values again returns without a repaint, so a refresh may call this freely.
// Lines are broken while painting, not here, because the width can still change.
void CellText::set(const QString& text, Style style, Tone tone, Qt::Alignment align, int lines) {
    if (text == text_ && style == style_ && tone == tone_ && align == align_ && lines == lines_) return;
    text_ = text;
    style_ = style;
    tone_ = tone;
    align_ = align;
    lines_ = std::max(1, lines);
    update();
}

QStringList CellText::shownLines(int width) const { return linesOf(text_, textFont(), width, lines_); }

QFont CellText::fontOf(const QWidget* place, Style style) { return styleOf(place, style).font(); }

QColor CellText::colorOf(const QWidget* place, Tone tone) {
    const ColorScheme& s = AppThemeContext::scheme(place);
    switch (tone) {
        case Tone::muted: return muted(place);
        // A theme may lack the container colour, and then onError is taken.
        // TrackerCell::fillColor() falls back from errorContainer to error under the matching
        // test, so text and ground stay a pair.
        case Tone::behind: return s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError;
        case Tone::notice: return AppThemeContext::appColors(place).onWarnContainer;
        case Tone::onSurface: break;
    }
    return s.onSurface;
}

// Returns one line or two; a value of lines above 2 still gives two. With "North Waste Dump" and
// room for "North Waste", the loop takes two words, stops at the third and returns "North Waste"
// and "Dump". A second line that is too wide is elided.
QStringList CellText::linesOf(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics fm(font);
    if (lines <= 1 || fm.horizontalAdvance(text) <= width) return {fm.elidedText(text, Qt::ElideRight, width)};
    // Break at the last blank that lets the first line fit; the rest is cut.
    const QStringList words = text.split(u' ');
    QString first;
    // Counts the words taken into the first line. It is kept apart from the text of first because
    // a leading blank yields an empty word, which is taken while first stays empty.
    int used = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QString candidate = first.isEmpty() ? words[i] : first + u' ' + words[i];
        if (fm.horizontalAdvance(candidate) > width) break;
        first = candidate;
        used = i + 1;
    }
    // Not even the first word fits, so breaking wouldn't help: the whole text is elided on one
    // line.
    if (used == 0) return {fm.elidedText(text, Qt::ElideRight, width)};
    const QString rest = words.mid(used).join(u' ');
    // Reached with a trailing blank, for example: "ab " is too wide but "ab" fits, so what remains
    // is an empty word. No blank second line is returned then.
    if (rest.isEmpty()) return {first};
    return {first, fm.elidedText(rest, Qt::ElideRight, width)};
}

QColor CellText::color() const { return colorOf(this, tone_); }

QFont CellText::textFont() const { return styleOf(this, style_).font(); }

// Rounds up, since a width cut to whole pixels could be a fraction too small and make the text
// elide.
int CellText::naturalWidth() const {
    return int(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text_)));
}

void CellText::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(color());
    // Breaks and elides for the width at the moment of painting, so a resized widget needs no
    // other bookkeeping.
    const QStringList shown = shownLines(width());
    p.drawText(rect(), int(align_), shown.join(u'\n'));
}

// ---- cell box ------------------------------------------------------------------------------

TrackerCell::TrackerCell(const QString& key, QSize size, QWidget* parent) : QWidget(parent), key_(key) {
    setObjectName(key);
    setFixedSize(size);
    look_.text = QStringLiteral("\x01");  // differs from any look, so the first one paints
}

// Brings one optional mark in line with the look. The slot is a QPointer and clears itself on
// delete, so the next switch-on makes a new mark. While a mark exists make() isn't called, so its
// name and tooltip stay as first made.
void TrackerCell::mark(QPointer<QWidget>& slot, bool on, const std::function<QWidget*()>& make) {
    if (on && !slot) {
        slot = make();
        // A child added to a parent that is already visible stays hidden until it is shown.
        slot->show();
    } else if (!on && slot) {
        delete slot.data();
    }
}

// Applies a look and tells whether anything changed; refresh() counts the true results. Child
// widgets for the second line, the unit, the marks and the hatch exist only while the look asks
// for them, which spares a plain cell the cost of children.
bool TrackerCell::setLook(const TrackerCellLook& look) {
    if (look == look_) return false;
    // Has to be read before look_ is overwritten below, since the constructor's marker text is the
    // sign of a cell without a look.
    const bool first = look_.text == QStringLiteral("\x01");
    look_ = look;
    Qt::Alignment align = look.align;
    // A text that tests and tools find by its key, or that shares the cell
    // with a second line, is a widget of its own; any other is painted here.
    if (!text_ && (!look.textKey.isEmpty() || !look.unit.isEmpty() || !look.second.isEmpty())) {
        // Once made, this widget stays for the life of the cell, even if a later look has no key
        // or second line. paintEvent() tests text_ to know who draws the text, so it isn't drawn
        // twice.
        text_ = new CellText(this);
        text_->show();
    }
    // With a unit below it, the text is pushed to the bottom of its rectangle and the unit to the
    // top of its own, so the two meet at the seam. The horizontal alignment is kept from the look.
    textAlign_ = look.unit.isEmpty() ? align : (align & Qt::AlignHorizontal_Mask) | Qt::AlignBottom;
    if (text_) {
        text_->set(look.text, look.style, look.tone, textAlign_, look.headLines);
        if (!look.textKey.isEmpty()) text_->setObjectName(look.textKey);
    }
    if (!look.second.isEmpty() && !second_) {
        second_ = new CellText(this);
        second_->show();
    } else if (look.second.isEmpty() && second_) {
        delete second_;
        second_ = nullptr;
    }
    if (second_) {
        second_->set(look.second, Style::caption, Tone::muted, align);
        second_->setObjectName(look.secondKey);
    }
    if (!look.unit.isEmpty() && !unit_) {
        unit_ = new CellText(this);
        unit_->show();
    } else if (look.unit.isEmpty() && unit_) {
        delete unit_;
        unit_ = nullptr;
    }
    if (unit_) unit_->set(look.unit, Style::caption, Tone::muted, (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    const QString id = key_.section(u'.', 2);  // "<materialId>.<day>"
    // Section 2 runs to the end of the key: "tracker.cell.ob.12" gives "ob.12", and the badge is
    // named "tracker.remote.ob.12". An id that holds dots itself stays whole.
    mark(remote_, look.remote, [this, id] {
        return new CellMark(CellMark::Kind::remote, QStringLiteral("tracker.remote.") + id,
                            QStringLiteral("Changed on another device; saving keeps yours"), this);
    });
    mark(override_, look.override, [this, id] {
        return new CellMark(CellMark::Kind::override, QStringLiteral("tracker.override.") + id,
                            QStringLiteral("Typed over the rule"), this);
    });
    // Takes the last section alone, as the lock belongs to a day and not to a stream:
    // "tracker.day.5" names it "tracker.locked.5".
    mark(lock_, look.locked, [this] {
        return new CellMark(CellMark::Kind::lock, QStringLiteral("tracker.locked.") + key_.section(u'.', -1), kSigned,
                            this);
    });
    // A child paints over its parent, so the hatch lies over the fill and the text that the cell
    // paints itself. lower() merely puts it beneath the sibling texts and marks. Being transparent
    // to the mouse, it lets taps reach the cell.
    if (look.hatched && !hatch_) {
        hatch_ = new Hatched(std::nullopt, this);
        hatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
        hatch_->lower();
        hatch_->show();
    } else if (!look.hatched && hatch_) {
        delete hatch_.data();
    }
    setToolTip(look.tooltip);
    // Cells that can't be tapped also drop out of the keyboard's tab order.
    setFocusPolicy(look.tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(look.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Assistive tools get the full text, even where the painted one is elided.
    setAccessibleName(look.text);
    // The layout depends on which children exist, so it follows their making and removal. It can't
    // be left to resizeEvent(), because a new look doesn't change the size.
    arrange();
    if (!first) update();
    return true;
}

void TrackerCell::resizeEvent(QResizeEvent*) { arrange(); }

// Places the text and what goes with it. The first match wins: unit under the text, second line
// under the text, lock after the text, or text alone. textRect_ ends up set in each of the four
// cases, for the text the cell paints itself.
void TrackerCell::arrange() {
    const int pad = look_.header ? 10 : look_.locked ? 6 : 8;
    // Padding left and right is 10 for a header, 6 and 4 for a locked day, and 8 otherwise. The
    // bottom pixel is left out because the border line is drawn there.
    const QRect box = rect().adjusted(pad, 0, -(look_.header ? 10 : look_.locked ? 4 : 8), -1);
    int left = box.left();
    const int cy = height() / 2;
    const bool rightAligned = look_.align & Qt::AlignRight;
    // Marks before the figure, from the left of the text.
    int marks = 0;
    if (remote_) marks += remote_->width() + 4;
    if (override_) marks += override_->width() + 6;
    if (rightAligned) {
        // In an 80 px cell the box runs from 8 to 71. A dot takes 6 + 6 = 12 and a text of 30
        // gives x = 71 - 30 - 12 + 1 = 30: the dot stands at 30 and the text fills 42 to 71. The +
        // 1 is there because QRect::right() is the last pixel inside. A long text is limited to
        // what the marks leave, so they stay in the box.
        const int shownWidth = std::min(textWidth(), box.width() - marks);
        int x = box.right() - shownWidth - marks + 1;
        if (remote_) {
            remote_->move(x, cy - remote_->height() / 2);
            x += remote_->width() + 4;
        }
        if (override_) {
            override_->move(x, cy - override_->height() / 2);
            x += override_->width() + 6;
        }
        left = x;
    }
    const int textRight = box.right();
    // Measured from the bottom edge. In a head of 52 px the text gets rows 2 to 31 and the unit
    // rows 32 to 47.
    if (unit_) {
        placeText(QRect(QPoint(box.left(), 2), QPoint(textRight, height() - 21)));
        unit_->setGeometry(QRect(QPoint(box.left(), height() - 20), QPoint(textRight, height() - 5)));
    } else if (second_) {
        CellText* under = second_;
        const int line = 16;
        const int top = cy - line;
        placeText(QRect(QPoint(left, top), QPoint(textRight, top + line + 1)));
        under->setGeometry(QRect(QPoint(box.left(), top + line + 2), QPoint(textRight, top + 2 * line + 1)));
    } else if (lock_) {
        // The 18 px are the lock's 14 and the gap of 4 before it, so the lock still ends inside
        // the box when the label is too long and elides.
        const int w = std::min(textWidth(), box.width() - 18);
        placeText(QRect(box.left(), 0, w + 1, height()));
        lock_->move(box.left() + w + 4, cy - lock_->height() / 2);
    } else {
        placeText(QRect(QPoint(left, 0), QPoint(textRight, height() - 1)));
    }
    if (hatch_) hatch_->setGeometry(rect());
}

// Measures with the font of the look, not of a child widget, so it holds whether the cell or text_
// draws the text.
int TrackerCell::textWidth() const {
    return int(std::ceil(QFontMetricsF(CellText::fontOf(this, look_.style)).horizontalAdvance(look_.text)));
}

// Keeps the rectangle for paintEvent() as well, which needs it when no text widget exists.
void TrackerCell::placeText(const QRect& rect) {
    textRect_ = rect;
    if (text_) text_->setGeometry(rect);
}

// An invalid colour means no fill, and paintEvent() then leaves the ground of the grid visible.
QColor TrackerCell::fillColor() const {
    switch (look_.fill) {
        case Look::Fill::info: return AppThemeContext::appColors(this).infoContainer;
        case Look::Fill::header: return AppThemeContext::scheme(this).surfaceContainerHigh;
        case Look::Fill::behind: {
            const ColorScheme& s = AppThemeContext::scheme(this);
            return s.errorContainer.isValid() ? s.errorContainer : s.error;
        }
        case Look::Fill::notice: return AppThemeContext::appColors(this).warnContainer;
        case Look::Fill::none: return {};
    }
    return {};
}

QColor TrackerCell::borderColor() const {
    const AppColors& c = AppThemeContext::appColors(this);
    return look_.header ? c.rule : c.hairline;
}

// Paints from the ground up: fill, press highlight, border lines, placeholder or text, dashes,
// focus ring. Later layers must stay on top, so the order matters.
void TrackerCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor fill = fillColor();
    if (fill.isValid()) p.fillRect(rect(), fill);
    if (pressed_) p.fillRect(rect(), AppThemeContext::of(this).highlight);
    const QColor line = AppThemeContext::appColors(this).hairline;
    // A cell draws its right and bottom edge but not the left and top one. Neighbours touch
    // without a gap, so lines on all four sides would double up to 2 px.
    p.fillRect(QRect(width() - 1, 0, 1, height()), line);
    p.fillRect(QRect(0, height() - 1, width(), 1), look_.header ? borderColor() : line);
    if (look_.skeleton) {
        // A placeholder line, 70 % of the cell, where the figure will be.
        const QFont font = CellText::fontOf(this, look_.style);
        // The bar is 0.62 of the font's pixel size but at least 6 px. A font set in points reports
        // -1 for pixelSize(), and 8 px stands in for it.
        const qreal bar = std::max(6.0, font.pixelSize() > 0 ? font.pixelSize() * 0.62 : 8.0);
        const qreal w = width() * 0.7;
        const qreal x = (look_.align & Qt::AlignLeft) ? 8 : width() - 8 - w;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(SkeletonTone::onCanvas(this).base);
        p.drawRoundedRect(QRectF(x, (height() - bar) / 2.0, w - 8, bar), 3, 3);
    } else if (!text_ && !look_.text.isEmpty() && textRect_.isValid()) {
        // Reached when the cell has no text widget. A cell too narrow for its padding gets an
        // invalid rectangle and draws no text.
        const QFont font = CellText::fontOf(this, look_.style);
        p.setFont(font);
        p.setPen(CellText::colorOf(this, look_.tone));
        const QStringList lines = CellText::linesOf(look_.text, font, textRect_.width(), look_.headLines);
        p.drawText(textRect_, int(textAlign_), lines.join(u'\n'));
    }
    if (look_.dashed) {
        // Leaves 4 px at the sides and 2 px above and below, measured to the border lines. At 80
        // px wide the outline is 71 wide and spans 4 to 75, followed by 4 px of space and the 1 px
        // line. The shift is undone afterwards so that the focus ring lands right.
        p.translate(4, 2);
        DashedOutline(AppThemeContext::scheme(this).outline).paint(p, QSizeF(width() - 9, height() - 5));
        p.translate(-4, -2);
    }
    if (hasFocus()) {
        p.setPen(QPen(AppThemeContext::scheme(this).primary, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen paints 1 px to either side of its path. The inset of 1 keeps the ring inside
        // the cell, and the 2 on the right and bottom keeps it off the border lines.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -2, -2));
    }
}

void TrackerCell::mousePressEvent(QMouseEvent* event) {
    // The base class ignores the event, which passes it on to the parent.
    if (!look_.tappable) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void TrackerCell::mouseReleaseEvent(QMouseEvent* event) {
    if (!look_.tappable) return QWidget::mouseReleaseEvent(event);
    const bool was = pressed_;
    // Cleared before tapped() goes out, so whatever the signal sets off finds the cell released.
    pressed_ = false;
    update();
    // Letting go outside the cell cancels the tap.
    if (was && rect().contains(event->position().toPoint())) emit tapped();
}

void TrackerCell::keyPressEvent(QKeyEvent* event) {
    if (look_.tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrackerCell::focusInEvent(QFocusEvent* event) {
    // The focus ring is painted by the cell itself, so gaining and losing focus both need a
    // repaint.
    update();
    QWidget::focusInEvent(event);
}

void TrackerCell::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

TrackerCell* trackerCell(const QString& key, int width, int height, TrackerCellLook look, QWidget* parent) {
    auto* cell = new TrackerCell(key, QSize(width, height), parent);
    // look is a copy, so this default doesn't touch the caller's. A header with another fill, such
    // as info, keeps it.
    if (look.header && look.fill == Look::Fill::none) look.fill = Look::Fill::header;
    cell->setLook(look);
    return cell;
}

TrackerCell* trackerHead(const QString& key, const QString& label, int width, Qt::Alignment align,
                         const QString& tooltip, const QString& unit, QWidget* parent) {
    Look look;
    look.text = label.toUpper();
    look.style = Style::smallLabel;
    look.tone = Tone::muted;
    look.header = true;
    look.fill = Look::Fill::header;
    look.unit = unit;
    look.tooltip = tooltip;
    // A long stream name may break into two lines at a blank before it is elided.
    look.headLines = 2;
    // Whatever isn't left aligned becomes right aligned, including a centred request, so heads
    // stand over the figures of their column.
    look.align = ((align & Qt::AlignLeft) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    return trackerCell(key, width, 52, look, parent);
}

// ---- scroll following ----------------------------------------------------------------------

void followScroll(QScrollBar* source, QScrollBar* target, bool& syncing) {
    // target->setValue() emits valueChanged, and where two bars follow each other that calls back
    // into this function with the same flag. syncing ends the loop there. It must be shared by the
    // connections of one grid.
    if (syncing || !source || !target) return;
    // The two ranges can differ: a value of 55 becomes 50 on a target that ends at 50.
    const int value = std::clamp(source->value(), target->minimum(), target->maximum());
    // Both values are whole numbers, so this holds only when they are equal.
    if (std::abs(target->value() - value) < 0.5) return;
    syncing = true;
    target->setValue(value);
    syncing = false;
}

// ---- frozen grid ---------------------------------------------------------------------------

TrackerFrozenGrid::TrackerFrozenGrid(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("tracker.frozen"));
    const int fw = parts_.frozenWidth;
    const int bw = parts_.bodyWidth;

    // The head: the corner, and the head cells on a sideways view that the body drives.
    headRow_ = new QWidget(this);
    headRow_->setObjectName(QStringLiteral("tracker.grid.head"));
    auto* headBox = new QHBoxLayout(headRow_);
    // The 1 px margins leave the outline painted by paintEvent() visible. The head has none below
    // and the body none above, so the head's last line meets the first row.
    headBox->setContentsMargins(1, 1, 1, 0);
    headBox->setSpacing(0);
    QWidget* corner = trackerStrip(parts_.corner, Qt::Vertical, headRow_);
    corner->setFixedWidth(fw);
    headBox->addWidget(corner);
    // Made without a parent, as the scroll area takes it over.
    QWidget* headCells = trackerStrip(parts_.head, Qt::Horizontal);
    headCells->setFixedSize(bw, parts_.headHeight);
    headArea_ = drivenArea(headCells, headRow_);
    headArea_->setFixedHeight(parts_.headHeight);
    // Wheel events arrive at the viewport and not at the scroll area, so the filter has to sit
    // there.
    headArea_->viewport()->installEventFilter(this);
    headBox->addWidget(headArea_, 1);

    // The body: the frozen column and the rows on a view that scrolls sideways.
    bodyRow_ = new QWidget(this);
    bodyRow_->setObjectName(QStringLiteral("tracker.grid.body"));
    auto* bodyBox = new QHBoxLayout(bodyRow_);
    bodyBox->setContentsMargins(1, 0, 1, 1);
    bodyBox->setSpacing(0);
    QList<QWidget*> column = parts_.frozenColumn;
    QWidget* columnCells = trackerStrip(column, Qt::Vertical);
    // The body has a bar below its rows and this column has none. The extra 10 px fill that strip:
    // with the height from sizeHint() both the column and its view are bodyHeight + 10 high, so
    // nothing is left to scroll. The same 10 appears in sizeHint() and repin(), and they must
    // change together.
    columnCells->setFixedSize(fw, parts_.bodyHeight + 10);
    columnArea_ = drivenArea(columnCells, bodyRow_);
    columnArea_->setFixedWidth(fw);
    columnArea_->viewport()->installEventFilter(this);
    bodyBox->addWidget(columnArea_);
    QWidget* rows = trackerStrip(parts_.body, Qt::Vertical);
    rows->setFixedSize(bw, parts_.bodyHeight);
    bodyArea_ = new QScrollArea(bodyRow_);
    bodyArea_->setObjectName(QStringLiteral("tracker.grid.scroll"));
    bodyArea_->setFrameShape(QFrame::NoFrame);
    bodyArea_->setFocusPolicy(Qt::NoFocus);
    bodyArea_->setWidgetResizable(false);
    // Kept visible even when the columns fit, so that the height the rows get doesn't depend on
    // the width.
    bodyArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bodyArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyArea_->setWidget(rows);
    bodyArea_->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    bodyArea_->viewport()->installEventFilter(this);
    new SidewaysWheel(bodyArea_);
    bodyBox->addWidget(bodyArea_, 1);

    // Sideways the head follows the body and not the other way round, as the head can't be
    // scrolled by the user. Up and down the two views follow each other, for example when one
    // scrolls to show a focused cell.
    connect(bodyX(), &QScrollBar::valueChanged, this, [this] { followScroll(bodyX(), headX(), syncing_); });
    connect(bodyY(), &QScrollBar::valueChanged, this, [this] { followScroll(bodyY(), columnY(), syncing_); });
    connect(columnY(), &QScrollBar::valueChanged, this, [this] { followScroll(columnY(), bodyY(), syncing_); });
    // A fixed height shows the whole month at once and leaves vertical scrolling to the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The 2 px are the left and right margin. On a wide page the grid stops at the width of its
    // columns instead of stretching.
    setMaximumWidth(fw + bw + 2);
}

QScrollBar* TrackerFrozenGrid::bodyX() const { return bodyArea_->horizontalScrollBar(); }
QScrollBar* TrackerFrozenGrid::headX() const { return headArea_->horizontalScrollBar(); }
QScrollBar* TrackerFrozenGrid::bodyY() const { return bodyArea_->verticalScrollBar(); }
QScrollBar* TrackerFrozenGrid::columnY() const { return columnArea_->verticalScrollBar(); }

// From top to bottom: 1 px margin, head, rows, 10 px for the scroll bar, 1 px margin. A head of 52
// and rows of 1200 give 52 + 1 + 1200 + 10 + 1 = 1264.
QSize TrackerFrozenGrid::sizeHint() const {
    return {parts_.frozenWidth + parts_.bodyWidth + 2, parts_.headHeight + 1 + parts_.bodyHeight + 10 + 1};
}

// The width may shrink until 40 px of the body remain beside the frozen column, since the body
// scrolls. The height may not shrink.
QSize TrackerFrozenGrid::minimumSizeHint() const { return {parts_.frozenWidth + 40, sizeHint().height()}; }

bool TrackerFrozenGrid::eventFilter(QObject* watched, QEvent* event) {
    // The head and the frozen column never scroll by themselves, and the
    // body's rows only sideways (with Shift): the page scrolls up and down.
    if (event->type() == QEvent::Wheel) {
        if (watched == headArea_->viewport() || watched == columnArea_->viewport() ||
            watched == bodyArea_->viewport()) {
            // Returning true keeps the inner view from scrolling, and ignoring the event lets Qt
            // offer it to the parents, up to the page. Both are needed: accepted here, the wheel
            // would do nothing over the grid.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrackerFrozenGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on show and not in the constructor, because the grid may not yet sit inside the page's
    // scroll area then.
    attachToPage();
    repin();
}

void TrackerFrozenGrid::attachToPage() {
    // Looks for the nearest enclosing scroll area once and then keeps it, so showing the grid
    // again doesn't connect the signals twice.
    if (!parts_.sliver || page_) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            page_ = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrackerFrozenGrid::repin);
            // Content above the grid can grow or shrink without a scroll, and that also moves the
            // grid in the view.
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TrackerFrozenGrid::repin);
            return;
        }
    }
}

// Works out how far down the head must slide to stay at the top of the page's view. Without a page
// or without sliver it stays at 0.
void TrackerFrozenGrid::repin() {
    int pin = 0;
    if (parts_.sliver && page_ && page_->widget()) {
        const QPoint inView = mapTo(page_->widget(), QPoint(0, 0));
        // With the grid 300 px down the content and the page scrolled by 500, top is 300 - 500 =
        // -200, so the head moves down 200 px. A grid that still starts inside the view has top >=
        // 0 and gets 0.
        const int top = inView.y() - page_->verticalScrollBar()->value();
        // The upper limit stops the head while rows as high as itself are left above the scroll
        // bar. With a height of 1264 and a head row of 53 it is 1264 - 106 - 10 = 1148. The inner
        // max keeps the clamp's bounds in order on a very low grid.
        pin = std::clamp(-top, 0, std::max(0, height() - 2 * headRow_->height() - 10));
    }
    // Runs on each scroll step of the page, so an unchanged position returns before any layout
    // work.
    if (pin == pin_ && headRow_->y() == pin) return;
    pin_ = pin;
    arrange();
}

void TrackerFrozenGrid::resizeEvent(QResizeEvent*) { arrange(); }

void TrackerFrozenGrid::arrange() {
    const int headH = parts_.headHeight + 1;
    // The body keeps its place under the head's home position; just the head moves with pin_. If
    // the body moved too, the rows would slide along with it.
    bodyRow_->setGeometry(0, headH, width(), height() - headH);
    headRow_->setGeometry(0, pin_, width(), headH);
    // A pinned head overlaps the rows and has to be on top of them.
    headRow_->raise();
    update();
    headRow_->update();
}

void TrackerFrozenGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainterPath box;
    // Half a pixel in from the edge centres the 1 px pen on whole pixels, which keeps the outline
    // sharp.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, s.surfaceContainer);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(box);
    // The right border of the frozen column, down the whole grid.
    p.fillRect(QRect(parts_.frozenWidth, 1, 1, height() - 2), AppThemeContext::appColors(this).hairline);
}

// ---- the plan grid -------------------------------------------------------------------------

// What the grid's build depends on; a change of any of it builds it anew.
struct TrackerPlanGrid::Shape {
    QDate month;
    int days = 0;
    QList<Material> shown;
    QList<Material> hidden;
    QSet<int> signedDays;
    bool canEdit = false;
    bool rulesOn = false;
    QSet<QString> derived;
    bool coalInTonnes = false;
    QSet<QString> tonneStreams;
    std::optional<double> rehandlePct;
    std::optional<double> blastGainPct;
    std::optional<QString> rehandleId;
    QString baseName;
    TrackerGridMetrics metrics;

    // Flattens the shape into one string that can be compared. Whatever build() puts into the
    // caption, the heads or the set of cells has to be in here, because refresh() doesn't touch
    // it: left out, a change would stay unseen until another one forces a build. The order of the
    // shown streams counts, so moving a column builds anew.
    QString key() const {
        QStringList parts{month.toString(Qt::ISODate), QString::number(days), canEdit ? "e" : "r",
                          rulesOn ? "rules" : "norules", coalInTonnes ? "t" : "bcm"};
        for (const auto& m : shown) parts << m.id + u'=' + m.name + u'=' + QString::number(int(m.kind));
        parts << QStringLiteral("|");
        for (const auto& m : hidden) parts << m.id + u'=' + m.name;
        // A QSet has no fixed order. Unsorted, equal sets could give different keys and cause
        // needless builds; the same goes for the two sets of ids below.
        QList<int> signedList = signedDays.values();
        std::sort(signedList.begin(), signedList.end());
        for (int d : signedList) parts << QString::number(d);
        QStringList der = derived.values();
        der.sort();
        // A missing percentage is written as -1, which keeps it apart from a set value of 0.
        parts << der << QString::number(rehandlePct.value_or(-1)) << QString::number(blastGainPct.value_or(-1))
              << rehandleId.value_or(QString()) << baseName << QString::number(metrics.rowHeight)
              << QString::number(metrics.streamWidth);
        QStringList tonnes = tonneStreams.values();
        tonnes.sort();
        parts << tonnes;
        return parts.join(u'\x1f');
    }
};

// Takes a snapshot of the controller for one build or refresh, so that both work from the same
// values throughout.
TrackerPlanGrid::Shape TrackerPlanGrid::shape() const {
    Shape s;
    s.month = c_.month();
    s.days = c_.days();
    s.shown = c_.shown();
    s.hidden = c_.hidden();
    s.signedDays = c_.signedDays();
    s.canEdit = c_.canEdit();
    s.rulesOn = c_.rulesOn();
    s.derived = c_.derivedIds();
    s.coalInTonnes = c_.coalInTonnes();
    for (const auto& m : s.shown) {
        if (c_.inTonnes(m.id)) s.tonneStreams.insert(m.id);
    }
    if (const auto& f = c_.factors()) {
        s.rehandlePct = f->rehandlePct;
        s.blastGainPct = f->blastGainPct;
    }
    s.rehandleId = c_.rehandleId();
    // The name the rule tips use when no material matches. The match ignores case and outer
    // blanks, but the material's own spelling is then shown.
    s.baseName = QStringLiteral("2 Burden");
    for (const auto& m : c_.materials()) {
        if (m.name.trimmed().toLower() == TrackerController::kBaseName) {
            s.baseName = m.name.trimmed();
            break;
        }
    }
    s.metrics = trackerGridMetrics(this);
    return s;
}

TrackerPlanGrid::TrackerPlanGrid(TrackerController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("tracker.plan_grid"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    // The shape follows these; the cells follow the rest.
    for (const auto* o : {c_.month.signal(), c_.materials.signal(), c_.shownIds.signal(),
                          c_.signedDays.signal(), c_.factors.signal(), c_.siteId.signal(), c_.sites.signal()}) {
        // Asks for a shape check, not for a build outright: flush() compares the keys, so a signal
        // that leaves the shape as it was costs a refresh.
        connect(o, &ObservableSignal::changed, this, [this] { schedule(true); });
    }
    for (const auto* o : {c_.stored.signal(), c_.drafts.signal(), c_.noteDrafts.signal(),
                          c_.overridden.signal(), c_.remoteChanged.signal(), c_.targets.signal(),
                          c_.targetDrafts.signal()}) {
        // These change what cells show. If the shape did change meanwhile, refresh() notices it by
        // the key and builds.
        connect(o, &ObservableSignal::changed, this, [this] { schedule(false); });
    }
    build(shape());
}

void TrackerPlanGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Compares with the metrics of the last build, so resizing within one breakpoint does nothing.
    // The build is deferred, as it deletes and makes child widgets, which doesn't belong inside a
    // resize.
    if (!(trackerGridMetrics(this) == metrics_)) schedule(true);
}

void TrackerPlanGrid::schedule(bool structural) {
    // Must run before the early return. It remembers a structural request even when a plain one
    // has already started the timer, so the mix of both ends in one flush with a shape check.
    pendingShape_ = pendingShape_ || structural;
    if (pending_) return;
    pending_ = true;
    // Runs when control is back in the event loop, so a burst of signals from one action leads to
    // one update. With this as the context, the call is dropped if the grid is gone by then.
    QTimer::singleShot(0, this, [this] { flush(); });
}

void TrackerPlanGrid::flush() {
    // Allows an early direct call: the timer that is still due then finds nothing to do.
    if (!pending_) return;
    // Both flags are cleared before the work, so a change signalled while it runs schedules a new
    // flush instead of getting lost.
    pending_ = false;
    const bool structural = pendingShape_;
    pendingShape_ = false;
    guard(QStringLiteral("tracker grid"), [&] {
        if (structural) {
            const Shape s = shape();
            if (s.key() != shapeKey_) {
                build(s);
                return;
            }
        }
        refresh();
    });
}

// Builds without comparing keys, for when the widgets must be made anew even though the shape is
// the same.
void TrackerPlanGrid::rebuild() { build(shape()); }

// Made anew on each build, as its text and the stream list come from the shape. The dropdown
// appears only if there is a hidden stream to add and editing is allowed.
void TrackerPlanGrid::addCaption(const Shape& s) {
    auto* caption = new QWidget(this);
    caption->setObjectName(QStringLiteral("tracker.caption"));
    auto* row = new QHBoxLayout(caption);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* text = new CellText(caption);
    text->setObjectName(QStringLiteral("tracker.caption.text"));
    text->set(tracker_page::planCaption(s.month, s.coalInTonnes), Style::smallLabel, Tone::muted,
              Qt::AlignLeft | Qt::AlignVCenter);
    text->setMinimumHeight(20);
    // Asks for the text's full width up to 320 px, and beyond that it may elide. The extra 2 px
    // are slack against rounding.
    text->setMinimumWidth(std::min(text->naturalWidth() + 2, 320));
    row->addWidget(text, 1, Qt::AlignBottom);
    if (!s.hidden.isEmpty() && s.canEdit) {
        QList<DropdownOption<QString>> options;
        for (const Material& m : s.hidden) {
            options.append({m.id, std::nullopt, m.name, enumName(m.kind), std::nullopt});
        }
        // The choice goes to the controller and the grid isn't touched here. A resulting change of
        // the shape comes back through schedule(), so the dropdown isn't deleted inside its own
        // callback.
        auto* add = new SearchableDropdown<QString>({.options = options,
                                                      .value = std::nullopt,
                                                      .onChanged = [this](const QString& id) { c_.addStream(id); },
                                                      .label = QStringLiteral("+ Stream"),
                                                      .hint = QStringLiteral("Add a stream"),
                                                      .searchFrom = 6},
                                                     caption);
        add->setObjectName(QStringLiteral("tracker.add_stream"));
        add->setFixedWidth(220);
        row->addWidget(add, 0, Qt::AlignBottom);
    }
    caption_ = caption;
    layout()->addWidget(caption);
}

// Replaces the caption and the whole grid. The order is: remove the old widgets, make the caption
// and cells, hand them to the frozen grid, then give the cells their looks.
void TrackerPlanGrid::build(const Shape& s) {
    ++builds_;
    shapeKey_ = s.key();
    metrics_ = s.metrics;
    const TrackerGridMetrics& m = metrics_;
    // Holds back painting until the end, so that half-built states don't flash up.
    setUpdatesEnabled(false);
    if (caption_) {
        layout()->removeWidget(caption_);
        delete caption_;
        caption_ = nullptr;
    }
    if (frozen_) {
        layout()->removeWidget(frozen_);
        // Takes the old cells with it, as they are its descendants.
        delete frozen_.data();
    }
    // The map doesn't own the cells, and after the deletes above its pointers are dead. It has to
    // be emptied before anything reads it.
    cells_.clear();
    addCaption(s);

    // Makes a cell and enters it under its key, which is how looks() results find it. It has no
    // parent here; the strip it goes into adopts it.
    auto cell = [&](const QString& key, int w, int h) {
        auto* c = new TrackerCell(key, QSize(w, h));
        cells_.insert(key, c);
        ++made_;
        return c;
    };

    TrackerFrozenGrid::Parts parts;
    // Lets the head follow the page's scrolling, see attachToPage().
    parts.sliver = true;
    parts.frozenWidth = m.dayWidth;
    parts.bodyWidth = m.bodyWidth(int(s.shown.size()));
    parts.bodyHeight = m.bodyHeight(s.days);
    parts.headHeight = m.headHeight;

    // The head.
    parts.corner << trackerHead(QStringLiteral("tracker.head.day"), QStringLiteral("Day"), m.dayWidth, Qt::AlignLeft);
    for (const Material& mat : s.shown) {
        const bool derived = s.rulesOn && s.derived.contains(mat.id);
        const bool tonnes = s.tonneStreams.contains(mat.id);
        std::optional<QString> tip;
        if (derived) {
            // The rehandle stream takes its own percentage, and the other derived streams take the
            // blast gain.
            const auto share = s.rehandleId && mat.id == *s.rehandleId ? s.rehandlePct : s.blastGainPct;
            tip = tracker_page::ruleTip(mat.name, share, s.baseName);
        }
        // The rule's tip goes first; the note on tonnes is used when there is none.
        if (!tip && tonnes) tip = QStringLiteral("In tonnes at the month's coal density; filed as BCM");
        auto* head = trackerHead(QStringLiteral("tracker.head.") + mat.id, mat.name + (derived ? " *" : ""),
                                 m.streamWidth, Qt::AlignRight, tracker_page::plainTip(tip.value_or(QString())),
                                 tonnes ? QStringLiteral("t") : QString());
        parts.head << head;
    }
    parts.head << trackerHead(QStringLiteral("tracker.head.waste"), QStringLiteral("Waste"), m.checkWidth)
               << trackerHead(QStringLiteral("tracker.head.coal"), QStringLiteral("Coal"), m.checkWidth, Qt::AlignRight,
                              {}, s.coalInTonnes ? QStringLiteral("t") : QString())
               << trackerHead(QStringLiteral("tracker.head.tcm"), QStringLiteral("TCM"), m.checkWidth)
               << trackerHead(QStringLiteral("tracker.head.exc"), QStringLiteral("Exc"), m.excWidth, Qt::AlignRight,
                              QStringLiteral("Excavator-days: every stream's BCM ÷ BCM per excavator-day"));

    // The frozen day column.
    parts.frozenColumn << cell(QStringLiteral("tracker.day.target"), m.dayWidth, m.rowHeight);
    for (int d = 1; d <= s.days; ++d) parts.frozenColumn << cell(QStringLiteral("tracker.day.%1").arg(d), m.dayWidth, m.rowHeight);
    parts.frozenColumn << cell(QStringLiteral("tracker.day.total"), m.dayWidth, m.rowHeight);

    // The body: the target row, a row a day, the total row.
    const QStringList checks{QStringLiteral("waste"), QStringLiteral("coal"), QStringLiteral("tcm"), QStringLiteral("exc")};
    auto checkWidth = [&](int i) { return i == 3 ? m.excWidth : m.checkWidth; };
    auto row = [&](const QList<QWidget*>& cellsOfRow, const QString& key) {
        QWidget* r = trackerStrip(cellsOfRow, Qt::Horizontal);
        r->setObjectName(key);
        r->setFixedSize(parts.bodyWidth, m.rowHeight);
        return r;
    };
    {
        QList<QWidget*> target;
        for (const Material& mat : s.shown) {
            auto* t = cell(QStringLiteral("tracker.target_cell.") + mat.id, m.streamWidth, m.rowHeight);
            // Copied, because the lambda outlives the loop and the local shape that mat refers to.
            const QString id = mat.id;
            connect(t, &TrackerCell::tapped, this, [this, id] {
                if (c_.canEdit()) emit targetTapped(id);
            });
            target << t;
        }
        for (int i = 0; i < 4; ++i) target << cell(QStringLiteral("tracker.target_check.") + checks[i], checkWidth(i), m.rowHeight);
        parts.body << row(target, QStringLiteral("tracker.row.target"));
    }
    for (int d = 1; d <= s.days; ++d) {
        QList<QWidget*> dayRow;
        for (const Material& mat : s.shown) {
            auto* c = cell(QStringLiteral("tracker.cell.%1.%2").arg(mat.id).arg(d), m.streamWidth, m.rowHeight);
            const CellKey key{d, mat.id};
            connect(c, &TrackerCell::tapped, this, [this, key] {
                // Asks the controller again at the time of the tap. The refresh is deferred, so a
                // day signed a moment ago may still look open.
                if (c_.canEdit() && !c_.signedDays().contains(key.day)) emit cellTapped(key);
            });
            dayRow << c;
        }
        for (int i = 0; i < 4; ++i) dayRow << cell(QStringLiteral("tracker.check.%1.%2").arg(checks[i]).arg(d), checkWidth(i), m.rowHeight);
        QWidget* r = row(dayRow, QStringLiteral("tracker.row.%1").arg(d));
        if (s.signedDays.contains(d)) {
            // One hatch spans the whole row, above its cells, and lets the mouse through so that
            // their tooltips still work. It is made here and not in refresh(), which is why signed
            // days are part of the shape.
            auto* hatch = new Hatched(std::nullopt, r);
            hatch->setObjectName(QStringLiteral("tracker.hatch.%1").arg(d));
            hatch->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The hatch isn't in the row's layout, so its size is set by hand. That is enough, as
            // the row has a fixed size.
            hatch->setGeometry(0, 0, parts.bodyWidth, m.rowHeight);
            hatch->raise();
        }
        parts.body << r;
    }
    {
        QList<QWidget*> total;
        for (const Material& mat : s.shown) total << cell(QStringLiteral("tracker.total_cell.") + mat.id, m.streamWidth, m.rowHeight);
        for (int i = 0; i < 4; ++i) total << cell(QStringLiteral("tracker.total_check.") + checks[i], checkWidth(i), m.rowHeight);
        parts.body << row(total, QStringLiteral("tracker.row.total"));
    }

    // Everything is made: now the looks, parents before their texts.
    auto* grid = new TrackerFrozenGrid(std::move(parts), this);
    // Replaces the name the frozen grid gave itself in its constructor.
    grid->setObjectName(QStringLiteral("tracker.grid"));
    frozen_ = grid;
    const auto all = looks(s);
    // A cell whose key is missing from the result gets a default, empty look.
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) it.value()->setLook(all.value(it.key()));
    layout()->addWidget(grid);
    // The caption's dropdown ends where the grid does (when there is room for both).
    caption_->setMaximumWidth(std::max(grid->sizeHint().width(), 520));
    setUpdatesEnabled(true);
    // Sent last, when the new cells are in place. Pointers to cells of the former build are dead
    // by now, so listeners have to look them up again.
    emit rebuilt();
}

void TrackerPlanGrid::refresh() {
    const Shape s = shape();
    if (s.key() != shapeKey_) {
        build(s);
        return;
    }
    const auto all = looks(s);
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        // setLook() returns early for an equal look, so cells that didn't change aren't repainted
        // or counted.
        if (it.value()->setLook(all.value(it.key()))) ++repainted_;
    }
}

// Works out the look of the cells in one pass and changes nothing. The shape is passed in, so the
// result fits the cells that were built from it.
QHash<QString, TrackerCellLook> TrackerPlanGrid::looks(const Shape& s) const {
    QHash<QString, Look> out;
    const TrackerGrid eff = c_.effective();
    const QList<CellKey> dirtyList = c_.dirtyKeys();
    const QSet<CellKey> dirty(dirtyList.cbegin(), dirtyList.cend());
    const QStringList dirtyTargetList = c_.dirtyTargets();
    const QSet<QString> dirtyTargets(dirtyTargetList.cbegin(), dirtyTargetList.cend());
    const QSet<CellKey>& overridden = c_.overridden();
    const QSet<CellKey>& remote = c_.remoteChanged();
    const auto kinds = c_.kindOf();
    const auto perExc = c_.perExcDay();
    // Holds the ids known to kindOf() and not just the shown columns, so the excavator-days don't
    // depend on which streams are on display.
    QSet<QString> allStreams;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) allStreams.insert(it.key());
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    // The frozen column.
    {
        Look t;
        t.text = QStringLiteral("TARGET");
        t.style = Style::smallLabel;
        t.header = true;
        t.fill = Look::Fill::header;
        t.align = left;
        t.tooltip = QStringLiteral("The month target: what Spread or a tap on it set, else the plan total");
        out.insert(QStringLiteral("tracker.day.target"), t);
        Look total = t;
        total.text = QStringLiteral("TOTAL");
        total.tooltip.clear();
        out.insert(QStringLiteral("tracker.day.total"), total);
        for (int d = 1; d <= s.days; ++d) {
            Look day;
            day.text = trackerDayLabel(s.month, d);
            day.style = Style::dayLabel;
            day.align = left;
            if (s.signedDays.contains(d)) {
                day.locked = true;
                day.hatched = true;
            }
            out.insert(QStringLiteral("tracker.day.%1").arg(d), day);
        }
    }

    // Per stream: target, days, total.
    for (const Material& mat : s.shown) {
        const QString& id = mat.id;
        // Summed in the plan's own unit; shownOf() converts the sum for display.
        const double planTotal = tracker_math::streamTotal(eff, id, s.days);
        const double shownTotal = c_.shownOf(id, planTotal);
        {
            Look t;
            t.header = true;
            t.fill = dirtyTargets.contains(id) ? Look::Fill::info : Look::Fill::header;
            t.align = right;
            // A text key makes setLook() use a text widget of its own, so the figure can be found
            // by this name.
            t.textKey = QStringLiteral("tracker.target.") + id;
            t.tappable = s.canEdit;
            if (!c_.hasTarget(id)) {
                t.text = QStringLiteral("= plan");
                t.style = Style::caption;
                t.tone = Tone::muted;
                t.tooltip = QStringLiteral("No target set: the plan total stands as the target");
            } else {
                const double target = c_.shownOf(id, c_.targetOf(id));
                t.text = trackerFigure(target);
                t.style = Style::boldFigure;
                t.tooltip = QStringLiteral("Month target");
                // The second line appears when the target and the sum of the days disagree, so a
                // matching target keeps the cell to one line.
                if (tracker_page::targetMismatch(target, shownTotal)) {
                    t.second = QStringLiteral("plan ") + trackerFigure(shownTotal);
                    t.secondKey = QStringLiteral("tracker.target_plan.") + id;
                    t.tooltip += QStringLiteral("; the days add up to ") + trackerFigure(shownTotal);
                }
            }
            out.insert(QStringLiteral("tracker.target_cell.") + id, t);
        }
        const bool derived = s.rulesOn && s.derived.contains(id);
        for (int d = 1; d <= s.days; ++d) {
            const CellKey key{d, id};
            Look c;
            c.align = right;
            // A day without an entry stays blank, while an entry of 0 still goes through
            // trackerFigure().
            if (eff.contains(key)) c.text = trackerFigure(c_.shownOf(id, eff.value(key)));
            c.style = Style::figure;
            // In a derived column a figure that follows the rule is muted. One typed over it gets
            // the normal tone and, below, the dot.
            c.tone = derived && !overridden.contains(key) ? Tone::muted : Tone::onSurface;
            c.remote = remote.contains(key);
            c.override = derived && overridden.contains(key);
            if (dirty.contains(key)) {
                // Marks a figure that differs from what is saved, with the same fill as a changed
                // target.
                c.dashed = true;
                c.fill = Look::Fill::info;
            }
            if (s.signedDays.contains(d)) {
                c.tooltip = kSigned;
            } else {
                c.tappable = s.canEdit;
            }
            out.insert(QStringLiteral("tracker.cell.%1.%2").arg(id).arg(d), c);
        }
        Look total;
        total.header = true;
        total.fill = Look::Fill::header;
        total.style = Style::boldFigure;
        total.align = right;
        total.textKey = QStringLiteral("tracker.total.") + id;
        MaterialKind kind = mat.kind;
        total.text = trackerFigure(tracker_math::toDisplay(kind, c_.coalUnit(), planTotal, c_.density()));
        out.insert(QStringLiteral("tracker.total_cell.") + id, total);
    }

    // The checks of each day and of the month.
    const QStringList checks{QStringLiteral("waste"), QStringLiteral("coal"), QStringLiteral("tcm"), QStringLiteral("exc")};
    // The month sums add up the raw day values and are formatted once at the end, so rounding in
    // the day figures doesn't build up.
    double waste = 0, coal = 0, rehandle = 0, all = 0;
    for (int d = 1; d <= s.days; ++d) {
        const DayChecks dc = tracker_math::dayChecks(eff, d, kinds);
        const double moved = tracker_math::placedForMachineDays(eff, d, allStreams);
        waste += dc.waste;
        coal += dc.coal;
        rehandle += dc.rehandle;
        all += moved;
        // A day's zero is left blank. TCM is waste plus rehandle, without coal: 1200 and 300 give
        // 1500. These texts follow the order of checks, as do the totals below.
        const QStringList texts{dc.waste == 0 ? QString() : trackerFigure(dc.waste),
                                dc.coal == 0 ? QString() : trackerFigure(c_.coalShown(dc.coal)),
                                dc.waste + dc.rehandle == 0 ? QString() : trackerFigure(dc.waste + dc.rehandle),
                                tracker_page::excFigure(moved, perExc, false)};
        for (int i = 0; i < 4; ++i) {
            Look c;
            c.text = texts[i];
            c.tone = Tone::muted;
            c.align = right;
            if (s.signedDays.contains(d)) c.tooltip = QString();
            out.insert(QStringLiteral("tracker.check.%1.%2").arg(checks[i]).arg(d), c);
        }
    }
    const QStringList totals{trackerFigure(waste), trackerFigure(c_.coalShown(coal)), trackerFigure(waste + rehandle),
                             tracker_page::excFigure(all, perExc, true)};
    for (int i = 0; i < 4; ++i) {
        // The target row has no figures under the checks, so these cells are plain header ground.
        // The total cells start from a copy and add the text.
        Look head;
        head.header = true;
        head.fill = Look::Fill::header;
        head.align = right;
        out.insert(QStringLiteral("tracker.target_check.") + checks[i], head);
        Look t = head;
        t.text = totals[i];
        t.style = Style::boldFigure;
        t.textKey = QStringLiteral("tracker.total.") + checks[i];
        out.insert(QStringLiteral("tracker.total_check.") + checks[i], t);
    }
    return out;
}

// ---- day chip ------------------------------------------------------------------------------

DayChip::DayChip(Params p, QWidget* parent) : QAbstractButton(parent), p_(std::move(p)) {
    setObjectName(QStringLiteral("tracker.day_chip.%1").arg(p_.day));
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // onTap may be empty, and calling an empty function would throw.
        if (!blocked() && p_.onTap) guard(QStringLiteral("day chip"), p_.onTap);
    });
    take();
}

void DayChip::setParams(Params p) {
    p_ = std::move(p);
    take();
    update();
}

// Carries the parameters over to the widget: enabled state, focus, names, tooltip and hatch. Both
// the constructor and setParams() go through here, so a new parameter that affects these belongs
// in this method.
void DayChip::take() {
    setEnabled(!blocked());
    setFocusPolicy(blocked() ? Qt::NoFocus : Qt::StrongFocus);
    setAccessibleName(semanticLabel());
    // The weekday note takes precedence when the day is signed as well.
    if (p_.weekdayNote) setToolTip(*p_.weekdayNote);
    else if (p_.signedDay) setToolTip(kSigned);
    else setToolTip(QString());
    if (p_.weekdayNote && !hatch_) {
        hatch_ = new Hatched(std::nullopt, this);
        hatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
        hatch_->lower();
        // Leaves the 1 px outline free. This is just the first placement; paintEvent() repeats it,
        // as the chip's size can still change.
        hatch_->setGeometry(rect().adjusted(1, 1, -1, -1));
        hatch_->show();
    } else if (!p_.weekdayNote && hatch_) {
        delete hatch_;
        hatch_ = nullptr;
    }
}

QString DayChip::semanticLabel() const {
    // A chip that is on stands for a day off, and so does a day with a weekday note. Day 7,
    // switched on and signed, reads "Day 7, off, signed".
    const bool off = on() || p_.weekdayNote.has_value();
    QString label = QStringLiteral("Day %1, %2").arg(p_.day).arg(off ? QStringLiteral("off") : QStringLiteral("worked"));
    if (p_.signedDay) label += QStringLiteral(", signed");
    return label;
}

QSize DayChip::sizeHint() const { return {44, 40}; }

void DayChip::keyPressEvent(QKeyEvent* event) {
    // Adds Return and Enter; other keys, Space among them, are left to the base class. The click
    // goes out through clicked and so passes the same check as a mouse click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !blocked()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DayChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppThemeContext::scheme(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(on() ? s.primary : s.outlineVariant, 1));
    p.setBrush(on() ? s.primary : s.surfaceContainerHigh);
    p.drawRoundedRect(box, 6, 6);
    // Keeps the hatch in step with the chip's size. Setting an unchanged geometry has no effect,
    // so doing it while painting doesn't start another round.
    for (auto* h : findChildren<Hatched*>(Qt::FindDirectChildrenOnly)) h->setGeometry(rect().adjusted(1, 1, -1, -1));
    // Being on goes before being blocked, because the ink has to suit the primary fill behind it.
    const QColor ink = on() ? s.onPrimary : blocked() ? s.onSurfaceVariant : s.onSurface;
    const QFont font = AppThemeContext::appText(this).compactFigure.font();
    p.setFont(font);
    p.setPen(ink);
    const QString text = QString::number(p_.day);
    const int textW = QFontMetrics(font).horizontalAdvance(text);
    // The lock needs 14 px: a gap of 2 and the icon's 12. Number and lock are centred together: in
    // a 44 px chip with a 16 px number, total is 30 and x is 7, the lock spans 25 to 37, and 7 px
    // remain on the right.
    const int total = textW + (p_.signedDay ? 14 : 0);
    const int x = (width() - total) / 2;
    p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (p_.signedDay) {
        const QImage img = renderTintedIcon(QStringLiteral("assets/icons/ui/lock.svg"), 12, s.onSurfaceVariant,
                                            devicePixelRatioF());
        p.drawImage(QRectF(x + textW + 2, (height() - 12) / 2.0, 12, 12), img);
    }
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
}

}  // namespace qrd
