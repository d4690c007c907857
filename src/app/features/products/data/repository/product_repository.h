#pragma once

#include "features/failure/failure.h"
#include "packages/pos_caching/box_index.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quillomar {

class Box;
class ProductModel;
class StoredObject;
class VariationModel;

// Where the add-product dialog stores a new product offline (the batch upload sends it later)
// and where the catalogue reads a product's modifier set from the box "products".
class BaseProductRepository {
public:
    // Failure side: a translation key.
    using Result = Outcome<NoValue, QString>;

    virtual ~BaseProductRepository() = default;

    // Stores a new product and its variation row so that it can be sold at once. Never raises.
    virtual QCoro::Task<Result> createProduct(ProductModel product, VariationModel variation) = 0;
    // The ids of the products in the modifier set of the product stored under key, in their
    // order; an empty list when nothing is stored there or it has no modifier set. A
    // BusinessFailure for a local-store error or a modifier-set product without id.
    virtual Outcome<QStringList> getProductModifiersIds(const QString &key) const = 0;
};

// The box writes of a product save and of its rollback. A write completes when it is stored
// and raises when it fails. The default writes straight to the open box; tests put a store in
// its place that waits or fails on cue.
class ProductSaveStore {
public:
    virtual ~ProductSaveStore() = default;
    virtual QCoro::Task<> put(Box &box, QString key, std::shared_ptr<const StoredObject> record) = 0;
    virtual QCoro::Task<> remove(Box &box, QString key) = 0;
};

// Holds no state of its own: one object serves the whole run. The set of products
// being saved is shared by every caller of that object, so that a second save of a product (by its key, the name
// followed by "_Local") started while the first still runs is refused at once instead of
// racing it.
//
// A failed save is rolled back by deleting only the very records this save stored: a record
// that another writer put under the product's key or the row's key meanwhile is left alone.
class ProductRepositoryImpl final : public BaseProductRepository {
public:
    static inline const QString saveInProgress = QStringLiteral("product_save_in_progress");
    static inline const QString alreadyExists = QStringLiteral("product_already_exists");
    static inline const QString variationExists = QStringLiteral("product_variation_exists");
    static inline const QString saveFailedNoneRetained = QStringLiteral("product_save_failed_none_retained");
    static inline const QString restoreFailed = QStringLiteral("product_restore_failed");
    static inline const QString storageUnavailable = QStringLiteral("product_storage_unavailable");

    // The indexes that the box "products" keeps for the duplicate check of createProduct, so
    // that a save never reads the catalogue whole: kNameIndex gives a product's name, and
    // kModelIdElsewhereIndex its model id when that is not the key it is stored under
    // (products are stored under their model id, so that one is normally empty).
    static constexpr const char *kNameIndex = "name";
    static constexpr const char *kModelIdElsewhereIndex = "model_id_elsewhere";
    static std::vector<BoxIndex> productIndexes();

    // An empty store means the open boxes themselves.
    using SavesUnderWay = QSet<QString>;

    // Repository objects given the same set of saves under way refuse each other's saves;
    // without one, the object keeps its own.
    explicit ProductRepositoryImpl(std::shared_ptr<ProductSaveStore> store = {},
                                   std::shared_ptr<SavesUnderWay> savesUnderWay = {});

    QCoro::Task<Result> createProduct(ProductModel product, VariationModel variation) override;
    Outcome<QStringList> getProductModifiersIds(const QString &key) const override;

    // The storage keys of the saves under way (empty whenever no save runs).
    const SavesUnderWay &creatingKeys() const { return *creatingKeys_; }
    // For another repository object that must refuse the same saves.
    const std::shared_ptr<SavesUnderWay> &savesUnderWay() const { return creatingKeys_; }

private:
    std::shared_ptr<ProductSaveStore> store_;
    std::shared_ptr<SavesUnderWay> creatingKeys_;
};

} // namespace quillomar
