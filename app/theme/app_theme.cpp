#include "app/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResource>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVariant>
#include <cmath>

#include "app/core/reactive/guard.h"
#include "app/theme/app_style.h"
#include "app/theme/button_colours.h"
#include "app/theme/painting.h"
#include "app/theme/own_property.h"

namespace qrd {

namespace {

const char* const kThemeProperty = "qrdBrightness";
// Set on the application once a theme was applied to it.
const char* const kAppliedProperty = "qrdAppliedBrightness";
// Set on the application while it takes a theme of the program's own.
const char* const kApplyingProperty = "qrdApplyingTheme";
// The colour reference of a widget's text (styleText, setInk).
const char* const kInkProperty = "qrdInk";
// A painted surface (setSurface).
const char* const kSurfaceFill = "qrdSurfaceFill";
const char* const kSurfaceBorder = "qrdSurfaceBorder";
const char* const kSurfaceRadius = "qrdSurfaceRadius";
const char* const kSurfaceBorderWidth = "qrdSurfaceBorderWidth";
const char* const kSurfaceEdges = "qrdSurfaceEdges";
const char* const kSurfaceInstalled = "qrdSurfacePainted";

// The widgets that hold a theme of their own (applyTo) and those that hold
// a text scale of their own (setScaleAt), kept by address so that what a
// widget is drawn in is found by a walk up its parents without a look-up
// by property name at each step; a widget leaves its table when it goes.
// Both are few (the specimen, test windows, a page shown on a wall).
template <class V>
class WidgetTable {
public:
    bool empty() const { return values_.isEmpty(); }
    const V* find(const QWidget* w) const {
        const auto it = values_.constFind(w);
        return it == values_.cend() ? nullptr : &*it;
    }
    void set(QWidget* w, V value) {
        if (!values_.contains(w))
            QObject::connect(w, &QObject::destroyed, [this, w] { values_.remove(w); });
        values_.insert(w, value);
    }

private:
    QHash<const QWidget*, V> values_;
};

// Never destroyed: a widget may go after the program's statics.
WidgetTable<Brightness>& themeRoots() {
    static auto* roots = new WidgetTable<Brightness>;
    return *roots;
}
WidgetTable<double>& scaleRoots() {
    static auto* roots = new WidgetTable<double>;
    return *roots;
}

// Marks the application while the program sets its own palette.
struct ApplyingTheme {
    ApplyingTheme() {
        if (auto* app = QCoreApplication::instance()) app->setProperty(kApplyingProperty, true);
    }
    ~ApplyingTheme() {
        if (auto* app = QCoreApplication::instance()) app->setProperty(kApplyingProperty, QVariant());
    }
    ApplyingTheme(const ApplyingTheme&) = delete;
    ApplyingTheme& operator=(const ApplyingTheme&) = delete;
};

using Paint::withOpacity;

// Every colour token of a theme by name: the scheme's roles, then the
// program's own colours.
struct Token {
    QString name;
    QColor ColorScheme::*scheme = nullptr;
    QColor AppColors::*colors = nullptr;
    const QColor& in(const AppThemeData& t) const { return scheme ? t.scheme.*scheme : t.colors.*colors; }
};

const QList<Token>& tokens() {
    static const QList<Token> all = [] {
        QList<Token> list;
        for (const auto& f : ColorScheme::fields()) list.append({QString::fromLatin1(f.name), f.member, nullptr});
        for (const auto& f : AppColors::fields()) list.append({QString::fromLatin1(f.name), nullptr, f.member});
        return list;
    }();
    return all;
}

// A token by name (painted surfaces look theirs up at every paint).
const Token* tokenNamed(QStringView name) {
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byName;
        for (qsizetype i = 0; i < tokens().size(); ++i) byName.insert(tokens()[i].name, i);
        return byName;
    }();
    const auto it = index.constFind(name.toString());
    return it == index.constEnd() ? nullptr : &tokens()[*it];
}

}  // namespace

namespace AppTheme {

namespace {
// Watches the widgets shown under a tree of a theme of its own (applyTo).
void watchThemeRoots();
}  // namespace

AppThemeData build(Brightness b) {
    const bool light = b == Brightness::light;
    const ColorScheme& scheme = ColorScheme::of(b);
    AppThemeData t{b,
                   scheme,
                   AppColors::of(b),
                   AppTextStyles::forBrightness(b),
                   TextTheme::of(b),
                   ComponentMetrics{},
                   withOpacity(scheme.onSurface, light ? 0.04 : 0.08),
                   withOpacity(scheme.onSurface, light ? 0.08 : 0.14),
                   withOpacity(scheme.onSurface, light ? 0.05 : 0.10),
                   withOpacity(scheme.onSurface, light ? 0.08 : 0.14),
                   withOpacity(scheme.onSurface, light ? 0.20 : 0.28)};
    return t;
}

const AppThemeData& shared(Brightness b) {
    static const AppThemeData lightTheme = build(Brightness::light);
    static const AppThemeData darkTheme = build(Brightness::dark);
    return b == Brightness::light ? lightTheme : darkTheme;
}

QPalette palette(const AppThemeData& t) {
    const ColorScheme& s = t.scheme;
    QPalette p;
    auto all = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    all(QPalette::Window, s.surface);
    all(QPalette::WindowText, s.onSurface);
    all(QPalette::Base, s.surfaceContainerLowest);
    all(QPalette::AlternateBase, s.surfaceContainerLow);
    all(QPalette::Text, s.onSurface);
    all(QPalette::Button, s.surfaceContainerHigh);
    all(QPalette::ButtonText, s.onSurface);
    all(QPalette::BrightText, s.onError);
    all(QPalette::Highlight, t.selection);
    all(QPalette::HighlightedText, s.onSurface);
    all(QPalette::PlaceholderText, t.colors.faint);
    all(QPalette::ToolTipBase, s.inverseSurface);
    all(QPalette::ToolTipText, s.onInverseSurface);
    all(QPalette::Link, t.colors.info);
    all(QPalette::LinkVisited, t.colors.info);
    all(QPalette::Light, s.surfaceContainerLowest);
    all(QPalette::Midlight, s.outlineVariant);
    all(QPalette::Mid, s.outline);
    all(QPalette::Dark, s.outline);
    all(QPalette::Shadow, s.scrim);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, s.onSurfaceVariant);
    }
    return p;
}

QColor buttonContent(const AppThemeData& t, const QString& variant) {
    if (variant == QLatin1String("outlined") || variant == QLatin1String("text")) return t.scheme.onSurface;
    if (variant == QLatin1String("tonal")) return t.scheme.onSecondaryContainer;
    if (variant == QLatin1String("danger")) return t.scheme.onError;
    return t.scheme.onPrimary;
}

QColor disabledFill(const AppThemeData& t) { return t.scheme.surfaceContainerHighest; }
QColor disabledContent(const AppThemeData& t) { return t.scheme.onSurfaceVariant; }

int registerFonts() {
    static int registered = [] {
        int count = 0;
        const QDir dir(QStringLiteral(":/assets/fonts"));
        for (const QString& name : dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)) {
            // The face's bytes as the program holds them: given by a path in
            // the resources, the font database keeps a copy of the file, and
            // each face drawn reads it once more.
            const QResource file(dir.filePath(name));
            const QByteArray bytes = file.compressionAlgorithm() == QResource::NoCompression
                                         ? QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), file.size())
                                         : file.uncompressedData();
            if (!bytes.isEmpty() && QFontDatabase::addApplicationFontFromData(bytes) >= 0) {
                ++count;
            } else {
                logLine(QStringLiteral("fonts"), QStringLiteral("could not register ") + name);
            }
        }
        return count;
    }();
    return registered;
}

void applyToApplication(Brightness b) {
    registerFonts();
    const AppThemeData& t = shared(b);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const bool again = app && app->property(kAppliedProperty).isValid();
    AppThemeContext::active().set(b);
    {
        // A new style hands the application a palette of its own: no change of the system's either.
        const ApplyingTheme applying;
        AppStyle::install();
    }
    const QPalette colours = palette(t);
    if (!again || QApplication::palette() != colours) {
        // The program's own palette is not a change of the system's appearance.
        const ApplyingTheme applying;
        QApplication::setPalette(colours);
    }
    QToolTip::setPalette(colours);
    // The same font in either theme: set again, every widget would hear of it.
    const QFont base = t.textTheme.bodyMedium.font();
    if (QApplication::font() != base) QApplication::setFont(base);
    if (app) app->setProperty(kAppliedProperty, int(b));
    if (again) {
        retheme(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->update();
    }
}

void applyTo(QWidget* root, Brightness b) {
    registerFonts();
    {
        const ApplyingTheme applying;
        AppStyle::install();
    }
    const AppThemeData& t = shared(b);
    const bool again = root->property(kThemeProperty).isValid();
    watchThemeRoots();
    root->setProperty(kThemeProperty, int(b));
    themeRoots().set(root, b);
    root->setPalette(palette(t));
    root->setFont(t.textTheme.bodyMedium.font());
    root->setAutoFillBackground(true);
    if (again) retheme(root);  // which repaints the root
}

std::optional<QColor> tokenColor(const AppThemeData& theme, QStringView name) {
    if (const Token* token = tokenNamed(name)) return token->in(theme);
    return std::nullopt;
}

namespace {

enum class Use { ink, fill };

// The token a colour was taken from, by where it lies: a field of one of
// the shared themes or schemes. Exact, where equal values of two tokens
// would be ambiguous (light onSurface is also onWarn, text and onBrand).
QString refByAddress(const QColor* c) {
    const auto within = [c](const auto& set) {
        const auto* at = reinterpret_cast<const char*>(c);
        const auto* from = reinterpret_cast<const char*>(&set);
        return at >= from && at < from + sizeof(set);
    };
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppThemeData& t = AppTheme::shared(b);
        for (const ColorScheme* scheme : {&t.scheme, &ColorScheme::of(b)}) {
            if (!within(*scheme)) continue;
            for (const Token& token : tokens())
                if (token.scheme && &(scheme->*token.scheme) == c) return token.name;
        }
        for (const AppColors* colors : {&t.colors, &AppColors::of(b)}) {
            if (!within(*colors)) continue;
            for (const Token& token : tokens())
                if (token.colors && &(colors->*token.colors) == c) return token.name;
        }
    }
    return {};
}

// The tokens a colour of no known place is looked for in, most likely
// first for its use: text among the "on" roles, fills among the surfaces
// and containers; then every other token.
const QList<const Token*>& preference(Use use) {
    const auto ordered = [](std::initializer_list<const char*> first) {
        QList<const Token*> list;
        for (const char* name : first)
            if (const Token* token = tokenNamed(QString::fromLatin1(name))) list << token;
        for (const Token& token : tokens())
            if (!list.contains(&token)) list << &token;
        return list;
    };
    static const QList<const Token*> ink =
        ordered({"onSurface", "onSurfaceVariant", "text", "ink", "faint", "onPrimary", "primary", "danger", "onError",
                 "error", "good", "warn", "bad", "info", "positive", "brand"});
    static const QList<const Token*> fill =
        ordered({"surface", "surfaceContainer", "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainerHigh",
                 "surfaceContainerHighest", "sunken", "outlineVariant", "outline", "hairline", "rule", "warnContainer",
                 "goodContainer", "infoContainer", "errorContainer", "primaryContainer", "secondaryContainer",
                 "tertiaryContainer", "primary", "danger"});
    return use == Use::ink ? ink : fill;
}

// The token of a theme that gives a colour's value: the same colour first,
// then the same hue at an opacity of its own.
QString findRef(const AppThemeData& t, const QColor& c, Use use) {
    const QList<const Token*>& order = preference(use);
    for (const Token* token : order)
        if (token->in(t).rgba() == c.rgba()) return token->name;
    for (const Token* token : order) {
        const QColor& v = token->in(t);
        if (v.alpha() == 255 && v.rgb() == c.rgb())
            return token->name + QLatin1Char('@') + QString::number(c.alphaF(), 'f', 3);
    }
    return {};
}

QString refOf(const QColor& color, const QWidget* place, Use use) {
    if (!color.isValid()) return {};
    if (QString byPlace = refByAddress(&color); !byPlace.isEmpty()) return byPlace;
    const AppThemeData& here = AppThemeContext::of(place);
    QString ref = findRef(here, color, use);
    if (ref.isEmpty())
        ref = findRef(AppTheme::shared(here.brightness == Brightness::light ? Brightness::dark : Brightness::light), color, use);
    return ref.isEmpty() ? color.name(QColor::HexArgb) : ref;
}

QString inkRef(const QColor& color, const QWidget* place) { return refOf(color, place, Use::ink); }

void setTextColour(QWidget* widget, const QColor& c) {
    const QPalette& had = widget->palette();
    if (had.color(QPalette::WindowText).rgba() == c.rgba() &&
        had.color(QPalette::Disabled, QPalette::WindowText).rgba() == c.rgba() &&
        had.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    QPalette p = had;
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::All, role, c);
    widget->setPalette(p);
}

// A widget whose text colour was chosen before it was placed under a tree
// of another theme (a card made, then put into a dark window) takes its
// token's colour in that tree when it shows. Only trees of a theme of their
// own need it: under the application's theme every widget is in one theme.
class ThemeRootInk final : public QObject {
public:
    static ThemeRootInk& instance() {
        static auto* watch = new ThemeRootInk;
        return *watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const QVariant ink = theme::ownProperty(w, kInkProperty);
        if (!ink.isValid()) return false;
        const QColor c = resolveRef(ink.toString(), AppThemeContext::of(w));
        if (c.isValid() && c.rgba() != w->palette().color(QPalette::WindowText).rgba()) setTextColour(w, c);
        return false;
    }
};

void watchThemeRoots() {
    static bool watching = false;
    if (watching || !QCoreApplication::instance()) return;
    watching = true;
    QCoreApplication::instance()->installEventFilter(&ThemeRootInk::instance());
}

// Paints the surfaces set by setSurface, before the widget paints itself.
class SurfacePainter final : public QObject {
public:
    static SurfacePainter& instance() {
        static auto* painter = new SurfacePainter;
        return *painter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const AppThemeData& t = AppThemeContext::of(w);
        const QColor fill = resolveRef(w->property(kSurfaceFill).toString(), t);
        const QColor border = resolveRef(w->property(kSurfaceBorder).toString(), t);
        if (!fill.isValid() && !border.isValid()) return false;
        const double radius = w->property(kSurfaceRadius).toDouble();
        const double bw = border.isValid() ? w->property(kSurfaceBorderWidth).toDouble() : 0.0;
        const auto edges = Qt::Edges(w->property(kSurfaceEdges).toInt());
        const bool allEdges = edges == (Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing, radius > 0);
        const QRectF r = QRectF(w->rect());
        if (allEdges) {
            const QRectF inner = r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
            QPainterPath path;
            path.addRoundedRect(inner, std::max(0.0, radius - bw / 2), std::max(0.0, radius - bw / 2));
            if (fill.isValid()) p.fillPath(path, fill);
            if (border.isValid() && bw > 0) p.strokePath(path, QPen(border, bw));
        } else {
            if (fill.isValid()) {
                QPainterPath path;
                path.addRoundedRect(r, radius, radius);
                p.fillPath(path, fill);
            }
            if (border.isValid() && bw > 0) {
                if (edges & Qt::TopEdge) p.fillRect(QRectF(r.left(), r.top(), r.width(), bw), border);
                if (edges & Qt::BottomEdge) p.fillRect(QRectF(r.left(), r.bottom() - bw + 1, r.width(), bw), border);
                if (edges & Qt::LeftEdge) p.fillRect(QRectF(r.left(), r.top(), bw, r.height()), border);
                if (edges & Qt::RightEdge) p.fillRect(QRectF(r.right() - bw + 1, r.top(), bw, r.height()), border);
            }
        }
        return false;
    }
};

}  // namespace

QString colorRef(const QColor& color, const QWidget* place) { return refOf(color, place, Use::ink); }

QColor resolveRef(const QString& ref, const AppThemeData& theme) {
    if (ref.isEmpty()) return {};
    if (ref.startsWith(QLatin1Char('#'))) return QColor(ref);
    const qsizetype at = ref.indexOf(QLatin1Char('@'));
    const auto c = tokenColor(theme, at < 0 ? QStringView(ref) : QStringView(ref).left(at));
    if (!c) return {};
    if (at < 0) return *c;
    QColor out = *c;
    out.setAlphaF(QStringView(ref).mid(at + 1).toDouble());
    return out;
}

void setInk(QWidget* widget, const QColor& color) {
    // Read before it is first set: most widgets hold no ink yet.
    const QString had = theme::ownProperty(widget, kInkProperty).toString();
    const QString ref = inkRef(color, widget);
    widget->setProperty(kInkProperty, ref);
    setTextColour(widget, color);
    // A button's or an input's face writes in its ink: painted again, and
    // what the style keeps on it (the placeholder's colour) taken again.
    if (ref != had) {
        AppStyle::retint(widget);
        widget->update();
    }
}

void styleText(QWidget* widget, const TextStyle& style, const QColor& color) {
    widget->setFont(style.font());
    // By reference: a token's colour is known by where it lies.
    setInk(widget, style.color ? *style.color : color);
}

void setSurface(QWidget* widget, const Surface& surface) {
    widget->setProperty(kSurfaceFill, refOf(surface.fill, widget, Use::fill));
    widget->setProperty(kSurfaceBorder, refOf(surface.border, widget, Use::fill));
    widget->setProperty(kSurfaceRadius, surface.radius);
    widget->setProperty(kSurfaceBorderWidth, surface.borderWidth);
    widget->setProperty(kSurfaceEdges, int(surface.edges));
    if (!theme::ownProperty(widget, kSurfaceInstalled).toBool()) {
        widget->installEventFilter(&SurfacePainter::instance());
        widget->setProperty(kSurfaceInstalled, true);
    }
    widget->update();
}

void repolish(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // A rule may give it another size (a border, a padding): the widget
    // hears of its new style (a button forgets the size it worked out) and
    // its layout asks again.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
    widget->updateGeometry();
    widget->update();
}

void setRole(QWidget* widget, const char* role) {
    const QString name = QString::fromLatin1(role);
    if (theme::ownProperty(widget, "qrdRole").toString() == name) return;
    widget->setProperty("qrdRole", name);
    repolish(widget);
}

void retheme(QWidget* root) {
    auto take = [](QWidget* w) {
        const QVariant ink = theme::ownProperty(w, kInkProperty);
        if (ink.isValid()) {
            const QColor c = resolveRef(ink.toString(), AppThemeContext::of(w));
            if (c.isValid()) setTextColour(w, c);
        }
        AppStyle::retint(w);
    };
    // Held by guarded pointers: a widget may go while another takes the
    // new colours (a view that makes a part again on a change of theme).
    QList<QPointer<QWidget>> all;
    if (!root) {
        for (QWidget* w : QApplication::allWidgets()) all << w;
    } else {
        all << root;
        for (QWidget* w : root->findChildren<QWidget*>()) all << w;
    }
    for (const QPointer<QWidget>& w : all)
        if (w) take(w);
    if (root) root->update();
}

namespace {

const char* const kScaledFont = "qrdScaledFont";  // the font the scaler set
const char* const kScaleWatched = "qrdScaleWatched";

QFont scaledBy(QFont font, double scale) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0) font.setPixelSize(int(std::lround(font.pixelSize() * scale)));
    return font;
}

// Scales the fonts under its root once: the root's, and each widget's that
// has a font of its own (the others take theirs from a scaled parent). A
// widget polished or put in under the root later, or given a new font, is
// scaled then.
class TextScaler final : public QObject {
public:
    TextScaler(QWidget* root, double scale) : QObject(root), root_(root), scale_(scale) { take(root); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildPolished: {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType()) take(static_cast<QWidget*>(child));
                break;
            }
            case QEvent::ChildAdded: {
                // A child may not be whole yet: taken on the next turn (and
                // at its polish, whichever comes first).
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType()) {
                    QPointer<QWidget> later(static_cast<QWidget*>(child));
                    QTimer::singleShot(0, this, [this, later] {
                        if (later && root_ && (later == root_ || root_->isAncestorOf(later))) take(later);
                    });
                }
                break;
            }
            case QEvent::FontChange:
                if (watched->isWidgetType()) scaleOne(static_cast<QWidget*>(watched));
                break;
            default: break;
        }
        return false;
    }

private:
    void take(QWidget* w) {
        scaleOne(w);
        for (QWidget* c : w->findChildren<QWidget*>()) scaleOne(c);
    }
    void scaleOne(QWidget* w) {
        if (!theme::ownProperty(w, kScaleWatched).toBool()) {
            w->setProperty(kScaleWatched, true);
            w->installEventFilter(this);
        }
        if (w != root_ && !w->testAttribute(Qt::WA_SetFont)) return;
        const QVariant had = theme::ownProperty(w, kScaledFont);
        if (had.isValid() && had.value<QFont>() == w->font()) return;
        const QFont f = scaledBy(w->font(), scale_);
        w->setProperty(kScaledFont, f);
        w->setFont(f);
    }
    QPointer<QWidget> root_;
    double scale_;
};

}  // namespace

void setTextScale(QWidget* root, double scale) {
    AppThemeContext::setScaleAt(root, scale);
    new TextScaler(root, scale);
}

QFont scaled(const QWidget* place, const TextStyle& style) { return scaled(place, style.font()); }

TextStyle scaledStyle(const QWidget* place, TextStyle style) {
    const double scale = AppThemeContext::textScale(place);
    style.size *= scale;
    style.lineHeight *= scale;
    return style;
}

QFont scaled(const QWidget* place, QFont font) {
    const double scale = AppThemeContext::textScale(place);
    return scale == 1.0 ? font : scaledBy(std::move(font), scale);
}

QString fontLicence() {
    QFile f(QStringLiteral(":/assets/fonts/OFL-Inter.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace AppTheme

namespace AppThemeContext {

const AppThemeData& of(const QWidget* place) {
    const auto& roots = themeRoots();
    if (!roots.empty())
        for (const QWidget* w = place; w; w = w->parentWidget())
            if (const Brightness* b = roots.find(w)) return AppTheme::shared(*b);
    return AppTheme::shared(active().get());
}

double textScale(const QWidget* place) {
    const auto& roots = scaleRoots();
    double scale = 1.0;
    if (roots.empty()) return scale;
    for (const QWidget* w = place; w; w = w->parentWidget())
        if (const double* s = roots.find(w)) scale *= *s;
    return scale;
}

void setScaleAt(QWidget* place, double scale) {
    place->setProperty("qrdTextScale", scale);
    scaleRoots().set(place, scale);
}

const AppColors& appColors(const QWidget* place) { return of(place).colors; }
const AppTextStyles& appText(const QWidget* place) { return of(place).text; }
const ColorScheme& scheme(const QWidget* place) { return of(place).scheme; }

Observable<Brightness>& active() {
    static Observable<Brightness> brightness{Brightness::light};
    return brightness;
}

}  // namespace AppThemeContext
}  // namespace qrd
