// Pictures from outside the back-end come through the application's client: decoded when they
// arrive, a client error for everything else, and never with the session token.
#include "networking/http_test_helpers.h"

#include <QBuffer>
#include <QImage>

namespace quillomar::test {
namespace {

// Encodes a one-colour picture of the given size in memory, so the tests need no picture file. The
// test uses the byte count as well as the bytes: one case sets its limit to png.size() - 1, a
// single byte too few.
QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    // The buffer writes straight into png, which is declared before it and so outlives it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Shared by the coroutine and the waiting test. The image stays null unless the fetch succeeds.
struct Fetched {
    QImage image;
    std::optional<HttpClientError> error;
    bool done = false;
};

// Takes its arguments by value because a coroutine keeps its own copies across a suspension, while
// references could dangle. Only HttpClientError is caught: any other exception leaves done false,
// so the wait in the test runs into its limit and fails.
QCoro::Task<> fetchInto(std::shared_ptr<HttpService> http, QUrl url, int decodeWidth, RequestOptions options,
                        std::shared_ptr<Fetched> out)
{
    try {
        out->image = co_await http->fetchImage(std::move(url), decodeWidth, std::move(options));
    } catch (const HttpClientError &error) {
        out->error = error;
    }
    out->done = true;
}

using ImageFetchTest = BackendFixture;

TEST_F(ImageFetchTest, PicturesArriveDecodedAndEveryFaultIsAClientError)
{
    // Without a stored token, the check at the end that pictures carry no Authorization header
    // would prove nothing.
    storeToken(QStringLiteral("session-token"));
    const QByteArray png = pngOf(QSize(400, 200));
    backend.on("GET", QStringLiteral("pictures/wide.png"), ScriptedReply::text(png, 200, "image/png"));
    // Status and content type both promise a picture, so only decoding can turn this reply into an
    // error.
    backend.on("GET", QStringLiteral("pictures/broken.png"), ScriptedReply::text("no picture here", 200, "image/png"));
    backend.on("GET", QStringLiteral("pictures/gone.png"), ScriptedReply::text("gone", 404));
    backend.on("GET", QStringLiteral("pictures/cut.png"), ScriptedReply::text(png, 200, "image/png").cutOffAfterStart());
    const QString base = backend.baseUrl().toString();

    const struct {
        const char *what;
        QString url;
        // 0 asks for the full size. The 400 by 200 picture comes out as 100 by 50 at width 100,
        // keeping its shape, and stays 400 by 200 at width 800, since it is not enlarged.
        int decodeWidth;
        std::optional<qint64> maxBytes;
        // Also selects the outcome: a size means the fetch must succeed, an empty one that it must
        // end in an error.
        std::optional<QSize> size;
        // Any kind when empty.
        std::optional<HttpErrorKind> error;
    } cases[] = {
        {"whole", base + QStringLiteral("pictures/wide.png"), 0, {}, QSize(400, 200), {}},
        {"at the width shown", base + QStringLiteral("pictures/wide.png"), 100, {}, QSize(100, 50), {}},
        {"narrower than the width", base + QStringLiteral("pictures/wide.png"), 800, {}, QSize(400, 200), {}},
        {"larger than the limit", base + QStringLiteral("pictures/wide.png"), 0, png.size() - 1, {}, HttpErrorKind::Unknown},
        {"no picture", base + QStringLiteral("pictures/broken.png"), 0, {}, {}, HttpErrorKind::Unknown},
        {"not found", base + QStringLiteral("pictures/gone.png"), 0, {}, {}, HttpErrorKind::BadResponse},
        {"cut off", base + QStringLiteral("pictures/cut.png"), 0, {}, {}, {}},
        {"no http address", QStringLiteral("file:///etc/hostname"), 0, {}, {}, HttpErrorKind::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RequestOptions options;
        options.maxBodyBytes = c.maxBytes;
        // A fresh result for each case, so that the done flag of an earlier one cannot end the
        // wait.
        auto fetched = std::make_shared<Fetched>();
        auto running = fetchInto(http, QUrl(c.url), c.decodeWidth, options, fetched);
        ASSERT_TRUE(spinUntil([&] { return fetched->done; }, 10000));
        if (c.size) {
            EXPECT_FALSE(fetched->error.has_value());
            EXPECT_EQ(fetched->image.size(), *c.size);
        } else {
            ASSERT_TRUE(fetched->error.has_value());
            if (c.error)
                EXPECT_EQ(fetched->error->kind(), *c.error);
            EXPECT_TRUE(fetched->image.isNull());
        }
    }

    // The back-end's own requests carry the session; the pictures never do.
    await(http->get(QStringLiteral("connector/api/user")));
    ASSERT_TRUE(backend.lastRequest("GET", QStringLiteral("connector/api/user"))->header("Authorization").has_value());
    for (const RecordedRequest &request : backend.requests())
        if (request.path.startsWith(QStringLiteral("pictures/")))
            EXPECT_FALSE(request.header("Authorization").has_value()) << request.path.toStdString();
}

} // namespace
} // namespace quillomar::test
