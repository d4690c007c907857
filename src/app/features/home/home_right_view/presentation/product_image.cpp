/*
 * Loads product pictures through an HTTP client, keeps the decoded ones in memory and paints a
 * picture, a still shimmer or a lettered tile. Painting drives the loading: the widget's paint
 * asks the shared loader for a state, and an unknown picture starts a detached coroutine. When
 * that ends, it records the outcome and emits a signal; the widget repaints, and its next request
 * finds the new state. The tables are keyed by decode width and address together, so one address
 * shown at two widths is fetched and kept twice.
 */
#include "features/home/home_right_view/presentation/product_image.h"

#include "networking/http_service.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "utils/image_url.h"
#include "widgets/solid_gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace quillomar {

namespace {

// Limit on the body of one picture response, handed to the client with each fetch; the cache has
// its own limit, counted in decoded bytes.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;

} // namespace

ProductImageLoader::ProductImageLoader(std::function<std::shared_ptr<BaseHttpService>()> client, QObject *parent)
    : QObject(parent), client_(std::move(client))
{
    images_.setMaxCost(48 * 1024 * 1024); // bytes of decoded pictures kept
}

ProductImageLoader::~ProductImageLoader() = default;

// Created on the first call and never deleted, so widgets can use it at any point of the program's
// run.
ProductImageLoader &ProductImageLoader::shared()
{
    static ProductImageLoader *loader = new ProductImageLoader(&BaseHttpService::registered);
    return *loader;
}

// Rounding up to steps of 64 lets boxes of similar width share one cached picture: a bound of 100
// at ratio 1.5 is 150 pixels, 150 / 64 rounds up to 3, giving 192. The negated comparison also
// turns NaN into 0.
int ProductImageLoader::decodeWidthFor(double widthBound, double devicePixelRatio)
{
    if (!(widthBound > 0) || !std::isfinite(widthBound))
        return 0;
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return int(std::ceil(widthBound * ratio / 64.0)) * 64;
}

// The cache is asked before the state table because it may have evicted a picture whose state
// still reads loaded; such a picture is fetched again. Loading and failed are returned as they
// stand, so repeated paints start no second fetch and a failed key is not retried.
ProductImageLoader::State ProductImageLoader::request(const QString &url, int decodeWidth)
{
    const QString key = keyOf(url, decodeWidth);
    if (images_.contains(key))
        return State::loaded;
    if (const auto known = states_.constFind(key); known != states_.cend() && *known != State::loaded)
        return *known;
    // Must be recorded before the load starts, since the load writes the final state under the
    // same key.
    states_.insert(key, State::loading);
    std::shared_ptr<BaseHttpService> http = client_ ? client_() : nullptr;
    if (!http) {
        try {
            if (!ownClient_) {
                ownClient_ = std::make_shared<HttpService>();
                ownClient_->start();
            }
            http = ownClient_;
        } catch (const std::exception &) {
            states_.insert(key, State::failed);
            return State::failed;
        }
    }
    ++requests_;
    startDetached(load(std::move(http), url, decodeWidth));
    // Read from the table again, as the coroutine may have finished without ever suspending.
    return states_.value(key, State::loading);
}

// The parameters are taken by value because the coroutine outlives the call to request; its own
// shared pointer keeps the client alive during the fetch.
QCoro::Task<> ProductImageLoader::load(std::shared_ptr<BaseHttpService> http, QString url, int decodeWidth)
{
    // The loader may be destroyed while the fetch is suspended. No member may be touched after the
    // co_await until this pointer has been checked.
    const QPointer<ProductImageLoader> self(this);
    const QString key = keyOf(url, decodeWidth);
    RequestOptions options;
    options.maxBodyBytes = kMaxPictureBytes;
    QImage image;
    try {
        QUrl address(url);
        image = co_await http->fetchImage(std::move(address), decodeWidth, std::move(options));
    } catch (const HttpClientError &) {
        // Not there, too large or no picture: the lettered tile stays.
    }
    if (!self)
        co_return;
    // A null image stands for both a caught error and an answer that gave no picture.
    if (image.isNull()) {
        states_.insert(key, State::failed);
    } else {
        states_.insert(key, State::loaded);
        arrivals_.insert(key, Clock::system().elapsedMs());
        // Read before the image is moved from, because the order in which function arguments are
        // evaluated is not fixed.
        const auto cost = image.sizeInBytes();
        // The cache takes ownership of the new image. The cost is capped so that the conversion to
        // int cannot overflow.
        images_.insert(key, new QImage(std::move(image)), int(std::min<qsizetype>(cost, 1 << 30)));
    }
    // Emitted after the tables are written, so a slot that calls request sees the outcome. The
    // signal names no width: widgets showing the address at other widths repaint too.
    Q_EMIT changed(url);
}

// Gives a null image when the picture is not loaded or has been evicted.
QImage ProductImageLoader::image(const QString &url, int decodeWidth) const
{
    const QImage *image = images_.object(keyOf(url, decodeWidth));
    return image ? *image : QImage();
}

// Halfway through, at 125 of 250 ms, t is 0.5 and the result is 1 - 0.125 = 0.875. A picture
// fetched again after eviction gets a new arrival time and fades in anew.
double ProductImageLoader::fadeIn(const QString &url, int decodeWidth) const
{
    const auto arrived = arrivals_.constFind(keyOf(url, decodeWidth));
    if (arrived == arrivals_.cend())
        return 1;
    const double t = std::clamp(double(Clock::system().elapsedMs() - *arrived) / double(kFadeMs), 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t); // ease out
}

namespace ProductImageFallback {

// Works on whole code points, so a letter outside the basic plane is not cut in half. Words
// without a letter or digit are skipped and do not count: "- red 7up max" gives "R7".
QString initials(const QString &name)
{
    QString out;
    int taken = 0;
    for (const QString &word : name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto codePoints = word.toUcs4();
        for (const char32_t c : codePoints) {
            if (QChar::isLetterOrNumber(c)) {
                out.append(QString::fromUcs4(&c, 1));
                ++taken;
                break;
            }
        }
        if (taken == 2)
            break;
    }
    return out.toUpper();
}

// The same text gives the same colours in every run. The unsigned hash wraps by design, and the
// modulo is taken before the cast so the index stays within 0 to 9. The name is used untrimmed; if
// it is empty too, the index is 1.
int paletteIndex(const QString &seed, const QString &name)
{
    const QString text = seed.trimmed().isEmpty() ? name : seed.trimmed();
    std::uint32_t hash = 0x811C9DC5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return int(hash % 10);
}

// Sets no clip of its own, and the large bag reaches past the box, so the caller has to clip.
// Gradient and bag are mirrored for right-to-left layouts.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QString &seed, bool dark, bool rightToLeft)
{
    const HueTones &scheme = placeholderTones(std::size_t(paletteIndex(seed, name)), dark ? Brightness::dark : Brightness::light);
    QLinearGradient gradient(rightToLeft ? rect.topRight() : rect.topLeft(),
                             rightToLeft ? rect.bottomLeft() : rect.bottomRight());
    gradient.setColorAt(0, scheme.container);
    gradient.setColorAt(1, scheme.containerEnd);
    fillInSolidBands(painter, rect, gradient);

    const double side = std::min(rect.width(), rect.height());
    const bool compact = side < 64;
    const QString letters = initials(name);
    painter.save();
    if (!compact) {
        // A large faint bag at the bottom end corner, pushed outwards.
        const double bag = 0.6 * side;
        const double push = 0.12 * side;
        // With a side of 100 the bag is 60 wide and pushed by 12, so it starts 48 before the end
        // edge and 12 of it falls outside.
        QRectF bagRect(rightToLeft ? rect.left() - push : rect.right() - bag + push, rect.bottom() - bag + push, bag, bag);
        QColor faint = scheme.onContainer;
        faint.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        QPainterPath path;
        path.addRoundedRect(bagRect.adjusted(bag * 0.1, bag * 0.3, -bag * 0.1, 0), bag * 0.08, bag * 0.08);
        painter.drawPath(path);
        painter.setPen(QPen(faint, bag * 0.06));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree: this is the upper half circle, the bag's
        // handle.
        painter.drawArc(QRectF(bagRect.center().x() - bag * 0.2, bagRect.top() + bag * 0.1, bag * 0.4, bag * 0.4), 0, 180 * 16);
    }
    painter.setPen(scheme.onContainer);
    // A name without letters or digits gets an outlined bag in place of initials.
    if (letters.isEmpty()) {
        const double icon = compact ? 20 : 36;
        const QRectF bag(rect.center().x() - icon / 2, rect.center().y() - icon / 2, icon, icon);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(scheme.onContainer, icon * 0.08));
        painter.drawRoundedRect(bag.adjusted(icon * 0.12, icon * 0.32, -icon * 0.12, -icon * 0.05), icon * 0.08, icon * 0.08);
        painter.drawArc(QRectF(bag.center().x() - icon * 0.2, bag.top() + icon * 0.08, icon * 0.4, icon * 0.45), 0, 180 * 16);
    } else {
        QFont font = painter.font();
        font.setWeight(QFont::ExtraBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        font.setPixelSize(compact ? 14 : 36);
        // Shrunk to fit the box.
        QFontMetricsF metrics(font);
        // Stops at 6 pixels even if the letters are still too wide, so the loop always ends.
        while (font.pixelSize() > 6 && metrics.horizontalAdvance(letters) > rect.width() * 0.9) {
            font.setPixelSize(font.pixelSize() - 1);
            metrics = QFontMetricsF(font);
        }
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, letters);
    }
    painter.restore();
}

} // namespace ProductImageFallback

// The bright band is centred at phase 0.5. At 0 and 1 the gradient is shifted by a full width,
// which puts the band wholly outside the box, so a repeating phase shows no jump.
void paintProductImageSkeleton(QPainter &painter, const QRectF &rect, const QColor &base, const QColor &surface,
                               double phase, bool rightToLeft)
{
    const QColor highlight = mixColors(base, surface, 0.7);
    double shift = (2 * phase - 1) * rect.width();
    if (rightToLeft)
        shift = -shift;
    QLinearGradient gradient(QPointF(rect.left() + shift, rect.center().y()), QPointF(rect.right() + shift, rect.center().y()));
    gradient.setColorAt(0.35, base);
    gradient.setColorAt(0.5, highlight);
    gradient.setColorAt(0.65, base);
    fillInSolidBands(painter, rect, gradient);
}

ProductImage::ProductImage(std::optional<QString> url, QString name, std::optional<QString> seed, double radius,
                           QWidget *parent)
    : QWidget(parent), url_(ImageUrl::usable(url)), name_(std::move(name)), seed_(seed.value_or(QString())), radius_(radius)
{
    setObjectName(url_ ? QStringLiteral("product-image-") + *url_ : QStringLiteral("product-image-fallback"));
    // Connected with this widget as context, so the connection ends with it. The shared loader
    // reports every address, hence the comparison.
    if (url_)
        connect(&ProductImageLoader::shared(), &ProductImageLoader::changed, this, [this](const QString &changed) {
            if (url_ && changed == *url_)
                update();
        });
}

// Requesting from here means that a widget never painted fetches nothing, and that a resize into
// another 64-pixel step loads a picture of its own. A failed state falls through to the lettered
// tile.
void ProductImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.setClipPath(clip);
    const bool dark = currentTheme().isDark();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (url_) {
        const int decodeWidth = ProductImageLoader::decodeWidthFor(width(), devicePixelRatioF());
        auto &loader = ProductImageLoader::shared();
        const auto state = loader.request(*url_, decodeWidth);
        if (state == ProductImageLoader::State::loaded) {
            const QImage image = loader.image(*url_, decodeWidth);
            // Scaled to cover the box and centred: a 200 x 100 picture in a 50 x 50 box becomes
            // 100 x 50, drawn from x = -25, and the clip cuts off both sides.
            const QSizeF scaled = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), image);
            return;
        }
        if (state == ProductImageLoader::State::loading) {
            // The fixed phase keeps the band still in the middle; no timer runs here, and the
            // loader's signal brings the next paint.
            paintProductImageSkeleton(painter, QRectF(rect()), palette().color(QPalette::AlternateBase),
                                      palette().color(QPalette::Base), 0.5, rtl);
            return;
        }
    }
    ProductImageFallback::paint(painter, QRectF(rect()), name_, seed_, dark, rtl);
}

} // namespace quillomar
