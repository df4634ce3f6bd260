/*
 * Renders SVG resources as single-colour images and shows them in a fixed square widget. Each
 * paint of ConIcon resolves its colour and asks renderTintedIcon(), which answers from a shared
 * cache or has drawTintedIcon() parse and draw the file. Size, colour and pixel ratio are part of
 * the cache key, so changing one leads to a different image, not a stale one.
 */
#include "app/components/icons/app_icons.h"
#include "app/components/common/paint_colour.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

namespace qrd {

QString assetResource(const QString& asset) {
    // A path already starting with a colon is kept; "icons/a.svg" becomes ":/icons/a.svg".
    if (asset.startsWith(QLatin1Char(':'))) return asset;
    return QStringLiteral(":/") + asset;
}

QRectF fitContain(const QSizeF& source, const QRectF& box) {
    // An empty source would divide by zero below, so it yields an empty rectangle at the box's
    // centre.
    if (source.isEmpty()) return {box.center(), QSizeF(0, 0)};
    // The smaller ratio keeps the whole source inside: 48 x 24 in a 24 x 24 box scales by 0.5 to
    // 24 x 12, placed 6 from the top.
    const double scale = std::min(box.width() / source.width(), box.height() / source.height());
    const QSizeF size = source * scale;
    return {box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
            size.width(), size.height()};
}

namespace {
QImage drawTintedIcon(const QString& asset, int size, const QColor& color, qreal dpr) {
    QSvgRenderer svg(assetResource(asset));
    if (!svg.isValid()) return {};
    // Device pixels: size 20 at ratio 1.5 gives 30.
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, fitContain(svg.viewBoxF().size(), QRectF(0, 0, px, px)));
        // SourceIn keeps the alpha of what was drawn and replaces its colour, so soft edges
        // survive and the SVG's own colours do not.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // Set after painting, because the rectangles above are in raw pixels.
    image.setDevicePixelRatio(dpr);
    return image;
}
}  // namespace

// Widgets draw their icons in every paint (a hover repaints a whole rail), so
// each tinted image is parsed and rendered once and then shared; the images
// are implicitly shared, and the few distinct icons keep the cache small.
QImage renderTintedIcon(const QString& asset, int size, const QColor& color, qreal dpr) {
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    // Validity is a separate part because an invalid QColor has the same rgba() as opaque black.
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5").arg(asset).arg(size).arg(color.rgba()).arg(color.isValid()).arg(dpr);
    QMutexLocker lock(&mutex);
    if (const auto hit = cache.constFind(key); hit != cache.constEnd()) return *hit;
    const QImage image = drawTintedIcon(asset, size, color, dpr);
    // A failed load is not cached, so the next call tries again.
    if (image.isNull()) return image;
    // Images already handed out share their data and outlive the clearing.
    if (cache.size() >= 512) cache.clear();
    cache.insert(key, image);
    return image;
}

ConIcon::ConIcon(QString asset, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), asset_(std::move(asset)), size_(size) {
    setFixedSize(size_, size_);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ConIcon::setColor(std::optional<QColor> color) {
    color_ = std::move(color);
    update();
}

void ConIcon::setAsset(QString asset) {
    asset_ = std::move(asset);
    update();
}

QColor ConIcon::effectiveColor() const {
    // Without a colour of its own the icon follows the palette, looked up at each paint.
    return color_ ? paintColour(this, *color_) : palette().color(QPalette::WindowText);
}

void ConIcon::paintEvent(QPaintEvent*) {
    const QImage image = renderTintedIcon(asset_, size_, effectiveColor(), devicePixelRatioF());
    if (image.isNull()) return;
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image);
}

}  // namespace qrd
