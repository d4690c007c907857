/*
 * Shows the logo image that suits the background, or the product name as text when there is no
 * image. load() alone chooses the image, at construction and again when the palette, style or font
 * changes. sizeHint() and paintEvent() both go by whether that image is null, so the size asked
 * for belongs to what is painted.
 */
#include "widgets/brand_logo.h"

#include "styles/theme_controller.h"
#include "styles/theme_constants.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillomar {

namespace {
const QString kProductName = QStringLiteral("Quillomar");
} // namespace

BrandLogo::BrandLogo(qreal height, std::optional<bool> onDark, bool markOnly, QWidget *parent)
    : QWidget(parent), height_(height), onDark_(onDark), markOnly_(markOnly)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(kProductName);
    load();
}

bool BrandLogo::isOnDark() const
{
    // With no fixed choice the theme is asked on each call, so the answer can change during the
    // widget's life.
    return onDark_.value_or(currentTheme().isDark());
}

QString BrandLogo::assetFor(bool onDark, bool markOnly)
{
    if (markOnly)
        return onDark ? QStringLiteral("assets/brand/mark_white.png") : QStringLiteral("assets/brand/mark_navy.png");
    return onDark ? QStringLiteral("assets/brand/logo_white.png") : QStringLiteral("assets/brand/logo_navy.png");
}

QString BrandLogo::resourcePathFor(const QString &asset)
{
    // "assets/brand/x.png" -> ":/images/brand/x.png"
    QString path = asset;
    // 7 is the length of "assets/"; a path without that prefix is kept whole.
    if (path.startsWith(QLatin1String("assets/")))
        path = path.mid(7);
    return QStringLiteral(":/images/") + path;
}

void BrandLogo::load()
{
    // A resource that cannot be read leaves a null pixmap, which selects the text. The layout is
    // told as well, since another image may have other proportions.
    image_ = QPixmap(resourcePathFor(assetFor(isOnDark(), markOnly_)));
    updateGeometry();
    update();
}

QFont BrandLogo::fallbackFont() const
{
    QFont f = font();
    // At least 1, because Qt refuses a pixel size of zero or less.
    f.setPixelSize(qMax(1, static_cast<int>(std::lround(height_ * theme::brand::kFallbackTextScale))));
    f.setWeight(static_cast<QFont::Weight>(theme::brand::kFallbackWeight));
    return f;
}

QSize BrandLogo::sizeHint() const
{
    const int h = static_cast<int>(std::ceil(height_));
    // The width follows the image's proportions: 300 x 100 pixels at height 40 asks for 120 x 40.
    // Rounding up keeps a fraction of a pixel from being lost.
    if (!image_.isNull() && image_.height() > 0)
        return {static_cast<int>(std::ceil(height_ * image_.width() / image_.height())), h};
    return {static_cast<int>(std::ceil(QFontMetricsF(fallbackFont()).horizontalAdvance(kProductName))), h};
}

void BrandLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!image_.isNull()) {
        // The whole image is kept in proportion: in a box of 200 x 40, a 300 x 100 image is drawn
        // 120 x 40, starting 40 from the left.
        const QSizeF target = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF box(QPointF((width() - target.width()) / 2, (height() - target.height()) / 2), target);
        painter.drawPixmap(box, image_, QRectF(image_.rect()));
        return;
    }
    // The name centred, scaled down (never up) to fit the box.
    const QFont f = fallbackFont();
    const qreal textWidth = QFontMetricsF(f).horizontalAdvance(kProductName);
    const qreal scale = textWidth > width() && textWidth > 0 ? width() / textWidth : 1.0;
    painter.setFont(f);
    painter.setPen(QColor::fromRgba(isOnDark() ? theme::brand::kOnDark : theme::brand::kOnLight));
    // With the origin in the middle, the scaling shrinks the text around the centre.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    // The height is divided by the scale so that it spans the widget again once scaled. The extra
    // unit on each side leaves slack for rounding.
    painter.drawText(QRectF(-textWidth / 2 - 1, -height() / 2.0 / scale, textWidth + 2, height() / scale),
                     Qt::AlignCenter, kProductName);
}

void BrandLogo::changeEvent(QEvent *event)
{
    // A new theme (light or dark) or font may change the image or the fallback text.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::FontChange)
        load();
    QWidget::changeEvent(event);
}

} // namespace quillomar
