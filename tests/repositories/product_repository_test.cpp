// The offline product save: its checks, the single flight per product key, and the rollback
// that removes only what this save stored. The modifier-id read.
#include "repository_fixture.h"

#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/repository/product_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_error.h"

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>

namespace quillomar::test {
namespace {

using Result = BaseProductRepository::Result;

// Suspends an awaiting coroutine (co_await gate.wait()) until release().
class Gate {
public:
    // The coroutine machinery may copy an awaitable, so it only points at its gate.
    struct Awaiter {
        // Not owned: the gate has to stay alive, at the same address, for as long as a coroutine
        // waits on it.
        Gate *gate;
        // Once the gate is open, a coroutine that reaches it carries on without suspending.
        bool await_ready() const noexcept { return gate->open_; }
        // There is room for one waiter. A second coroutine waiting on the same gate would replace
        // the first handle, which then would not be resumed, so give each waiting write its own
        // gate.
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter_ = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    // True from the moment a coroutine suspends here until release(), which lets a test confirm
    // that the save has reached the wait.
    bool isHolding() const { return bool(waiter_); }
    void release()
    {
        // The gate opens and the slot is emptied before the coroutine resumes. The coroutine may
        // run to its end inside resume(), so a handle left in the slot could be resumed again
        // after its frame is gone; a further wait on this gate passes straight through.
        open_ = true;
        if (auto waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

private:
    bool open_ = false;
    std::coroutine_handle<> waiter_;
};

// Writes to the real boxes, as the default store does, and on cue waits after a write (as a
// write that is stored but not yet confirmed), fails before one, or stores and then fails.
class ScriptedStore final : public ProductSaveStore {
public:
    // refuse throws before the box is touched, so nothing is stored or removed. storeThenFail
    // throws after the box has changed, so the caller sees an error although the change is there.
    enum class Fault { none, refuse, storeThenFail };
    struct Cue {
        Fault fault = Fault::none;
        // Not owned; nullptr means no wait.
        Gate *waitAfter = nullptr;
        std::function<void()> meanwhile; // runs after the write, before the wait
    };
    // One cue for each pairing of box and operation. A cue left at its default makes the operation
    // a plain write, and a cue that is set applies to every such call, not just to the first.
    Cue putVariation, putProduct, removeVariation, removeProduct;
    // Entries are added before the cue is looked at, so refused attempts are logged as well. An
    // empty log therefore means the store was not asked for anything.
    QStringList log;

    // The key and the record are taken by value so that they live in the coroutine's own frame
    // across a wait. The box is a reference and has to outlive the task.
    QCoro::Task<> put(Box &box, QString key, std::shared_ptr<const StoredObject> record) override
    {
        log.append(QStringLiteral("put %1/%2").arg(box.name(), key));
        // Any box not named "products" gets the variation cue.
        Cue &cue = box.name() == QLatin1String("products") ? putProduct : putVariation;
        // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when
        // it awaits the task, not at the call itself.
        if (cue.fault == Fault::refuse)
            throw BoxError("disk full");
        // The record goes in before the wait, so other code can already find it in the box while
        // this write is still unconfirmed.
        box.put(key, std::move(record));
        co_await after(cue);
    }
    QCoro::Task<> remove(Box &box, QString key) override
    {
        log.append(QStringLiteral("remove %1/%2").arg(box.name(), key));
        Cue &cue = box.name() == QLatin1String("products") ? removeProduct : removeVariation;
        // A refused removal leaves the record in the box, which is how the tests make a rollback
        // fail.
        if (cue.fault == Fault::refuse)
            throw BoxError("disk full");
        box.deleteKey(key);
        co_await after(cue);
    }

private:
    // The order matters: meanwhile acts on the box just after the write, as another writer could,
    // then the wait holds the save, and the fault is raised last, once both are over.
    QCoro::Task<> after(Cue &cue)
    {
        if (cue.meanwhile)
            cue.meanwhile();
        if (cue.waitAfter)
            co_await cue.waitAfter->wait();
        if (cue.fault == Fault::storeThenFail)
            throw BoxError("commit failed");
    }
};

// The repository under test writes through PosBoxManager's boxes, so the tests look at those same
// boxes to see what a save left behind.
class ProductRepositoryTest : public RepositoryTest {
protected:
    // Has no id, as a product not yet known to the back end; the key then comes from the name,
    // "Tea" giving "Tea_Local".
    static ProductModel newProduct(const QString &name)
    {
        ProductModel product;
        product.name = name;
        product.type = QStringLiteral("single");
        product.synced = false;
        return product;
    }
    // The product name has to match that of the product saved with it. The row's key is also built
    // from it, so row and product use the same key text in two different boxes.
    static VariationModel newRow(const QString &productName)
    {
        VariationModel row;
        row.productName = productName;
        row.type = QStringLiteral("single");
        row.localVariationId = QStringLiteral("lv-1");
        row.productVariationId = QStringLiteral("pv-1");
        return row;
    }
    // Only builds the record. The caller picks the key to put it under, which need not agree with
    // the id; the clash cases below depend on that.
    static std::shared_ptr<ProductModel> storedProduct(const QString &id, const QString &name)
    {
        auto product = std::make_shared<ProductModel>();
        product->id = id;
        product->name = name;
        product->synced = true;
        return product;
    }
    Box &products() const { return PosBoxManager::productBox(); }
    Box &variations() const { return PosBoxManager::variationBox(); }
};

TEST_F(ProductRepositoryTest, StoresTheRowAndTheProductUnderTheirLocalKeys)
{
    ProductRepositoryImpl repository;
    auto result = runTask(repository.createProduct(newProduct("Tea"), newRow("Tea")));
    ASSERT_TRUE(result.isValue()) << result.errorMessage().toStdString();

    auto row = variations().get<VariationModel>(QStringLiteral("Tea_Local"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->localVariationId, QStringLiteral("lv-1"));
    auto product = products().get<ProductModel>(QStringLiteral("Tea_Local"));
    ASSERT_NE(product, nullptr);
    EXPECT_FALSE(product->isSynced());
    // The placeholder group carries the row's local identity for the upload.
    ASSERT_TRUE(product->productVariations);
    // ASSERT, because front() below needs an element.
    ASSERT_EQ(product->productVariations->size(), 1u);
    EXPECT_EQ(product->productVariations->front()->name, QStringLiteral("DUMMY"));
    // The key must leave the set once the save is done, or a later save under it would be refused
    // as still running.
    EXPECT_TRUE(repository.creatingKeys().isEmpty());
}

// Each case fills the boxes with one clash, runs a save through a logging store and checks the
// error, the log and the keys in both boxes.
TEST_F(ProductRepositoryTest, RefusesClashesWithoutTouchingEitherBox)
{
    struct Case {
        const char *what;
        std::function<void(Box &products, Box &variations)> stored;
        ProductModel product;
        QString expected;
    };
    // Takes the product by value, so a freshly built one can be given an id inside the table.
    auto withId = [](ProductModel p, const QString &id) {
        p.id = id;
        return p;
    };
    // The stored records differ from the new product where they can, to single out one check. In
    // the first, id "x" and name "Other" leave the key as the clash; in the fourth, the key is
    // "Coffee_Local" and "31" appears only inside the record, so comparing keys alone would miss
    // it.
    const Case cases[] = {
        {"the key is taken",
         [](Box &p, Box &) { p.put(QStringLiteral("Tea_Local"), storedProduct("x", "Other")); },
         newProduct("Tea"), ProductRepositoryImpl::alreadyExists},
        {"a product with a back-end id has the same name",
         [](Box &p, Box &) { p.put(QStringLiteral("31"), storedProduct("31", "Tea")); },
         newProduct("Tea"), ProductRepositoryImpl::alreadyExists},
        {"a stored product has the new product's id",
         [](Box &p, Box &) { p.put(QStringLiteral("31"), storedProduct("31", "Coffee")); },
         withId(newProduct("Tea"), "31"), ProductRepositoryImpl::alreadyExists},
        {"a product stored under another key has the new product's id",
         [](Box &p, Box &) { p.put(QStringLiteral("Coffee_Local"), storedProduct("31", "Coffee")); },
         withId(newProduct("Tea"), "31"), ProductRepositoryImpl::alreadyExists},
        {"the row's key is taken",
         [](Box &, Box &v) {
             auto row = std::make_shared<VariationModel>(newRow("Tea"));
             v.put(row->modelId(), row);
         },
         newProduct("Tea"), ProductRepositoryImpl::variationExists},
    };
    for (const auto &c : cases) {
        // The boxes are shared by all cases, so a record left by one would cause a clash in the
        // next.
        products().clear();
        variations().clear();
        c.stored(products(), variations());
        // Taken after the clash is stored and before the save, so the comparison shows what the
        // save itself changed.
        const auto productKeys = products().keys();
        const auto rowKeys = variations().keys();
        auto scripted = std::make_shared<ScriptedStore>();
        ProductRepositoryImpl repository(scripted);
        auto result = runTask(repository.createProduct(c.product, newRow("Tea")));
        ASSERT_TRUE(result.isFailure()) << c.what;
        EXPECT_EQ(result.error(), c.expected) << c.what;
        // Unchanged keys could also come from a write that was undone; the empty log shows that
        // the refusal came before any write.
        EXPECT_TRUE(scripted->log.isEmpty()) << c.what;
        EXPECT_EQ(products().keys(), productKeys) << c.what;
        EXPECT_EQ(variations().keys(), rowKeys) << c.what;
    }

    // Names compare exactly: "tea" is not "Tea".
    products().clear();
    variations().clear();
    products().put(QStringLiteral("31"), storedProduct("31", "Tea"));
    ProductRepositoryImpl repository;
    EXPECT_TRUE(runTask(repository.createProduct(newProduct("tea"), newRow("tea"))).isValue());
}

// The names and ids the check knows follow the box: a product renamed or deleted frees its
// name, also after a restart, and one stored before a restart still blocks its name.
TEST_F(ProductRepositoryTest, TheDuplicateCheckFollowsRenamesDeletesAndRestarts)
{
    // Made before the reopen and used after it, so its duplicate check has to work with the boxes
    // as they are after the restart.
    ProductRepositoryImpl repository;
    const auto create = [&](const char *name) {
        return runTask(repository.createProduct(newProduct(name), newRow(name))).isValue();
    };
    // Putting key 31 twice replaces the record, which is the rename. Before the reopen the box
    // holds only "Green tea": "Tea" went with the rename and "Coffee" with the deletion, so the
    // first save below is refused and the other two succeed.
    products().put(QStringLiteral("31"), storedProduct("31", "Tea"));
    products().put(QStringLiteral("32"), storedProduct("32", "Coffee"));
    products().put(QStringLiteral("31"), storedProduct("31", "Green tea"));
    products().deleteKey(QStringLiteral("32"));
    reopen();
    EXPECT_FALSE(create("Green tea"));
    EXPECT_TRUE(create("Tea"));
    EXPECT_TRUE(create("Coffee"));
}

// The gate stops the first save between storing its row and storing its product, the span in which
// a second save could slip in.
TEST_F(ProductRepositoryTest, ASecondSaveOfTheSameProductIsRefusedWhileTheFirstRuns)
{
    Gate rowStored;
    auto store = std::make_shared<ScriptedStore>();
    // The gate is declared before the store and the repository, so it is destroyed after both.
    store->putVariation.waitAfter = &rowStored;
    ProductRepositoryImpl repository(store);

    // Tasks start at once and run until their first wait.
    auto first = repository.createProduct(newProduct("Tea"), newRow("Tea"));
    // Without this the checks that follow could pass or fail for the wrong reason, as the first
    // save might already have ended.
    ASSERT_TRUE(rowStored.isHolding());
    EXPECT_TRUE(repository.creatingKeys().contains(QStringLiteral("Tea_Local")));

    // Another repository object given the same set of saves under way refuses it too.
    auto secondStore = std::make_shared<ScriptedStore>();
    // Takes over the first repository's set; this is what lets two objects see each other's saves.
    ProductRepositoryImpl other(secondStore, repository.savesUnderWay());
    auto second = runTask(other.createProduct(newProduct("Tea"), newRow("Tea")));
    ASSERT_TRUE(second.isFailure());
    // The row is already in its box at this point, yet the answer is saveInProgress and not
    // variationExists: the running save is reported ahead of the clash it has itself caused.
    EXPECT_EQ(second.error(), ProductRepositoryImpl::saveInProgress);
    EXPECT_TRUE(secondStore->log.isEmpty());
    // The row is written first, so the product is still absent while the gate holds.
    EXPECT_FALSE(products().containsKey(QStringLiteral("Tea_Local")));

    // A different product is not held up.
    EXPECT_TRUE(runTask(other.createProduct(newProduct("Coffee"), newRow("Coffee"))).isValue());

    // Continues the first save inside this call. It has to come before the next line, which would
    // otherwise wait for a task that nothing resumes.
    rowStored.release();
    auto firstResult = runTask(std::move(first));
    EXPECT_TRUE(firstResult.isValue()) << firstResult.errorMessage().toStdString();
    EXPECT_TRUE(repository.creatingKeys().isEmpty());

    auto third = runTask(other.createProduct(newProduct("Tea"), newRow("Tea")));
    ASSERT_TRUE(third.isFailure());
    // The same request now gets another error, because the product is in the box and no save is
    // running.
    EXPECT_EQ(third.error(), ProductRepositoryImpl::alreadyExists);
}

// A failed save may delete a record only if it is the very one it stored; something another writer
// put under the same key has to stay.
TEST_F(ProductRepositoryTest, RollbackDeletesOnlyWhatThisSaveStored)
{
    using Fault = ScriptedStore::Fault;
    const QString key = QStringLiteral("Tea_Local");
    auto foreignProduct = storedProduct("99", "Tea (other till)");
    // Has the same contents as the row being saved, so only the identity of the record tells them
    // apart. A rollback that compared fields would wrongly delete it.
    auto foreignRow = std::make_shared<VariationModel>(newRow("Tea"));

    struct Case {
        const char *what;
        std::function<void(ScriptedStore &)> script;
        QString expected;
        bool productLeft;  // something remains under the product key
        bool rowLeft;      // something remains under the row key
        // nullptr means that the identity is not checked, only whether something is left under the
        // key.
        std::shared_ptr<const StoredObject> expectProduct; // when set, the very record left
        std::shared_ptr<const StoredObject> expectRow;
    };
    const Case cases[] = {
        {"storing the product is refused",
         [](ScriptedStore &s) { s.putProduct.fault = Fault::refuse; },
         ProductRepositoryImpl::saveFailedNoneRetained, false, false, nullptr, nullptr},
        {"storing the row is refused",
         [](ScriptedStore &s) { s.putVariation.fault = Fault::refuse; },
         ProductRepositoryImpl::saveFailedNoneRetained, false, false, nullptr, nullptr},
        {"the product was stored but its write failed: both go",
         [](ScriptedStore &s) { s.putProduct.fault = Fault::storeThenFail; },
         ProductRepositoryImpl::saveFailedNoneRetained, false, false, nullptr, nullptr},
        {"another writer stored a product under the key while the row was written",
         [&](ScriptedStore &s) {
             // No fault is set here: the save has to notice by itself that the product key was
             // taken after its first check. It then removes its own row and leaves the foreign
             // product.
             s.putVariation.meanwhile = [&] { products().put(key, foreignProduct); };
         },
         ProductRepositoryImpl::saveFailedNoneRetained, true, false, foreignProduct, nullptr},
        {"another writer replaced the row, then storing the product failed",
         [&](ScriptedStore &s) {
             // Replaces the row this save has just written. When the product is then refused, the
             // rollback finds a record that is not its own and keeps it, hence no product and one
             // row.
             s.putVariation.meanwhile = [&] { variations().put(key, foreignRow); };
             s.putProduct.fault = Fault::refuse;
         },
         ProductRepositoryImpl::saveFailedNoneRetained, false, true, nullptr, foreignRow},
        {"deleting the row fails",
         [](ScriptedStore &s) {
             // The first fault starts the rollback and the second blocks it, so the row stays and
             // the error becomes restoreFailed.
             s.putProduct.fault = Fault::refuse;
             s.removeVariation.fault = Fault::refuse;
         },
         ProductRepositoryImpl::restoreFailed, false, true, nullptr, nullptr},
        {"deleting the product fails",
         [](ScriptedStore &s) {
             // The product is in the box when its write fails and cannot be deleted. The row must
             // still go, so one failed deletion does not keep the rollback from the other record.
             s.putProduct.fault = Fault::storeThenFail;
             s.removeProduct.fault = Fault::refuse;
         },
         ProductRepositoryImpl::restoreFailed, true, false, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        products().clear();
        variations().clear();
        auto store = std::make_shared<ScriptedStore>();
        c.script(*store);
        ProductRepositoryImpl repository(store);
        // Only a starting value, needed because the assignment happens inside the macro below.
        Result result = NoValue{};
        // A failed write has to come back as a failure result; an exception leaving the save would
        // end the test here.
        ASSERT_NO_THROW(result = runTask(repository.createProduct(newProduct("Tea"), newRow("Tea")))) << c.what;
        ASSERT_TRUE(result.isFailure()) << c.what;
        EXPECT_EQ(result.error(), c.expected) << c.what;
        EXPECT_EQ(products().containsKey(key), c.productLeft) << c.what;
        EXPECT_EQ(variations().containsKey(key), c.rowLeft) << c.what;
        if (c.expectProduct) {
            // Compares pointers, so this shows that the foreign record was left alone and not
            // deleted and written again.
            EXPECT_EQ(products().record(key), c.expectProduct) << c.what;
        }
        if (c.expectRow) {
            EXPECT_EQ(variations().record(key), c.expectRow) << c.what;
        }
        // The key is freed after a failure too, even when the rollback failed, so the user can try
        // again.
        EXPECT_TRUE(repository.creatingKeys().isEmpty()) << c.what;
    }
}

// The two calls report the same condition differently: the save gives a message key as text, the
// modifier read gives a BusinessFailure object.
TEST_F(ProductRepositoryTest, StorageThatIsNotOpenGivesItsKeyAndWritesNothing)
{
    PosBoxManager::closeDatabase();
    auto store = std::make_shared<ScriptedStore>();
    ProductRepositoryImpl repository(store);
    auto result = runTask(repository.createProduct(newProduct("Tea"), newRow("Tea")));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error(), ProductRepositoryImpl::storageUnavailable);
    EXPECT_TRUE(store->log.isEmpty());
    // The refused save must not leave its key behind as one under way.
    EXPECT_TRUE(repository.creatingKeys().isEmpty());

    auto ids = repository.getProductModifiersIds(QStringLiteral("1"));
    ASSERT_TRUE(ids.isFailure());
    EXPECT_NE(dynamic_cast<const BusinessFailure *>(ids.error().get()), nullptr);
}

TEST_F(ProductRepositoryTest, ModifierIdsComeFromTheStoredProductsModifierSet)
{
    auto withModifiers = storedProduct("1", "Burger");
    // The ids are deliberately not in sorted order: "8" before "5" shows that the read keeps the
    // order of the set.
    withModifiers->modifierSet =
        ProductModel::Products{storedProduct("8", "Cheese"), storedProduct("5", "Bacon")};
    products().put(QStringLiteral("1"), withModifiers);
    products().put(QStringLiteral("2"), storedProduct("2", "Water"));
    auto broken = storedProduct("3", "Fries");
    auto nameless = storedProduct("4", "Salt");
    // The product itself is valid and has an id; only the modifier inside its set has none.
    nameless->id.reset();
    broken->modifierSet = ProductModel::Products{nameless};
    products().put(QStringLiteral("3"), broken);

    const ProductRepositoryImpl repository;
    struct Case {
        const char *key;
        std::optional<QStringList> expected; // nullopt: a BusinessFailure
    };
    const Case cases[] = {
        {"1", QStringList{"8", "5"}},
        {"2", QStringList{}},   // no modifier set
        {"77", QStringList{}},  // nothing stored under the key
        {"3", std::nullopt},    // a modifier without id fails the whole call
    };
    // A missing product and a product without modifiers both give an empty list, while one
    // unusable modifier gives a failure and no partial list.
    for (const auto &c : cases) {
        auto ids = repository.getProductModifiersIds(QString::fromLatin1(c.key));
        if (c.expected) {
            ASSERT_TRUE(ids.isValue()) << c.key;
            EXPECT_EQ(ids.value(), *c.expected) << c.key;
        } else {
            ASSERT_TRUE(ids.isFailure()) << c.key;
            EXPECT_NE(dynamic_cast<const BusinessFailure *>(ids.error().get()), nullptr) << c.key;
        }
    }
}

} // namespace
} // namespace quillomar::test
