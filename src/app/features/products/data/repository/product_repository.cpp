#include "features/products/data/repository/product_repository.h"

#include "features/core/core.h"
#include "features/products/data/product_model.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/typed_walks.h"
#include "utils/error_text.h"

namespace quillomar {


namespace {

using Result = BaseProductRepository::Result;

class OpenBoxStore final : public ProductSaveStore {
public:
    QCoro::Task<> put(Box &box, QString key, std::shared_ptr<const StoredObject> record) override
    {
        box.put(key, std::move(record));
        co_return;
    }
    QCoro::Task<> remove(Box &box, QString key) override
    {
        box.deleteKey(key);
        co_return;
    }
};

// Keeps a product's key in the set of saves under way for as long as its save runs, however
// the save ends (a coroutine dropped while waiting included).
class SaveClaim {
public:
    SaveClaim(QSet<QString> &keys, QString key) : keys_(keys), key_(std::move(key)) { keys_.insert(key_); }
    ~SaveClaim() { keys_.remove(key_); }
    SaveClaim(const SaveClaim &) = delete;
    SaveClaim &operator=(const SaveClaim &) = delete;

private:
    QSet<QString> &keys_;
    QString key_;
};

// The boxes are looked up again after every wait: the database may have been closed meanwhile.
Box &productsBox() { return PosBoxManager::productBox(); }
Box &variationsBox() { return PosBoxManager::variationBox(); }

} // namespace

ProductRepositoryImpl::ProductRepositoryImpl(std::shared_ptr<ProductSaveStore> store,
                                             std::shared_ptr<SavesUnderWay> savesUnderWay)
    : store_(store ? std::move(store) : std::make_shared<OpenBoxStore>()),
      creatingKeys_(savesUnderWay ? std::move(savesUnderWay) : std::make_shared<SavesUnderWay>())
{
}

QCoro::Task<Result> ProductRepositoryImpl::createProduct(ProductModel product, VariationModel variation)
{
    // Keep the store alive for the whole save even if this repository goes away meanwhile.
    const std::shared_ptr<ProductSaveStore> store = store_;
    const std::shared_ptr<SavesUnderWay> creating = creatingKeys_;
    const QString key = product.unSyncedModelId();
    if (creating->contains(key))
        co_return Result::failure(saveInProgress);
    const SaveClaim claim(*creating, key);

    // Checks; nothing is written unless all of them pass.
    QString rowKey;
    try {
        const Box &products = productsBox();
        const Box &variations = variationsBox();
        if (products.containsKey(key))
            co_return Result::failure(alreadyExists);
        const QString productKey = product.modelId();
        // From the box's indexes: a catalogue box decodes its records on reading, and reading
        // all of them for one save would keep the cashier waiting. A product stored under
        // productKey is not in the model id index when its model id is that key.
        const auto indexed = [&products](const char *index, const QString &value) {
            return products.indexContains(QString::fromLatin1(index), value);
        };
        bool duplicate = indexed(kModelIdElsewhereIndex, productKey)
            || (product.name && indexed(kNameIndex, *product.name));
        if (!duplicate && products.containsKey(productKey)) {
            const auto stored = products.get<ProductModel>(productKey);
            duplicate = stored && stored->modelId() == productKey;
        }
        if (duplicate)
            co_return Result::failure(alreadyExists);
        rowKey = variation.modelId();
        if (variations.containsKey(rowKey))
            co_return Result::failure(variationExists);
    } catch (...) {
        co_return Result::failure(storageUnavailable);
    }

    // Writing. The records this save puts are kept so that the rollback recognises them.
    const auto row = std::make_shared<VariationModel>(std::move(variation));
    std::shared_ptr<const ProductModel> savedProduct;
    try {
        co_await store->put(variationsBox(), rowKey, row);
        auto record = std::make_shared<ProductModel>(std::move(product));
        record->attachPendingVariationIdentity(*row);
        // Another writer stored a product under the key while the row was being written.
        if (productsBox().containsKey(key))
            throw BoxError("a product was stored under " + key.toStdString() + " during the save");
        savedProduct = record;
        co_await store->put(productsBox(), key, record);
        co_return NoValue{};
    } catch (...) {
        // Rolled back below (no waiting inside a handler) and answered as a failure.
        warnCurrentError(u"Products: saving a new product failed");
    }

    bool productRestored = true;
    try {
        if (savedProduct) {
            Box &products = productsBox();
            if (products.record(key).get() == savedProduct.get())
                co_await store->remove(products, key);
        }
    } catch (...) {
        warnCurrentError(u"Products: a half-saved product could not be removed");
        productRestored = false;
    }
    bool rowRestored = true;
    try {
        Box &variations = variationsBox();
        if (variations.record(rowKey).get() == row.get())
            co_await store->remove(variations, rowKey);
    } catch (...) {
        warnCurrentError(u"Products: a half-saved variation could not be removed");
        rowRestored = false;
    }
    co_return Result::failure(productRestored && rowRestored ? saveFailedNoneRetained : restoreFailed);
}

std::vector<BoxIndex> ProductRepositoryImpl::productIndexes()
{
    const auto name = [](const BoxKey &, const ProductModel &product) {
        return product.name ? BoxIndex::Values{*product.name} : BoxIndex::Values{};
    };
    const auto modelIdElsewhere = [](const BoxKey &key, const ProductModel &product) {
        QString id = product.modelId();
        if (key.isText() && key.text() == id)
            return BoxIndex::Values{};
        return BoxIndex::Values{std::move(id)};
    };
    return {typedIndex<ProductModel>(QString::fromLatin1(kNameIndex), name),
            typedIndex<ProductModel>(QString::fromLatin1(kModelIdElsewhereIndex), modelIdElsewhere)};
}

Outcome<QStringList> ProductRepositoryImpl::getProductModifiersIds(const QString &key) const
{
    try {
        QStringList ids;
        const auto product = PosBoxManager::productBox().get<ProductModel>(key);
        if (!product || !product->modifierSet)
            return ids;
        for (const auto &modifier : *product->modifierSet) {
            if (!modifier || !modifier->id)
                return Outcome<QStringList>::failure(
                    businessFailure(QStringLiteral("A modifier-set product of %1 has no id").arg(key)));
            ids.append(*modifier->id);
        }
        return ids;
    } catch (...) {
        return Outcome<QStringList>::failure(businessFailure(currentErrorText()));
    }
}

} // namespace quillomar
