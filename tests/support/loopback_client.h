#pragma once

// The test back-end on the loopback address and the application's HTTP client pointed at it:
// what every test of something that talks to the back-end sets up first.
//
//   class MyTest : public StoreFixture, public LoopbackClient {
//       void SetUp() override { StoreFixture::SetUp(); ASSERT_TRUE(startLoopback()); }
//       void TearDown() override { stopLoopback(); StoreFixture::TearDown(); }
//   };
//
// As a base the server outlives every member of the fixture that holds the client.

#include "support/test_backend.h"
#include "networking/http_service.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillomar::test {

class LoopbackClient {
public:
    // Listens on 127.0.0.1 and starts a client whose base address is the server's.
    [[nodiscard]] ::testing::AssertionResult startLoopback()
    {
        if (!backend.listen())
            return ::testing::AssertionFailure() << "the test back-end cannot listen on 127.0.0.1";
        http = std::make_shared<HttpService>(backend.baseUrl());
        http->start();
        return ::testing::AssertionSuccess();
    }
    // Drops the fixture's hold on the client and lets what it queued run, so that nothing of
    // it reaches the stores a later step closes.
    void stopLoopback()
    {
        http.reset();
        drainEvents();
    }

    TestBackend backend;
    std::shared_ptr<HttpService> http;
};

// A test that needs nothing else.
class LoopbackClientTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override { ASSERT_TRUE(startLoopback()); }
    void TearDown() override { stopLoopback(); }
};

} // namespace quillomar::test
