/*
 * Subscribes listeners to an observable value and ends the subscriptions in different ways: by
 * destroying or replacing the handle, by cancelling it from another listener, and by freeing the
 * observable first. What the listeners recorded and the listener count show whether a subscription
 * still lives.
 */
#include "runtime/observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {
namespace {

TEST(ObservableTest, ASubscriptionLastsExactlyAsLongAsItsHandle)
{
    Observable<int> value(0);
    std::vector<int> seen;
    // Held in an optional so that the test can destroy the moved-from handle at a chosen moment,
    // while the subscription lives on in its new owner.
    std::optional<Observable<int>::Subscription> handle = value.subscribe([&](const int &v) { seen.push_back(v); });

    value.set(1);
    Observable<int>::Subscription moved = std::move(*handle);
    handle.reset(); // the moved-from handle ends nothing
    value.set(2);
    EXPECT_EQ(value.listenerCount(), 1);

    moved = Observable<int>::Subscription(); // replacing a handle ends its subscription
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(value.listenerCount(), 0);
}

TEST(ObservableTest, ListenerMayEndAnotherSubscriptionWhileBeingNotified)
{
    Observable<int> value(0);
    std::vector<int> later;
    // Declared before first because that listener captures it by reference. It is empty until
    // assigned below, after first, so first is notified earlier and can cancel it within the same
    // round.
    Observable<int>::Subscription second;
    Observable<int>::Subscription first = value.subscribe([&](const int &) { second.cancel(); });
    second = value.subscribe([&](const int &v) { later.push_back(v); });

    value.set(1);
    EXPECT_TRUE(later.empty()) << "ended before its turn in the same notification";
    EXPECT_FALSE(second.isActive());
}

TEST(ObservableTest, HandleMayOutliveTheObservable)
{
    auto value = std::make_unique<Observable<int>>(0);
    Observable<int>::Subscription handle = value->subscribe([](const int &) {});
    value.reset();
    handle.cancel(); // must not touch the freed observable
    EXPECT_FALSE(handle.isActive());
}

} // namespace
} // namespace quillomar
