// The local back-end's demo service as the application's repository speaks to it: a demo
// session on the sample business with its expiry, the business marked as a demo for that
// session only, and the deletion that ends the session, kept across a restart.
#include "../../src/backend/local_backend.h"

#include "features/demo/data/demo_repo.h"
#include "networking/http_interceptor.h"
#include "networking/http_service.h"
#include "support/async.h"

#include <QNetworkRequest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

class DemoSessionHeader final : public HttpInterceptor {
public:
    QByteArray value;
    void onRequest(QNetworkRequest &request, const HttpRequest &) override
    {
        if (!value.isEmpty())
            request.setRawHeader("Authorization", value);
    }
};

TEST(DemoBackendTest, StartsADemoThatSeesItsFlagAndIsDeletedOnce)
{
    QTemporaryDir dir;
    backend::LocalBackendOptions options;
    options.databasePath = dir.filePath(QStringLiteral("demo.sqlite"));
    options.productCount = 20;
    options.demoHours = 72;
    auto server = std::make_unique<backend::LocalBackend>(options);
    ASSERT_TRUE(server->listen());
    auto http = std::make_shared<HttpService>(QUrl(server->origin().toString() + QStringLiteral("/public/")));
    auto session = std::make_shared<DemoSessionHeader>();
    http->addInterceptor(session);
    http->start();
    DemoRepoImpl repo(http);

    auto started = runTask(repo.startDemo(QStringLiteral("device-1"), QStringLiteral("en")));
    ASSERT_TRUE(started) << started.errorMessage().toStdString();
    const DemoStartResult demo = started.value();
    ASSERT_TRUE(demo.session.expiresAt);
    const qint64 hoursLeft = QDateTime::currentDateTimeUtc().secsTo(*demo.session.expiresAt) / 3600;
    EXPECT_GE(hoursLeft, 71);
    EXPECT_LE(hoursLeft, 72);

    // Deleting needs the demo's own session.
    EXPECT_FALSE(runTask(repo.deleteDemoAccount()));
    session->value = demo.loginResponse.sessionToken().toLatin1();
    const HttpResponse details = runTask(http->get(QStringLiteral("connector/api/business-details")));
    EXPECT_EQ(details.data["data"]["is_demo"], true);
    EXPECT_EQ(details.data["data"]["id"], demo.session.businessId);

    // The session outlives a restart of the program, and the deletion ends it for good.
    http.reset();
    server.reset();
    server = std::make_unique<backend::LocalBackend>(options);
    ASSERT_TRUE(server->listen());
    http = std::make_shared<HttpService>(QUrl(server->origin().toString() + QStringLiteral("/public/")));
    http->addInterceptor(session);
    http->start();
    DemoRepoImpl again(http);
    EXPECT_TRUE(runTask(again.deleteDemoAccount()));
    EXPECT_FALSE(runTask(again.deleteDemoAccount()));

    session->value.clear();
    struct Case {
        const char *name;
        nlohmann::ordered_json body;
    };
    for (const Case &c : {Case{"no device", {{"language", "en"}}}, Case{"blank device", {{"device_id", " "}, {"language", "en"}}}}) {
        try {
            runTask(http->post(QStringLiteral("connector/api/pos/demo"), c.body));
            ADD_FAILURE() << c.name;
        } catch (const HttpClientError &error) {
            EXPECT_EQ(error.statusCode(), 422) << c.name;
        }
    }
}

} // namespace
} // namespace quillomar::test
