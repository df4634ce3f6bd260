/*
 * Draws and sizes the program's widgets from the theme, over a Fusion base style. polish() sorts a
 * widget by its type and properties, gives it the sizes, font and palette of its face, and watches
 * it through an event filter that renews them when a property, the font or the surrounding theme
 * changes. Sizes, fonts, text colours and fills changed this way are recorded in dynamic
 * properties on the widget, so unpolish() can take them back. The drawing, sizing and rectangle
 * methods each ask for the face again, so the paddings and borders they use must agree.
 */
#include "app/theme/app_style.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

#include "app/theme/app_theme.h"
#include "app/theme/painting.h"
#include "app/theme/style_rules.h"
#include "app/theme/own_property.h"

namespace qrd {

using style::Face;
using style::Kind;

namespace {

// Properties the style keeps on a widget it polished.
const char* const kOwnFont = "qrdStyleOwnFont";        // the font the widget was given, before the face's
const char* const kFontGuard = "qrdStyleSettingFont";  // set while the style gives a face's font
const char* const kRoles = "qrdStyleRoles";            // the palette roles the style set (bits)
const char* const kSizes = "qrdStyleSizes";            // the least and greatest sizes the style set (bits)
const char* const kUnfilled = "qrdStyleUnfilled";      // the widget whose fill the style took away
const char* const kStyledBg = "qrdStyleBackground";    // the style asked for WA_StyledBackground
const char* const kTinted = "qrdStyleTinted";          // the brightness whose colours the palette took

const AppThemeData& themeOf(const QWidget* w) { return AppThemeContext::of(w); }

// A rule's states from an option's.
unsigned stateOf(const QStyleOption* opt) {
    unsigned s = 0;
    // Hover is read only for an enabled widget, so a disabled one keeps its disabled look under
    // the pointer. The bits below are added whatever the enabled state.
    if (!(opt->state & QStyle::State_Enabled)) {
        s |= style::disabled;
    } else if (opt->state & QStyle::State_MouseOver) {
        s |= style::hovered;
    }
    if (opt->state & QStyle::State_Sunken) s |= style::pressed;
    if (opt->state & QStyle::State_HasFocus) s |= style::focused;
    if (opt->state & QStyle::State_On) s |= style::checked;
    return s;
}

// The states a size depends on: a face's size is worked out once, in
// whatever state the widget is at rest, as a sheet's was.
unsigned sizingState(const QStyleOption* opt) { return stateOf(opt) & (style::disabled | style::checked); }

// Used where a metric is asked for without an option. It knows disabled and focused alone, so a
// hovered, pressed or checked face is not reached this way.
unsigned stateOf(const QWidget* w) {
    unsigned s = w->isEnabled() ? 0u : unsigned(style::disabled);
    if (w->hasFocus()) s |= style::focused;
    return s;
}

// The line edit inside a spin box is a child of it. The spin box paints one face for both, so
// callers leave the inner editor bare.
bool inSpinBox(const QWidget* w) { return w && qobject_cast<const QAbstractSpinBox*>(w->parentWidget()); }

// Sorts a widget into the kind whose rules apply, or none. The editor inside a spin box has none,
// so it is not polished or framed a second time. QTextEdit shares the plain text edit's kind, and
// any spin box counts as a time edit. Callers compare the optional with a Kind directly, which is
// false when it is empty.
std::optional<Kind> kindOf(const QWidget* w) {
    if (!w) return std::nullopt;
    if (qobject_cast<const QPushButton*>(w)) return Kind::pushButton;
    if (qobject_cast<const QToolButton*>(w)) return Kind::toolButton;
    if (qobject_cast<const QLineEdit*>(w)) {
        if (inSpinBox(w)) return std::nullopt;
        return Kind::lineEdit;
    }
    if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return Kind::plainTextEdit;
    if (qobject_cast<const QAbstractSpinBox*>(w)) return Kind::timeEdit;
    return std::nullopt;
}

// The lookup behind the measures and colours here: widget, kind and state give one Face, in the
// theme of the widget's own tree. Nothing here keeps the result, so a caller must ask again after
// a property has changed.
Face faceFor(const QWidget* w, Kind kind, unsigned state) {
    return style::faceOf(style::subjectOf(w, kind), state, themeOf(w));
}

// A tool button the rules give a face of its own (a role with a border);
// others are drawn by Fusion.
bool styledTool(const QWidget* w, Face* out = nullptr, unsigned state = 0) {
    if (!w || !qobject_cast<const QToolButton*>(w)) return false;
    const Face f = faceFor(w, Kind::toolButton, state);
    // Filled even when the answer is false, but left untouched for a widget that is no tool
    // button, so callers read it only after a true result.
    if (out) *out = f;
    return f.ruled && f.edged;
}
// A tool button whose role gives a padding only: Fusion draws it, sized
// with the padding, a frame and a little room around its label.
bool paddedTool(const QWidget* w, Face* out = nullptr, unsigned state = 0) {
    if (!w || !qobject_cast<const QToolButton*>(w)) return false;
    const Face f = faceFor(w, Kind::toolButton, state);
    if (out) *out = f;
    // The test on edged keeps this apart from styledTool: for one state a button cannot be both,
    // so sizeFromContents can try them in turn.
    return f.ruled && f.boxed && !f.edged;
}

// An unset role reads as an empty string, which matches no role name and lets polish() test for a
// role with isEmpty().
QString roleOf(const QWidget* w) { return w ? theme::ownProperty(w, "qrdRole").toString() : QString(); }
bool isRole(const QWidget* w, const char* role) { return w && roleOf(w) == QLatin1String(role); }
bool isCard(const QWidget* w) { return w && qobject_cast<const QFrame*>(w) && theme::ownProperty(w, "card").toBool(); }
bool isDivider(const QWidget* w) { return w && qobject_cast<const QFrame*>(w) && theme::ownProperty(w, "divider").toBool(); }
bool isTallMenu(const QWidget* w) { return w && qobject_cast<const QMenu*>(w) && theme::ownProperty(w, "tall").toBool(); }

// A scroll area that shows what lies under it: its role, or inside one that has it.
bool isClearArea(const QWidget* w) {
    if (!w || !qobject_cast<const QScrollArea*>(w)) return false;
    // The walk starts at the widget itself. A clear role counts only on a scroll area, not on some
    // other widget in between.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p) && isRole(p, "clear")) return true;
    return false;
}

// The widget shown in a clear scroll area.
bool isClearAreaContent(const QWidget* w) {
    if (!w || !w->parentWidget()) return false;
    // A scroll area's content is a child of its viewport, so the area is two parents up. The
    // comparison with area->viewport() rules out widgets that sit as deep but in another part of
    // the area.
    const QWidget* viewport = w->parentWidget();
    auto* area = qobject_cast<const QScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport && isClearArea(area);
}

// Going up the parents makes this true for the table and for what lies within it, such as its
// viewport, headers and cell editors. A null widget gives false.
bool isDataGrid(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QTableView*>(p) && isRole(p, "dataGrid")) return true;
    return false;
}
// A header counts through its own role, which covers one that stands outside a table, or through
// the table it belongs to.
bool isGridHeader(const QWidget* w) {
    return w && qobject_cast<const QHeaderView*>(w) && (isRole(w, "dataGrid") || isDataGrid(w->parentWidget()));
}

// QHeaderView is an item view to Qt but derives from none of these three classes, so headers are
// not caught here and are handled through isGridHeader.
bool isItemView(const QWidget* w) {
    return qobject_cast<const QListView*>(w) || qobject_cast<const QTreeView*>(w) || qobject_cast<const QTableView*>(w);
}

// The fill of an item view (its viewport shows through).
QColor viewFill(const QWidget* w, const AppThemeData& t) {
    // Transparent has alpha 0, which the PE_Widget case reads as nothing to paint.
    if (isRole(w, "clearList") || isRole(w, "suggestions")) return Qt::transparent;
    return t.scheme.surfaceContainer;
}

// ---- painting ----------------------------------------------------------------

// Corner radii that do not fit a rectangle are dropped, as a style sheet drops them.
double fittedRadius(const QRect& r, double radius) {
    if (radius <= 0) return 0;
    // The radius is cut to whole pixels, and one that does not fit is dropped rather than shrunk:
    // radius 8 stays on a rectangle 16 px high but becomes 0 at 15 px, as 16 > 15.
    const int rr = int(radius);
    if (2 * rr > r.width() || 2 * rr > r.height()) return 0;
    return rr;
}

void fillFace(QPainter* p, const QRect& r, const QColor& fill, double radius, int border) {
    // A face without a background has nothing to fill, and what lies beneath stays visible.
    if (!fill.isValid() || fill.alpha() == 0) return;
    const double rad = fittedRadius(r, radius);
    if (rad <= 0) {
        p->fillRect(r, fill);
        return;
    }
    // The rounded fill ends at the middle of the border, where the stroke covers its edge: border
    // 1 and radius 8 give an inset of 0.5 and a radius of 7.5. Filled to the full rectangle, its
    // smoothed edge could show outside the stroke.
    const double half = border / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(half, half, -half, -half), rad - half, rad - half);
    // No painter state is saved here, so the caller's antialiasing setting is kept and put back by
    // hand.
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing);
    p->fillPath(path, fill);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// A corner's two halves of a quarter circle, drawn with a pen as wide as
// the border; the edges' straight parts are filled rectangles.
void arc(QPainter* p, const QRectF& box, int start, int span) {
    // drawArc counts in sixteenths of a degree, so -45 becomes -720. The box is empty when the
    // border is as wide as the corner's diameter or wider, and then there is no arc to draw.
    if (box.width() <= 0 || box.height() <= 0) return;
    p->drawArc(box, start * 16, span * 16);
}

// Draws each wanted edge as a filled strip, with an eighth of a circle at either end. Two
// neighbouring edges thus meet half way round their corner, and an edge drawn alone stops there.
// With a radius of 0, or one that does not fit, the strips run the full length and the arcs are
// left out.
void strokeEdges(QPainter* p, const QRect& rect, int width, const QColor& colour, double radius, Qt::Edges edges) {
    if (width <= 0 || !colour.isValid() || colour.alpha() == 0) return;
    const QRectF br(rect);
    const double r = fittedRadius(rect, radius);
    const double w = width, half = width / 2.0;
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing);
    p->save();
    auto straight = [&](double x1, double y1, double x2, double y2) {
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        p->drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
    };
    // straight() leaves the painter without a pen, so the pen is set again before each pair of
    // arcs. The square cap lengthens an arc by half the pen's width at both ends, which makes it
    // overlap the strip and the neighbouring half without a seam.
    auto corners = [&](auto draw) {
        if (r <= 0) return;
        QPen pen(colour, w, Qt::SolidLine, Qt::SquareCap);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        draw();
    };
    // The pen is centred on the arc's line, so the arc's box is one border width smaller than the
    // corner's circle. Radius 8 and width 1 give 15, and moved in by 0.5 the outer side of the
    // stroke touches the rectangle.
    const double d = 2 * r - w;
    // In the order a style sheet draws them: bottom, right, left, top.
    if (edges & Qt::BottomEdge) {
        const double x1 = br.x() + r, y1 = br.y() + br.height() - w, x2 = br.x() + br.width() - r,
                     y2 = br.y() + br.height();
        straight(x1, y1, x2, y2);
        corners([&] {
            arc(p, QRectF(x1 - r + half, y2 - 2 * r + half, d, d), -90, -45);
            arc(p, QRectF(x2 - r + half, y2 - 2 * r + half, d, d), -90, 45);
        });
    }
    if (edges & Qt::RightEdge) {
        const double x1 = br.x() + br.width() - w, y1 = br.y() + r, x2 = br.x() + br.width(),
                     y2 = br.y() + br.height() - r;
        straight(x1, y1, x2, y2);
        corners([&] {
            arc(p, QRectF(x2 - 2 * r + half, y1 - r + half, d, d), 45, -45);
            arc(p, QRectF(x2 - 2 * r + half, y2 - r + half, d, d), 315, 45);
        });
    }
    if (edges & Qt::LeftEdge) {
        const double x1 = br.x(), y1 = br.y() + r, x2 = br.x() + w, y2 = br.y() + br.height() - r;
        straight(x1, y1, x2, y2);
        corners([&] {
            arc(p, QRectF(x1 + half, y1 - r + half, d, d), 135, 45);
            arc(p, QRectF(x1 + half, y2 - r + half, d, d), 180, 45);
        });
    }
    if (edges & Qt::TopEdge) {
        const double x1 = br.x() + r, y1 = br.y(), x2 = br.x() + br.width() - r, y2 = br.y() + w;
        straight(x1, y1, x2, y2);
        corners([&] {
            arc(p, QRectF(x1 - r + half, y1 + half, d, d), 135, -45);
            arc(p, QRectF(x2 - r + half, y1 + half, d, d), 45, 45);
        });
    }
    p->restore();
    // The hint was switched on before save(), so restore() leaves it on and the caller's value has
    // to be put back separately.
    p->setRenderHint(QPainter::Antialiasing, aa);
}

constexpr Qt::Edges kAllEdges = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;

// The fill must come first: under a rounded border it reaches to the border's middle, and the
// stroke has to cover that edge.
void paintFace(QPainter* p, const QRect& r, const Face& f) {
    fillFace(p, r, f.background, f.radius, f.border);
    strokeEdges(p, r, f.border, f.borderColor, f.radius, kAllEdges);
}

// A plain box of the theme: a fill, a border and corners.
void paintBox(QPainter* p, const QRect& r, const QColor& fill, const QColor& border, int width, double radius) {
    // Without a valid border colour no stroke will hide the fill's edge, so the fill is not inset;
    // strokeEdges then returns at once.
    fillFace(p, r, fill, radius, border.isValid() ? width : 0);
    strokeEdges(p, r, width, border, radius, kAllEdges);
}

QFont withFace(QFont font, const TextStyle& s) {
    font.setFamilies({s.family()});
    // Face sizes are pixels at 96 to the inch and fonts take points at 72: a size of 12.5 becomes
    // 9.375 points. Attributes not set here, such as underline, stay as they were in the given
    // font.
    font.setPointSizeF(s.size * 72.0 / 96.0);
    font.setWeight(QFont::Weight(s.weight));
    return font;
}

// ---- what the style keeps on a widget ------------------------------------------

enum SizeBit : unsigned { minW = 1, minH = 2, maxW = 4, maxH = 8 };

// The least and greatest sizes a face asks for, set on the widget as a style
// sheet sets them (over what the code set), and taken back when a later
// face asks for none.
void applySizes(QWidget* w, const Face& f) {
    const unsigned had = theme::ownProperty(w, kSizes).toUInt();
    unsigned now = 0;
    // The face's box around empty content. The limits in a rule count the content alone, so this
    // is added to each of them.
    const QSize box = f.boxSize(QSize(0, 0));
    if (f.minWidth >= 0) {
        w->setMinimumWidth(f.minWidth + box.width());
        now |= minW;
    } else if (had & minW) {
        // The bit shows that the style set the limit, so it may be lifted. It goes back to Qt's
        // default, not to a value the code had set earlier, as no such value is kept.
        w->setMinimumWidth(0);
    }
    if (f.minHeight >= 0) {
        w->setMinimumHeight(f.minHeight + box.height());
        now |= minH;
    } else if (had & minH) {
        w->setMinimumHeight(0);
    }
    if (f.maxWidth >= 0) {
        w->setMaximumWidth(f.maxWidth + box.width());
        now |= maxW;
    } else if (had & maxW) {
        w->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (f.maxHeight >= 0) {
        w->setMaximumHeight(f.maxHeight + box.height());
        now |= maxH;
    } else if (had & maxH) {
        w->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Setting an invalid QVariant removes the dynamic property, so a widget without limits from
    // the style carries no record.
    w->setProperty(kSizes, now ? QVariant(now) : QVariant());
}

// Undoes applySizes from the recorded bits. A limit without its bit was set elsewhere and stays.
void takeBackSizes(QWidget* w) {
    const unsigned had = theme::ownProperty(w, kSizes).toUInt();
    if (had & minW) w->setMinimumWidth(0);
    if (had & minH) w->setMinimumHeight(0);
    if (had & maxW) w->setMaximumWidth(QWIDGETSIZE_MAX);
    if (had & maxH) w->setMaximumHeight(QWIDGETSIZE_MAX);
    w->setProperty(kSizes, QVariant());
}

// The font a face asks for, over the widget's own.
std::optional<TextStyle> faceFont(const QWidget* w) {
    // A button's font comes from its face at rest, so hovering or pressing does not change it.
    if (auto kind = kindOf(w); kind == Kind::pushButton) return faceFor(w, *kind, 0).font;
    if (qobject_cast<const QMenu*>(w)) return TextStyle{500, 12.5, 20, 0, false, {}};
    // The tool tip's class is private to Qt, so it can be recognised by its class name only.
    if (qstrcmp(w->metaObject()->className(), "QTipLabel") == 0) return TextStyle{400, 11, 16, 0, false, {}};
    return std::nullopt;
}

// Under a page's text scale (AppTheme::setTextScale) the face's font is
// scaled here, once, and marked as the scaler's own, so the scaler leaves it
// as it is and does not scale it again.
const char* const kScaledFont = "qrdScaledFont";

void applyFont(QWidget* w) {
    const std::optional<TextStyle> s = faceFont(w);
    if (!s) return;
    // Kept the first time only. On a later call the widget already wears the face's font, and
    // storing that would lose the font to give back. The FontChange case overwrites the record on
    // purpose when other code sets a font.
    if (!w->property(kOwnFont).isValid()) w->setProperty(kOwnFont, w->font());
    const double scale = AppThemeContext::textScale(w);
    const QFont wanted = scale == 1.0 ? withFace(w->font(), *s) : AppTheme::scaled(w, withFace(w->font(), *s));
    if (scale != 1.0) w->setProperty(kScaledFont, wanted);
    if (wanted == w->font()) return;
    // setFont delivers FontChange before it returns. The guard stops the event filter from taking
    // the face's font for one the widget was given, and storing it as its own.
    w->setProperty(kFontGuard, true);
    w->setFont(wanted);
    w->setProperty(kFontGuard, QVariant());
}

void takeBackFont(QWidget* w) {
    const QVariant own = w->property(kOwnFont);
    // Without a record no font was replaced, so there is nothing to give back.
    if (!own.isValid()) return;
    w->setProperty(kFontGuard, true);
    w->setFont(own.value<QFont>());
    w->setProperty(kFontGuard, QVariant());
    // The record goes last, so that a later polish() starts again from the widget's own font.
    w->setProperty(kOwnFont, QVariant());
}

// Text colours code reads back from a widget's palette (a button's label
// colour to tint its icon, an input's placeholder), as the face gives them:
// the enabled face for the active and inactive groups, the disabled one for
// the disabled group. A colour the widget was given itself stays.
const QPalette::ColorRole kTextRoles[] = {QPalette::ButtonText, QPalette::WindowText, QPalette::Text,
                                          QPalette::PlaceholderText};
const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// One bit for each pair of group and text role, twelve in all. They count by position in kGroups
// and kTextRoles, not by Qt's own values: Disabled (2) with Text (2) is bit 10. Setting and taking
// back must use the same order.
unsigned roleBit(int group, int role) { return 1u << (group * 4 + role); }

void applyPalette(QWidget* w, Kind kind) {
    // Tool buttons keep their palette; a styled one gets the face's colour on its label when it is
    // drawn.
    if (kind == Kind::toolButton) return;
    const Face on = faceFor(w, kind, 0);
    const Face off = faceFor(w, kind, style::disabled);
    const unsigned mine = theme::ownProperty(w, kRoles).toUInt();
    QPalette p = w->palette();
    unsigned now = 0;
    for (int g = 0; g < 3; ++g) {
        const QColor c = (kGroups[g] == QPalette::Disabled ? off : on).color;
        if (!c.isValid()) continue;
        for (int r = 0; r < 4; ++r) {
            const unsigned b = roleBit(g, r);
            // A brush that is set but has no bit here was set by other code and stays. After the
            // first pass the palette alone cannot tell the two apart, which is why the bits are
            // kept.
            if (p.isBrushSet(kGroups[g], kTextRoles[r]) && !(mine & b)) continue;
            QColor colour = c;
            // Half the opacity of the text, rounded up: 255 becomes 128.
            if (kTextRoles[r] == QPalette::PlaceholderText) colour.setAlpha((c.alpha() + 1) / 2);
            p.setColor(kGroups[g], kTextRoles[r], colour);
            now |= b;
        }
    }
    if (kind == Kind::lineEdit || kind == Kind::plainTextEdit || kind == Kind::timeEdit) {
        const AppThemeData& t = themeOf(w);
        p.setColor(QPalette::Highlight, t.selection);
        p.setColor(QPalette::HighlightedText, t.scheme.onSurface);
    }
    // Recorded even when the palette stays as it is, so the Show and ParentChange cases can
    // compare it with the theme the widget ends up in.
    w->setProperty(kTinted, int(themeOf(w).brightness));
    if (!now && !mine) return;
    w->setProperty(kRoles, now ? QVariant(now) : QVariant());
    // Two palettes compare equal by their brushes alone, so the resolve masks are compared as
    // well: a role set to the colour it would inherit must still be marked as set. When nothing
    // differs, setPalette is skipped and no change event is raised.
    if (p != w->palette() || p.resolveMask() != w->palette().resolveMask()) w->setPalette(p);
    // The inner editor has no kind of its own and is passed over by polish(), so it gets the spin
    // box's palette from here.
    if (kind == Kind::timeEdit)
        if (auto* edit = w->findChild<QLineEdit*>()) edit->setPalette(p);
}

void takeBackPalette(QWidget* w) {
    const unsigned mine = theme::ownProperty(w, kRoles).toUInt();
    if (!mine) return;
    QPalette p = w->palette();
    QPalette::ResolveMask mask = p.resolveMask();
    // A role's bit in a palette's resolve mask: one per group and role.
    for (int g = 0; g < 3; ++g)
        for (int r = 0; r < 4; ++r)
            if (mine & roleBit(g, r))
                mask &= ~(QPalette::ResolveMask(1) << (int(kTextRoles[r]) + int(kGroups[g]) * QPalette::NColorRoles));
    // With its bit cleared a role is inherited again once the palette is set. Colours the widget
    // was given by other code keep their bits, and so their values.
    p.setResolveMask(mask);
    w->setProperty(kRoles, QVariant());
    w->setPalette(p);
}

// The widget's own fill is taken away (the style paints behind it, or
// nothing shows), and given back when it is unpolished.
void unfill(QWidget* w) {
    // A widget that does not fill gets no mark, so refill() cannot switch on a fill that was off
    // before. A second call also ends here and leaves the first mark in place.
    if (!w->autoFillBackground()) return;
    w->setAutoFillBackground(false);
    w->setProperty(kUnfilled, true);
}
void refill(QWidget* w) {
    if (!theme::ownProperty(w, kUnfilled).toBool()) return;
    w->setAutoFillBackground(true);
    w->setProperty(kUnfilled, QVariant());
}
void styledBackground(QWidget* w) {
    // An attribute that was already set is not marked, so plainBackground() leaves it on.
    if (w->testAttribute(Qt::WA_StyledBackground)) return;
    // With this attribute Qt asks the style for PE_Widget before the widget paints itself, which
    // is where drawPrimitive paints the fill.
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setProperty(kStyledBg, true);
}
void plainBackground(QWidget* w) {
    if (!theme::ownProperty(w, kStyledBg).toBool()) return;
    w->setAttribute(Qt::WA_StyledBackground, false);
    w->setProperty(kStyledBg, QVariant());
}

// A frame whose contents margins the style decides hears of it.
void frameChanged(QWidget* w) {
    // A QFrame reads its frame width from the style again on this event. sendEvent delivers it
    // before returning, so the new margins hold as soon as the call ends.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(w, &changed);
}

// Whether the style paints the widget's background (PE_Widget).
bool paintsBackground(const QWidget* w) {
    // These are the widgets that the PE_Widget case has a branch for. polish() takes away their
    // own fill, so a type added here without a branch there would show no background.
    return isCard(w) || isDivider(w) || isGridHeader(w) || isItemView(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Whether a frame's contents margins are the style's.
bool framedByStyle(const QWidget* w) {
    // The list above less the grid headers. For these, subElementRect gives the inner rectangle
    // and PE_Frame draws nothing, as the border is part of the background.
    return isCard(w) || isDivider(w) || isItemView(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// ---- scroll bars ----------------------------------------------------------------

constexpr int kSliderMin = 24;

// The handle's rectangle, used for drawing, for the page areas and for hit tests, so that all
// three agree. With a groove of 200, a range of 0 to 300 and a page step of 100, the handle is 100
// * 200 / 400 = 50 long. At value 150 it stands at 75, half way along the 150 px that are left.
QRect scrollSlider(const QStyleOptionSlider* sb) {
    const QRect groove = sb->rect;
    const bool horizontal = sb->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const int range = sb->maximum - sb->minimum;
    int slider = length;
    if (range > 0) {
        // Multiplied in 64 bits, since a large page step times the groove's length can pass the
        // range of int.
        slider = int((qint64(sb->pageStep) * length) / (range + sb->pageStep));
        // Long content would make the handle too small to grab: a page step of 10 in a range of
        // 990 gives 2 px of 200, raised to 24. The inner min keeps the lower bound from passing
        // the upper one when the groove is shorter than 24.
        slider = std::clamp(slider, std::min(kSliderMin, length), length);
    }
    const int at = QStyle::sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition, length - slider,
                                                   sb->upsideDown);
    return horizontal ? QRect(groove.x() + at, groove.y(), slider, groove.height())
                      : QRect(groove.x(), groove.y() + at, groove.width(), slider);
}

}  // namespace

// ---- the style --------------------------------------------------------------------

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("qrdAppStyle"));
}

bool AppStyle::isInstalled() { return dynamic_cast<AppStyle*>(QApplication::style()) != nullptr; }

void AppStyle::install() {
    // Setting a style polishes the existing widgets again, so a second call does nothing.
    // QApplication takes ownership of the style made below.
    if (isInstalled()) return;
    QApplication::setStyle(new AppStyle);
}

// Takes the text colours anew from the theme the widget now stands in. The recorded bits let
// applyPalette replace its own earlier colours and keep those set by other code.
void AppStyle::retint(QWidget* w) {
    if (auto kind = kindOf(w)) applyPalette(w, *kind);
}

// Prepares a widget after the base style has done so. The first chain goes by kind; the tests
// after it are independent, and one widget can pass several, as a text edit does. Qt may polish a
// widget more than once: the helpers then find their own marks, and installing the same event
// filter again moves it rather than doubling it.
void AppStyle::polish(QWidget* w) {
    QProxyStyle::polish(w);
    if (!w) return;
    const std::optional<Kind> kind = kindOf(w);
    if (kind == Kind::pushButton) {
        // Hovered only while the pointer moves over it, as under a sheet
        // with a rule for the hovered state.
        w->setAttribute(Qt::WA_Hover);
        w->setMouseTracking(true);
        applySizes(w, faceFor(w, *kind, 0));
        applyFont(w);
        applyPalette(w, *kind);
        w->installEventFilter(this);
    } else if (kind == Kind::lineEdit || kind == Kind::plainTextEdit || kind == Kind::timeEdit) {
        applyPalette(w, *kind);
        w->installEventFilter(this);
        // A role's hints (the sign-in field's "•"): the editor reads them on a change of style.
        if (kind == Kind::lineEdit && !roleOf(w).isEmpty()) frameChanged(w);
        if (kind == Kind::plainTextEdit) {
            // QPlainTextEdit and QTextEdit share this kind; the scroll area is their common base
            // that has the viewport.
            auto* area = static_cast<QAbstractScrollArea*>(w);
            styledBackground(w);
            // The viewport lies over the editor, so its own fill would hide the face painted
            // behind it.
            unfill(area->viewport());
        }
    } else if (qobject_cast<QMenu*>(w) || qstrcmp(w->metaObject()->className(), "QTipLabel") == 0) {
        applyFont(w);
        w->installEventFilter(this);
    }
    if (isDivider(w)) {
        // A face with nothing but the two heights holds the line at 1 px. Going through applySizes
        // records the limits, so they are taken back like those of a rule.
        Face line;
        line.minHeight = 1;
        line.maxHeight = 1;
        applySizes(w, line);
    }
    if (paintsBackground(w)) {
        styledBackground(w);
        unfill(w);
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && isItemView(w)) {
        unfill(area->viewport());
        w->setAttribute(Qt::WA_Hover);
        area->viewport()->setAttribute(Qt::WA_Hover);
        // The mouse events for the rows go to the viewport. Without tracking they come only while
        // a button is held, and the hovered row would not follow the pointer.
        area->viewport()->setMouseTracking(true);
    }
    if (isGridHeader(w)) {
        // Its fill past the last column is the header's tint, painted behind its viewport.
        unfill(static_cast<QHeaderView*>(w)->viewport());
        w->setAttribute(Qt::WA_Hover);
        w->setMouseTracking(true);
    }
    if (isClearArea(w)) {
        auto* area = static_cast<QScrollArea*>(w);
        unfill(area->viewport());
        if (QWidget* content = area->widget()) unfill(content);
        // Content given to the area after this point is seen by the filter as a child added to the
        // viewport.
        area->viewport()->installEventFilter(this);
    }
    // The content can be polished before or after its area; this covers the case where it comes
    // later.
    if (isClearAreaContent(w)) unfill(w);
    if (auto* view = qobject_cast<QGraphicsView*>(w); view && isRole(w, "clear")) unfill(view->viewport());
    if (framedByStyle(w)) frameChanged(w);
}

void AppStyle::unpolish(QWidget* w) {
    if (w) {
        // The filter goes first, so that giving back the font and the palette below does not reach
        // eventFilter and bring the face's font back.
        w->removeEventFilter(this);
        takeBackFont(w);
        takeBackPalette(w);
        takeBackSizes(w);
        refill(w);
        plainBackground(w);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // refill() does nothing without a mark, so the viewport and the content need no test
            // of which areas polish() had cleared.
            refill(area->viewport());
            area->viewport()->removeEventFilter(this);
            if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) refill(scroll->widget());
        }
    }
    QProxyStyle::unpolish(w);
}

// Reacts to changes on polished widgets but swallows none: each case ends in the base call, so the
// widget still gets the event.
bool AppStyle::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DynamicPropertyChange: {
        // A button or input whose variant or role changes takes the face's
        // sizes, font and colours at once (a sheet needed polishing again).
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        // The style's own records are dynamic properties too and raise this event when set. They
        // are not among these names, so the work below does not set itself off again.
        if (name != "variant" && name != "qrdRole" && name != "sheetAction" && name != "error") break;
        auto* w = qobject_cast<QWidget*>(watched);
        const std::optional<Kind> kind = kindOf(w);
        // kindOf gives none for a null widget, so the second test has one to read. A widget not
        // yet polished is left, as polish() will give it the face.
        if (!kind || !w->testAttribute(Qt::WA_WState_Polished)) break;
        if (kind == Kind::pushButton) {
            applySizes(w, faceFor(w, *kind, 0));
            applyFont(w);
        }
        applyPalette(w, *kind);
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(w, &changed);
        // Padding, border and font may have changed the size hint, so the layout is told as well
        // as the widget repainted.
        w->updateGeometry();
        w->update();
        break;
    }
    case QEvent::ParentChange:
    case QEvent::Show:
        // Polished before it was placed, in a tree of another theme: the
        // colours the palette took are that tree's.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            const QVariant tinted = theme::ownProperty(w, kTinted);
            // An invalid record means that no palette was given here, as with menus. At equal
            // brightness the colours already fit, and showing a widget costs no palette change.
            if (tinted.isValid() && tinted.toInt() != int(themeOf(w).brightness)) retint(w);
        }
        break;
    case QEvent::FontChange:
        // A face's font wins over one the code sets later, as a sheet's did.
        if (auto* w = qobject_cast<QWidget*>(watched); w && !theme::ownProperty(w, kFontGuard).toBool()) {
            // The new font becomes the one to give back when the widget is unpolished; applyFont
            // then lays the face's font over it, where the face has one.
            w->setProperty(kOwnFont, w->font());
            applyFont(w);
        }
        break;
    case QEvent::ChildAdded:
        // A widget put into a clear scroll area shows what lies under it.
        if (auto* viewport = qobject_cast<QWidget*>(watched)) {
            QPointer<QWidget> guard(viewport);
            // QScrollArea::setWidget reparents the content first, and only afterwards records it
            // and switches on its fill. Done at once, this would find no content, or have its work
            // undone. The timer runs when setWidget has returned; with the viewport as its context
            // it does not run once that is gone.
            QTimer::singleShot(0, viewport, [guard] {
                if (!guard) return;
                if (auto* area = qobject_cast<QScrollArea*>(guard->parentWidget()); area && area->widget())
                    unfill(area->widget());
            });
        }
        break;
    default: break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

// ---- primitives ---------------------------------------------------------------------

void AppStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    // A case returns when it has painted, or when nothing is to show, and breaks when the Fusion
    // base should draw.
    switch (pe) {
    case PE_Widget: {
        if (!w) break;
        const AppThemeData& t = themeOf(w);
        const ColorScheme& s = t.scheme;
        if (isCard(w)) {
            // The focus ring is the border in another colour at the same width, so a focused card
            // keeps its layout.
            const bool ring = theme::ownProperty(w, "tappable").toBool() && (opt->state & State_HasFocus);
            paintBox(p, opt->rect, s.surfaceContainer, ring ? s.primary : s.outlineVariant, 1, t.metrics.cardRadius);
            return;
        }
        if (isDivider(w)) {
            p->fillRect(opt->rect, s.outlineVariant);
            return;
        }
        if (isGridHeader(w)) {
            p->fillRect(opt->rect, s.surfaceContainerHigh);
            return;
        }
        if (isItemView(w)) {
            const QColor fill = viewFill(w, t);
            if (fill.alpha()) p->fillRect(opt->rect, fill);
            return;
        }
        if (auto kind = kindOf(w); kind == Kind::plainTextEdit) {
            paintFace(p, opt->rect, faceFor(w, *kind, stateOf(opt)));
            return;
        }
        break;
    }
    case PE_PanelLineEdit:
        // The spin box has painted its face behind this editor already; a panel here would cover
        // it.
        if (inSpinBox(w)) return;
        if (auto kind = kindOf(w); kind == Kind::lineEdit) {
            paintFace(p, opt->rect, faceFor(w, *kind, stateOf(opt)));
            return;
        }
        break;
    case PE_FrameFocusRect:
        // Item views draw no ring round the current item.
        if (w && (isItemView(w) || (w->parentWidget() && isItemView(w->parentWidget())))) return;
        break;
    case PE_FrameLineEdit:
        // The border came with the face in PE_PanelLineEdit, or with the spin box, so a frame here
        // would be a second one.
        if (kindOf(w) == Kind::lineEdit || inSpinBox(w)) return;
        break;
    case PE_Frame:
        if (w && (framedByStyle(w) || kindOf(w) == Kind::plainTextEdit)) return;
        break;
    case PE_IndicatorCheckBox: {
        const AppThemeData& t = themeOf(w);
        const bool on = opt->state & State_On;
        const QRect r = opt->rect;
        paintBox(p, r, on ? t.scheme.primary : QColor(Qt::transparent), t.scheme.outline, 1, t.metrics.checkboxRadius);
        if (on) {
            // Loaded once, when the first checked box is drawn. The inset keeps the mark inside
            // the border: the 18 px box leaves it 16 px.
            static const QIcon check(QStringLiteral(":/assets/icons/app/check.svg"));
            check.paint(p, r.adjusted(1, 1, -1, -1), Qt::AlignCenter);
        }
        return;
    }
    case PE_PanelMenu:
    case PE_FrameMenu: {
        if (qobject_cast<const QMenu*>(w)) {
            // The panel's box includes the border, so PE_FrameMenu returns without drawing.
            if (pe == PE_PanelMenu) {
                const AppThemeData& t = themeOf(w);
                paintBox(p, opt->rect, t.scheme.surfaceContainer, t.scheme.outlineVariant, 1, t.metrics.popupRadius);
            }
            return;
        }
        break;
    }
    case PE_PanelTipLabel: {
        const AppThemeData& t = themeOf(w);
        paintBox(p, opt->rect, t.scheme.inverseSurface, QColor(), 0, t.metrics.tooltipRadius);
        return;
    }
    case PE_PanelItemViewItem:
        if (auto* view = w ? qobject_cast<const QAbstractItemView*>(w) : nullptr) {
            const AppThemeData& t = themeOf(w);
            const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(opt);
            if (isDataGrid(view)) {
                // One fill at most is drawn in a grid cell: selected goes before hovered, and
                // hovered before the cell's own brush.
                if (opt->state & State_Selected) {
                    p->fillRect(opt->rect, Paint::withOpacity(t.scheme.onSurface, 0.12));
                } else if (opt->state & State_MouseOver) {
                    p->fillRect(opt->rect, Paint::withOpacity(t.scheme.onSurface, 0.04));
                } else if (item && item->backgroundBrush.style() != Qt::NoBrush) {
                    p->fillRect(opt->rect, item->backgroundBrush);
                }
                // The line lies on the cell's last pixel row, which sizeFromContents adds and
                // subElementRect keeps free of text.
                strokeEdges(p, opt->rect, 1, t.scheme.outlineVariant, 0, Qt::BottomEdge);
                return;
            }
            if (qobject_cast<const QListView*>(w) || qobject_cast<const QTreeView*>(w)) {
                // In lists and trees the item's own brush is painted first and the chosen or
                // hovered colour goes over it, while a grid paints one or the other.
                if (item && item->backgroundBrush.style() != Qt::NoBrush) p->fillRect(opt->rect, item->backgroundBrush);
                if (opt->state & State_Selected) {
                    p->fillRect(opt->rect, t.scheme.primaryContainer);
                } else if (opt->state & State_MouseOver) {
                    p->fillRect(opt->rect, t.hover);
                }
                return;
            }
        }
        break;
    default: break;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

// ---- controls --------------------------------------------------------------------------

void AppStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    switch (ce) {
    case CE_PushButton:
        if (auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            // The parts are drawn through proxy(), which leads back to the cases below. The bevel
            // fills the whole button and so has to come before the label and the focus ring.
            proxy()->drawControl(CE_PushButtonBevel, button, p, w);
            QStyleOptionButton label = *button;
            label.rect = proxy()->subElementRect(SE_PushButtonContents, button, w);
            proxy()->drawControl(CE_PushButtonLabel, &label, p, w);
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                // Copies the part the two options share, such as state, direction and palette; as
                // different subclasses they cannot be assigned whole.
                focus.QStyleOption::operator=(*button);
                focus.rect = proxy()->subElementRect(SE_PushButtonFocusRect, button, w);
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
            }
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            const Face f = faceFor(w, Kind::pushButton, stateOf(opt));
            paintFace(p, button->rect, f);
            if (button->features & QStyleOptionButton::HasMenu) {
                QStyleOptionButton arrow = *button;
                const int size = proxy()->pixelMetric(PM_MenuButtonIndicator, button, w);
                const QRect inner = f.contentsRect(button->rect);
                // right() is the last pixel inside, hence the + 1: with right() at 99 and a size
                // of 12 the arrow covers 88 to 99. It is centred in height.
                arrow.rect = QRect(inner.right() - size + 1, inner.y() + (inner.height() - size) / 2, size, size);
                proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, p, w);
            }
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            const Face f = faceFor(w, Kind::pushButton, stateOf(opt));
            QStyleOptionButton label = *button;
            // The palette holds colours for the enabled and disabled faces only; a hovered,
            // pressed or checked label gets its colour here.
            if (f.color.isValid()) label.palette.setColor(QPalette::ButtonText, f.color);
            if (!(f.textAlign & Qt::AlignLeft)) {
                // Without these bits the common style neither shifts the label nor takes the
                // icon's On picture.
                label.state &= ~(State_On | State_Sunken);
                // Naming QCommonStyle runs its code on this object and passes over Fusion's own
                // drawing of the label.
                QCommonStyle::drawControl(ce, &label, p, w);
                return;
            }
            // A label at the left of its button (a list's choice).
            uint flags = Qt::TextShowMnemonic | Qt::AlignVCenter | Qt::AlignLeft;
            if (!proxy()->styleHint(SH_UnderlineShortcut, button, w)) flags |= Qt::TextHideMnemonic;
            QRect textRect = button->rect;
            if (!button->icon.isNull()) {
                const QIcon::Mode mode = !(button->state & State_Enabled) ? QIcon::Disabled
                                         : (button->state & State_HasFocus) ? QIcon::Active
                                                                             : QIcon::Normal;
                const QPixmap pixmap = button->icon.pixmap(button->iconSize, p->device()->devicePixelRatio(), mode,
                                                           (button->state & State_On) ? QIcon::On : QIcon::Off);
                // The size in logical pixels: a pixmap 32 px wide at a ratio of 2 takes 16 here.
                // The raw size would make the icon twice as large on such a screen.
                const QSize ps = pixmap.deviceIndependentSize().toSize();
                QRect iconRect(textRect.x(), textRect.y() + (textRect.height() - ps.height()) / 2, ps.width(), ps.height());
                iconRect = visualRect(button->direction, textRect, iconRect);
                // right() is the icon's last pixel, so 1 steps past it and 4 is the gap: an icon
                // 16 px wide at 0 ends at 15, and the text starts at 20.
                textRect.setLeft(iconRect.right() + 1 + 4);
                p->drawPixmap(iconRect, pixmap);
            }
            proxy()->drawItemText(p, textRect, int(flags), label.palette, button->state & State_Enabled, button->text,
                                  QPalette::ButtonText);
            return;
        }
        break;
    case CE_CheckBox:
        if (auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt); button && qobject_cast<const QCheckBox*>(w)) {
            QStyleOptionButton part = *button;
            // The box and the label are drawn in the rectangles that subElementRect gives, so both
            // follow the indicator's size and the layout direction.
            part.rect = subElementRect(SE_CheckBoxIndicator, button, w);
            proxy()->drawPrimitive(PE_IndicatorCheckBox, &part, p, w);
            part.rect = subElementRect(SE_CheckBoxContents, button, w);
            proxy()->drawControl(CE_CheckBoxLabel, &part, p, w);
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(*button);
                focus.rect = baseStyle()->subElementRect(SE_CheckBoxFocusRect, button, w);
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
            }
            return;
        }
        break;
    case CE_ShapedFrame:
        // Cards, rules, inputs and views draw their own edges; a clear area
        // or chart shows none.
        if (w && (isCard(w) || isDivider(w) || kindOf(w) == Kind::plainTextEdit || isItemView(w) || isClearArea(w) ||
                  (qobject_cast<const QGraphicsView*>(w) && isRole(w, "clear"))))
            return;
        break;
    case CE_MenuItem:
        if (auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt); item && qobject_cast<const QMenu*>(w)) {
            const AppThemeData& t = themeOf(w);
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                // sizeFromContents makes a separator 9 px high, so taking 4 from the top and the
                // bottom leaves a line of 1 px.
                p->fillRect(opt->rect.adjusted(8, 4, -8, -4), t.scheme.outlineVariant);
                return;
            }
            const bool enabled = item->state & State_Enabled;
            if (enabled && (item->state & State_Selected))
                paintBox(p, opt->rect, t.focus, QColor(), 0, 8);
            // These insets are half of what sizeFromContents adds: 28 by 16 for a plain menu, 32
            // by 28 for a tall one. Changing one without the other would crowd the text or leave a
            // gap.
            QRect text = isTallMenu(w) ? opt->rect.adjusted(16, 14, -16, -14) : opt->rect.adjusted(14, 8, -14, -8);
            // An item's icon stands in the icon column, centred on its line.
            if (!item->icon.isNull()) {
                const int side = proxy()->pixelMetric(PM_SmallIconSize, opt, w);
                const QRect box(text.left(), opt->rect.center().y() - side / 2, side, side);
                item->icon.paint(p, visualRect(opt->direction, opt->rect, box), Qt::AlignCenter,
                                 enabled ? QIcon::Normal : QIcon::Disabled);
            }
            // The whole menu shares one icon column of maxIconWidth and a gap of 8, so an item
            // without an icon lines up with the others. sizeFromContents adds the same width.
            if (item->maxIconWidth > 0) text.setLeft(text.left() + 8);
            text.setLeft(text.left() + item->maxIconWidth);
            text.setWidth(text.width() - item->reservedShortcutWidth);
            p->save();
            p->setFont(item->font);
            p->setPen(enabled ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
            int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
            if (!proxy()->styleHint(SH_UnderlineShortcut, item, w)) flags |= Qt::TextHideMnemonic;
            QString words = item->text;
            // Text after a tab is the shortcut. It is drawn in the room taken off the right of the
            // text above, and the label keeps only what stands before the tab.
            if (const qsizetype tab = words.indexOf(u'\t'); tab >= 0) {
                p->drawText(QRect(text.topRight(), QPoint(opt->rect.right(), text.bottom())), flags, words.mid(tab + 1));
                words = words.left(tab);
            }
            p->drawText(visualRect(opt->direction, opt->rect, text), flags, words);
            p->restore();
            return;
        }
        break;
    case CE_MenuEmptyArea:
        // The panel has painted the ground under the items already.
        if (qobject_cast<const QMenu*>(w)) return;
        break;
    case CE_Header:
        if (auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt); header && isGridHeader(w)) {
            // The section's fill covers the whole header cell, so it comes before the label and
            // the arrow.
            proxy()->drawControl(CE_HeaderSection, header, p, w);
            QStyleOptionHeader label = *header;
            label.rect = subElementRect(SE_HeaderLabel, header, w);
            // The label loses 12 px on the left and 4 on the right, so a section of 16 px or less
            // has no valid rectangle and shows no text.
            if (label.rect.isValid()) proxy()->drawControl(CE_HeaderLabel, &label, p, w);
            if (header->sortIndicator != QStyleOptionHeader::None) {
                QStyleOptionHeader arrow = *header;
                arrow.rect = subElementRect(SE_HeaderArrow, header, w);
                proxy()->drawPrimitive(PE_IndicatorHeaderArrow, &arrow, p, w);
            }
            return;
        }
        break;
    case CE_HeaderEmptyArea:
        if (isGridHeader(w)) {
            p->fillRect(opt->rect, themeOf(w).scheme.surfaceContainerHigh);
            return;
        }
        break;
    case CE_HeaderSection:
        if (isGridHeader(w)) {
            const AppThemeData& t = themeOf(w);
            const QColor fill = (opt->state & State_MouseOver) && (opt->state & State_Enabled)
                                    ? Paint::withOpacity(t.scheme.onSurface, 0.06)
                                    : t.scheme.surfaceContainerHigh;
            p->fillRect(opt->rect, fill);
            strokeEdges(p, opt->rect, 1, t.scheme.outlineVariant, 0, Qt::BottomEdge);
            return;
        }
        break;
    case CE_HeaderLabel:
        if (auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt); header && isGridHeader(w)) {
            QStyleOptionHeader label = *header;
            label.palette.setColor(QPalette::ButtonText, themeOf(w).scheme.onSurfaceVariant);
            // The weight is changed between save() and restore(), so the next section starts again
            // from the painter's former font.
            p->save();
            QFont f = p->font();
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            QProxyStyle::drawControl(ce, &label, p, w);
            p->restore();
            return;
        }
        break;
    case CE_ItemViewItem:
        if (auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(opt); item && w) {
            QStyleOptionViewItem copy = *item;
            const AppThemeData& t = themeOf(w);
            if (isDataGrid(w)) {
                // A chosen grid cell has only a faint tint of onSurface behind it, so its text
                // keeps the normal colour; a list's chosen row takes the colour that goes with
                // primaryContainer.
                copy.palette.setColor(QPalette::HighlightedText, t.scheme.onSurface);
            } else if (qobject_cast<const QListView*>(w) || qobject_cast<const QTreeView*>(w)) {
                if (item->state & State_Selected) copy.palette.setColor(QPalette::HighlightedText, t.scheme.onPrimaryContainer);
            }
            // The common style lays out the item and asks the proxy for its panel, which brings
            // the fill back to PE_PanelItemViewItem; only the text colours are set here, on a copy
            // of the option.
            QCommonStyle::drawControl(ce, &copy, p, w);
            return;
        }
        break;
    default: break;
    }
    QProxyStyle::drawControl(ce, opt, p, w);
}

void AppStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                  const QWidget* w) const {
    switch (cc) {
    case CC_ToolButton:
        if (auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(opt)) {
            Face f;
            // Fills f for the state being drawn. A button that is not styled goes to Fusion,
            // including one that has a padding only.
            if (!styledTool(w, &f, stateOf(opt))) break;
            paintFace(p, opt->rect, f);
            QStyleOptionToolButton label = *tool;
            label.rect = f.contentsRect(opt->rect);
            if (f.color.isValid()) label.palette.setColor(QPalette::ButtonText, f.color);
            proxy()->drawControl(CE_ToolButtonLabel, &label, p, w);
            return;
        }
        break;
    case CC_SpinBox:
        if (auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt); spin && kindOf(w) == Kind::timeEdit) {
            paintFace(p, opt->rect, faceFor(w, Kind::timeEdit, stateOf(opt)));
            if (spin->buttonSymbols != QAbstractSpinBox::NoButtons) {
                QStyleOptionSpinBox buttons = *spin;
                // The common style is left only the two buttons, without a frame: the face is
                // painted already, and the edit field is a widget that draws itself.
                buttons.subControls &= (SC_SpinBoxUp | SC_SpinBoxDown);
                buttons.frame = false;
                QCommonStyle::drawComplexControl(cc, &buttons, p, w);
            }
            return;
        }
        break;
    case CC_ScrollBar:
        if (auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            const AppThemeData& t = themeOf(w);
            // The handle is all that gets painted; groove, page areas and arrows have no look of
            // their own.
            const QRect handle = scrollSlider(sb);
            // The handle shows even when there is nothing to scroll (a bar
            // always shown): then it is the whole groove.
            if (!handle.isEmpty() && (sb->subControls & SC_ScrollBarSlider)) {
                // A radius above half the thickness would not fit the handle, and fittedRadius
                // would drop it altogether, leaving square ends.
                const double radius = std::min(t.metrics.scrollThumbRadius, t.metrics.scrollBarThickness / 2.0);
                paintBox(p, handle, t.scheme.outline, QColor(), 0, radius);
            }
            return;
        }
        break;
    default: break;
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
}

// ---- sizes ---------------------------------------------------------------------------

QSize AppStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size, const QWidget* w) const {
    // What a case adds around the content here must match what subElementRect or the drawing takes
    // off again; otherwise text is cut or stands off centre.
    switch (ct) {
    case CT_PushButton:
        if (w && kindOf(w) == Kind::pushButton) {
            const Face f = faceFor(w, Kind::pushButton, sizingState(opt));
            return f.boxSize(f.adjusted(size));
        }
        break;
    case CT_ToolButton: {
        Face f;
        // styledTool and then paddedTool fill the same f. The padded button differs by a frame on
        // both sides, which Fusion draws: a frame of 1 adds 2 to the width and to the height.
        if (styledTool(w, &f, sizingState(opt))) return f.boxSize(f.adjusted(size) + QSize(3, 3));
        if (paddedTool(w, &f, sizingState(opt))) {
            const int frame = QProxyStyle::pixelMetric(PM_DefaultFrameWidth, opt, w);
            return f.boxSize(f.adjusted(size) + QSize(3, 3)) + QSize(2 * frame, 2 * frame);
        }
        break;
    }
    case CT_LineEdit:
        // The spin box counts the padding and border itself, so its inner editor must not add them
        // again.
        if (inSpinBox(w)) return size;
        if (auto kind = kindOf(w); kind == Kind::lineEdit) {
            const Face f = faceFor(w, *kind, sizingState(opt));
            return f.boxSize(f.adjusted(size));
        }
        break;
    case CT_SpinBox:
        if (auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt); spin && kindOf(w) == Kind::timeEdit) {
            const Face f = faceFor(w, Kind::timeEdit, stateOf(opt));
            QSize s = f.adjusted(size);
            // The buttons take a column 16 px wide, the same width that subControlRect cuts from
            // the edit field.
            if (spin->buttonSymbols != QAbstractSpinBox::NoButtons) s.rwidth() += 16;
            return f.boxSize(s);
        }
        break;
    case CT_CheckBox:
        if (qobject_cast<const QCheckBox*>(w)) {
            const int indicator = proxy()->pixelMetric(PM_IndicatorWidth, opt, w);
            const int spacing = proxy()->pixelMetric(PM_CheckBoxLabelSpacing, opt, w);
            // The label, the gap and the box side by side: a label 60 wide with a spacing of 6
            // needs 60 + 18 + 6 = 84. The height is at least that of the box, so a small font does
            // not clip it.
            return QSize(size.width() + indicator + spacing,
                         std::max(size.height(), proxy()->pixelMetric(PM_IndicatorHeight, opt, w)));
        }
        break;
    case CT_MenuItem:
        if (auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt); item && qobject_cast<const QMenu*>(w)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator) return QSize(size.width(), 9);
            QSize s = size;
            // Keeps the label and its shortcut 12 px apart.
            if (item->text.contains(u'\t')) s.rwidth() += 12;
            s.rwidth() += item->maxIconWidth + (item->maxIconWidth > 0 ? 8 : 0);
            const QFontMetrics fm(item->font);
            // The item is made at least as large as its text in the font that CE_MenuItem draws
            // with.
            s = s.expandedTo(fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, item->text).size());
            // A menu of few, weighty moves (a shift's next status) has 48 px items.
            if (isTallMenu(w)) return (s + QSize(32, 28)).expandedTo(QSize(0, 48));
            return s + QSize(28, 16);
        }
        break;
    case CT_ItemViewItem:
        // The additions below pair with the insets in subElementRect: a grid cell has 12 on both
        // sides and 1 for its bottom line, a suggestion 12 on both sides and 1 above and below,
        // another list row 8 on both sides and the theme's padding above and below.
        if (isDataGrid(w)) return QProxyStyle::sizeFromContents(ct, opt, size, w) + QSize(24, 1);
        if (isRole(w, "suggestions")) return QProxyStyle::sizeFromContents(ct, opt, size, w) + QSize(24, 2);
        if (qobject_cast<const QListView*>(w))
            return QProxyStyle::sizeFromContents(ct, opt, size, w) + QSize(16, 2 * themeOf(w).metrics.listTileMinVerticalPadding);
        break;
    case CT_HeaderSection:
        if (auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt); header && isGridHeader(w)) {
            QFont f = w->font();
            // CE_HeaderLabel draws in this weight. Measured in the normal weight, the text would
            // come out narrower than it is drawn, and could be cut short.
            f.setWeight(QFont::DemiBold);
            const QFontMetrics fm(f);
            const int margin = proxy()->pixelMetric(PM_HeaderMargin, header, w);
            const QSize text = fm.size(0, header->text);
            QSize s(margin + text.width() + margin + (header->text.isNull() ? 0 : margin), margin + text.height() + margin);
            // The base may ask for more than the text needs, so the larger of the two counts in
            // each direction.
            s = s.expandedTo(QProxyStyle::sizeFromContents(ct, opt, size, w));
            // Room for the label's insets, 12 and 4, and for the line at the bottom.
            return s + QSize(16, 1);
        }
        break;
    default: break;
    }
    return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

// Answers the measures that Qt's layouts and the base style ask for, so that they fit what is
// drawn here. Both opt and w can be null; a case that needs a certain widget then falls through to
// the base.
int AppStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
    switch (pm) {
    case PM_ButtonMargin:
    case PM_ButtonDefaultIndicator:
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // The face's padding already gives the room around the label, and a shift of 0 keeps the
        // label still while the button is pressed.
        if (kindOf(w) == Kind::pushButton || styledTool(w)) return 0;
        break;
    case PM_MenuButtonIndicator:
        // A styled or padded tool button reserves no strip for a menu arrow.
        if (styledTool(w) || paddedTool(w)) return 0;
        break;
    case PM_DefaultFrameWidth:
        // Tool buttons are left out so that Fusion's frame width holds for those it draws. For the
        // others the frame is the face's border; without an option the widget's own state decides.
        if (auto kind = kindOf(w); kind && kind != Kind::toolButton)
            return faceFor(w, *kind, opt ? stateOf(opt) : stateOf(w)).border;
        if (w && (isCard(w))) return 1;
        if (w && (isDivider(w) || isItemView(w))) return 0;
        break;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // The check mark is inset by 1 px inside this size, and the height of a check box is at
        // least this much.
        return 18;
    case PM_ScrollBarExtent: return themeOf(w).metrics.scrollBarThickness;
    // The same least length that scrollSlider uses, so the handle drawn and the one Qt reckons
    // with agree.
    case PM_ScrollBarSliderMin: return kSliderMin;
    case PM_ScrollView_ScrollBarSpacing:
        if (w && (isItemView(w) || kindOf(w) == Kind::plainTextEdit)) return 0;
        break;
    // Scroll bars take room beside the content instead of lying over it, which goes with the
    // transient hint being off.
    case PM_ScrollView_ScrollBarOverlap: return 0;
    case PM_MenuPanelWidth:
        if (qobject_cast<const QMenu*>(w)) return 1;
        break;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        if (qobject_cast<const QMenu*>(w)) return 6;
        break;
    case PM_ToolTipLabelFrameWidth: return 8;
    default: break;
    }
    return QProxyStyle::pixelMetric(pm, opt, w);
}

// Gives the inner rectangles of controls, the counterpart of sizeFromContents: what that adds
// around the content is taken off here.
QRect AppStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const {
    switch (se) {
    case SE_PushButtonContents:
    case SE_PushButtonFocusRect:
        // The focus ring shares the label's rectangle, so it runs inside the padding and not along
        // the border.
        if (kindOf(w) == Kind::pushButton) return faceFor(w, Kind::pushButton, stateOf(opt)).contentsRect(opt->rect);
        break;
    case SE_LineEditContents:
        if (inSpinBox(w)) break;
        if (auto kind = kindOf(w); kind == Kind::lineEdit) return faceFor(w, *kind, stateOf(opt)).contentsRect(opt->rect);
        break;
    case SE_FrameContents:
    case SE_ShapedFrameContents:
        if (!w) break;
        // Keeps the content off the 1 px border that PE_Widget paints.
        if (isCard(w)) return opt->rect.adjusted(1, 1, -1, -1);
        if (isDivider(w) || isItemView(w)) return opt->rect;
        if (auto kind = kindOf(w); kind == Kind::plainTextEdit)
            return faceFor(w, *kind, stateOf(opt)).contentsRect(opt->rect);
        break;
    case SE_CheckBoxIndicator:
        if (qobject_cast<const QCheckBox*>(w)) {
            const int h = proxy()->pixelMetric(PM_IndicatorHeight, opt, w);
            // Centres the box in height, so 24 px leave 3 above it, and mirrors it to the other
            // side in a right-to-left layout.
            return visualRect(opt->direction, opt->rect,
                              QRect(opt->rect.x(), opt->rect.y() + (opt->rect.height() - h) / 2,
                                    proxy()->pixelMetric(PM_IndicatorWidth, opt, w), h));
        }
        break;
    case SE_CheckBoxContents:
        if (qobject_cast<const QCheckBox*>(w)) {
            // Mirroring twice gives the left-to-right place back, so the sum below need not know
            // the direction and its result is mirrored once. In a box 100 px wide, with an
            // indicator of 18 and a spacing of 6, the label starts at 17 + 1 + 6 = 24 and is 76
            // wide.
            const QRect ir = visualRect(opt->direction, opt->rect, subElementRect(SE_CheckBoxIndicator, opt, w));
            const int spacing = proxy()->pixelMetric(PM_CheckBoxLabelSpacing, opt, w);
            return visualRect(opt->direction, opt->rect,
                              QRect(ir.right() + 1 + spacing, opt->rect.y(), opt->rect.width() - ir.width() - spacing,
                                    opt->rect.height()));
        }
        break;
    case SE_ItemViewItemText:
    case SE_ItemViewItemFocusRect:
        if (w && isDataGrid(w)) {
            QStyleOptionViewItem inner = *qstyleoption_cast<const QStyleOptionViewItem*>(opt);
            // Leaves 12 px at the sides and the last pixel row, where the grid's line is drawn.
            // The base then places the text within the smaller cell.
            inner.rect = opt->rect.adjusted(12, 0, -12, -1);
            return QProxyStyle::subElementRect(se, &inner, w);
        }
        if (auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(opt); item && qobject_cast<const QListView*>(w)) {
            // A row keeps its padding where it is drawn with a fill (hovered
            // or chosen) or a border (the suggestions), as a sheet kept it.
            const bool suggestion = isRole(w, "suggestions");
            // A plain row at rest goes to the base with its whole rectangle.
            if (!suggestion && !(opt->state & (State_Selected | State_MouseOver))) break;
            QStyleOptionViewItem inner = *item;
            const int v = suggestion ? 1 : themeOf(w).metrics.listTileMinVerticalPadding;
            const int h = suggestion ? 12 : 8;
            inner.rect = opt->rect.adjusted(h, v, -h, -v);
            return QProxyStyle::subElementRect(se, &inner, w);
        }
        break;
    case SE_HeaderLabel:
        // The label's share of a section: 12 px off the left, 4 off the right, and the last row
        // for the bottom line.
        if (isGridHeader(w)) return opt->rect.adjusted(12, 0, -4, -1);
        break;
    default: break;
    }
    return QProxyStyle::subElementRect(se, opt, w);
}

QRect AppStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc, const QWidget* w) const {
    switch (cc) {
    case CC_ScrollBar:
        if (auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            const QRect slider = scrollSlider(sb);
            const bool horizontal = sb->orientation == Qt::Horizontal;
            // The bar has no arrow buttons, so the groove is all of it and the page areas are what
            // lies before and after the handle. With a handle of 50 at 75 in a groove of 200, the
            // first page area covers 0 to 74 and the second starts at 125, 75 px long.
            switch (sc) {
            case SC_ScrollBarGroove: return sb->rect;
            case SC_ScrollBarSlider: return slider;
            case SC_ScrollBarSubPage:
                return horizontal ? QRect(sb->rect.x(), sb->rect.y(), slider.x() - sb->rect.x(), sb->rect.height())
                                  : QRect(sb->rect.x(), sb->rect.y(), sb->rect.width(), slider.y() - sb->rect.y());
            case SC_ScrollBarAddPage:
                return horizontal ? QRect(slider.right() + 1, sb->rect.y(), sb->rect.right() - slider.right(), sb->rect.height())
                                  : QRect(sb->rect.x(), slider.bottom() + 1, sb->rect.width(), sb->rect.bottom() - slider.bottom());
            default: return QRect();
            }
        }
        break;
    case CC_ToolButton: {
        Face f;
        if (styledTool(w, &f, stateOf(opt))) {
            // The whole button is one target; its menu part is empty, so a press cannot land on
            // it.
            if (sc == SC_ToolButton) return opt->rect;
            if (sc == SC_ToolButtonMenu) return QRect();
        }
        break;
    }
    case CC_SpinBox:
        if (auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt); spin && kindOf(w) == Kind::timeEdit) {
            const Face f = faceFor(w, Kind::timeEdit, stateOf(opt));
            const QRect inner = f.contentsRect(opt->rect);
            const bool buttons = spin->buttonSymbols != QAbstractSpinBox::NoButtons;
            switch (sc) {
            case SC_SpinBoxFrame: return opt->rect;
            case SC_SpinBoxEditField: return buttons ? inner.adjusted(0, 0, -16, 0) : inner;
            case SC_SpinBoxUp:
                // The column is the last 16 px inside the padding: with right() at 99 it covers 84
                // to 99.
                return buttons ? QRect(inner.right() - 15, inner.y(), 16, inner.height() / 2) : QRect();
            case SC_SpinBoxDown:
                // The lower button takes what is left of the height, so an odd height loses no
                // row: 25 is split into 12 and 13.
                return buttons ? QRect(inner.right() - 15, inner.y() + inner.height() / 2, 16, inner.height() - inner.height() / 2)
                               : QRect();
            default: break;
            }
        }
        break;
    default: break;
    }
    return QProxyStyle::subControlRect(cc, opt, sc, w);
}

QStyle::SubControl AppStyle::hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, const QPoint& pos,
                                                   const QWidget* w) const {
    if (cc == CC_ScrollBar) {
        // Tests the same rectangles that are drawn, the handle first. Arrow buttons are not in the
        // list, as the bar has none, so a point outside all three parts is no part.
        for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(cc, opt, sc, w).contains(pos)) return sc;
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
}

int AppStyle::styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const {
    switch (sh) {
    case SH_LineEdit_PasswordCharacter:
        // The code of the bullet shown for hidden characters. A line edit reads this hint again on
        // the style change that polish() sends it when it has a role.
        if (isRole(w, "authField")) return 0x2022;
        break;
    // Scroll bars stay in view and do not fade out after scrolling.
    case SH_ScrollBar_Transient: return 0;
    case SH_Table_GridLineColor:
        // A style hint is an int, so the colour is passed as its ARGB value.
        if (isDataGrid(w)) return int(themeOf(w).scheme.outlineVariant.rgba());
        break;
    default: break;
    }
    return QProxyStyle::styleHint(sh, opt, w, ret);
}

}  // namespace qrd
