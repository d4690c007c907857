/*
 * Drives the camera scanning session, the clean-up of scanned text and the loading of product
 * pictures without real hardware or an outside server. A fake camera passes codes to the session
 * through the capture callback, and a hand-moved clock decides whether a repeated code counts
 * again. The picture tests poll the loader with the same request call that starts a load, until it
 * reports loaded or failed. They use either no client at all or a local scripted back end.
 */
#include "catalogue_fixture.h"
#include "support/loopback_client.h"

#include "features/home/home_right_view/presentation/product_image.h"
#include "styles/app_theme.h"
#include "packages/barcode_scanner/barcode_lookup.h"
#include "packages/barcode_scanner/camera_scanner.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"

#include <QBuffer>

namespace quillomar::test {
namespace {

// A camera that records what it is asked and captures on cue.
class FakeCameraScanner final : public CameraScanner {
public:
    bool isInitialized() const override { return true; }
    Error error() const override { return error_; }
    bool isRunning() const override { return running; }
    bool hasTorch() const override { return true; }
    bool isTorchOn() const override { return torch; }
    void start() override
    {
        running = true;
        calls.append(QStringLiteral("start"));
    }
    void stop() override
    {
        running = false;
        calls.append(QStringLiteral("stop"));
    }
    void release() override { calls.append(QStringLiteral("release")); }
    void toggleTorch() override { torch = !torch; }
    void setOnCapture(std::function<void(const QStringList &)> onCapture) override { onCapture_ = std::move(onCapture); }
    void setOnFrame(std::function<void(const QImage &)>) override {}
    void setOnStateChanged(std::function<void()>) override {}
    void capture(const QStringList &codes)
    {
        // The handler may be unset, as it is before a session attaches, and calling an empty
        // std::function would throw.
        if (onCapture_)
            onCapture_(codes);
    }

    // Public so that a test can set the error before the session is constructed and starts the
    // camera.
    Error error_ = Error::none;
    bool running = false;
    bool torch = false;
    QStringList calls;

private:
    std::function<void(const QStringList &)> onCapture_;
};

TEST(CameraScanSessionTest, AddsEachCodeOnceWhileHeldInViewAndShowsTheOutcome)
{
    FakeCameraScanner camera;
    // The session reads its time through the lambda that returns this value, so the test moves
    // time forward without waiting. The variables captured by reference are declared before the
    // session and therefore outlive it.
    qint64 now = 0;
    QStringList handled;
    int clicks = 0;
    CameraScanSession session(
        camera,
        [&](const QString &code) {
            handled.append(code);
            BarcodeLookup found;
            // The lookup has three outcomes: a product for KNOWN, an ambiguous result for SHARED,
            // and neither for other codes, which the session reports as unknown.
            if (code == u"KNOWN") {
                ProductUIModel product;
                product.name = QStringLiteral("Latte");
                found.product = product;
            } else if (code == u"SHARED") {
                found.ambiguous = true;
            }
            return found;
        },
        [&] { return now; });
    session.onFound = [&] { ++clicks; };
    EXPECT_EQ(camera.calls, QStringList({"start"})) << "the camera starts by itself";
    EXPECT_TRUE(session.status().key.isEmpty());

    // One detection with three codes leads to one lookup: the blank is skipped, " KNOWN " is
    // trimmed and taken, and OTHER is dropped.
    camera.capture({QStringLiteral("  "), QStringLiteral(" KNOWN "), QStringLiteral("OTHER")});
    // Ten steps of 200 make 2000, more than the 1500 that frees the code below. KNOWN stays
    // suppressed because the wait is measured from its latest detection, not from its first.
    for (int i = 0; i < 10; ++i) {
        now += 200; // held in view: every detection renews the suppression
        camera.capture({QStringLiteral("KNOWN")});
    }
    EXPECT_EQ(handled, QStringList({"KNOWN"}));
    EXPECT_EQ(session.status().key, QStringLiteral("camera_scan_added"));
    EXPECT_EQ(session.status().parameterValue, QStringLiteral("Latte"));
    EXPECT_FALSE(session.status().isError);
    EXPECT_EQ(clicks, 1);

    // The last detection was at 2000 and this one comes at 3500, so the gap of 1500 is enough for
    // a second lookup.
    now += 1500; // out of view long enough
    camera.capture({QStringLiteral("KNOWN")});
    now += 10;
    camera.capture({QStringLiteral("NOPE")}); // a different code at once
    now += 10;
    camera.capture({QStringLiteral("SHARED")});
    EXPECT_EQ(handled, QStringList({"KNOWN", "KNOWN", "NOPE", "SHARED"}));
    EXPECT_EQ(session.status().key, QStringLiteral("scan_choose_variation"));
    EXPECT_TRUE(session.status().isError);
    // NOPE was looked up just 20 earlier, yet the status changes back to it. SHARED came in
    // between, and a code is held back only while it directly follows itself.
    now += 10;
    camera.capture({QStringLiteral("NOPE")});
    EXPECT_EQ(session.status().key, QStringLiteral("camera_scan_unknown"));
    EXPECT_EQ(session.status().parameterValue, QStringLiteral("NOPE"));

    // Going inactive stops the camera and coming back starts it again. Closing adds a release but
    // no further stop, as the call list shows.
    session.onApplicationActive(false);
    session.onApplicationActive(true);
    session.close();
    camera.capture({QStringLiteral("LATE")});
    EXPECT_EQ(handled.last(), QStringLiteral("NOPE")) << "nothing after closing";
    EXPECT_EQ(camera.calls, QStringList({"start", "stop", "start", "release"}));
}

TEST(CameraScanSessionTest, ARefusedPermissionIsNotRestartedByLifecycleChanges)
{
    FakeCameraScanner camera;
    // Must be set before the session exists, because the session starts the camera by itself. That
    // first start is still recorded; after it, neither the stop nor the restart happens.
    camera.error_ = CameraScanner::Error::permissionDenied;
    CameraScanSession session(camera, [](const QString &) { return BarcodeLookup{}; }, [] { return qint64(0); });
    session.onApplicationActive(false);
    session.onApplicationActive(true);
    EXPECT_EQ(camera.calls, QStringList({"start"}));
}

TEST(ScannerTextTest, PrintableCharactersAndNormalisedCodes)
{
    struct Case {
        QString text;
        bool printable;
    };
    // Printable means exactly one character that is neither a control nor a private-use one.
    // U+1F600 takes two UTF-16 units but is one character, so it passes, while "ab" has the same
    // length and does not.
    for (const auto &[text, printable] : {Case{"a", true}, Case{"\u0661", true}, Case{"", false}, Case{"ab", false},
                                          Case{"\t", false}, Case{"\u007F", false}, Case{"\u0085", false},
                                          Case{"\uE000", false}, Case{QString::fromUcs4(U"\U0001F600"), true},
                                          Case{QString::fromUcs4(U"\U000F0001"), false}})
        EXPECT_EQ(BarcodeScannerService::printableCharacter(text).has_value(), printable) << text.toStdString();
    // Blanks around the code go, letters become capitals, and digits of both Arabic scripts become
    // ASCII digits.
    EXPECT_EQ(BarcodeScannerService::normalizeCode(QStringLiteral("  ab\u0661\u0662\u06F3 ")), QStringLiteral("AB123"));
}

TEST(ProductImageTest, InitialsColoursAndDecodeWidths)
{
    struct Initials {
        QString name, initials;
    };
    // The first two words that contain a letter or digit give the initials, and leading signs are
    // skipped: "#1 special" gives "1S". A name made of dashes gives none.
    for (const auto &[name, initials] : {Initials{"  green   tea  bags ", "GT"}, Initials{"#1 special", "1S"},
                                         Initials{"-- ---", ""}, Initials{"\u0642\u0647\u0648\u0629 \u0639\u0631\u0628\u064A\u0629", "\u0642\u0639"}})
        EXPECT_EQ(ProductImageFallback::initials(name), initials) << name.toStdString();
    // The seed is trimmed and decides alone; the differing names "a" and "b" have no influence
    // while it is not blank.
    EXPECT_EQ(ProductImageFallback::paletteIndex(QStringLiteral("7"), QStringLiteral("a")),
              ProductImageFallback::paletteIndex(QStringLiteral(" 7 "), QStringLiteral("b")));
    EXPECT_EQ(ProductImageFallback::paletteIndex(QStringLiteral("  "), QStringLiteral("Tea")),
              ProductImageFallback::paletteIndex(QStringLiteral("Tea"), QStringLiteral("x")))
        << "a blank seed falls back to the name";
    // FNV-1a of "a": 0xE40C292C, modulo 10.
    EXPECT_EQ(ProductImageFallback::paletteIndex(QStringLiteral("a"), {}), int(0xE40C292Cu % 10));
    // Keep these as references. The check below compares addresses to show that a second call
    // returns the same object, which a copy would defeat.
    const auto &light = placeholderTones(3, Brightness::light);
    const auto &dark = placeholderTones(3, Brightness::dark);
    EXPECT_NE(light.container, dark.container);
    EXPECT_EQ(&placeholderTones(3, Brightness::light), &light) << "worked out once";

    struct Width {
        double bound, ratio;
        int decoded;
    };
    // Bound times ratio is rounded up to a multiple of 64: 220 x 2 = 440 becomes 448. A ratio of 0
    // counts as 1, so 44 becomes 64. A bound of zero or infinity gives 0.
    for (const auto &[bound, ratio, decoded] : {Width{220, 1, 256}, Width{220, 2, 448}, Width{44, 0, 64}, Width{0, 1, 0},
                                                Width{std::numeric_limits<double>::infinity(), 1, 0}})
        EXPECT_EQ(ProductImageLoader::decodeWidthFor(bound, ratio), decoded) << bound << " x " << ratio;
}

TEST(ProductImageTest, AFailedPictureEndsOnTheLetteredTile)
{
    ProductImageLoader loader([] { return std::shared_ptr<HttpService>(); });
    const QString url = QStringLiteral("http://127.0.0.1:9/none.png"); // nothing listens on port 9
    EXPECT_EQ(loader.request(url, 256), ProductImageLoader::State::loading);
    EXPECT_EQ(loader.request(url, 256), ProductImageLoader::State::loading);
    EXPECT_EQ(loader.requestCount(), 1) << "one request per picture and width";
    // Asking again is also how the state is read, so the wait repeats the same url and width.
    EXPECT_TRUE(spinUntil([&] { return loader.request(url, 256) == ProductImageLoader::State::failed; }, 10000));
}

// Pictures come through the application's client, at the width they are shown at; a picture over
// the size limit or bytes that are no picture end on the lettered tile.
TEST(ProductImageTest, PicturesLoadThroughTheClientAndBadOnesFail)
{
    LoopbackClient loopback;
    ASSERT_TRUE(loopback.startLoopback());
    TestBackend &backend = loopback.backend;
    // The loader's function below captures this pointer by value, which keeps the client alive as
    // long as the loader may ask for it.
    const std::shared_ptr<HttpService> http = loopback.http;
    QImage picture(300, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // Eight MiB and one byte: a picture header followed by more than the loader takes.
    const QByteArray huge = png + QByteArray(8 * 1024 * 1024 + 1 - png.size(), '\0');
    backend.on("GET", QStringLiteral("img/p.png"), ScriptedReply::text(png, 200, "image/png"));
    // Status and content type both claim a picture, so the loader can reject this reply only by
    // its bytes.
    backend.on("GET", QStringLiteral("img/broken.png"), ScriptedReply::text("<html>", 200, "image/png"));
    backend.on("GET", QStringLiteral("img/huge.png"), ScriptedReply::text(huge, 200, "image/png"));
    const QString base = backend.baseUrl().toString();

    ProductImageLoader loader([http] { return http; });
    const QString good = base + QStringLiteral("img/p.png");
    EXPECT_EQ(loader.request(good, 128), ProductImageLoader::State::loading);
    ASSERT_TRUE(spinUntil([&] { return loader.request(good, 128) == ProductImageLoader::State::loaded; }, 10000));
    // The picture is 300 x 150, so at width 128 the height follows as 128 x 150 / 300 = 64.
    EXPECT_EQ(loader.image(good, 128).size(), QSize(128, 64));
    for (const char *bad : {"img/broken.png", "img/huge.png"}) {
        const QString url = base + QString::fromLatin1(bad);
        loader.request(url, 128);
        EXPECT_TRUE(spinUntil([&] { return loader.request(url, 128) == ProductImageLoader::State::failed; }, 10000))
            << bad;
        EXPECT_TRUE(loader.image(url, 128).isNull()) << bad;
    }
}

} // namespace
} // namespace quillomar::test
