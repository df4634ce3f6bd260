#include "app/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <cmath>
#include <QVariant>

#include "app/core/reactive/guard.h"
#include "app/theme/button_colours.h"
#include "app/theme/painting.h"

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

// A colour as a style-sheet value.
QString css(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Logical pixels as points, the way TextStyle::font() sizes text.
QString pt(double px) { return QString::number(px * 72.0 / 96.0, 'f', 3) + QStringLiteral("pt"); }

QString fontRule(const TextStyle& s) {
    return QStringLiteral("font-family: \"%1\"; font-size: %2; font-weight: %3;")
        .arg(s.family(), pt(s.size))
        .arg(s.weight);
}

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

// One text-colour rule a token: `selector` with %1 for the token's name.
QString inkRules(const AppThemeData& t, const QString& selector) {
    QString rules;
    for (const Token& token : tokens())
        rules += selector.arg(token.name) + QStringLiteral(" { color: %1; }\n").arg(css(token.in(t)));
    return rules;
}

}  // namespace

namespace AppTheme {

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

QString styleSheet(const AppThemeData& t) {
    const ColorScheme& s = t.scheme;
    const AppColors& c = t.colors;
    const ComponentMetrics& m = t.metrics;
    QString q;
    auto add = [&q](const QString& rule) { q += rule + QLatin1Char('\n'); };
    auto r = [](double v) { return QString::number(v) + QStringLiteral("px"); };

    // Text takes the application's font and palette (and a widget's own, set
    // by styleText): no rule names the font or colour of every widget.
    add(QStringLiteral("QMainWindow, QStackedWidget#qrdPages { background: %1; }").arg(css(s.surface)));
    add(QStringLiteral("QDialog { background: %1; border-radius: %2; }").arg(css(s.surfaceContainer), r(m.dialogRadius)));

    // Cards.
    add(QStringLiteral("QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: %3; }")
            .arg(css(s.surfaceContainer), css(s.outlineVariant), r(m.cardRadius)));
    // A card that opens something shows where the keyboard is.
    add(QStringLiteral("QFrame[card=\"true\"][tappable=\"true\"]:focus { border-color: %1; }").arg(css(s.primary)));
    add(QStringLiteral("QFrame[divider=\"true\"] { background: %1; max-height: 1px; min-height: 1px; border: none; }")
            .arg(css(s.outlineVariant)));

    // Buttons: filled is the default; variant "outlined", "text", "danger"
    // and "tonal". Their label colours are buttonContent's.
    add(QStringLiteral("QPushButton { %1 background: %2; color: %3; border: none; border-radius: %4;"
                       " min-width: %5; min-height: %6; padding: 0 16px; }")
            .arg(fontRule(TextStyle{700, 13.5, 20, 0, false, {}}), css(s.primary), css(buttonContent(t)),
                 r(m.buttonRadius), r(m.filledButtonMin.width() - 32), r(m.filledButtonMin.height())));
    add(QStringLiteral("QPushButton:hover { background: %1; }").arg(css(s.primary.lighter(120))));
    add(QStringLiteral("QPushButton:pressed { background: %1; }").arg(css(s.primary.lighter(135))));
    add(QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
            .arg(css(disabledFill(t)), css(disabledContent(t))));
    add(QStringLiteral("QPushButton[variant=\"outlined\"] { %1 background: transparent; color: %2;"
                       " border: 1px solid %3; min-height: %4; }")
            .arg(fontRule(TextStyle{600, 12, 16, 0, false, {}}), css(buttonContent(t, QStringLiteral("outlined"))),
                 css(s.outline), r(m.outlinedButtonMin.height() - 2)));
    add(QStringLiteral("QPushButton[variant=\"text\"] { %1 background: transparent; color: %2; border: none;"
                       " min-height: 0; min-width: 0; padding: 6px 10px; }")
            .arg(fontRule(TextStyle{600, 12.5, 20, 0, false, {}}), css(buttonContent(t, QStringLiteral("text")))));
    add(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover { background: %1; }")
            .arg(css(t.hover)));
    add(QStringLiteral("QPushButton[variant=\"outlined\"]:pressed, QPushButton[variant=\"text\"]:pressed { background: %1; }")
            .arg(css(t.highlight)));
    // The variants' own colours would win over the plain disabled rule: a
    // quiet button that cannot be pressed writes in the disabled colour.
    add(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled { color: %1; }")
            .arg(css(disabledContent(t))));
    add(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled { border-color: %1; }").arg(css(s.outlineVariant)));
    add(QStringLiteral("QPushButton[variant=\"danger\"] { background: %1; color: %2; }")
            .arg(css(c.danger), css(buttonContent(t, QStringLiteral("danger")))));
    // Tonal: the quieter filled button, on the secondary container; after
    // the plain hover and pressed rules, which would paint it primary.
    add(QStringLiteral("QPushButton[variant=\"tonal\"] { background: %1; color: %2; }")
            .arg(css(s.secondaryContainer), css(buttonContent(t, QStringLiteral("tonal")))));
    add(QStringLiteral("QPushButton[variant=\"tonal\"]:disabled { background: %1; color: %2; }")
            .arg(css(disabledFill(t)), css(disabledContent(t))));
    // The danger rule comes after the plain disabled one and would win over
    // it: a danger button that cannot be pressed looks like any other.
    add(QStringLiteral("QPushButton[variant=\"danger\"]:disabled { background: %1; color: %2; }")
            .arg(css(disabledFill(t)), css(disabledContent(t))));
    // Quiet: an action already done (the meter round's Recapture and
    // Re-read), the same face whether hovered, pressed or not to be pressed.
    add(QStringLiteral("QPushButton[variant=\"quiet\"], QPushButton[variant=\"quiet\"]:hover,"
                       " QPushButton[variant=\"quiet\"]:pressed, QPushButton[variant=\"quiet\"]:disabled"
                       " { background: %1; color: %2; border: 1px solid %3; }")
            .arg(css(s.surfaceContainerHighest), css(s.onSurface), css(s.outlineVariant)));
    add(QStringLiteral("QPushButton[variant=\"quiet\"]:disabled { color: %1; }").arg(css(c.faint)));

    // Inputs.
    const QString inputs = QStringLiteral(
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit, QTimeEdit, "
        "QDateTimeEdit");
    add(QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5;"
                       " padding: %6 %7; selection-background-color: %8; selection-color: %3; }")
            .arg(inputs, css(s.surfaceContainerLowest), css(s.onSurface), css(s.outlineVariant), r(m.inputRadius),
                 r(m.inputPaddingV - 1), r(m.inputPaddingH - 1), css(t.selection)));
    add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
                       " QComboBox:focus, QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus { border-color: %1; }")
            .arg(css(s.onSurface)));
    add(QStringLiteral("QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QComboBox[error=\"true\"]"
                       " { border-color: %1; }")
            .arg(css(c.danger)));
    add(QStringLiteral("QComboBox::drop-down { border: none; width: 24px; }"));
    add(QStringLiteral("QComboBox QAbstractItemView { background: %1; border: 1px solid %2; selection-background-color: %3;"
                       " selection-color: %4; outline: none; }")
            .arg(css(s.surfaceContainer), css(s.outlineVariant), css(s.primaryContainer), css(s.onPrimaryContainer)));

    // Popup menus.
    add(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: %3; padding: 6px; %4 color: %5; }")
            .arg(css(s.surfaceContainer), css(s.outlineVariant), r(m.popupRadius),
                 fontRule(TextStyle{500, 12.5, 20, 0, false, {}}), css(s.onSurface)));
    add(QStringLiteral("QMenu::item { padding: 8px 14px; border-radius: 8px; background: transparent; }"));
    // A menu of few, weighty moves (a shift's next status): 48 px items.
    add(QStringLiteral("QMenu[tall=\"true\"]::item { padding: 14px 16px; }"));
    add(QStringLiteral("QMenu::item:selected { background: %1; }").arg(css(t.focus)));
    add(QStringLiteral("QMenu::item:disabled { color: %1; }").arg(css(s.onSurfaceVariant)));
    add(QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }").arg(css(s.outlineVariant)));

    // Tooltips.
    add(QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: %3; padding: 6px 8px; %4 }")
            .arg(css(s.inverseSurface), css(s.onInverseSurface), r(m.tooltipRadius),
                 fontRule(TextStyle{400, 11, 16, 0, false, {}})));

    // Scroll bars: 6 px in every state, the thumb in the outline colour.
    const double thumbRadius = std::min(m.scrollThumbRadius, m.scrollBarThickness / 2.0);
    add(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1; margin: 0; border: none; }")
            .arg(r(m.scrollBarThickness)));
    add(QStringLiteral("QScrollBar:horizontal { background: transparent; height: %1; margin: 0; border: none; }")
            .arg(r(m.scrollBarThickness)));
    add(QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: 24px; min-width: 24px; }")
            .arg(css(s.outline), r(thumbRadius)));
    add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"));
    add(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));

    // Check boxes.
    add(QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %1; border-radius: %2;"
                       " background: transparent; }")
            .arg(css(s.outline), r(m.checkboxRadius)));
    add(QStringLiteral("QCheckBox::indicator:checked { background: %1; image: url(:/assets/icons/app/check.svg); }")
            .arg(css(s.primary)));

    // List rows.
    add(QStringLiteral("QListView, QTreeView, QTableView { background: %1; border: none; outline: none; }")
            .arg(css(s.surfaceContainer)));
    add(QStringLiteral("QListView::item { padding: %1 8px; }").arg(r(m.listTileMinVerticalPadding)));
    add(QStringLiteral("QListView::item:selected, QTreeView::item:selected { background: %1; color: %2; }")
            .arg(css(s.primaryContainer), css(s.onPrimaryContainer)));
    add(QStringLiteral("QListView::item:hover, QTreeView::item:hover { background: %1; }").arg(css(t.hover)));

    // Roles: a component that looks its own way takes one of these by its
    // "qrdRole" property (AppTheme::setRole).
    // A scroll area that shows what lies under it.
    add(QStringLiteral("QScrollArea[qrdRole=\"clear\"], QScrollArea[qrdRole=\"clear\"] > QWidget > QWidget"
                       " { background: transparent; }"));
    // -- shared components --
    {
        const QColor ink = s.onSurface;
        auto onSurfaceAt = [&ink](double a) {
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(a);
        };
        // A scroll area inside a clear one (a dialog body's list of ticks) is clear too.
        add(QStringLiteral("QScrollArea[qrdRole=\"clear\"] QScrollArea, QScrollArea[qrdRole=\"clear\"] QScrollArea > QWidget > QWidget"
                           " { background: transparent; }"));
        // A graphics view that shows what lies under it (the hourly pace chart).
        add(QStringLiteral("QGraphicsView[qrdRole=\"clear\"] { background: transparent; }"));
        // An editor inside a framed field: the field draws the frame.
        add(QStringLiteral("QLineEdit[qrdRole=\"bareEditor\"], QPlainTextEdit[qrdRole=\"bareEditor\"]"
                           " { background: transparent; border: none; padding: 0; margin: 0; }"));
        // A list in a popup card: the card's fill shows through.
        add(QStringLiteral("QListView[qrdRole=\"clearList\"] { background: transparent; border: none; }"));
        // The suggesting field's list of matches.
        add(QStringLiteral("QListView[qrdRole=\"suggestions\"] { background: transparent; }"));
        // Qt takes an item's padding only from a rule that also gives it a
        // border, so the unmarked rows keep theirs through a clear one.
        add(QStringLiteral("QListView[qrdRole=\"suggestions\"]::item { padding: 0 11px; border: 1px solid transparent; }"));
        // The searchable dropdown's search box at the head of its menu.
        add(QStringLiteral("QLineEdit[qrdRole=\"dropdownSearch\"] { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 9px; padding: 8px 10px 8px 4px; }")
                .arg(css(s.surface), css(s.onSurface), css(s.outlineVariant)));
        // The time picker's big time, framed in the outline colour.
        add(QStringLiteral("QTimeEdit[qrdRole=\"timePicker\"] { background: transparent; color: %1;"
                           " border: 1px solid %2; border-radius: 12px; padding: 8px; }")
                .arg(css(t.textTheme.displaySmall.color.value_or(s.onSurface)), css(s.outline)));
        // A sign-in field: hidden text shows one "•" (U+2022) per character.
        add(QStringLiteral("QLineEdit[qrdRole=\"authField\"] { lineedit-password-character: 8226; }"));
        // The one-time code's digit boxes; the error role rings them in the danger colour.
        const QColor figureInk = t.text.entryFigure.color.value_or(s.onSurface);
        add(QStringLiteral("QLineEdit[qrdRole=\"otpBox\"], QLineEdit[qrdRole=\"otpBoxError\"] { color: %1;"
                           " border: 1px solid %2; border-radius: 12px; padding: 0; background: %3; }")
                .arg(css(figureInk), css(s.outline), css(s.surfaceContainerLowest)));
        add(QStringLiteral("QLineEdit[qrdRole=\"otpBox\"]:focus { border: 1.4px solid %1; }").arg(css(s.onSurface)));
        add(QStringLiteral("QLineEdit[qrdRole=\"otpBoxError\"] { color: %1; border-color: %1; }").arg(css(c.danger)));
        add(QStringLiteral("QLineEdit[qrdRole=\"otpBoxError\"]:focus { border: 1.4px solid %1; }").arg(css(c.danger)));
        add(QStringLiteral("QLineEdit[qrdRole=\"otpBox\"]:disabled, QLineEdit[qrdRole=\"otpBoxError\"]:disabled"
                           " { background: %1; }")
                .arg(css(s.surfaceContainerLow)));
        // The sign-in screens' quiet links (and the back link, a little wider).
        add(QStringLiteral("QPushButton[qrdRole=\"authLink\"], QPushButton[qrdRole=\"authLink\"]:pressed,"
                           " QPushButton[qrdRole=\"authLink\"]:disabled, QPushButton[qrdRole=\"authBackLink\"],"
                           " QPushButton[qrdRole=\"authBackLink\"]:pressed, QPushButton[qrdRole=\"authBackLink\"]:disabled"
                           " { border: none; background: transparent; color: %1; padding: 0 6px; min-width: 0;"
                           " min-height: 0; }")
                .arg(css(s.onSurfaceVariant)));
        add(QStringLiteral("QPushButton[qrdRole=\"authBackLink\"], QPushButton[qrdRole=\"authBackLink\"]:hover,"
                           " QPushButton[qrdRole=\"authBackLink\"]:pressed, QPushButton[qrdRole=\"authBackLink\"]:disabled"
                           " { padding: 0 8px; }"));
        add(QStringLiteral("QPushButton[qrdRole=\"authLink\"]:hover, QPushButton[qrdRole=\"authBackLink\"]:hover"
                           " { background: %1; border-radius: 8px; }")
                .arg(css(t.hover)));
        // The card kit's filter button: a field on the container surface, its edge in the primary colour under the keyboard.
        add(QStringLiteral("QPushButton[qrdRole=\"filterButton\"], QPushButton[qrdRole=\"filterButton\"]:hover,"
                           " QPushButton[qrdRole=\"filterButton\"]:pressed, QPushButton[qrdRole=\"filterButton\"]:disabled"
                           " { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0; min-width: 0; }")
                .arg(css(s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface), css(s.outlineVariant)));
        add(QStringLiteral("QPushButton[qrdRole=\"filterButton\"]:focus { border-color: %1; }").arg(css(s.primary)));
        // The shift filter's outlined picker tiles.
        add(QStringLiteral("QPushButton[qrdRole=\"pickerTile\"], QPushButton[qrdRole=\"pickerTile\"]:hover,"
                           " QPushButton[qrdRole=\"pickerTile\"]:pressed, QPushButton[qrdRole=\"pickerTile\"]:disabled"
                           " { border: 1px solid %1; border-radius: 10px; background: transparent; }")
                .arg(css(s.outlineVariant)));
        // The shift filter's "Clear narrowing filters": a line of quiet text.
        add(QStringLiteral("QPushButton[qrdRole=\"filterClear\"] { color: %1; border: none; text-align: left;"
                           " padding: 8px 0; }")
                .arg(css(s.onSurfaceVariant)));
        // The update strip's small "install" button, in the good colour on the strip's tint.
        add(QStringLiteral("QPushButton[qrdRole=\"updateInstall\"] { %1 color: %2; padding: 0 10px; min-height: 24px;"
                           " max-height: 24px; }")
                .arg(fontRule(t.text.detail), css(c.good)));
        // A sheet dialog's actions: a thumb's target, taller than the theme's buttons.
        add(QStringLiteral("QPushButton[sheetAction=\"true\"] { min-height: 56px; }"));
        // The data grid: rows ruled in the outline colour, a tinted header. A
        // view laid over the grid (a frozen first column) looks the same.
        const QString grid = QStringLiteral("QTableView[qrdRole=\"dataGrid\"]%1, QTableView[qrdRole=\"dataGrid\"] QTableView%1");
        const QString header = QStringLiteral("QHeaderView[qrdRole=\"dataGrid\"]%1, QTableView[qrdRole=\"dataGrid\"] QHeaderView%1");
        add(QStringLiteral("%1 { background: %2; border: none; gridline-color: %3; selection-background-color: %4;"
                           " selection-color: %5; }")
                .arg(grid.arg(QString()), css(s.surfaceContainer), css(s.outlineVariant), onSurfaceAt(0.12), css(s.onSurface)));
        add(QStringLiteral("%1 { border-bottom: 1px solid %2; padding-left: 12px; padding-right: 12px; }")
                .arg(grid.arg(QStringLiteral("::item")), css(s.outlineVariant)));
        add(QStringLiteral("%1 { background: %2; }").arg(grid.arg(QStringLiteral("::item:hover")), onSurfaceAt(0.04)));
        // The header past its last column in the header's tint, not the palette's button colour.
        add(QStringLiteral("%1 { background: %2; border: none; }").arg(header.arg(QString()), css(s.surfaceContainerHigh)));
        add(QStringLiteral("%1 { background: %2; color: %3; border: none; border-bottom: 1px solid %4; padding-left: 12px;"
                           " padding-right: 4px; font-weight: 600; }")
                .arg(header.arg(QStringLiteral("::section")), css(s.surfaceContainerHigh), css(s.onSurfaceVariant),
                     css(s.outlineVariant)));
        add(QStringLiteral("%1 { background: %2; }").arg(header.arg(QStringLiteral("::section:hover")), onSurfaceAt(0.06)));
    }

    // -- logsheet --
    // A word of the unit log that paints itself: no box of a button around it.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetLink\"] { padding: 0; margin: 0; min-width: 0; min-height: 0;"
                       " border: none; }"));
    // The hour cell's minus and plus: the cell gives their size, the sheet their faces.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetMinus\"], QPushButton[qrdRole=\"logsheetPlus\"]"
                       " { padding: 0; border-radius: 8px; min-width: 0; min-height: 0; }"));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetMinus\"] { background: %1; }").arg(css(s.errorContainer)));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetMinus\"]:disabled { background: %1; }").arg(css(disabledFill(t))));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetPlus\"] { background: %1; color: %2; }")
            .arg(css(s.primary), css(s.onPrimary)));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetMinus\"]:focus, QPushButton[qrdRole=\"logsheetPlus\"]:focus"
                       " { border: 2px solid %1; }")
            .arg(css(s.onSurface)));
    // A choice of a list dialog (the duty picker): a full-width row, its words on the left.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetOption\"] { text-align: left; padding: 0 12px; min-height: 44px;"
                       " max-height: 44px; }"));
    // A small icon button inside a field (the picker's clear): the icon alone.
    add(QStringLiteral("QToolButton[qrdRole=\"logsheetBare\"] { border: none; background: transparent; padding: 0; }"));
    // The tall action of a sheet (the meter pad's and the plan's save): 56 px over the theme's 44.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetTall\"] { min-height: 56px; }"));
    // The meter pad's actions in a dialog: 44 px whatever their variant.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetFoot\"] { min-height: 44px; }"));
    // The new loading unit row's actions on a phone: 56 px tall (the outlined one has a 1 px border).
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetPhoneAdd\"] { min-height: 54px; max-height: 54px; padding: 0 16px; }"));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetPhoneSame\"] { min-height: 56px; max-height: 56px; padding: 0 16px; }"));
    // A truck chip of the same line-up dialog: outlined, filled when ticked.
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetChip\"] { border: 1px solid %1; border-radius: 8px; padding: 4px 12px;"
                       " background: transparent; color: %2; min-height: 24px; }")
            .arg(css(s.outline), css(s.onSurfaceVariant)));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetChip\"]:checked { background: %1; color: %2; border-color: %1; }")
            .arg(css(s.secondaryContainer), css(s.onSecondaryContainer)));
    add(QStringLiteral("QPushButton[qrdRole=\"logsheetChip\"]:focus { border: 2px solid %1; }").arg(css(s.primary)));

    // -- pages --
    // close meters, downtime, diesel
    // Downtime's class chips: a flat chip at its own padding and font, the same in every state.
    add(QStringLiteral("QPushButton[qrdRole=\"downtimeChip\"], QPushButton[qrdRole=\"downtimeChipOn\"]"
                       " { %1 border: none; border-radius: %2; padding: 6px 12px; min-height: 0; }")
            .arg(fontRule(t.textTheme.labelLarge), r(8)));
    // A chip not chosen, on the high container.
    add(QStringLiteral("QPushButton[qrdRole=\"downtimeChip\"] { background: %1; color: %2; }")
            .arg(css(s.surfaceContainerHigh), css(t.textTheme.labelLarge.color.value_or(s.onSurfaceVariant))));
    // The chosen chip, in the primary colour.
    add(QStringLiteral("QPushButton[qrdRole=\"downtimeChipOn\"] { background: %1; color: %2; }")
            .arg(css(s.primary), css(t.textTheme.labelLarge.color.value_or(s.onPrimary))));
    // Downtime's small icon buttons (a stop's history actions): the icon without padding.
    add(QStringLiteral("QToolButton[qrdRole=\"downtimeIcon\"] { padding: 0; }"));

    // shell, machine hours, people, tracker, other pages
    // The shell's bottom bar entries: flat, the label under the icon.
    add(QStringLiteral("QToolButton[qrdRole=\"bottomNav\"] { border: none; padding-top: 2px; }"));
    // The navigation drawer's entries, a pill each, text at the left.
    add(QStringLiteral("QToolButton[qrdRole=\"drawerNav\"], QToolButton[qrdRole=\"drawerNavCurrent\"]"
                       " { border: none; border-radius: 22px; padding-left: 12px; text-align: left;"
                       " background: transparent; }"));
    // The drawer's entry of the page shown, on the primary container.
    add(QStringLiteral("QToolButton[qrdRole=\"drawerNavCurrent\"] { background: %1; }").arg(css(s.primaryContainer)));

    // A button or input whose text colour styleText or setInk chose writes
    // in it over its own rule's colour (the sheet's colour wins over the
    // palette there); disabled keeps the disabled colour. One rule a token.
    q += inkRules(t, QStringLiteral("QPushButton[qrdInk=\"%1\"]:enabled, QToolButton[qrdInk=\"%1\"]:enabled,"
                                    " QLineEdit[qrdInk=\"%1\"], QComboBox[qrdInk=\"%1\"]"));
    return q;
}

int registerFonts() {
    static int registered = [] {
        int count = 0;
        const QDir dir(QStringLiteral(":/assets/fonts"));
        for (const QString& name : dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)) {
            if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) {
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
        // The program's own palette is not a change of the system's appearance.
        const ApplyingTheme applying;
        QApplication::setPalette(palette(t));
    }
    QFont base = t.textTheme.bodyMedium.font();
    QApplication::setFont(base);
    if (app) {
        app->setStyleSheet(styleSheet(t));
        app->setProperty(kAppliedProperty, int(b));
    }
    if (again) retheme(nullptr);
}

void applyTo(QWidget* root, Brightness b) {
    registerFonts();
    const AppThemeData& t = shared(b);
    const bool again = root->property(kThemeProperty).isValid();
    root->setProperty(kThemeProperty, int(b));
    root->setPalette(palette(t));
    root->setFont(t.textTheme.bodyMedium.font());
    // Under a sheet a widget takes the application's palette, not its
    // parent's: a tree of its own theme names its text colours in its sheet
    // (every widget's, then the chosen tokens' over them).
    root->setStyleSheet(QStringLiteral("QWidget { color: %1; }\n").arg(css(t.scheme.onSurface)) + styleSheet(t) +
                        inkRules(t, QStringLiteral("QWidget[qrdInk=\"%1\"]")));
    root->setAutoFillBackground(true);
    if (again) retheme(root);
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
    if (widget->palette().color(QPalette::WindowText).rgba() == c.rgba() &&
        widget->palette().color(QPalette::Disabled, QPalette::WindowText).rgba() == c.rgba())
        return;
    // The style sheet's style keeps the palette a widget had when it was
    // polished and puts it back at the next polish: a colour set after it is
    // set between the two, so it is the one kept.
    const bool polished = widget->testAttribute(Qt::WA_WState_Polished);
    if (polished) widget->style()->unpolish(widget);
    QPalette p = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::All, role, c);
    widget->setPalette(p);
    if (polished) {
        widget->style()->polish(widget);
        widget->updateGeometry();
    }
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
    const QString had = widget->property(kInkProperty).toString();
    const QString ref = inkRef(color, widget);
    widget->setProperty(kInkProperty, ref);
    setTextColour(widget, color);
    // A button's or an input's colour comes from the sheet's rule of its
    // token: taken again when the token changes after it was shown.
    if (ref != had && (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                       qobject_cast<QComboBox*>(widget)))
        repolish(widget);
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
    if (!widget->property(kSurfaceInstalled).toBool()) {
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
    // its layout asks again, as when a widget's own sheet changes.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
    widget->updateGeometry();
    widget->update();
}

void setRole(QWidget* widget, const char* role) {
    const QString name = QString::fromLatin1(role);
    if (widget->property("qrdRole").toString() == name) return;
    widget->setProperty("qrdRole", name);
    repolish(widget);
}

void retheme(QWidget* root) {
    auto take = [](QWidget* w) {
        const QVariant ink = w->property(kInkProperty);
        if (ink.isValid()) {
            const QColor c = resolveRef(ink.toString(), AppThemeContext::of(w));
            if (c.isValid()) setTextColour(w, c);
        }
        w->update();
    };
    // Held by guarded pointers: a widget may go while another takes the
    // new colours (a view that makes a part again on a change of style).
    QList<QPointer<QWidget>> all;
    if (!root) {
        for (QWidget* w : QApplication::allWidgets()) all << w;
    } else {
        all << root;
        for (QWidget* w : root->findChildren<QWidget*>()) all << w;
    }
    for (const QPointer<QWidget>& w : all)
        if (w) take(w);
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
        if (!w->property(kScaleWatched).toBool()) {
            w->setProperty(kScaleWatched, true);
            w->installEventFilter(this);
        }
        if (w != root_ && !w->testAttribute(Qt::WA_SetFont)) return;
        const QVariant had = w->property(kScaledFont);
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
    root->setProperty("qrdTextScale", scale);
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
    for (const QWidget* w = place; w; w = w->parentWidget()) {
        const QVariant v = w->property(kThemeProperty);
        if (v.isValid()) return AppTheme::shared(Brightness(v.toInt()));
    }
    return AppTheme::shared(active().get());
}

double textScale(const QWidget* place) {
    double scale = 1.0;
    for (const QWidget* w = place; w; w = w->parentWidget()) {
        const QVariant v = w->property("qrdTextScale");
        if (v.isValid()) scale *= v.toDouble();
    }
    return scale;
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
