#pragma once

#include "packages/cache_storage/key_value_store.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/watched_clock.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillomar::test {

// What a request ended with: a reply or a client error (anything else is kept as well).
struct CallResult {
    std::optional<HttpResponse> response;
    std::optional<HttpClientError> error;
    std::exception_ptr other;
    bool done = false;
};

inline QCoro::Task<> collectInto(QCoro::Task<HttpResponse> task, std::shared_ptr<CallResult> out)
{
    try {
        out->response = co_await std::move(task);
    } catch (const HttpClientError &error) {
        out->error = error;
    } catch (...) {
        out->other = std::current_exception();
    }
    out->done = true;
}

// After the server has a request: the client learns that its request left from the network
// thread, later; until then it is still connecting, whose own limit a clock moved on now would
// meet first. Its request's watch sets its timer once more when it moves on to the answer.
inline void waitForTheClientToSeeItsRequestLeave(const WatchedClock &clock)
{
    ASSERT_TRUE(spinUntil([&] { return clock.aTimerWasSet(2); }, 30000)) << "the client never saw its request leave";
}

// Runs a request to its end. The limit only keeps a broken test from hanging: a large reply on
// a loaded machine may take many seconds.
inline CallResult await(QCoro::Task<HttpResponse> task, int limitMs = 60000)
{
    auto result = std::make_shared<CallResult>();
    auto runner = collectInto(std::move(task), result);
    EXPECT_TRUE(spinUntil([&] { return result->done; }, limitMs)) << "request did not finish";
    return *result;
}

// A test back-end, a started client pointed at it, and an empty in-memory preference store.
class BackendFixture : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        store = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store);
        ASSERT_TRUE(startLoopback());
    }
    void TearDown() override
    {
        stopLoopback();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    void storeToken(const QString &token) { runTask(store->write(QStringLiteral("token"), token.toStdString())); }

    std::shared_ptr<InMemoryKeyValueStore> store;
};

} // namespace quillomar::test
