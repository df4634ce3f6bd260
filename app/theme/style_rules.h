#pragma once
// The looks of the theme's boxed controls (push buttons, tool buttons and
// inputs) as a cascade of rules, each matched by a widget's properties
// ("variant", "qrdRole", "error", "sheetAction", "qrdInk") and its state,
// the more particular rule and then the later one winning, as in a style
// sheet. The theme's style (app_style.h) reads a widget's face from them at
// paint and size time, with the colours of the widget's theme, so a change
// of theme needs no more than a repaint.
//
// A role or tone a screen needs is one more rule of the table in
// style_rules.cpp.
#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "app/theme/app_tokens.h"

class QWidget;

namespace qrd::style {

enum class Kind : quint8 { pushButton, toolButton, lineEdit, plainTextEdit, timeEdit };

// The states a rule may ask for.
enum State : unsigned {
    hovered = 1u << 0,
    pressed = 1u << 1,
    disabled = 1u << 2,
    focused = 1u << 3,
    checked = 1u << 4,
    enabled = 1u << 5,
};

// What the matching rules give a widget in one state.
struct Face {
    QColor background;   // invalid: nothing painted
    QColor color;        // invalid: the widget's palette
    QColor borderColor;  // the colour of the border
    int border = 0;      // its width
    double radius = 0;
    QMargins padding;
    int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;  // of the contents; -1 none
    std::optional<TextStyle> font;  // family, size and weight over the widget's own
    Qt::Alignment textAlign;        // none: centred
    bool boxed = false;             // a rule gave it a border or padding: the face sizes and paints it
    bool edged = false;             // a rule gave it a border (else the base style draws its frame)
    bool ruled = false;             // any rule but an ink rule matched

    QRect contentsRect(const QRect& r) const { return r - padding - QMargins(border, border, border, border); }
    // Contents grown by the padding and border.
    QSize boxSize(QSize contents) const;
    // Contents held to the rules' least and greatest sizes.
    QSize adjusted(QSize contents) const;
};

// The widget's properties the rules read.
struct Subject {
    Kind kind = Kind::pushButton;
    QString variant;
    QString role;
    QString ink;  // the token of the text colour it was given (AppTheme::setInk)
    bool error = false;
    bool sheetAction = false;
};

Subject subjectOf(const QWidget* widget, Kind kind);
Face faceOf(const Subject& subject, unsigned state, const AppThemeData& theme);

}  // namespace qrd::style
