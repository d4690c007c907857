/*
 * Tests the pending-work queries and the clearing operations of LocalAccountBoxes, and the first
 * run of the return journal, against a real box database in a temporary directory. The fixture
 * opens that database, tests put records in through PosBoxManager, and the account object then
 * answers from the same boxes; reopening stands for a restart. Pending work makes the ordinary
 * clears refuse, so tests that need one to succeed remove the sample stock reservation first. The
 * demo clear goes by the stored business instead, and needs its id to match.
 */
#include "sales_stand_in.h"

#include "binding/box_table.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/repository/return_sync_journal.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/products/data/media.h"
#include "features/products/data/product_model.h"
#include "features/tax/data/tax_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

namespace quillomar {
namespace {

using stand_in::StandInSale;
using test::runTask;
using stand_in::StandInSellsAdapter;

std::shared_ptr<SellReturnRequest> aReturn(const char *invoice, bool synced,
                                           std::optional<QString> key = std::nullopt)
{
    return test::linelessReturn(QString::fromLatin1(invoice), synced, std::move(key));
}

std::shared_ptr<CustomerModel> aCustomer(const char *name, bool synced)
{
    auto c = std::make_shared<CustomerModel>();
    // The name matters to the queries: an unsynced "Walk-In Customer" is not counted, an unsynced
    // "Ana" is.
    c->name = QString::fromLatin1(name);
    c->synced = synced;
    return c;
}

// Google Test makes a new fixture for each test, so the directory, the stores and the account
// object start fresh. PosBoxManager is reached through static calls and outlives the fixture,
// hence the close in TearDown.
class LocalStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        open();
    }
    // Runs before the fixture's members are destroyed, so the database is closed before dir_
    // deletes its files.
    void TearDown() override { PosBoxManager::closeDatabase(); }

    QString path() const { return dir_.filePath(QStringLiteral("db")); }
    void open()
    {
        runTask(openBoxDatabase(path(), protectedStore_, [](AdapterRegistry &registry) {
            registry.registerAdapter<StandInSellsAdapter>();
        }));
    }
    void reopen()
    {
        PosBoxManager::closeDatabase();
        open();
    }
    Box &journal() const { return ReturnSyncJournal().open(); }
    // Keys come in the box's own order, and the expected vectors compare in that order too, with
    // the marker last.
    std::vector<QString> journalKeys() const
    {
        std::vector<QString> keys;
        for (const auto &key : journal().keys())
            keys.push_back(key.text());
        return keys;
    }
    // One record in each kind of box that a clear keeps or empties, all synced.
    void fillAccount()
    {
        PosBoxManager::configBox().put(ConfigModel::kBoxKey,
                              std::make_shared<ConfigModel>(
                                  QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("I-"),
                                  1, 2, QDateTime(QDate(2026, 1, 1), QTime(8, 0))));
        auto business = std::make_shared<BusinessDetailsModel>();
        // Id 7 is the demo business in these tests; clearDemoBoxes(7) accepts the filled cache
        // because of this record.
        business->id = 7;
        PosBoxManager::businessDetailsBox().put(business->modelId(), business);
        PosBoxManager::customerBox().put(QStringLiteral("c1"), aCustomer("Ana", true));
        PosBoxManager::sellsBox().put(QStringLiteral("S-1"), std::make_shared<StandInSale>(
                                                        QStringLiteral("S-1"),
                                                        QStringLiteral("final"), true));
        PosBoxManager::taxBox().put(QStringLiteral("t1"), std::make_shared<TaxModel>());
        PosBoxManager::box(QStringLiteral("media")).put(QStringLiteral("m"), std::make_shared<Media>());
        // A held reservation counts as pending work although the records above are synced. Tests
        // that expect clearBoxes to succeed empty this box first.
        PosBoxManager::box(QStringLiteral("stock_reservations_v1"))
            .putValue(QStringLiteral("entries"), {{"7:2:315", {{"holds", {{"S-1", 1}}}}}});
    }
    bool isEmpty(const char *box) const { return PosBoxManager::box(QString::fromLatin1(box)).isEmpty(); }

    QTemporaryDir dir_;
    // One store object serves each open of the fixture, so what the first open leaves in it is
    // there after a reopen.
    const std::shared_ptr<InMemoryProtectedStore> protectedStore_ = std::make_shared<InMemoryProtectedStore>();
    LocalAccountBoxes account;
};

// What counts as pending work, and the one difference between the two queries: local drafts.
TEST_F(LocalStore, PendingWorkTable)
{
    struct Case {
        const char *what;
        std::function<void()> fill;
        bool pending;
        bool unsent;
        int drafts;
    };
    // An unsynced draft gives pending without unsent, and it is the one case here that does so. A
    // synced draft counts nowhere, so the draft count covers unsynced drafts alone.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false, false, 0},
        {"synced records only",
         [] {
             PosBoxManager::sellsBox().put(QStringLiteral("RN-1"), aReturn("1", true));
             PosBoxManager::customerBox().put(QStringLiteral("c"), aCustomer("Ana", true));
         },
         false, false, 0},
        {"an unsynced draft sale",
         [] {
             PosBoxManager::sellsBox().put(QStringLiteral("D-1"),
                              std::make_shared<StandInSale>(QStringLiteral("D-1"),
                                                            QStringLiteral("draft"), false));
         },
         true, false, 1},
        {"a synced draft sale",
         [] {
             PosBoxManager::sellsBox().put(QStringLiteral("D-2"),
                              std::make_shared<StandInSale>(QStringLiteral("D-2"),
                                                            QStringLiteral("draft"), true));
         },
         false, false, 0},
        {"an unsynced final sale",
         [] {
             PosBoxManager::sellsBox().put(QStringLiteral("F-1"),
                              std::make_shared<StandInSale>(QStringLiteral("F-1"),
                                                            QStringLiteral("final"), false));
         },
         true, true, 0},
        {"an unsynced return",
         [] { PosBoxManager::sellsBox().put(QStringLiteral("RN-2"), aReturn("2", false)); },
         true, true, 0},
        {"an unsynced expense",
         [] {
             auto e = test::sampleExpense(3);
             PosBoxManager::expensesBox().put(e->modelId(), e);
         },
         true, true, 0},
        {"an unsynced walk-in customer",
         [] {
             // aCustomer sets nothing but the name and the flag, so the name is what exempts this
             // one.
             PosBoxManager::customerBox().put(QStringLiteral("w"), aCustomer("Walk-In Customer", false));
         },
         false, false, 0},
        {"an unsynced customer",
         [] { PosBoxManager::customerBox().put(QStringLiteral("c"), aCustomer("Ana", false)); },
         true, true, 0},
        {"an unsynced product",
         [] {
             // A model fresh from its constructor counts as unsynced, so no flag has to be set.
             PosBoxManager::productBox().put(QStringLiteral("p"), std::make_shared<ProductModel>());
         },
         true, true, 0},
        {"a stock reservation",
         [] {
             PosBoxManager::box(QStringLiteral("stock_reservations_v1"))
                 .putValue(QStringLiteral("entries"), {{"7:2:315", {{"holds", {{"S-1", 1}}}}}});
         },
         true, true, 0},
        {"ledger entries whose holds were all released",
         [] {
             // An empty holds map does not count, even with a quantity of 4 beside it, and a value
             // that is not a map is passed over without an error.
             PosBoxManager::box(QStringLiteral("stock_reservations_v1"))
                 .putValue(QStringLiteral("entries"),
                           {{"7:2:315", {{"holds", nlohmann::json::object()}, {"quantity", 4}}},
                            {"7:2:316", "not an entry"}});
         },
         false, false, 0},
        // Moved to the quarantine rather than blocking a session change for good.
        {"a shift-drawer state that is not a map",
         [] {
             PosBoxManager::shiftDrawerBox().putValue(QStringLiteral("s"), nlohmann::json("x"));
         },
         false, false, 0},
        {"a clocked-in shift-drawer state",
         [] {
             // Being clocked in is enough: the drawer is closed, yet the state counts in both
             // queries.
             PosBoxManager::shiftDrawerBox().putValue(QStringLiteral("s"), {{"attendance_status", "signedIn"},
                                                                {"drawer_status", "closed"}});
         },
         true, true, 0},
        {"a closed, signed-out shift-drawer state",
         [] {
             PosBoxManager::shiftDrawerBox().putValue(QStringLiteral("s"), {{"attendance_status", "signedOut"},
                                                                {"drawer_status", "closed"}});
         },
         false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Start each case from an empty store.
        auto business = std::make_shared<BusinessDetailsModel>();
        // The demo clear empties the store even when the previous case left pending work, where
        // clearBoxes would refuse. It insists on a business with the given id, so one is stored
        // first.
        business->id = 7;
        PosBoxManager::businessDetailsBox().put(business->modelId(), business);
        ASSERT_NO_THROW(runTask(account.clearDemoBoxes(7)));
        c.fill();
        EXPECT_EQ(account.hasPendingSync(), c.pending);
        EXPECT_EQ(account.hasUnsentUploads(), c.unsent);
        EXPECT_EQ(account.localDraftCount(), c.drafts);
    }
}

// The answers follow the records through a sync that rewrites them, a delete, a transaction
// that fails, and a restart.
TEST_F(LocalStore, PendingWorkFollowsWritesRollbackAndRestart)
{
    const auto product = [](bool synced) {
        auto p = std::make_shared<ProductModel>();
        p->synced = synced;
        return p;
    };
    const auto draft = [](bool synced) {
        return std::make_shared<StandInSale>(QStringLiteral("D-1"), QStringLiteral("draft"), synced);
    };
    struct Step {
        const char *what;
        std::function<void()> write;
        bool pending;
        bool unsent;
        int drafts;
    };
    // The steps build on each other: what one leaves in the boxes is the next one's start, so
    // their order matters.
    const std::vector<Step> steps = {
        {"an unsynced product",
         [&] { PosBoxManager::productBox().put(QStringLiteral("p"), product(false)); },
         true, true, 0},
        {"a sync that fails halfway",
         [&] {
             // The exception leaves the transaction, which takes back the put. The product stays
             // as the step before wrote it, unsynced, and the answers do not change.
             EXPECT_THROW(PosBoxManager::transaction([&] {
                 PosBoxManager::productBox().put(QStringLiteral("p"), product(true));
                 throw BoxError("stop");
             }),
                          BoxError);
         },
         true, true, 0},
        {"the product synced",
         [&] { PosBoxManager::productBox().put(QStringLiteral("p"), product(true)); },
         false, false, 0},
        {"a local draft and an unsynced customer",
         [&] {
             PosBoxManager::sellsBox().put(QStringLiteral("D-1"), draft(false));
             PosBoxManager::customerBox().put(QStringLiteral("c"), aCustomer("Ana", false));
         },
         true, true, 1},
        {"the customer deleted, then a clear of the sales that fails",
         [&] {
             // The delete is outside the transaction and holds, while the failed clear is undone.
             // The customer no longer counts but the draft does, which gives true, false, 1.
             PosBoxManager::customerBox().deleteKey(QStringLiteral("c"));
             EXPECT_THROW(PosBoxManager::transaction([&] {
                 PosBoxManager::sellsBox().clear();
                 throw BoxError("stop");
             }),
                          BoxError);
         },
         true, false, 1},
        {"the draft synced",
         [&] { PosBoxManager::sellsBox().put(QStringLiteral("D-1"), draft(true)); },
         false, false, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        // The reopen at the end of the body makes the second pass check the restarted store. The
        // one after the second pass means the next step also starts from a reopened store.
        for (const char *when : {"written", "after a restart"}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(account.hasPendingSync(), step.pending);
            EXPECT_EQ(account.hasUnsentUploads(), step.unsent);
            EXPECT_EQ(account.localDraftCount(), step.drafts);
            reopen();
        }
    }
}

TEST_F(LocalStore, ShiftDrawerStatesAreJudgedByTheGivenCheck)
{
    PosBoxManager::shiftDrawerBox().putValue(QStringLiteral("s"), nlohmann::json{{"open", false}});
    // The shift drawer's own reading: a map without statuses reads as in conflict.
    EXPECT_TRUE(account.hasShiftDrawerSessionRisk());
    // The check answers whether a state is a risk; open false means none. For a map without
    // "open", at() throws, and that is how a state becomes unreadable here.
    const LocalAccountBoxes withCheck(
        [](const nlohmann::json &state) { return state.at("open").get<bool>(); });
    EXPECT_FALSE(withCheck.hasShiftDrawerSessionRisk());
    // A state the check cannot read is moved aside, not a block for ever.
    PosBoxManager::shiftDrawerBox().putValue(QStringLiteral("t"), nlohmann::json{{"other", 1}});
    EXPECT_FALSE(withCheck.hasShiftDrawerSessionRisk());
    EXPECT_FALSE(PosBoxManager::shiftDrawerBox().containsKey(QStringLiteral("t")));
    EXPECT_TRUE(PosBoxManager::shiftDrawerBox().containsKey(QStringLiteral("s")));
}

TEST_F(LocalStore, ClearRefusesWhilePendingAndKeepsEverything)
{
    fillAccount();
    // fillAccount already leaves a reservation pending; the draft adds a sale whose loss the
    // length check below would show.
    PosBoxManager::sellsBox().put(QStringLiteral("D-1"), std::make_shared<StandInSale>(
                                                     QStringLiteral("D-1"),
                                                     QStringLiteral("draft"), false));
    for (auto op : {&LocalAccountBoxes::clearBoxes, &LocalAccountBoxes::deleteConfig}) {
        try {
            runTask((account.*op)());
            ADD_FAILURE() << "cleared";
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), "Sync pending offline changes before changing accounts.");
        }
        EXPECT_EQ(PosBoxManager::sellsBox().length(), 2);
        EXPECT_FALSE(isEmpty("client"));
        EXPECT_FALSE(isEmpty("tax"));
    }
}

TEST_F(LocalStore, ClearEmptiesAccountBoxesAndKeepsDeviceBoxes)
{
    fillAccount();
    // The held reservation would make clearBoxes refuse.
    PosBoxManager::box(QStringLiteral("stock_reservations_v1")).clear();
    journal().putValue(QStringLiteral("RN-9"), "attempted");
    runTask(account.clearBoxes());
    // The journal is left out of the emptiness check because its marker remains after a clear.
    // Without the marker, the next start would treat the store as one from before the journal.
    for (const char *name : LocalAccountBoxes::accountBoxes()) {
        if (QString::fromLatin1(name) != QStringLiteral("return_sync_attempts"))
            EXPECT_TRUE(isEmpty(name)) << name;
    }
    EXPECT_EQ(journalKeys(), std::vector<QString>{QStringLiteral("__initialized_v1__")});
    EXPECT_FALSE(isEmpty("client"));
    EXPECT_FALSE(isEmpty("media"));

    runTask(account.deleteConfig());
    EXPECT_TRUE(isEmpty("client"));
    EXPECT_FALSE(isEmpty("media"));
}

// A clear that fails part-way leaves every box as it was, not an account half emptied.
TEST_F(LocalStore, FailedClearChangesNothing)
{
    fillAccount();
    PosBoxManager::box(QStringLiteral("stock_reservations_v1")).clear();
    // Make deleting from the tax box (late in the order) fail at the file level. The store
    // holds the file for itself while open.
    PosBoxManager::closeDatabase();
    // The trigger is planted through SQLite itself, in the file the store will open again.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.filePath(QStringLiteral("db/boxes.sqlite3")).toUtf8().constData(),
                           &db),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    char *err = nullptr;
    sqlite3_stmt *stmt = nullptr;
    // A box's rows sit in a table named after its id in boxes, so the id is looked up first: an id
    // of 4 would mean box_4.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM boxes WHERE name = 'tax'", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const auto taxId = sqlite3_column_int64(stmt, 0);
    // Needed before sqlite3_close, which refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(stmt);
    // RAISE(ABORT) fails the DELETE with an error, which clearBoxes passes on as BoxError. A row
    // has to be present for the trigger to fire, and fillAccount put t1 there.
    const std::string trigger = "CREATE TRIGGER refuse BEFORE DELETE ON box_" + std::to_string(taxId)
                                + " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END";
    ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_close(db);
    open();

    EXPECT_THROW(runTask(account.clearBoxes()), BoxError);
    // Boxes emptied before the failing one must be full again, which shows that the clear takes
    // effect as a whole or not at all.
    EXPECT_FALSE(isEmpty("contacts"));
    EXPECT_FALSE(isEmpty("SellsRequest"));
    EXPECT_FALSE(isEmpty("tax"));
    // And on disk too.
    reopen();
    EXPECT_FALSE(isEmpty("contacts"));
    EXPECT_FALSE(isEmpty("SellsRequest"));
}

TEST_F(LocalStore, DemoClearingOnlyForTheDemoBusiness)
{
    // The cache counts as the demo's own while it holds no business and no pending work.
    EXPECT_TRUE(account.demoOwnsCache(7)); // empty and nothing pending
    fillAccount();
    PosBoxManager::customerBox().put(QStringLiteral("c2"), aCustomer("Bo", false)); // unsent
    // Ownership is decided by the stored business id, 7, so the unsent customer changes nothing.
    EXPECT_TRUE(account.demoOwnsCache(7));
    EXPECT_FALSE(account.demoOwnsCache(8));

    struct Refusal {
        std::int64_t id;
        const char *message;
    };
    // Id 0 stands for having no demo session and gets its own message; 8 is an id that differs
    // from the stored 7.
    for (const auto &r : {Refusal{0, "No demo session: local data was kept."},
                          Refusal{8, "The local data does not belong to the demo business; it "
                                     "was kept."}}) {
        try {
            runTask(account.clearDemoBoxes(r.id));
            ADD_FAILURE() << "cleared";
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_FALSE(isEmpty("contacts"));
    }

    auto other = std::make_shared<BusinessDetailsModel>();
    // A second business makes the owner unclear, even though 7 is still among the stored ones. The
    // record is deleted afterwards so that the demo clear can succeed.
    other->id = 9;
    PosBoxManager::businessDetailsBox().put(other->modelId(), other);
    EXPECT_FALSE(account.demoOwnsCache(7)); // two businesses
    PosBoxManager::businessDetailsBox().deleteKey(other->modelId());

    runTask(account.clearDemoBoxes(7)); // even with unsent records
    // Unlike clearBoxes, the demo clear also empties the config and media boxes.
    for (const char *name : {"contacts", "client", "media", "stock_reservations_v1", "tax"})
        EXPECT_TRUE(isEmpty(name)) << name;
    EXPECT_EQ(journalKeys(), std::vector<QString>{QStringLiteral("__initialized_v1__")});
}

TEST_F(LocalStore, JournalFirstRunMarksReturnsAlreadyWaiting)
{
    // The start-up set-up already wrote the marker into the empty store.
    EXPECT_EQ(journalKeys(), std::vector<QString>{QStringLiteral("__initialized_v1__")});

    // A device that holds returns from before the journal existed.
    journal().clear();
    // With the marker gone, the next open runs the first-start pass. RN-1#k and RN-3 are unsynced
    // returns and get entries, while RN-2 is synced and gets none. S-1 is unsynced but is a sale,
    // so it gets none either.
    PosBoxManager::sellsBox().put(QStringLiteral("RN-1#k"), aReturn("1", false, QStringLiteral("k")));
    PosBoxManager::sellsBox().put(QStringLiteral("RN-2"), aReturn("2", true));
    PosBoxManager::sellsBox().put(QStringLiteral("RN-3"), aReturn("3", false));
    PosBoxManager::sellsBox().put(QStringLiteral("S-1"), std::make_shared<StandInSale>(
                                                    QStringLiteral("S-1"),
                                                    QStringLiteral("final"), false));
    reopen();
    EXPECT_EQ(journalKeys(), (std::vector<QString>{QStringLiteral("RN-1#k"), QStringLiteral("RN-3"),
                                                  QStringLiteral("__initialized_v1__")}));
    EXPECT_EQ(journal().value(QStringLiteral("RN-1#k")), nlohmann::json("legacy-uncertain"));
    EXPECT_EQ(journal().value(QStringLiteral("__initialized_v1__")), nlohmann::json("1"));

    // Once marked, a later start leaves the journal alone (entries settled stay settled).
    journal().deleteKey(QStringLiteral("RN-3"));
    // RN-3 is still unsynced in the sales box, so it would come back if the pass ran again; the
    // marker prevents that.
    reopen();
    EXPECT_EQ(journalKeys(), (std::vector<QString>{QStringLiteral("RN-1#k"),
                                                  QStringLiteral("__initialized_v1__")}));
}

} // namespace
} // namespace quillomar
