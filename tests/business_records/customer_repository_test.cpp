// The customer repository over a real box database and the test back-end: clash rules,
// offline creation and edits, the queue of profile edits and its replay.
#include "records_support.h"

#include "binding/box_table.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

namespace quillomar::test {
namespace {

using Result = BaseCustomerRepository::Result;

// The contact's server id is appended to this path to address one contact; a "*" in its place
// scripts a reply for any id.
const QString kContactPath = QStringLiteral("connector/api/contactapi/");

// Gives each test its own database directory, a loopback back-end and a repository wired to both.
// Tests seed the boxes directly, run a repository call to its end with runTask(), then look at the
// boxes and at the requests the back-end received.
class CustomerRepositoryTest : public ::testing::Test, public LoopbackClient {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), test::newProtectedStore()));
        ASSERT_TRUE(startLoopback());
        // The service takes the HTTP client, so the loopback must be up first. A failed ASSERT
        // above returns from SetUp() before any of this is built.
        network_ = std::make_shared<NetworkingAppService>(http);
        network_->start();
        // The repository asks for the business through this callback, so a test switches accounts
        // just by assigning businessId, without building a new repository.
        repository = std::make_unique<CustomerRepositoryImpl>(network_, [this] { return businessId; });
    }
    void TearDown() override
    {
        // Taken down in reverse order: the repository lets go of the network service, and that of
        // the client, before the loopback stops and the database closes.
        repository.reset();
        network_.reset();
        stopLoopback();
        PosBoxManager::closeDatabase();
        // The storage is set through a static call and would otherwise outlive this test.
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Both boxes are looked up on each call instead of being kept as members, so the fixture holds
    // no reference to a box once the database has been closed.
    Box &contacts() const { return PosBoxManager::customerBox(); }
    Box &pending() const { return CustomerRepositoryImpl::pendingUpdatesBox(); }

    // A contact the back-end knows, stored as the download would store it.
    std::shared_ptr<CustomerModel> storeKnown(std::int64_t id, const QString &first,
                                              const QString &mobile,
                                              const QString &business = QStringLiteral("7"))
    {
        auto c = std::make_shared<CustomerModel>();
        c->id = id;
        c->businessId = business;
        c->firstName = first;
        c->name = first;
        c->mobile = mobile;
        // The name holds only the first name although a middle name is set. Any edit that rebuilds
        // the name therefore shows it: "Sara" with last name "One" becomes "Sara Bin One".
        c->middleName = QStringLiteral("Bin");
        c->synced = true;
        // With a server id and no uuid the key is the id as text, so contact 15 lies under "15".
        contacts().put(c->modelId(), c);
        return c;
    }
    std::shared_ptr<const CustomerModel> stored(const QString &key) const
    {
        return contacts().get<CustomerModel>(key);
    }
    void replyToPut(std::int64_t id, const nlohmann::ordered_json &body, int status = 200)
    {
        // A scripted reply answers repeated requests, and scripting the same path again replaces
        // it; several tests below rely on both.
        backend.on("PUT", kContactPath + QString::number(id), ScriptedReply::json(body, status));
    }
    static nlohmann::ordered_json ack(const nlohmann::ordered_json &id)
    {
        // The doubled braces make an object: {{"id", 15}} is {"id":15}, whereas {"id", 15} would
        // be a two-element array. The id keeps the type the caller passes, number or text.
        return {{"success", true}, {"data", {{"id", id}}}};
    }

    std::unique_ptr<CustomerRepositoryImpl> repository;
    QString businessId = QStringLiteral("7");

private:
    // Removes the directory when the fixture is destroyed, which is after TearDown() has closed
    // the database inside it.
    QTemporaryDir dir_;
    std::shared_ptr<NetworkingAppService> network_;
};

CustomerModel candidate(std::optional<QString> first, std::optional<QString> mobile,
                        std::optional<QString> business = std::nullopt)
{
    CustomerModel c;
    c.firstName = std::move(first);
    c.mobile = std::move(mobile);
    c.supplierBusinessName = std::move(business);
    return c;
}

// Names are compared trimmed and without regard to case, mobiles trimmed, and a business name is
// held against stored names too. " Ahmed " thus meets the stored "ahmed", as does the business
// name "AHMED".
TEST_F(CustomerRepositoryTest, CreateRefusesClashingNamesAndMobiles)
{
    storeKnown(1, QStringLiteral("ahmed"), QStringLiteral("0500"));
    const struct {
        const char *name;
        CustomerModel contact;
        bool clashes;
    } cases[] = {
        {"same name with blanks and capitals", candidate(QStringLiteral(" Ahmed "), QStringLiteral("0511")), true},
        {"another name, same trimmed mobile", candidate(QStringLiteral("Omar"), QStringLiteral(" 0500 ")), true},
        {"business name equal to a stored name", candidate(QStringLiteral("Zed"), std::nullopt, QStringLiteral("AHMED")), true},
        {"empty name and empty mobile", candidate(QString(), QString()), false},
        {"another name and mobile", candidate(QStringLiteral("Omar"), QStringLiteral("0522")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one box and accepted contacts stay in it, so the length is taken afresh
        // each time. The last case also depends on the refused "Omar" not having been stored.
        const auto before = contacts().length();
        const Result result = runTask(repository->createCustomer(c.contact));
        if (c.clashes) {
            ASSERT_TRUE(result.isFailure());
            EXPECT_EQ(result.error(), QStringLiteral("customer_already_found"));
            EXPECT_EQ(contacts().length(), before);
        } else {
            EXPECT_TRUE(result.isValue()) << result.errorMessage().toStdString();
            EXPECT_EQ(contacts().length(), before + 1);
        }
    }
    // Creating a contact is purely local, whether it is accepted or refused.
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(CustomerRepositoryTest, CreateBuildsTheNameAndTheLocalIdentity)
{
    // A business name, once trimmed, becomes the display name ahead of the first name. A uuid
    // supplied by the caller is kept and serves as the box key.
    CustomerModel supplier = candidate(QStringLiteral("Omar"), QStringLiteral(" 0555 "),
                                       QStringLiteral(" Acme Ltd "));
    supplier.modelUuid = QStringLiteral("given-uuid");
    supplier.businessId = QStringLiteral("99");
    ASSERT_TRUE(runTask(repository->createCustomer(supplier)).isValue());
    const auto acme = stored(QStringLiteral("given-uuid"));
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->name, QStringLiteral("Acme Ltd"));
    EXPECT_EQ(acme->mobile, QStringLiteral("0555"));
    EXPECT_EQ(acme->businessId, QStringLiteral("7")); // the signed-in business, not the caller's
    EXPECT_FALSE(acme->isSynced());

    // A blank business name counts as none, so the name is joined from the personal parts and
    // skips the blank middle one: "Mr", "Omar", "Said". The first contact is also an Omar, but its
    // name is "Acme Ltd", so a shared first name alone is no clash.
    CustomerModel person = candidate(QStringLiteral("Omar"), std::nullopt, QStringLiteral("  "));
    person.prefix = QStringLiteral("Mr");
    person.middleName = QStringLiteral(" ");
    person.lastName = QStringLiteral("Said");
    ASSERT_TRUE(runTask(repository->createCustomer(person)).isValue());
    const auto all = repository->getCustomers();
    ASSERT_TRUE(all.isValue());
    std::shared_ptr<const CustomerModel> created;
    // The uuid is generated during creation and not known here, so the contact is found by its
    // built name.
    for (const auto &c : all.value()) {
        if (c->name == QStringLiteral("Mr Omar Said"))
            created = c;
    }
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->modelUuid);
    // QUuid::Random is a version 4 uuid.
    EXPECT_EQ(QUuid::fromString(*created->modelUuid).version(), QUuid::Random);
    EXPECT_EQ(created->modelId(), *created->modelUuid);
    // An absent mobile stays absent and is not stored as an empty text.
    EXPECT_FALSE(created->mobile);
}

// A contact without a server id has nothing on the back-end to update. Its edit is merged into the
// box and marks it unsynced, but neither enters the queue of profile edits nor causes a request.
TEST_F(CustomerRepositoryTest, EditOfAnOfflineContactStaysLocal)
{
    auto offline = std::make_shared<CustomerModel>();
    offline->modelUuid = QStringLiteral("u-1");
    offline->firstName = QStringLiteral("Lina");
    offline->name = QStringLiteral("Lina");
    offline->synced = true; // whatever it was, an edit makes it pending again
    contacts().put(offline->modelId(), offline);

    CustomerModel edit;
    edit.lastName = QStringLiteral("Haddad");
    ASSERT_TRUE(runTask(repository->updateCustomer(QStringLiteral("u-1"), edit)).isValue());
    // The name is rebuilt from the merged contact: the stored first name plus the new last name.
    EXPECT_EQ(stored(QStringLiteral("u-1"))->name, QStringLiteral("Lina Haddad"));
    EXPECT_FALSE(stored(QStringLiteral("u-1"))->isSynced());
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(backend.requests().empty());

    const Result missing = runTask(repository->updateCustomer(QStringLiteral("nobody"), edit));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.error(), QStringLiteral("customer_not_found"));
}

// Follows an edit through its whole path: clash check, merge into the stored contact, queue entry,
// PUT, and removal of the entry once the back-end acknowledges it.
TEST_F(CustomerRepositoryTest, EditOfAKnownContactIsQueuedAndSent)
{
    storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500"));
    storeKnown(16, QStringLiteral("Huda"), QStringLiteral("0600"));
    replyToPut(15, ack(15));

    CustomerModel edit;
    edit.firstName = QStringLiteral("Sarah");
    edit.mobile = QStringLiteral(" 0501 ");
    edit.middleName = std::nullopt; // absent keeps the stored middle name
    edit.email = QStringLiteral("s@x.test");
    const Result result = runTask(repository->updateCustomer(QStringLiteral("15"), edit));
    ASSERT_TRUE(result.isValue()) << result.errorMessage().toStdString();

    const auto sarah = stored(QStringLiteral("15"));
    EXPECT_EQ(sarah->name, QStringLiteral("Sarah Bin"));
    EXPECT_EQ(sarah->mobile, QStringLiteral("0501"));
    // Unlike an offline contact, a known one stays synced when edited; the queue alone records
    // that something is still to be sent.
    EXPECT_TRUE(sarah->isSynced());
    EXPECT_TRUE(pending().isEmpty());

    const auto put = backend.lastRequest("PUT", kContactPath + QStringLiteral("15"));
    ASSERT_TRUE(put);
    // The body is built from the merged contact, not from the edit alone: "Bin" is there though
    // the edit left it out. Absent fields go as null, and the id appears only in the path.
    EXPECT_EQ(put->body.toStdString(),
              R"({"type":null,"supplier_business_name":null,"prefix":null,"first_name":"Sarah",)"
              R"("middle_name":"Bin","last_name":null,"mobile":"0501","email":"s@x.test",)"
              R"("dob":null,"customer_group_id":null,"credit_limit":null})");

    // An empty middle name is a value and replaces the stored one.
    edit.middleName = QString();
    // The same edit is sent again, so its mobile now equals the stored one. A contact must not
    // clash with itself, or no second edit could pass.
    ASSERT_TRUE(runTask(repository->updateCustomer(QStringLiteral("15"), edit)).isValue());
    EXPECT_EQ(stored(QStringLiteral("15"))->middleName, QString());
    EXPECT_EQ(stored(QStringLiteral("15"))->name, QStringLiteral("Sarah"));

    // Taking another contact's mobile is refused and changes nothing.
    CustomerModel clash;
    // This number belongs to contact 16.
    clash.mobile = QStringLiteral("0600");
    const Result refused = runTask(repository->updateCustomer(QStringLiteral("15"), clash));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error(), QStringLiteral("customer_already_found"));
    EXPECT_EQ(stored(QStringLiteral("15"))->mobile, QStringLiteral("0501"));
    // Two requests came from the accepted edits; the refused one was stopped before sending.
    EXPECT_EQ(backend.requestsTo("PUT", kContactPath + QStringLiteral("15")).size(), 2u);
}

// An entry leaves the queue only if success is the JSON value true and data.id names the edited
// contact, as number or text. A 2xx status is not enough: five of these replies come with 200 and
// are still turned down.
TEST_F(CustomerRepositoryTest, OnlyAnExactAcknowledgementEmptiesTheQueue)
{
    const struct {
        const char *name;
        nlohmann::ordered_json reply;
        int status;
        bool acknowledged;
    } cases[] = {
        {"success true, data id as number", ack(15), 200, true},
        {"success true, data id as text", ack("15"), 201, true},
        {"success as the text true", {{"success", "true"}, {"data", {{"id", 15}}}}, 200, false},
        {"success as 1", {{"success", 1}, {"data", {{"id", 15}}}}, 200, false},
        {"another contact's id", ack(16), 200, false},
        {"data not an object", {{"success", true}, {"data", 15}}, 200, false},
        {"no data", {{"success", true}}, 200, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both boxes are emptied so that an entry left by an unacknowledged case cannot be sent
        // along with the next one.
        contacts().clear();
        pending().clear();
        storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500"));
        replyToPut(15, c.reply, c.status);

        CustomerModel edit;
        edit.dob = QStringLiteral("1990-02-03");
        const Result result = runTask(repository->updateCustomer(QStringLiteral("15"), edit));
        // The local edit stands whatever the back-end answers; a failure result speaks of the
        // sending, not of the edit.
        EXPECT_EQ(stored(QStringLiteral("15"))->dob, QStringLiteral("1990-02-03"));
        if (c.acknowledged) {
            EXPECT_TRUE(result.isValue());
            EXPECT_TRUE(pending().isEmpty());
        } else {
            ASSERT_TRUE(result.isFailure());
            EXPECT_EQ(result.error(), QStringLiteral("customer_update_not_acknowledged"));
            // The entry is filed under the contact's key and carries the numeric id beside the
            // edited fields.
            const auto entry = pending().value(QStringLiteral("15"));
            ASSERT_TRUE(entry);
            EXPECT_EQ((*entry)["id"], 15);
            EXPECT_EQ((*entry)["dob"], "1990-02-03");
        }
    }
}

// Replay walks the queue in key order and stops at the first entry that fails, so one unreachable
// back-end costs one request and no entry is lost.
TEST_F(CustomerRepositoryTest, AFailedSendKeepsThatEntryAndEveryLaterOne)
{
    storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500"));
    storeKnown(16, QStringLiteral("Huda"), QStringLiteral("0600"));
    backend.on("PUT", kContactPath + QStringLiteral("*"), ScriptedReply::dropped());

    CustomerModel first;
    first.lastName = QStringLiteral("One");
    const Result r1 = runTask(repository->updateCustomer(QStringLiteral("15"), first));
    ASSERT_TRUE(r1.isFailure());
    EXPECT_FALSE(r1.error().isEmpty());
    // A dropped connection must be told apart from a reply that arrived but did not acknowledge
    // the edit.
    EXPECT_NE(r1.error(), QStringLiteral("customer_update_not_acknowledged"));
    CustomerModel second;
    second.lastName = QStringLiteral("Two");
    EXPECT_TRUE(runTask(repository->updateCustomer(QStringLiteral("16"), second)).isFailure());
    EXPECT_EQ(pending().length(), 2);

    // Nothing is reachable: the first send fails with the client's error text, both stay.
    backend.clearRequests();
    const Result replay = runTask(repository->replayPendingCustomerUpdates());
    ASSERT_TRUE(replay.isFailure());
    EXPECT_EQ(pending().length(), 2);
    // Two entries wait but one request went out: the failure of 15 kept 16 from being tried.
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("15"))->name, QStringLiteral("Sara Bin One"));

    // Back online: both go, in key order, and the queue empties.
    backend.on("PUT", kContactPath + QStringLiteral("15"), ScriptedReply::json(ack(15)));
    backend.on("PUT", kContactPath + QStringLiteral("16"), ScriptedReply::json(ack(16)));
    backend.clearRequests();
    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isValue());
    EXPECT_TRUE(pending().isEmpty());
    ASSERT_EQ(backend.requests().size(), 2u);
    EXPECT_EQ(backend.requests()[0].path, kContactPath + QStringLiteral("15"));
    EXPECT_EQ(backend.requests()[1].path, kContactPath + QStringLiteral("16"));
}

// The queue outlives a change of account, and ids can coincide between businesses. Each entry
// therefore records the business it was made under, and replay passes over entries of any other
// business without counting them as failures.
TEST_F(CustomerRepositoryTest, ReplaySendsOnlyTheSignedInBusinessesEdits)
{
    // An edit queued while business 7 was signed in, left unacknowledged.
    storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500"));
    // Here success is a text and data is missing, so the edit is applied locally but stays queued.
    replyToPut(15, {{"success", "true"}});
    CustomerModel edit;
    edit.lastName = QStringLiteral("Queued");
    ASSERT_TRUE(runTask(repository->updateCustomer(QStringLiteral("15"), edit)).isFailure());
    ASSERT_EQ(pending().length(), 1);
    EXPECT_EQ((*pending().value(QStringLiteral("15")))[CustomerRepositoryImpl::queuedBusinessKey], "7");

    // Another account signs in; its download brings a contact that happens to have id 15.
    businessId = QStringLiteral("8");
    contacts().clear();
    storeKnown(15, QStringLiteral("Karim"), QStringLiteral("0900"), QStringLiteral("8"));
    replyToPut(15, ack(15));
    backend.clearRequests();
    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isValue());
    EXPECT_TRUE(backend.requests().empty());
    // Had the queued edit been applied by id alone, Karim would have received Sara's fields.
    EXPECT_EQ(stored(QStringLiteral("15"))->name, QStringLiteral("Karim"));
    EXPECT_EQ(pending().length(), 1);

    // No account signed in: nothing is sent either.
    businessId.clear();
    // An empty business id matches no entry, and the replay still reports success.
    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isValue());
    EXPECT_TRUE(backend.requests().empty());

    // The first account is back: its edit goes.
    businessId = QStringLiteral("7");
    contacts().clear();
    // The contact is stored again without a last name, as a new download would leave it. Finding
    // "Queued" at the end shows that replay also writes the edit back into the box.
    storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500"));
    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isValue());
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("15"))->lastName, QStringLiteral("Queued"));
}

// An entry without a business key is judged by the stored contact it points to: it goes out if
// that contact belongs to the signed-in business, and otherwise stays in the queue.
TEST_F(CustomerRepositoryTest, EditsQueuedByAnEarlierVersionFollowTheirContactsBusiness)
{
    // Entries without the business they were made under.
    nlohmann::json entry = CustomerRepositoryImpl::updatePayload(
        *storeKnown(15, QStringLiteral("Sara"), QStringLiteral("0500")), QString());
    entry.erase(CustomerRepositoryImpl::queuedBusinessKey);
    // The stored contact has no last name, so "Old" can only come from the queue entry.
    entry["last_name"] = "Old";
    pending().putValue(QStringLiteral("15"), entry);
    nlohmann::json foreign = entry;
    // The copy still holds Sara's fields but now points at contact 16, which is stored below under
    // business 8.
    foreign["id"] = 16;
    pending().putValue(QStringLiteral("16"), foreign);
    storeKnown(16, QStringLiteral("Karim"), QStringLiteral("0900"), QStringLiteral("8"));
    // An entry whose contact is gone and one that is not a map stay as they are.
    nlohmann::json orphan = entry;
    orphan["id"] = 77;
    pending().putValue(QStringLiteral("77"), orphan);
    pending().putValue(QStringLiteral("junk"), "not a map");
    replyToPut(15, ack(15));

    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isValue());
    // One request for four entries: the foreign, the orphaned and the malformed one are passed
    // over and do not make the replay fail.
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, kContactPath + QStringLiteral("15"));
    EXPECT_EQ(backend.requests()[0].json()["last_name"], "Old");
    // The id in an entry is for the queue's own use and is taken out of the body.
    EXPECT_FALSE(backend.requests()[0].json().contains("id"));
    EXPECT_FALSE(pending().containsKey(QStringLiteral("15")));
    EXPECT_TRUE(pending().containsKey(QStringLiteral("16")));
    EXPECT_TRUE(pending().containsKey(QStringLiteral("77")));
    EXPECT_TRUE(pending().containsKey(QStringLiteral("junk")));
    // The entry for 16 was not merged into its contact either.
    EXPECT_EQ(stored(QStringLiteral("16"))->lastName, std::nullopt);
}

TEST_F(CustomerRepositoryTest, ListsAnswerFromTheBoxesAndErrorsComeBackAsText)
{
    // Stored as 2 then 1 so that the check below shows the list following key order, not insertion
    // order.
    storeKnown(2, QStringLiteral("B"), QStringLiteral("2"));
    storeKnown(1, QStringLiteral("A"), QStringLiteral("1"));
    const auto customers = repository->getCustomers();
    ASSERT_TRUE(customers.isValue());
    ASSERT_EQ(customers.value().size(), 2u);
    EXPECT_EQ(customers.value()[0]->modelId(), QStringLiteral("1"));
    // No group was stored; an empty group box is still a success.
    EXPECT_TRUE(repository->getCustomerGroup().isValue());

    // With the database closed, each call must turn the error into a failure result instead of
    // throwing. TearDown() closes it once more, so closing twice has to work.
    PosBoxManager::closeDatabase();
    EXPECT_TRUE(repository->getCustomers().isFailure());
    const Result created = runTask(repository->createCustomer(candidate(QStringLiteral("X"), std::nullopt)));
    ASSERT_TRUE(created.isFailure());
    EXPECT_FALSE(created.error().isEmpty());
    // Replay fails here although nothing was queued, because the queue itself can no longer be
    // read; an empty queue in an open database would be a success.
    EXPECT_TRUE(runTask(repository->replayPendingCustomerUpdates()).isFailure());
}

} // namespace
} // namespace quillomar::test
