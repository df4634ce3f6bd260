#pragma once
// ConIcon: one of the program's SVG icons, drawn scaled to fit a square and
// tinted in one colour (every painted pixel takes the colour).
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

namespace qrd {

// The resource path of an asset path ("assets/icons/..." -> ":/assets/icons/...").
QString assetResource(const QString& asset);

// The rectangle a source of size source takes when it is fitted into box
// (scaled to contain, centred).
QRectF fitContain(const QSizeF& source, const QRectF& box);

// The icon as an image of size × size logical pixels at the device pixel
// ratio, tinted; a null image when the asset does not load.
QImage renderTintedIcon(const QString& asset, int size, const QColor& color, qreal devicePixelRatio = 1.0);

class ConIcon : public QWidget {
public:
    // Without a colour the icon takes the widget's text colour (WindowText).
    ConIcon(QString asset, int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    const QString& asset() const { return asset_; }
    int iconSize() const { return size_; }
    void setColor(std::optional<QColor> color);
    // The colour it paints in now.
    virtual QColor effectiveColor() const;

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void setAsset(QString asset);

    std::optional<QColor> color_;

private:
    QString asset_;
    int size_;
};

}  // namespace qrd
