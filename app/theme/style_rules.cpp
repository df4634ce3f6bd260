#include "app/theme/style_rules.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <bit>
#include <vector>

#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"
#include "app/theme/own_property.h"

namespace qrd::style {

namespace {

using Tone = QColor (*)(const AppThemeData&);
using Type = TextStyle (*)(const AppThemeData&);

// What one rule declares; unset fields leave the face as the rules before
// it made it.
struct Decl {
    Tone background = nullptr;
    Tone color = nullptr;
    Tone borderColor = nullptr;
    int border = -1;
    double radius = -1;
    int pad[4] = {-1, -1, -1, -1};  // left, top, right, bottom
    int minWidth = -2, minHeight = -2, maxHeight = -2;
    Type font = nullptr;
    Qt::Alignment align;
    bool ink = false;  // the colour is the widget's own ink

    Decl& bg(Tone t) { return background = t, *this; }
    Decl& fg(Tone t) { return color = t, *this; }
    Decl& edge(int width, Tone t = nullptr) {
        border = width;
        if (t) borderColor = t;
        return *this;
    }
    Decl& edgeColour(Tone t) { return borderColor = t, *this; }
    Decl& round(double r) { return radius = r, *this; }
    Decl& padding(int vertical, int horizontal) { return padding(vertical, horizontal, vertical, horizontal); }
    Decl& padding(int top, int right, int bottom, int left) {
        pad[0] = left, pad[1] = top, pad[2] = right, pad[3] = bottom;
        return *this;
    }
    Decl& padLeft(int v) { return pad[0] = v, *this; }
    Decl& padTop(int v) { return pad[1] = v, *this; }
    Decl& minW(int v) { return minWidth = v, *this; }
    Decl& minH(int v) { return minHeight = v, *this; }
    Decl& maxH(int v) { return maxHeight = v, *this; }
    Decl& type(Type t) { return font = t, *this; }
    Decl& left() { return align = Qt::AlignLeft, *this; }
    Decl& inked() { return ink = true, *this; }
};

enum Flag : unsigned { flagError = 1, flagSheetAction = 2, flagInk = 4 };

constexpr unsigned bit(Kind k) { return 1u << unsigned(k); }
constexpr unsigned kPush = bit(Kind::pushButton);
constexpr unsigned kTool = bit(Kind::toolButton);
constexpr unsigned kLine = bit(Kind::lineEdit);
constexpr unsigned kPlain = bit(Kind::plainTextEdit);
constexpr unsigned kTime = bit(Kind::timeEdit);
constexpr unsigned kInputs = kLine | kPlain | kTime;

struct Rule {
    unsigned kinds = 0;
    const char* variant = nullptr;
    const char* role = nullptr;
    unsigned states = 0;
    unsigned flags = 0;
    Decl decl;
    int order = 0;

    int specificity() const {
        return (variant ? 1 : 0) + (role ? 1 : 0) + std::popcount(states) + std::popcount(flags);
    }
};

class Table {
public:
    // One rule for each selector of a list.
    void add(unsigned kinds, const char* variant, const char* role, unsigned states, const Decl& d,
             unsigned flags = 0) {
        rules_.push_back(Rule{kinds, variant, role, states, flags, d, int(rules_.size())});
    }
    void push(const char* variant, const char* role, unsigned states, const Decl& d, unsigned flags = 0) {
        add(kPush, variant, role, states, d, flags);
    }
    // The same declaration for a role in several states (a list of selectors).
    void pushRole(const char* role, std::initializer_list<unsigned> states, const Decl& d) {
        for (unsigned s : states) push(nullptr, role, s, d);
    }
    std::vector<Rule> sorted() {
        std::stable_sort(rules_.begin(), rules_.end(),
                         [](const Rule& a, const Rule& b) { return a.specificity() < b.specificity(); });
        return rules_;
    }

private:
    std::vector<Rule> rules_;
};

TextStyle weightSize(int weight, double size) { return TextStyle{weight, size, 20, 0, false, {}}; }

// The rules in their order.
std::vector<Rule> build() {
    Table r;
    const ComponentMetrics m;
    // Buttons: filled is the default; variant "outlined", "text", "danger",
    // "tonal" and "quiet". Their label colours are buttonContent's.
    r.push(nullptr, nullptr, 0,
           Decl()
               .type([](const AppThemeData&) { return weightSize(700, 13.5); })
               .bg([](const AppThemeData& t) { return t.scheme.primary; })
               .fg([](const AppThemeData& t) { return AppTheme::buttonContent(t); })
               .edge(0)
               .round(m.buttonRadius)
               .minW(m.filledButtonMin.width() - 32)
               .minH(m.filledButtonMin.height())
               .padding(0, 16));
    r.push(nullptr, nullptr, hovered, Decl().bg([](const AppThemeData& t) { return t.scheme.primary.lighter(120); }));
    r.push(nullptr, nullptr, pressed, Decl().bg([](const AppThemeData& t) { return t.scheme.primary.lighter(135); }));
    r.push(nullptr, nullptr, disabled,
           Decl().bg([](const AppThemeData& t) { return AppTheme::disabledFill(t); }).fg([](const AppThemeData& t) {
               return AppTheme::disabledContent(t);
           }));
    r.push("outlined", nullptr, 0,
           Decl()
               .type([](const AppThemeData&) { return weightSize(600, 12); })
               .bg([](const AppThemeData&) { return QColor(Qt::transparent); })
               .fg([](const AppThemeData& t) { return AppTheme::buttonContent(t, QStringLiteral("outlined")); })
               .edge(1, [](const AppThemeData& t) { return t.scheme.outline; })
               .minH(m.outlinedButtonMin.height() - 2));
    r.push("text", nullptr, 0,
           Decl()
               .type([](const AppThemeData&) { return weightSize(600, 12.5); })
               .bg([](const AppThemeData&) { return QColor(Qt::transparent); })
               .fg([](const AppThemeData& t) { return AppTheme::buttonContent(t, QStringLiteral("text")); })
               .edge(0)
               .minH(0)
               .minW(0)
               .padding(6, 10));
    for (const char* v : {"outlined", "text"}) r.push(v, nullptr, hovered, Decl().bg([](const AppThemeData& t) { return t.hover; }));
    for (const char* v : {"outlined", "text"})
        r.push(v, nullptr, pressed, Decl().bg([](const AppThemeData& t) { return t.highlight; }));
    // The variants' own colours would win over the plain disabled rule: a
    // quiet button that cannot be pressed writes in the disabled colour.
    for (const char* v : {"outlined", "text"})
        r.push(v, nullptr, disabled, Decl().fg([](const AppThemeData& t) { return AppTheme::disabledContent(t); }));
    r.push("outlined", nullptr, disabled, Decl().edgeColour([](const AppThemeData& t) { return t.scheme.outlineVariant; }));
    r.push("danger", nullptr, 0,
           Decl().bg([](const AppThemeData& t) { return t.colors.danger; }).fg([](const AppThemeData& t) {
               return AppTheme::buttonContent(t, QStringLiteral("danger"));
           }));
    // Tonal: the quieter filled button, on the secondary container.
    r.push("tonal", nullptr, 0,
           Decl().bg([](const AppThemeData& t) { return t.scheme.secondaryContainer; }).fg([](const AppThemeData& t) {
               return AppTheme::buttonContent(t, QStringLiteral("tonal"));
           }));
    const Decl disabledFace = Decl()
                                  .bg([](const AppThemeData& t) { return AppTheme::disabledFill(t); })
                                  .fg([](const AppThemeData& t) { return AppTheme::disabledContent(t); });
    r.push("tonal", nullptr, disabled, disabledFace);
    // A danger button that cannot be pressed looks like any other.
    r.push("danger", nullptr, disabled, disabledFace);
    // Quiet: an action already done (the meter round's Recapture and
    // Re-read), the same face whether hovered, pressed or not to be pressed.
    const Decl quiet = Decl()
                           .bg([](const AppThemeData& t) { return t.scheme.surfaceContainerHighest; })
                           .fg([](const AppThemeData& t) { return t.scheme.onSurface; })
                           .edge(1, [](const AppThemeData& t) { return t.scheme.outlineVariant; });
    for (unsigned s : {0u, unsigned(hovered), unsigned(pressed), unsigned(disabled)}) r.push("quiet", nullptr, s, quiet);
    r.push("quiet", nullptr, disabled, Decl().fg([](const AppThemeData& t) { return t.colors.faint; }));

    // Roles: a component that looks its own way takes one of these by its
    // "qrdRole" property (AppTheme::setRole).
    // The sign-in screens' quiet links (and the back link, a little wider).
    const Decl link = Decl()
                          .edge(0)
                          .bg([](const AppThemeData&) { return QColor(Qt::transparent); })
                          .fg([](const AppThemeData& t) { return t.scheme.onSurfaceVariant; })
                          .padding(0, 6)
                          .minW(0)
                          .minH(0);
    for (const char* role : {"authLink", "authBackLink"})
        for (unsigned s : {0u, unsigned(pressed), unsigned(disabled)}) r.push(nullptr, role, s, link);
    r.pushRole("authBackLink", {0u, unsigned(hovered), unsigned(pressed), unsigned(disabled)}, Decl().padding(0, 8));
    for (const char* role : {"authLink", "authBackLink"})
        r.push(nullptr, role, hovered, Decl().bg([](const AppThemeData& t) { return t.hover; }).round(8));
    // The card kit's filter button: a field on the container surface, its
    // edge in the primary colour under the keyboard.
    r.pushRole("filterButton", {0u, unsigned(hovered), unsigned(pressed), unsigned(disabled)},
               Decl()
                   .bg([](const AppThemeData& t) {
                       return t.scheme.surfaceContainer.isValid() ? t.scheme.surfaceContainer : t.scheme.surface;
                   })
                   .edge(1, [](const AppThemeData& t) { return t.scheme.outlineVariant; })
                   .round(8)
                   .padding(0, 0)
                   .minW(0));
    r.push(nullptr, "filterButton", focused, Decl().edgeColour([](const AppThemeData& t) { return t.scheme.primary; }));
    // The shift filter's outlined picker tiles.
    r.pushRole("pickerTile", {0u, unsigned(hovered), unsigned(pressed), unsigned(disabled)},
               Decl()
                   .edge(1, [](const AppThemeData& t) { return t.scheme.outlineVariant; })
                   .round(10)
                   .bg([](const AppThemeData&) { return QColor(Qt::transparent); }));
    // The shift filter's "Clear narrowing filters": a line of quiet text.
    r.push(nullptr, "filterClear", 0,
           Decl().fg([](const AppThemeData& t) { return t.scheme.onSurfaceVariant; }).edge(0).left().padding(8, 0));
    // The update strip's small "install" button, in the good colour on the strip's tint.
    r.push(nullptr, "updateInstall", 0,
           Decl()
               .type([](const AppThemeData& t) { return t.text.detail; })
               .fg([](const AppThemeData& t) { return t.colors.good; })
               .padding(0, 10)
               .minH(24)
               .maxH(24));
    // A sheet dialog's actions: a thumb's target, taller than the theme's buttons.
    r.push(nullptr, nullptr, 0, Decl().minH(56), flagSheetAction);

    // -- logsheet --
    // A word of the unit log that paints itself: no box of a button around it.
    r.push(nullptr, "logsheetLink", 0, Decl().padding(0, 0).minW(0).minH(0).edge(0));
    // The hour cell's minus and plus: the cell gives their size, the rules their faces.
    for (const char* role : {"logsheetMinus", "logsheetPlus"})
        r.push(nullptr, role, 0, Decl().padding(0, 0).round(8).minW(0).minH(0));
    r.push(nullptr, "logsheetMinus", 0, Decl().bg([](const AppThemeData& t) { return t.scheme.errorContainer; }));
    r.push(nullptr, "logsheetMinus", disabled, Decl().bg([](const AppThemeData& t) { return AppTheme::disabledFill(t); }));
    r.push(nullptr, "logsheetPlus", 0,
           Decl().bg([](const AppThemeData& t) { return t.scheme.primary; }).fg([](const AppThemeData& t) {
               return t.scheme.onPrimary;
           }));
    for (const char* role : {"logsheetMinus", "logsheetPlus"})
        r.push(nullptr, role, focused, Decl().edge(2, [](const AppThemeData& t) { return t.scheme.onSurface; }));
    // A choice of a list dialog (the duty picker): a full-width row, its words on the left.
    r.push(nullptr, "logsheetOption", 0, Decl().left().padding(0, 12).minH(44).maxH(44));
    // The tall action of a sheet (the meter pad's and the plan's save): 56 px over the theme's 44.
    r.push(nullptr, "logsheetTall", 0, Decl().minH(56));
    // The meter pad's actions in a dialog: 44 px whatever their variant.
    r.push(nullptr, "logsheetFoot", 0, Decl().minH(44));
    // The new loading unit row's actions on a phone: 56 px tall (the outlined one has a 1 px border).
    r.push(nullptr, "logsheetPhoneAdd", 0, Decl().minH(54).maxH(54).padding(0, 16));
    r.push(nullptr, "logsheetPhoneSame", 0, Decl().minH(56).maxH(56).padding(0, 16));
    // A truck chip of the same line-up dialog: outlined, filled when ticked.
    r.push(nullptr, "logsheetChip", 0,
           Decl()
               .edge(1, [](const AppThemeData& t) { return t.scheme.outline; })
               .round(8)
               .padding(4, 12)
               .bg([](const AppThemeData&) { return QColor(Qt::transparent); })
               .fg([](const AppThemeData& t) { return t.scheme.onSurfaceVariant; })
               .minH(24));
    r.push(nullptr, "logsheetChip", checked,
           Decl()
               .bg([](const AppThemeData& t) { return t.scheme.secondaryContainer; })
               .fg([](const AppThemeData& t) { return t.scheme.onSecondaryContainer; })
               .edgeColour([](const AppThemeData& t) { return t.scheme.secondaryContainer; }));
    r.push(nullptr, "logsheetChip", focused, Decl().edge(2, [](const AppThemeData& t) { return t.scheme.primary; }));

    // -- pages --
    // Downtime's class chips: a flat chip at its own padding and font, the same in every state.
    for (const char* role : {"downtimeChip", "downtimeChipOn"})
        r.push(nullptr, role, 0,
               Decl().type([](const AppThemeData& t) { return t.textTheme.labelLarge; }).edge(0).round(8).padding(6, 12).minH(0));
    // A chip not chosen, on the high container.
    r.push(nullptr, "downtimeChip", 0,
           Decl().bg([](const AppThemeData& t) { return t.scheme.surfaceContainerHigh; }).fg([](const AppThemeData& t) {
               return t.textTheme.labelLarge.color.value_or(t.scheme.onSurfaceVariant);
           }));
    // The chosen chip, in the primary colour.
    r.push(nullptr, "downtimeChipOn", 0,
           Decl().bg([](const AppThemeData& t) { return t.scheme.primary; }).fg([](const AppThemeData& t) {
               return t.textTheme.labelLarge.color.value_or(t.scheme.onPrimary);
           }));

    // Tool buttons.
    // Downtime's small icon buttons (a stop's history actions): the icon without padding.
    r.add(kTool, nullptr, "downtimeIcon", 0, Decl().padding(0, 0));
    // The shell's bottom bar entries: flat, the label under the icon.
    r.add(kTool, nullptr, "bottomNav", 0, Decl().edge(0).padTop(2));
    // The navigation drawer's entries, a pill each, text at the left.
    for (const char* role : {"drawerNav", "drawerNavCurrent"})
        r.add(kTool, nullptr, role, 0,
              Decl().edge(0).round(22).padLeft(12).left().bg([](const AppThemeData&) { return QColor(Qt::transparent); }));
    // The drawer's entry of the page shown, on the primary container.
    r.add(kTool, nullptr, "drawerNavCurrent", 0, Decl().bg([](const AppThemeData& t) { return t.scheme.primaryContainer; }));
    // A small icon button inside a field (the picker's clear): the icon alone.
    r.add(kTool, nullptr, "logsheetBare", 0,
          Decl().edge(0).bg([](const AppThemeData&) { return QColor(Qt::transparent); }).padding(0, 0));

    // Inputs.
    r.add(kInputs, nullptr, nullptr, 0,
          Decl()
              .bg([](const AppThemeData& t) { return t.scheme.surfaceContainerLowest; })
              .fg([](const AppThemeData& t) { return t.scheme.onSurface; })
              .edge(1, [](const AppThemeData& t) { return t.scheme.outlineVariant; })
              .round(m.inputRadius)
              .padding(m.inputPaddingV - 1, m.inputPaddingH - 1));
    r.add(kInputs, nullptr, nullptr, focused, Decl().edgeColour([](const AppThemeData& t) { return t.scheme.onSurface; }));
    r.add(kLine | kPlain, nullptr, nullptr, 0, Decl().edgeColour([](const AppThemeData& t) { return t.colors.danger; }),
          flagError);
    // An editor inside a framed field: the field draws the frame.
    r.add(kLine | kPlain, nullptr, "bareEditor", 0,
          Decl().bg([](const AppThemeData&) { return QColor(Qt::transparent); }).edge(0).padding(0, 0));
    // The searchable dropdown's search box at the head of its menu.
    r.add(kLine, nullptr, "dropdownSearch", 0,
          Decl()
              .bg([](const AppThemeData& t) { return t.scheme.surface; })
              .fg([](const AppThemeData& t) { return t.scheme.onSurface; })
              .edge(1, [](const AppThemeData& t) { return t.scheme.outlineVariant; })
              .round(9)
              .padding(8, 10, 8, 4));
    // The time picker's big time, framed in the outline colour.
    r.add(kTime, nullptr, "timePicker", 0,
          Decl()
              .bg([](const AppThemeData&) { return QColor(Qt::transparent); })
              .fg([](const AppThemeData& t) { return t.textTheme.displaySmall.color.value_or(t.scheme.onSurface); })
              .edge(1, [](const AppThemeData& t) { return t.scheme.outline; })
              .round(12)
              .padding(8, 8));
    // The one-time code's digit boxes; the error role rings them in the danger colour.
    for (const char* role : {"otpBox", "otpBoxError"})
        r.add(kLine, nullptr, role, 0,
              Decl()
                  .fg([](const AppThemeData& t) { return t.text.entryFigure.color.value_or(t.scheme.onSurface); })
                  .edge(1, [](const AppThemeData& t) { return t.scheme.outline; })
                  .round(12)
                  .padding(0, 0)
                  .bg([](const AppThemeData& t) { return t.scheme.surfaceContainerLowest; }));
    r.add(kLine, nullptr, "otpBox", focused, Decl().edge(1, [](const AppThemeData& t) { return t.scheme.onSurface; }));
    r.add(kLine, nullptr, "otpBoxError", 0,
          Decl().fg([](const AppThemeData& t) { return t.colors.danger; }).edgeColour([](const AppThemeData& t) {
              return t.colors.danger;
          }));
    r.add(kLine, nullptr, "otpBoxError", focused, Decl().edge(1, [](const AppThemeData& t) { return t.colors.danger; }));
    for (const char* role : {"otpBox", "otpBoxError"})
        r.add(kLine, nullptr, role, disabled, Decl().bg([](const AppThemeData& t) { return t.scheme.surfaceContainerLow; }));

    // A button or input whose text colour styleText or setInk chose writes
    // in it over its own rule's colour; disabled keeps the disabled colour.
    r.add(kPush | kTool, nullptr, nullptr, enabled, Decl().inked(), flagInk);
    r.add(kLine, nullptr, nullptr, 0, Decl().inked(), flagInk);
    return r.sorted();
}

const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = build();
    return all;
}

bool matches(const Rule& rule, const Subject& s, unsigned state, unsigned flags) {
    if (!(rule.kinds & bit(s.kind))) return false;
    if ((rule.states & state) != rule.states) return false;
    if ((rule.flags & flags) != rule.flags) return false;
    if (rule.variant && s.variant != QLatin1String(rule.variant)) return false;
    if (rule.role && s.role != QLatin1String(rule.role)) return false;
    return true;
}

}  // namespace

QSize Face::boxSize(QSize contents) const {
    QSize out = contents;
    if (contents.width() >= 0) out.rwidth() += padding.left() + padding.right() + 2 * border;
    if (contents.height() >= 0) out.rheight() += padding.top() + padding.bottom() + 2 * border;
    return out;
}

QSize Face::adjusted(QSize contents) const {
    QSize out = contents;
    if (maxWidth >= 0 && out.width() > maxWidth) out.setWidth(maxWidth);
    if (maxHeight >= 0 && out.height() > maxHeight) out.setHeight(maxHeight);
    return out.expandedTo(QSize(minWidth, minHeight));
}

Subject subjectOf(const QWidget* widget, Kind kind) {
    Subject s;
    s.kind = kind;
    s.variant = theme::ownProperty(widget, "variant").toString();
    s.role = theme::ownProperty(widget, "qrdRole").toString();
    s.ink = theme::ownProperty(widget, "qrdInk").toString();
    s.error = theme::ownProperty(widget, "error").toBool();
    s.sheetAction = theme::ownProperty(widget, "sheetAction").toBool();
    return s;
}

Face faceOf(const Subject& s, unsigned state, const AppThemeData& t) {
    if (!(state & disabled)) state |= enabled;
    const unsigned flags =
        (s.error ? flagError : 0u) | (s.sheetAction ? flagSheetAction : 0u) | (s.ink.isEmpty() ? 0u : flagInk);
    Face f;
    for (const Rule& rule : rules()) {
        if (!matches(rule, s, state, flags)) continue;
        const Decl& d = rule.decl;
        if (!d.ink) f.ruled = true;
        if (d.background) f.background = d.background(t);
        if (d.color) f.color = d.color(t);
        if (d.ink) {
            const QColor ink = AppTheme::resolveRef(s.ink, t);
            if (ink.isValid()) f.color = ink;
        }
        if (d.borderColor) f.borderColor = d.borderColor(t);
        if (d.border >= 0) {
            f.border = d.border;
            f.boxed = f.edged = true;
        }
        if (d.radius >= 0) f.radius = d.radius;
        for (int i = 0; i < 4; ++i)
            if (d.pad[i] >= 0) {
                f.boxed = true;
                switch (i) {
                case 0: f.padding.setLeft(d.pad[i]); break;
                case 1: f.padding.setTop(d.pad[i]); break;
                case 2: f.padding.setRight(d.pad[i]); break;
                default: f.padding.setBottom(d.pad[i]); break;
                }
            }
        if (d.minWidth > -2) f.minWidth = d.minWidth;
        if (d.minHeight > -2) f.minHeight = d.minHeight;
        if (d.maxHeight > -2) f.maxHeight = d.maxHeight;
        if (d.font) f.font = d.font(t);
        if (d.align) f.textAlign = d.align;
    }
    return f;
}

}  // namespace qrd::style
