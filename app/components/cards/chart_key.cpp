/*
 * Paints the small marks of a chart's key and sets one beside its label in a row. A key built from
 * an entry has its swatch made by swatchFor and then runs through the constructor that takes a
 * finished swatch, so both ways share one setup. The key keeps a copy of its state in entry_,
 * which the setters write together with the widgets. A swatch stores its colour as given and
 * resolves it when it paints.
 */
#include "app/components/cards/chart_key.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/components/cards/card_text.h"
#include "app/components/common/paint_colour.h"
#include "app/theme/app_theme.h"

namespace qrd {

ChartKeySwatch::ChartKeySwatch(const QColor& colour, QSize size, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(size);
}

void ChartKeySwatch::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

QColor ChartKeySwatch::paintedColour() const { return paintColour(this, colour_); }

ChartKeyBar::ChartKeyBar(const QColor& colour, QWidget* parent) : ChartKeySwatch(colour, {8, 10}, parent) {
    setObjectName(QStringLiteral("chart_key.bar"));
}

void ChartKeyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintedColour());
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 8, 12), 2, 2);  // the bottom corners fall outside: only the top ones show
    // The bottom curves of radius 2 begin at y = 12 - 2 = 10, which is the lower edge of the box,
    // so the clip leaves straight sides down to it.
    p.setClipRect(rect());
    p.drawPath(path);
}

ChartKeyDash::ChartKeyDash(const QColor& colour, QWidget* parent) : ChartKeySwatch(colour, {13, 10}, parent) {
    setObjectName(QStringLiteral("chart_key.dash"));
}

void ChartKeyDash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(paintedColour());
    // The dashes cover x 0 to 5 and 8 to 13, the full width of 13, and y 4 to 6, the middle of the
    // height of 10.
    p.drawRect(QRectF(0, 4, 5, 2));
    p.drawRect(QRectF(8, 4, 5, 2));
}

ChartKeyDiamond::ChartKeyDiamond(const QColor& colour, QWidget* parent) : ChartKeySwatch(colour, {11, 11}, parent) {
    setObjectName(QStringLiteral("chart_key.diamond"));
}

void ChartKeyDiamond::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin in the centre, at 5.5 from the edges, the square turns about its own middle.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(45);
    p.setPen(QPen(paintedColour(), 1.5));
    p.setBrush(AppThemeContext::appColors(this).warnContainer);
    // Half the diagonal is about 4.95; with the pen of 1.5 and its default bevelled corners the
    // shape reaches about 5.48, just within 5.5. A larger square or a wider pen would be cut by
    // the box.
    p.drawRect(QRectF(-3.5, -3.5, 7, 7));
}

ChartKeySwatch* ChartKey::swatchFor(ChartKeyEntry::Swatch kind, const QColor& colour) {
    switch (kind) {
        case ChartKeyEntry::Swatch::bar: return new ChartKeyBar(colour);
        case ChartKeyEntry::Swatch::dash: return new ChartKeyDash(colour);
        case ChartKeyEntry::Swatch::diamond: return new ChartKeyDiamond(colour);
    }
    return new ChartKeyBar(colour);
}

ChartKey::ChartKey(ChartKeySwatch* swatch, const QString& label, QWidget* parent) : QWidget(parent), swatch_(swatch) {
    setObjectName(QStringLiteral("chart_key"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The swatch is used at once and must not be null; from here on the key owns it.
    swatch_->setParent(this);
    row->addWidget(swatch_, 0, Qt::AlignVCenter);
    const auto& s = AppThemeContext::scheme(this);
    label_ = cardText(label, AppThemeContext::appText(this).detail,
                      s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface);
    label_->setObjectName(QStringLiteral("chart_key.label"));
    row->addWidget(label_);
    entry_.label = label;
    entry_.colour = swatch_->colour();
    // The kind is read back from the swatch's class, so entry() is complete for a key that was
    // handed a widget. A swatch that is neither a dash nor a diamond counts as a bar.
    entry_.swatch = qobject_cast<ChartKeyDash*>(swatch_)      ? ChartKeyEntry::Swatch::dash
                    : qobject_cast<ChartKeyDiamond*>(swatch_) ? ChartKeyEntry::Swatch::diamond
                                                              : ChartKeyEntry::Swatch::bar;
}

ChartKey::ChartKey(const ChartKeyEntry& entry, QWidget* parent)
    : ChartKey(swatchFor(entry.swatch, entry.colour), entry.label, parent) {}

QString ChartKey::label() const { return label_->text(); }

void ChartKey::setLabel(const QString& label) {
    if (label == label_->text()) return;
    label_->setText(label);
    entry_.label = label;
}

// entry() returns the stored copy without asking the swatch, so both are written.
void ChartKey::setColour(const QColor& colour) {
    swatch_->setColour(colour);
    entry_.colour = colour;
}

}  // namespace qrd
