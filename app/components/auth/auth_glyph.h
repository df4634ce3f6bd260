#pragma once
// The small line icons of the sign-in screens, painted in one colour.
#include <QColor>
#include <QIcon>
#include <QWidget>

namespace qrd {

enum class AuthGlyphKind {
    email,         // an "@"
    lock,          // a padlock
    visibility,    // an open eye
    visibilityOff, // an eye struck through
    arrowBack,
    info,
    warning,
    error,
    checkCircle,
    radioOff,
};

// Paints the glyph into a size x size square at the painter's origin.
void paintAuthGlyph(QPainter& p, AuthGlyphKind kind, qreal size, const QColor& color);
// The glyph as an icon (for a line edit's actions).
QIcon authGlyphIcon(AuthGlyphKind kind, int size, const QColor& color);

class AuthGlyph : public QWidget {
    Q_OBJECT
public:
    AuthGlyph(AuthGlyphKind kind, int size, QColor color, QWidget* parent = nullptr);
    AuthGlyphKind kind() const { return kind_; }
    void set(AuthGlyphKind kind, QColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AuthGlyphKind kind_;
    int size_;
    QColor color_;
};

}  // namespace qrd
