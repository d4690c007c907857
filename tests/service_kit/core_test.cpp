// The kit's core: one-time start, the state errors, the clients' headers and bodies against the
// test back-end, the tracking values from the kit's box with the legacy box's migration, and
// the analytics entry point.

#include "kit/analytics/vantorelle_analytics.h"
#include "kit/core/vantorelle_client.h"
#include "kit/core/vantorelle_errors.h"
#include "kit/core/vantorelle_identity.h"
#include "kit/vantorelle.h"
#include "networking/http_service.h"
#include "service/telemetry/telemetry_backend.h"
#include "service_kit/kit_fixture.h"

#include <QFile>
#include <QStandardPaths>

namespace quillomar::kit_test {
namespace {

using test::runTask;

// Fixture for tests that look at what the kit's clients put on the wire. Its helper needs a
// started core, because client() gives null until the core is configured.
class KitCore : public KitTest {
protected:
    // Sends one request through the version-1 client and gives what the back-end received.
    test::RecordedRequest sendV1(HttpRequest request)
    {
        // Earlier requests are dropped first, so the count below and the last entry both belong to
        // this call.
        backend.clearRequests();
        runTask(VantorelleCore::client()->v1().send(std::move(request)));
        // An ASSERT would not compile here, since it returns without a value and this method has
        // one to give.
        EXPECT_EQ(backend.requests().size(), 1u);
        // Returned as a copy, so the result outlives the clearing at the next call.
        return backend.requests().back();
    }
};

TEST_F(KitCore, TheProgramsReportingAdapterLeavesTheKitDormant)
{
    SdkTelemetryBackend adapter;
    // A usable key is passed on purpose: the answer is still false, so it is not a missing key
    // that keeps the kit asleep.
    EXPECT_FALSE(runTask(adapter.startVantorelle(kKey)));
    runTask(adapter.sendVantorelle(QStringLiteral("sale_completed")));
    // Neither the refused start nor the event after it may configure the core as a side effect.
    EXPECT_FALSE(VantorelleCore::isConfigured());
    EXPECT_FALSE(Vantorelle::isReady());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(KitCore, InitialisesOnceAndAnswersTrueEachTime)
{
    EXPECT_FALSE(VantorelleCore::isConfigured());
    EXPECT_TRUE(runTask(Vantorelle::initialize()));
    // Kept to compare identity later. A second start that built a new client would still answer
    // true, and only the pointer would show it.
    const auto client = VantorelleCore::client();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(runTask(Vantorelle::initialize()));
    EXPECT_EQ(VantorelleCore::client(), client) << "the core is configured once";
    EXPECT_TRUE(Vantorelle::isReady());
    EXPECT_NO_THROW(Vantorelle::requireInitialized());

    const VantorelleConfig &config = VantorelleCore::config();
    // initialize() takes no arguments, so the key and the origin come from the settings object in
    // the service registry.
    EXPECT_EQ(config.apiKey, kKey);
    EXPECT_FALSE(config.debug);
    // Both clients share one origin and differ in the version part. A request path of "feedback"
    // on this one becomes /api/v1/feedback.
    EXPECT_EQ(client->v1().baseUrl().toString(), backend.origin().toString() + QStringLiteral("/api/v1/"));
    EXPECT_EQ(client->v2().baseUrl().toString(), backend.origin().toString() + QStringLiteral("/api/v2/"));
}

TEST_F(KitCore, StateErrorsNameWhatIsMissing)
{
    // Catches state errors and nothing else. Another exception type leaves the lambda and fails
    // the test, so a wrong error cannot pass as a message.
    const auto messageOf = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const VantorelleStateError &error) {
            return error.message();
        }
        return QStringLiteral("no error");
    };
    // Before anything: the core's message, not the modules'.
    EXPECT_EQ(messageOf([] { Vantorelle::requireInitialized(); }), VantorelleCore::kNotInitialized);
    EXPECT_EQ(messageOf([] { VantorelleCore::config(); }),
              QStringLiteral("VantorelleCore is not initialized. Call VantorelleCore.initialize() first."));
    // The core alone: the modules' message.
    runTask(VantorelleCore::initialize());
    // The same call as before now gives another message, since the core is ready and the modules
    // on top of it are not.
    EXPECT_EQ(messageOf([] { Vantorelle::requireInitialized(); }),
              QStringLiteral("Vantorelle modules are not ready. Call Vantorelle.initialize() first."));
    // Opening a page before the start fails with the same errors and shows nothing.
    bool pushed = false;
    VantorellePush push = [&pushed](QWidget *page) -> QCoro::Task<> {
        pushed = true;
        delete page;
        co_return;
    };
    // The core is configured by now, which shows that pages need the full start and not just the
    // core.
    EXPECT_THROW(runTask(Vantorelle::openFeedback(push, VantorelleTheme{})), VantorelleStateError);
    EXPECT_THROW(runTask(Vantorelle::openApps(push, VantorelleTheme{})), VantorelleStateError);
    // Stays false because the error comes before any page is handed over.
    EXPECT_FALSE(pushed);
}

TEST_F(KitCore, AnInsecureOriginFailsTheStartAndLeavesTheCoreUnconfigured)
{
    // Replaces the registered settings before the start reads them. The key is valid, so the plain
    // http origin is the one reason to fail.
    ServiceRegistry::instance().putPermanent(std::make_shared<VantorelleSettings>(
        VantorelleSettings{kKey, QUrl(QStringLiteral("http://kit.example.com"))}));
    EXPECT_THROW(runTask(Vantorelle::initialize()), InsecureBaseUrlError);
    // The failure must leave no half-built state: not configured, and no client either.
    EXPECT_FALSE(VantorelleCore::isConfigured());
    EXPECT_EQ(VantorelleCore::client(), nullptr);

    // The analytics turns the same failure into false with a debug line.
    DebugLines debug;
    VantorelleAnalytics analytics;
    EXPECT_FALSE(runTask(analytics.initialize()));
    EXPECT_FALSE(analytics.isReady());
    // The recorder was created after the first failure, so the single line counted here comes from
    // the analytics.
    EXPECT_EQ(debug.lines().size(), 1);
}

TEST_F(KitCore, AnalyticsSendsNothingAndSaysWhenNotReady)
{
    DebugLines debug;
    VantorelleAnalytics analytics;
    // Sending before the start neither throws nor queues anything visible; it leaves a debug line.
    runTask(analytics.sendEvent(QStringLiteral("sale_completed")));
    EXPECT_TRUE(debug.contains(QStringLiteral("VantorelleAnalytics not initialized")));

    EXPECT_TRUE(runTask(analytics.initialize()));
    EXPECT_TRUE(VantorelleCore::isConfigured()) << "the analytics configures the core when needed";
    // The line count is taken after the start, so the next check shows that this second event was
    // accepted without complaint.
    const int before = debug.lines().size();
    runTask(analytics.sendEvent(QStringLiteral("sale_completed")));
    EXPECT_EQ(debug.lines().size(), before);
    EXPECT_TRUE(backend.requests().empty()) << "no event leaves the process";
}

// One request to send and what must arrive. The optional fields carry meaning when empty, as
// described at each of them.
struct TrackingCase {
    const char *name;
    // Held as JSON and not as text, so that a case can store a number such as 42. Empty leaves the
    // key out of the box.
    std::optional<nlohmann::json> stored;   // under "attribution_id"
    QByteArray method;
    std::optional<nlohmann::ordered_json> body;
    // Empty means that neither header may be present.
    std::optional<QByteArray> expectedAttribution; // both header forms
    // Empty means a body of no bytes, which is not the same as an empty object: a POST without a
    // body is expected to arrive as {}.
    std::optional<nlohmann::ordered_json> expectedBody;
};

TEST_F(KitCore, RequestsCarryTheKeyAndTheTrackingValues)
{
    const QByteArray T = "attr-42";
    // Tracking values go under the body's own. With "attr-42" stored, {"content":"hi"} gains
    // attribution_id, while a body that already holds "mine" keeps it. A list has no keys to add
    // to and stays [1,2], and a GET carries the value in its headers alone.
    const std::vector<TrackingCase> cases{
        {"nothing stored, POST without body", std::nullopt, "POST", std::nullopt, std::nullopt,
         nlohmann::ordered_json::object()},
        {"nothing stored, GET", std::nullopt, "GET", std::nullopt, std::nullopt, std::nullopt},
        {"stored, POST without body", "attr-42", "POST", std::nullopt, T, nlohmann::ordered_json{{"attribution_id", "attr-42"}}},
        {"stored, map body keeps its own values", "attr-42", "PUT",
         nlohmann::ordered_json{{"content", "hi"}, {"attribution_id", "mine"}}, T,
         nlohmann::ordered_json{{"attribution_id", "mine"}, {"content", "hi"}}},
        {"stored, map body gains it", "attr-42", "POST", nlohmann::ordered_json{{"content", "hi"}}, T,
         nlohmann::ordered_json{{"attribution_id", "attr-42"}, {"content", "hi"}}},
        {"stored, list body unchanged", "attr-42", "POST", nlohmann::ordered_json::array({1, 2}), T,
         nlohmann::ordered_json::array({1, 2})},
        {"stored, GET stays without body", "attr-42", "GET", std::nullopt, T, std::nullopt},
        {"stored value not a text is absent", 42, "POST", std::nullopt, std::nullopt, nlohmann::ordered_json::object()},
    };
    // The boxes live in this database, so it is opened before the loop touches them.
    openAppDatabase();
    // A session of the application's own back-end never reaches the kit's.
    runTask(Vantorelle::initialize());
    for (const TrackingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Box &prefs = box(VantorelleIdentity::kPrefsBox);
        // Empties the box so that the value of one case is not still there in the next. The start
        // is done once, yet each request sees the newly stored value.
        prefs.clear();
        if (c.stored)
            prefs.putValue(VantorelleIdentity::kAttributionIdKey, *c.stored);
        HttpRequest request;
        request.method = c.method;
        request.path = QStringLiteral("feedback");
        request.body = c.body;
        const test::RecordedRequest sent = sendV1(request);
        EXPECT_EQ(sent.path, QStringLiteral("/api/v1/feedback"));
        EXPECT_EQ(sent.header("api-key"), std::optional<QByteArray>(kKey.toUtf8()));
        // The same value is expected under two spellings, with an underscore and with a hyphen.
        EXPECT_EQ(sent.header("attribution_id"), c.expectedAttribution);
        EXPECT_EQ(sent.header("attribution-id"), c.expectedAttribution);
        EXPECT_FALSE(sent.header("app_user_id").has_value());
        EXPECT_FALSE(sent.header("Authorization").has_value());
        if (c.expectedBody) {
            // Compares the serialised texts, so nested values and types count as well as the keys.
            EXPECT_EQ(sent.json().dump(), c.expectedBody->dump());
        } else {
            EXPECT_TRUE(sent.body.isEmpty()) << sent.body.toStdString();
        }
    }
    // The version-2 client carries the same.
    backend.clearRequests();
    // Sent without the helper, which is tied to the version-1 client; hence the separate clearing
    // and count.
    runTask(VantorelleCore::client()->v2().send(HttpRequest{"GET", QStringLiteral("apps"), std::nullopt, {}}));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests().back().path, QStringLiteral("/api/v2/apps"));
    EXPECT_EQ(backend.requests().back().header("api-key"), std::optional<QByteArray>(kKey.toUtf8()));
}

TEST_F(KitCore, TheLegacyBoxFillsOnlyTheMissingKeysAndStaysAsItWas)
{
    openAppDatabase();
    // The key "a" exists in both boxes with different values and attribution_id in the old box
    // alone, so one run shows both rules.
    box(VantorelleIdentity::kLegacyPrefsBox).putValue("a", "legacy-a");
    box(VantorelleIdentity::kLegacyPrefsBox).putValue("attribution_id", "legacy-attr");
    box(VantorelleIdentity::kPrefsBox).putValue("a", "current-a");

    // No migration is called by name: asking for the value is enough to bring it over from the old
    // box.
    EXPECT_EQ(runTask(VantorelleIdentity::getAttributionId()), std::optional<QString>(QStringLiteral("legacy-attr")));
    Box &prefs = box(VantorelleIdentity::kPrefsBox);
    // The current box wins where both have the key, so "current-a" is not replaced by "legacy-a".
    EXPECT_EQ(prefs.value("a"), std::optional<nlohmann::json>("current-a"));
    EXPECT_EQ(prefs.value("attribution_id"), std::optional<nlohmann::json>("legacy-attr"));
    Box &legacy = box(VantorelleIdentity::kLegacyPrefsBox);
    // Migration copies and does not move, so both entries are still in the old box.
    EXPECT_EQ(legacy.length(), 2);
    EXPECT_EQ(legacy.value("a"), std::optional<nlohmann::json>("legacy-a"));

    const VantorelleTrackingData tracking = runTask(VantorelleIdentity::getTrackingData());
    // The box now holds two keys, but "a" is not a tracking value and is left out.
    ASSERT_EQ(tracking.size(), 1u);
    EXPECT_EQ(tracking[0].first, QStringLiteral("attribution_id"));
    EXPECT_EQ(tracking[0].second, QStringLiteral("legacy-attr"));
}

TEST_F(KitCore, AnEmptyLegacyBoxCopiesNothing)
{
    openAppDatabase();
    EXPECT_EQ(runTask(VantorelleIdentity::getAttributionId()), std::nullopt);
    // Looking for a value must not write an empty or null entry in its place.
    EXPECT_TRUE(box(VantorelleIdentity::kPrefsBox).isEmpty());
    EXPECT_TRUE(runTask(VantorelleIdentity::getTrackingData()).empty());
}

TEST_F(KitCore, WithoutTheApplicationsDatabaseTheKitOpensOneInTheDocumentsFolder)
{
    // The test means something only when no database is open yet; otherwise the kit would use that
    // one.
    ASSERT_FALSE(PosBoxManager::isInitialized());
    EXPECT_EQ(runTask(VantorelleIdentity::getAttributionId()), std::nullopt);
    ASSERT_TRUE(PosBoxManager::isInitialized());
    // The folder holding the database file is compared with the documents folder, both as absolute
    // paths, so a different spelling of the path does not matter.
    EXPECT_EQ(QFileInfo(PosBoxManager::database().filePath()).absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
    EXPECT_TRUE(VantorelleCore::state().boxReady);
    // The database is process-wide and its file lies in a real folder. It is closed first and then
    // removed, since an open file cannot be deleted on every platform.
    PosBoxManager::closeDatabase();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/")
                  + QString::fromLatin1(PosBoxManager::kDatabaseFileName));
}

} // namespace
} // namespace quillomar::kit_test
