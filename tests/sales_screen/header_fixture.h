/*
 * Sets up the surroundings the header and sales screen tests share: a temporary box file,
 * in-memory preferences, a fake back-end reached over loopback, and a real drawer controller.
 * SetUp() builds these and stores the records; openHeader() then creates the controller, whose
 * callbacks write to the fixture's lists instead of opening screens. Tests steer it through the
 * cart, the boxes, drawer->state and the server, and read the recorders after draining the event
 * bus. TearDown() takes everything apart from the header downwards, since each layer uses the ones
 * below it.
 */
#pragma once

#include "support/test_backend.h"
#include "binding/box_table.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/user_model.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/window_modes.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/data/shift_drawer_api.h"
#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <nlohmann/json.hpp>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace quillomar::header_test {

// Records what the header asked of the window manager.
class FakeWindowModes final : public WindowModes {
public:
    QCoro::Task<> setFullScreen(bool on) override
    {
        fullScreen = on;
        calls << (on ? QStringLiteral("fullScreen") : QStringLiteral("leaveFullScreen"));
        co_return;
    }
    QCoro::Task<> setAlwaysOnTop(bool on) override
    {
        onTop = on;
        calls << (on ? QStringLiteral("onTop") : QStringLiteral("notOnTop"));
        co_return;
    }
    QCoro::Task<> maximize() override
    {
        calls << QStringLiteral("maximize");
        maximized = true;
        co_return;
    }
    // Keeps the order of the calls, while the flags below keep just the last value.
    QStringList calls;
    bool fullScreen = false;
    bool onTop = false;
    bool maximized = false;
};

// A signed-in cashier (user 42 of business 7) with the branches "3" (Harbour) and "4" (Market),
// a real shift drawer over the box file and a fake back-end, the cart as the invoice panel keeps
// it, and a recorder of alerts and published checkout availability.
class HeaderTest : public ::testing::Test, public test::LoopbackClient {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The registry is one instance for the whole process, so services left by an earlier test
        // go first.
        ServiceRegistry::instance().reset();
        preferences = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(preferences);
        test::runTask(openBoxDatabase(dir.filePath(QStringLiteral("db")), protectedStore));
        ASSERT_TRUE(startLoopback());
        // Changes the receive timeout alone and keeps the others. A silent server then fails a
        // request after 300 ms instead of holding up the test.
        auto timeouts = http->defaultTimeouts();
        timeouts.receive = std::chrono::milliseconds(300);
        http->setDefaultTimeouts(timeouts);
        // Registered, so that code which looks the cart up in the registry sees the same lines as
        // the callbacks below.
        orders = ServiceRegistry::instance().putPermanent<InvoiceOrdersController>(
            std::make_shared<InvoiceOrdersController>());
        // The drawer asks the same question about the cart as the header does: any line means an
        // open invoice. The id source counts id-1, id-2 and so on, which keeps ids distinct and
        // repeatable within a test.
        drawer = std::make_shared<ShiftDrawerController>(
            []() -> QCoro::Task<> { co_return; }, [this] { return !orders->orders().empty(); },
            std::make_shared<ShiftDrawerRepository>([]() -> Box & { return PosBoxManager::shiftDrawerBox(); },
                                                    std::make_shared<NetworkShiftDrawerApi>(http), Clock::current(),
                                                    [this] { return QStringLiteral("id-%1").arg(++ids); }));
        storeBranch("3", "Harbour");
        storeBranch("4", "Market");
        storeUser();
        storeBusiness();
        // Events arrive on a later turn, so a test calls drainEvents() before it reads published
        // or logOuts.
        posted = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            if (const auto *status = std::get_if<pos_event::OnUserClockStatusChanged>(&event))
                published.push_back(status->isClockedIn);
            if (std::holds_alternative<pos_event::OnLogOut>(event))
                ++logOuts;
        });
    }
    void TearDown() override
    {
        // The server re-check the header started runs on its own: let it end while the
        // back-end, the client and the clock still exist.
        server.setOffline(false);
        if (header)
            test::runTask(header->recheckRegisterBeforePrompt(std::chrono::seconds(2)));
        // The header goes before the drawer it was given, and the queue is emptied while the
        // listener is still subscribed.
        header.reset();
        test::drainEvents();
        posted.cancel();
        ServiceRegistry::instance().reset();
        drawer.reset();
        stopLoopback();
        // Closed after the header and the drawer are gone, as both read from these boxes.
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    static void storeBranch(const char *id, const char *name)
    {
        auto location = std::make_shared<BusinessLocation>();
        location->id = QString::fromLatin1(id);
        location->name = QString::fromLatin1(name);
        location->businessId = QStringLiteral("7");
        PosBoxManager::businessLocationBox().put(BoxKey(QString::fromLatin1(id)), location);
    }
    static void storeUser()
    {
        auto user = std::make_shared<UserModel>();
        user->id = 42;
        user->businessId = QStringLiteral("7");
        user->surname = QStringLiteral("Ms");
        user->firstName = QStringLiteral("Lina");
        user->lastName = QStringLiteral("Haddad");
        PosBoxManager::userBox().put(BoxKey(42), user);
    }
    // Writes under key 7 on each call, so a second call replaces the whole record and an argument
    // left out returns to its default. A header already open shows the new record after
    // refreshSession().
    static void storeBusiness(std::optional<QString> shortcuts = std::nullopt,
                              std::optional<QString> settings = std::nullopt, bool demo = false)
    {
        auto details = std::make_shared<BusinessDetailsModel>();
        details->id = 7;
        details->name = QStringLiteral("North Star Cafe");
        details->currency = std::make_shared<Currency>();
        details->keyboardShortcuts = std::move(shortcuts);
        details->posSettingsRaw = std::move(settings);
        details->isDemo = demo;
        PosBoxManager::businessDetailsBox().put(BoxKey(7), details);
    }

    // Builds the controller as the binding does, with the test's screens, and runs its first
    // refresh to the end.
    void openHeader()
    {
        ControlAppbarController::Screens screens;
        screens.windowModes = windowModes;
        screens.alert = [this](const QString &key, bool error) { alerts << (error ? QStringLiteral("error:") : QStringLiteral("warning:")) + key; };
        // Notes the id before it throws, so a failed change is recorded as well.
        screens.locationChanged = [this](const QString &id) {
            catalogueTold << id;
            if (catalogueFails)
                throw std::runtime_error("catalogue could not reload");
        };
        // Evaluated anew at each question, so a line added after openHeader() counts at once.
        screens.activeInvoice = [this] { return !orders->orders().empty(); };
        screens.registerDialog = [this]() -> QCoro::Task<> { dialogs << QStringLiteral("register"); co_return; };
        screens.openRegisterDialog = [this]() -> QCoro::Task<> { dialogs << QStringLiteral("openRegister"); co_return; };
        header = std::make_shared<ControlAppbarController>(std::make_shared<BusinessLocationRepoImpl>(), drawer, screens);
        // The initialise step starts watching the drawer and refreshes on its own; the second
        // refresh is awaited so that the test starts from a settled header.
        header->onInit();
        test::runTask(header->refreshSession());
        // Lets the register check end here, so that its answer does not arrive among the states a
        // test sets by hand.
        test::runTask(header->recheckRegisterBeforePrompt(std::chrono::seconds(2)));
        test::drainEvents();
    }

    // The line has no product and no price: it makes the invoice count as open while the total
    // stays 0.00. Each line gets the same uuid, so a second call would put two lines with one id
    // in the cart.
    void addCartLine()
    {
        OrderModel line;
        line.uuid = QStringLiteral("line-1");
        line.quantity = 1;
        orders->orders.update([&](auto &lines) { lines.push_back(line); });
    }
    void clearCart() { orders->orders.set({}); }

    // A drawer state of the bound identity with this drawer status.
    ShiftDrawerState stateWith(DrawerStatus status, bool checked = true) const
    {
        // Starts from the current state, so the identity follows the branch now bound; the fixed
        // identity with branch "3" serves when the drawer has no state yet.
        ShiftDrawerState state = drawer->state() ? *drawer->state()
                                                 : ShiftDrawerState::initial({QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("3")});
        state.drawerStatus = status;
        // Tests that need a signed-in shift set it on the returned copy.
        state.attendanceStatus = AttendanceStatus::signedOut;
        if (checked)
            state.registerCheckedAt = QDateTime::currentDateTime();
        return state;
    }

    // A missing value and one that is not text both come back as an empty string.
    QString storedBranch() const
    {
        const auto value = preferences->read(PreferenceKeys::userBusinessLocation);
        return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
    }

    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeyValueStore> preferences;
    std::shared_ptr<InMemoryProtectedStore> protectedStore = test::newProtectedStore();
    // The business and user ids must match those of storeUser() and storeBusiness(), because the
    // drawer's identity is made from them.
    test::ShiftBackendFake server{backend, QStringLiteral("7"), QStringLiteral("42")};
    std::shared_ptr<InvoiceOrdersController> orders;
    std::shared_ptr<ShiftDrawerController> drawer;
    std::shared_ptr<FakeWindowModes> windowModes = std::make_shared<FakeWindowModes>();
    std::shared_ptr<ControlAppbarController> header;
    int ids = 0;
    QStringList alerts;
    QStringList catalogueTold;
    QStringList dialogs;
    bool catalogueFails = false;
    std::vector<bool> published;
    int logOuts = 0;
    // The listener captures this, so TearDown() cancels it before the fixture goes away.
    BusSubscription posted;
};

} // namespace quillomar::header_test
