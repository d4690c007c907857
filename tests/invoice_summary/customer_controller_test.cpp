// The customer controller over a repository the test fills: default-customer rules, the
// picker's search, the selection kept across reloads, and the customer of a sale found among
// all contacts whatever the picker's last search.
#include "features/customer/data/model/customer_model.h"
#include "features/customer/data/repository/base_customer_repository.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillomar {
namespace {

// Filled by position in the tests: id, name, default flag, mobile, uuid. Fields left out at the
// end stay unset, which is not the same as an empty text.
struct ContactSpec {
    std::optional<std::int64_t> id;
    std::optional<QString> name;
    std::optional<QString> isDefault;
    std::optional<QString> mobile;
    std::optional<QString> modelUuid;
};

// Makes a new object on each call, so a contact stored again is equal by id or uuid but not by
// pointer, as after a real reload.
std::shared_ptr<const CustomerModel> makeContact(const ContactSpec &spec)
{
    auto contact = std::make_shared<CustomerModel>();
    contact->id = spec.id;
    contact->name = spec.name;
    contact->isDefault = spec.isDefault;
    contact->mobile = spec.mobile;
    contact->modelUuid = spec.modelUuid;
    return contact;
}

class ContactsBoxStandIn final : public BaseCustomerRepository {
public:
    Outcome<Customers, QString> getCustomers() const override
    {
        // A failure takes precedence over the stored contacts, so a test can set both and see
        // which one the controller follows.
        if (failRead)
            return Outcome<Customers, QString>::failure(QStringLiteral("box unreadable"));
        return stored;
    }
    Outcome<CustomerGroups, QString> getCustomerGroup() const override { return CustomerGroups{}; }
    QCoro::Task<Result> createCustomer(CustomerModel) override { co_return NoValue{}; }
    QCoro::Task<Result> updateCustomer(QString, CustomerModel) override { co_return NoValue{}; }
    QCoro::Task<Result> replayPendingCustomerUpdates() override
    {
        // Counted before the throw, so a failed replay is still seen as tried. The exception
        // travels in the task and comes out where the task is awaited.
        ++replays;
        if (throwOnReplay)
            throw std::runtime_error("network down");
        co_return NoValue{};
    }

    Customers stored;
    bool failRead = false;
    bool throwOnReplay = false;
    int replays = 0;
};

class CustomerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.onCustomerChanged = [this] { ++hookRuns; };
    }
    // Delivers the events that are still waiting, so they do not turn up in the next test.
    void TearDown() override { test::drainEvents(); }

    void store(std::initializer_list<ContactSpec> specs)
    {
        repository->stored.clear();
        for (const ContactSpec &spec : specs)
            repository->stored.push_back(makeContact(spec));
    }
    // A customer without a name gives a marker text, which cannot be confused with a contact whose
    // name is an empty string.
    QString selectedName() const { return controller.customer()->name.value_or(QStringLiteral("<empty>")); }

    std::shared_ptr<ContactsBoxStandIn> repository = std::make_shared<ContactsBoxStandIn>();
    CustomerController controller{repository};
    int hookRuns = 0;
};

TEST_F(CustomerControllerTest, DefaultCustomerRules)
{
    const auto walkIn = [](const char *flag) {
        return ContactSpec{1, QStringLiteral("Walk-In Customer"), QString::fromLatin1(flag)};
    };
    struct Case {
        const char *name;
        std::vector<ContactSpec> contacts;
        QString expected;
    };
    // The rules in order: the first contact flagged exactly true or 1, then the one named exactly
    // Walk-In Customer, then an empty customer. TRUE and yes do not count, and neither does a name
    // with other letter case or a second space.
    const std::vector<Case> cases = {
        {"flag true wins over walk-in", {walkIn("0"), {2, "B", "true"}}, "B"},
        {"flag 1", {walkIn("0"), {2, "B", "1"}}, "B"},
        {"flag TRUE is not default", {walkIn("0"), {2, "B", "TRUE"}}, "Walk-In Customer"},
        {"flag yes is not default", {walkIn("0"), {2, "B", "yes"}}, "Walk-In Customer"},
        {"first of two defaults in box order", {{3, "C", "1"}, {2, "B", "1"}}, "C"},
        {"walk-in name compared exactly", {{1, "walk-in customer", "0"}, {2, "Walk-In  Customer", "0"}}, "<empty>"},
        {"no contacts", {}, "<empty>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        repository->stored.clear();
        for (const ContactSpec &spec : c.contacts)
            repository->stored.push_back(makeContact(spec));
        // A blank customer is selected first, because a selection that is still among the contacts
        // survives a reload and would hide the default rule in the next case.
        controller.selectContact(std::make_shared<const CustomerModel>());
        controller._getContacts();
        EXPECT_EQ(selectedName(), c.expected);
    }
}

TEST_F(CustomerControllerTest, SearchMatchesNamesIgnoringCaseAndMobilesAsTyped)
{
    // The fourth contact has nothing but an id. Having no name, it is missing even from the result
    // of an empty search.
    store({{1, "John", std::nullopt, "+966500"}, {2, "JOANNA"}, {3, "Mary", std::nullopt, "0966"}, {4}});
    controller._getContacts();
    const auto names = [this] {
        QStringList result;
        for (const auto &contact : controller.customers())
            result << contact->name.value_or(QStringLiteral("?"));
        return result;
    };
    struct Case {
        QString search;
        QStringList expected;
    };
    // Mobiles match from their start: +96 finds +966500, but 96 finds nothing although both
    // numbers contain it. The search text is not trimmed, so a leading blank finds nobody.
    const std::vector<Case> cases = {
        {"jo", {"John", "JOANNA"}},
        {" jo", {}},
        {"+96", {"John"}},
        {"96", {}},
        {"", {"John", "JOANNA", "Mary"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        // Each search starts again from all contacts. Otherwise John could not be found right
        // after the search that left the list empty.
        controller.onSearchForCustomer(c.search);
        EXPECT_EQ(names(), c.expected);
    }
}

TEST_F(CustomerControllerTest, SelectionSurvivesReloadByIdentityAndGivesWayWhenTheContactIsGone)
{
    store({{1, "Walk-In Customer"}, {42, "Regular"}});
    controller._getContacts();
    controller.selectContact(repository->stored[1]);
    // Selecting contact 42 changed the customer and ran the hook, so the count starts again for
    // the reloads.
    hookRuns = 0;

    store({{1, "Walk-In Customer"}, {42, "Regular renamed"}});
    controller._getContacts();
    EXPECT_EQ(selectedName(), QStringLiteral("Regular renamed")) << "the fresh copy replaces the old one";
    // The contact has a new name and is a new object, but its id is still 42, so this is no change
    // of customer.
    EXPECT_EQ(hookRuns, 0);

    // Contact 42 is gone, so the default rule picks the walk-in customer, and that change runs the
    // hook once.
    store({{1, "Walk-In Customer"}});
    controller._getContacts();
    EXPECT_EQ(selectedName(), QStringLiteral("Walk-In Customer"));
    EXPECT_EQ(hookRuns, 1);
}

TEST_F(CustomerControllerTest, LocalContactIsStillSelectedAfterTheBackEndNumbersIt)
{
    // A contact made on the device has no id yet and is known by its uuid alone.
    store({{1, "Walk-In Customer"}, {std::nullopt, "New", std::nullopt, std::nullopt, "uuid-7"}});
    controller._getContacts();
    controller.selectContact(repository->stored[1]);

    // The same uuid now comes with id 99. The selection follows the uuid and takes the number
    // over.
    store({{1, "Walk-In Customer"}, {99, "New", std::nullopt, std::nullopt, "uuid-7"}});
    controller._getContacts();
    EXPECT_EQ(controller.customer()->id, 99);
}

TEST_F(CustomerControllerTest, FailedReadKeepsContactsAndSelection)
{
    store({{1, "Walk-In Customer"}, {2, "B"}});
    controller._getContacts();
    controller.selectContact(repository->stored[1]);
    repository->failRead = true;
    // The box is emptied as well, so a controller that took the failed read for an empty result
    // would lose its two contacts here.
    store({});
    controller._getContacts();
    EXPECT_EQ(controller.contacts().size(), 2u);
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
}

// A sale is made to the customer on screen even when the picker's last search hides it.
TEST_F(CustomerControllerTest, SelectedCustomerIsFoundAmongAllContactsWhateverTheLastSearch)
{
    store({{1, "Walk-In Customer"}, {2, "Zara", std::nullopt, std::nullopt, "uuid-2"},
           {std::nullopt, "Local", std::nullopt, std::nullopt, "uuid-3"}});
    controller._getContacts();
    controller.selectContact(repository->stored[1]);
    controller.onSearchForCustomer(QStringLiteral("walk"));
    ASSERT_EQ(controller.customers().size(), 1u) << "the picker's list no longer holds the selection";
    // The search for walk narrows the picker's list to one contact, while this lookup goes through
    // the full list and returns the stored object itself.
    EXPECT_EQ(controller.selectedContact(), repository->stored[1]);

    // A contact is found by the text of its id or by its uuid; the last key belongs to a contact
    // that has no id.
    for (const QString &key : {QStringLiteral("2"), QStringLiteral("uuid-2"), QStringLiteral("uuid-3")})
        EXPECT_NE(controller.findContact(key), nullptr) << key.toStdString();
    EXPECT_EQ(controller.findContact(QStringLiteral("uuid")), nullptr) << "no partial match";

    // Contact 77 can be selected without being among the loaded contacts, and the lookup then
    // gives null, so callers have to be ready for that.
    controller.selectContact(makeContact({77, "Unknown"}));
    EXPECT_EQ(controller.selectedContact(), nullptr);
}

TEST_F(CustomerControllerTest, HookRunsOnlyWhenTheIdentityChanges)
{
    store({{1, "Walk-In Customer"}, {2, "B"}});
    controller._getContacts();
    hookRuns = 0;
    // Another object with another name but the same id 1 counts as the same customer.
    controller.selectContact(makeContact({1, "Walk-In copy"}));
    EXPECT_EQ(hookRuns, 0);
    controller.selectContact(repository->stored[1]);
    EXPECT_EQ(hookRuns, 1);
    // Contact 2 was selected, so the reset changes the identity and makes the second run.
    controller.resetContact();
    EXPECT_EQ(hookRuns, 2);
}

TEST_F(CustomerControllerTest, RefreshReplaysThenReloadsEvenWhenTheReplayThrows)
{
    // The replay fails, yet the refresh must end normally and still load the contacts.
    repository->throwOnReplay = true;
    store({{2, "B", "1"}});
    test::runTask(controller.refreshCustomers());
    EXPECT_EQ(repository->replays, 1);
    // Nothing was loaded before the refresh, so this name can come only from the reload after the
    // failed replay.
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
}

TEST_F(CustomerControllerTest, SellReturnOffIsPostedEvenWhenAlreadyOff)
{
    std::vector<PosEventState> seen;
    PosEventStream stream = EventBusDispatcher::stream();
    // Whole events are kept here rather than their text, so the false value inside the event can
    // be compared.
    BusSubscription subscription = stream.listen([&seen](const PosEventState &e) { seen.push_back(e); });
    // The return mode is already off in a new controller, and the event is posted all the same, so
    // listeners are told the state again.
    controller.setIsSellReturnValue();
    test::drainEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], PosEventState(pos_event::OnFreeReturnEnabled{false}));
    EXPECT_FALSE(controller.isSellReturn());
}

} // namespace
} // namespace quillomar
