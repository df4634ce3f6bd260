#pragma once
// Small painted parts of the people pages: their icons (a person, a group,
// a lock, a person with a plus, three dots, a plus, a cross, two sheets, a
// ring with an exclamation mark), the on/off
// switch of a permission, and the rule that keeps record texts plain.
// Each paints with the colours of the theme in force when it paints, so a
// theme change follows without a rebuild.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "app/theme/app_tokens.h"

class QPainter;

namespace qrd {

class ProgressRing;

enum class PeopleGlyph { person, groups, lock, personAdd, more, plus, close, copy, error };

void paintPeopleGlyph(QPainter& p, PeopleGlyph glyph, const QRectF& box, const QColor& color);

// The glyph as an icon of size x size in one colour.
QIcon peopleIcon(PeopleGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A fixed square showing one glyph, in the colour `tone` picks from the
// theme at paint time.
class PeopleGlyphIcon : public QWidget {
public:
    using Tone = std::function<QColor(const AppThemeData&)>;
    PeopleGlyphIcon(PeopleGlyph glyph, int size, Tone tone, QWidget* parent = nullptr);
    PeopleGlyph glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PeopleGlyph glyph_;
    Tone tone_;
};

// The switch of one permission: on or off, pressed with a click or Space.
// It does not flip itself: the owner sets what it shows from the record.
// While busy a progress ring stands where the track was and presses are
// ignored; the switch keeps the keyboard meanwhile.
class PermissionSwitch : public QAbstractButton {
public:
    explicit PermissionSwitch(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    ProgressRing* ring() const { return ring_; }

    QSize sizeHint() const override { return {44, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}

private:
    bool on_ = false;
    bool busy_ = false;
    ProgressRing* ring_;
};

// Every label under `root` shows its text as written: names, addresses,
// role names and the server's words are records, never markup.
void keepTextsPlain(QWidget* root);

}  // namespace qrd
