#pragma once
// The theme's style: Fusion, with every part the theme gives a look of its
// own drawn from the tokens of the widget's theme at paint time, in place
// of a style sheet. Push and tool buttons and inputs take their faces
// (fill, border, corners, paddings, least sizes, label font and colour) from
// the rules of style_rules.h, matched by the widget's "variant" and
// "qrdRole" properties; cards ("card"), rule lines ("divider"), clear scroll
// areas and lists, the data grid and its header, check boxes, scroll bars,
// menus and tool tips are drawn here. A change of theme is a palette and a
// repaint: nothing is polished again.
//
// AppTheme::applyToApplication and AppTheme::applyTo install it as the
// application's style; screens never name it.
#include <QProxyStyle>

namespace qrd {

class AppStyle final : public QProxyStyle {
public:
    AppStyle();

    // Makes an AppStyle the application's style, unless it already is one.
    static void install();
    static bool isInstalled();
    // Takes the theme in effect into what the style keeps on a widget (the
    // text colours of its palette that code reads back, a button's font).
    static void retint(QWidget* widget);

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override;
    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size, const QWidget* w) const override;
    int pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const override;
    QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override;
    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, const QPoint& pos,
                                     const QWidget* w) const override;
    int styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qrd
