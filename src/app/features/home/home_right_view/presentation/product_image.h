#pragma once

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace quillomar {

class BaseHttpService;
class HttpService;

// Product pictures over the network: fetched once through the application's HTTP client,
// decoded at the width they are shown at (rounded up to a multiple of 64 physical pixels) and
// kept in a memory cache, so that a catalogue of many products holds no full-size pictures.
class ProductImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };

    // client gives the HTTP client at each request (the application's, or one of the loader's
    // own when it gives none).
    explicit ProductImageLoader(std::function<std::shared_ptr<BaseHttpService>()> client = {}, QObject *parent = nullptr);
    ~ProductImageLoader() override;

    // The loader the catalogue shares.
    static ProductImageLoader &shared();

    // The state of the picture at the decode width; starts loading it when it is not known.
    State request(const QString &url, int decodeWidth);
    // The decoded picture once loaded.
    QImage image(const QString &url, int decodeWidth) const;
    // How far the picture has faded in since its first frame arrived, 0 to 1 (250 ms, easing
    // out); 1 for a picture that was there at once.
    double fadeIn(const QString &url, int decodeWidth) const;
    static constexpr qint64 kFadeMs = 250;
    // The decode width for a box width bound and device pixel ratio (0: its own size).
    static int decodeWidthFor(double widthBound, double devicePixelRatio);

    int requestCount() const { return requests_; }

Q_SIGNALS:
    // A picture finished loading (or failed).
    void changed(const QString &url);

private:
    static QString keyOf(const QString &url, int width) { return QString::number(width) + QLatin1Char('|') + url; }
    QCoro::Task<> load(std::shared_ptr<BaseHttpService> http, QString url, int decodeWidth);

    std::function<std::shared_ptr<BaseHttpService>()> client_;
    std::shared_ptr<HttpService> ownClient_;
    QCache<QString, QImage> images_;
    QHash<QString, State> states_;
    QHash<QString, qint64> arrivals_; // when each picture's first frame arrived
    int requests_ = 0;
};

// The lettered tile of a product without a picture.
namespace ProductImageFallback {
// The first letter or digit of up to two words of the name, in upper case.
QString initials(const QString &name);
// The palette index of a seed (FNV-1a of its UTF-16 units, modulo 10); a blank seed falls back
// to the name.
int paletteIndex(const QString &seed, const QString &name);
// The tile takes the theme's placeholder tones of its palette index.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QString &seed, bool dark,
           bool rightToLeft);
} // namespace ProductImageFallback

// The shimmer shown while a picture loads; phase runs from 0 to 1 every 1400 ms.
void paintProductImageSkeleton(QPainter &painter, const QRectF &rect, const QColor &base, const QColor &surface,
                               double phase, bool rightToLeft);

// The product picture: the picture at a usable address, the shimmer while it loads, else the
// lettered tile. Used wherever a product is shown outside the catalogue grid.
class ProductImage : public QWidget {
    Q_OBJECT
public:
    ProductImage(std::optional<QString> url, QString name, std::optional<QString> seed, double radius,
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> url_;
    QString name_;
    QString seed_;
    double radius_;
};

} // namespace quillomar
