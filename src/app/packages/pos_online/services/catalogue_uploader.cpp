/*
 * Gathers the products and customers that still wait for upload, tells which sales and returns
 * must wait for them, and writes the back-end's acknowledgements into the local boxes. Records
 * travel as shared pointers, and a sent product is later found in its box by comparing addresses.
 * So the product list given to the acknowledgement step must hold the very records that were sent,
 * including the copies put in by the variation repair. An acknowledged record moves from its local
 * key to its server key inside one transaction.
 */
#include "packages/pos_online/services/catalogue_uploader.h"

#include "features/customer/customer.h"
#include "features/products/products.h"
#include "features/sell_return/sell_return.h"
#include "features/tax/tax.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_online/data/models/sync_response.h"
#include "packages/pos_online/services/upload_kit.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"

namespace quillomar {

using namespace upload_kit;

namespace {
using CustomerCPtr = std::shared_ptr<const CustomerModel>;
using ProductCPtr = std::shared_ptr<const ProductModel>;

// The key an unsent product is stored under.
BoxKey storedKeyOf(const ProductModel &product)
{
    // A stored key carried by the product wins; the model id serves only when there is none.
    return product.storedKey() ? *product.storedKey() : BoxKey(product.modelId());
}
} // namespace

// ---- gathering -----------------------------------------------------------------------------

CatalogueUploader::Products CatalogueUploader::unsentProducts() const
{
    return unsentRecords<ProductModel>(PosBoxManager::productBox());
}

std::size_t CatalogueUploader::unsentProductCount() const
{
    // The getter goes in as a callable, so the full list is built only if unsentCount calls it.
    return unsentCount(PosBoxManager::productBox(), [this] { return unsentProducts(); });
}

CatalogueUploader::Customers CatalogueUploader::unsentCustomers() const
{
    Customers out;
    // The walk-in customer is recognised by its exact name, not by an id, and never enters the
    // upload list.
    for (auto &customer : unsentRecords<CustomerModel>(PosBoxManager::customerBox()))
        if (customer->name != QString::fromLatin1(LocalAccountBoxes::kWalkInCustomerName))
            out.push_back(std::move(customer));
    return out;
}

std::size_t CatalogueUploader::unsentCustomerCount() const
{
    // The index leaves the walk-in customer out, as the getter does.
    return unsentCount(PosBoxManager::customerBox(), [this] { return unsentCustomers(); });
}

// Gives unsent products without variations the identity of their locally saved variation row. The
// list is taken by value, so the caller must go on with the returned one; its order and size are
// unchanged.
CatalogueUploader::Products CatalogueUploader::_attachVariationIdentities(Products products) const
{
    // The repair is best effort: when a later product throws, those repaired before it stay
    // repaired in the returned list.
    try {
        if (!PosBoxManager::isInitialized() || !PosBoxManager::database().isBoxOpen(QString::fromLatin1(box_names::variations.name)))
            return products;
        // Positions are kept rather than pointers, because the entries are replaced in place
        // further down. An empty list also spares the pass over the variation box.
        std::vector<std::size_t> bare;
        for (std::size_t i = 0; i < products.size(); ++i)
            if (!products[i]->isSynced() && !products[i]->productVariations)
                bare.push_back(i);
        if (bare.empty())
            return products;
        // Local rows (no back-end id, a local identity) by product id.
        std::map<QString, std::vector<std::shared_ptr<const VariationModel>>> localRows;
        PosBoxManager::variationBox().forEachRecord([&localRows](const BoxKey &, const RecordPtr &record) {
            const auto *row = dynamic_cast<const VariationModel *>(record.get());
            if (row && !row->variationId && row->localVariationId && row->productId)
                localRows[*row->productId].push_back(std::static_pointer_cast<const VariationModel>(record));
        });
        Box &box = PosBoxManager::productBox();
        for (const std::size_t i : bare) {
            const ProductCPtr &product = products[i];
            const auto rows = product->id ? localRows.find(*product->id) : localRows.end();
            // Exactly one local row is required. With two rows under the same product id it cannot
            // be told which one is meant, so the product stays as stored.
            if (rows == localRows.end() || rows->second.size() != 1)
                continue;
            const BoxKey key = storedKeyOf(*product);
            // Without this check the put below could overwrite a record that has taken this
            // product's place under the key.
            if (!holdsSent(box, key, product.get()))
                continue;
            // The gathered record is const and shared with other holders, so the identity is
            // attached to a copy.
            auto repaired = std::make_shared<ProductModel>(*product);
            repaired->attachPendingVariationIdentity(*rows->second.front());
            // The list entry changes only after the put has returned; if the put throws, the list
            // keeps the earlier record.
            box.put(key, repaired);
            products[i] = repaired;
        }
    } catch (...) {
        // The gathering goes on with what it has; an unrepaired product is sent as stored.
        warnCurrentError(u"Push job: a product's pending variation could not be repaired");
    }
    return products;
}

// ---- what sales and returns wait for -------------------------------------------------------

CatalogueUploader::Pending::Pending(const Customers &customers, const Products &products)
{
    // A customer is entered under each of its identities, so a sale matches whichever one its
    // contact id holds.
    for (const auto &customer : customers) {
        customerKeys_.insert(customer->modelId());
        customerKeys_.insert(customer->legacyModelId());
        if (customer->modelUuid)
            customerKeys_.insert(*customer->modelUuid);
    }
    for (const auto &product : products) {
        if (product->id)
            productKeys_.insert(*product->id);
        productKeys_.insert(product->unSyncedModelId());
    }
}

// One pending line is enough: a sale of three lines with a single unsent product waits as a whole,
// even when its customer is already synced.
bool CatalogueUploader::Pending::holdsBack(const SellsRequest &sale) const
{
    bool waits = customerKeys_.count(sale.contactId) != 0;
    for (const auto &line : sale.products)
        waits = waits || productKeys_.count(line->productId) != 0;
    return waits;
}

// Only product lines decide here. A return without a line list, or whose lines carry no product
// id, is not held back.
bool CatalogueUploader::Pending::holdsBack(const SellReturnRequest &sellReturn) const
{
    bool waits = false;
    if (sellReturn.products)
        for (const auto &line : *sellReturn.products)
            waits = waits || (line->productId && productKeys_.count(*line->productId) != 0);
    return waits;
}

// ---- acknowledgements ----------------------------------------------------------------------

void CatalogueUploader::applyCustomers(const Customers &sent, const SyncManagerData &data) const
{
    // Customers move to their server key.
    std::map<QString, CustomerCPtr> serverByLocalId;
    // Rows without a uuid cannot be matched to a sent customer and are skipped; of two rows with
    // the same uuid the later one counts.
    for (const auto &customer : data.serverCustomers)
        if (customer->modelUuid)
            serverByLocalId[*customer->modelUuid] = customer;
    Box &contacts = PosBoxManager::customerBox();
    for (const CustomerCPtr &customer : sent) {
        const std::optional<QString> localId = backendText(customer->toJson(), "local_id");
        if (!localId || localId->isEmpty())
            continue;
        const QString key = customer->modelId();
        // The customer stays as it is unless the back-end accepted its local id, the box still
        // holds the sent record and it is not yet synced.
        if (!data.acceptedCustomerIds.count(*localId) || !holdsSent(contacts, key, customer.get())
            || customer->isSynced())
            continue;
        const auto server = serverByLocalId.find(*localId);
        CustomerCPtr stored;
        // The back-end's own row is preferred. If it accepted the id but returned no row, the
        // local record is kept and only marked as synced.
        if (server != serverByLocalId.end()) {
            stored = server->second;
        } else {
            CustomerChanges changes;
            changes.synced = true;
            stored = customer->copyWith(changes);
        }
        const QString newKey = stored->modelId();
        PosBoxManager::transaction([&] {
            contacts.put(newKey, stored);
            // When the key did not change, the put has already replaced the record, and deleting
            // would remove what was just stored.
            if (newKey != key)
                contacts.deleteKey(key);
        });
    }
}

// Replaces sent products by their server copies, looked up by local id. Unlike a customer, a
// product without a server copy is not marked as synced but left untouched.
void CatalogueUploader::_handleAcknowledgedProducts(const Products &sent,
                                                    const std::map<QString, ProductCPtr> &serverProducts) const
{
    if (serverProducts.empty())
        return;
    Box &products = PosBoxManager::productBox();
    Box &variations = PosBoxManager::variationBox();
    for (const ProductCPtr &product : sent) {
        const std::optional<QString> localId = backendText(product->toRequestJson(), "local_id");
        if (!localId || localId->isEmpty())
            continue;
        const auto server = serverProducts.find(*localId);
        if (server == serverProducts.end())
            continue;
        // The keys that hold the very record sent: an unsent record is always among the keys
        // of the pending-work index, so only those are looked at.
        std::vector<BoxKey> keys;
        const auto consider = [&](const BoxKey &key, const RecordPtr &record) {
            // The address is compared, not the content: a record rewritten since the upload is
            // another object, so it does not match and is not replaced.
            if (record.get() == product.get())
                keys.push_back(key);
        };
        if (products.hasIndex(kPendingWork)) {
            for (const BoxKey &key : products.indexKeys(kPendingWork, kUnsent))
                consider(key, products.record(key));
        } else {
            // Without the index the whole box is searched, with the same test.
            products.forEachRecord(consider);
        }
        // No key means the sent record is no longer stored; several keys leave open which one
        // should move. Both cases are skipped.
        if (keys.size() != 1 || product->isSynced())
            continue;
        const BoxKey oldKey = keys.front();
        const ProductCPtr &serverProduct = server->second;
        const QString newKey = serverProduct->modelId();

        // The server's catalogue row replaces the row the offline save stored, in the same
        // commit as the product: the local row stays until then, whatever fails on the way.
        std::shared_ptr<VariationModel> row;
        // A catalogue row is built only for a product with one group holding one variation. With
        // two variations, row stays null and only the product itself is replaced.
        if (serverProduct->productVariations && serverProduct->productVariations->size() == 1) {
            const auto &group = serverProduct->productVariations->front();
            if (group && group->variations && group->variations->size() == 1 && group->variations->front())
                row = _addProductVariation(*group->variations->front(), *serverProduct);
        }
        PosBoxManager::transaction([&] {
            products.put(newKey, serverProduct);
            if (!(BoxKey(newKey) == oldKey))
                products.deleteKey(oldKey);
            if (!row)
                return;
            const QString rowKey = row->modelId();
            variations.put(rowKey, row);
            // Removes a row only if it has no back-end id and is not the row just stored, whose
            // key may equal the one passed in.
            const auto dropLocalRow = [&](const QString &key) {
                if (key == rowKey || !variations.containsKey(key))
                    return;
                const auto local = variations.get<VariationModel>(key);
                if (local && !local->variationId)
                    variations.deleteKey(key);
            };
            // The local row may lie under the identity of the new row or of the sent product, so
            // both are tried; a key that is absent does nothing.
            dropLocalRow(row->unSyncedModelId());
            dropLocalRow(product->unSyncedModelId());
        });
    }
}

// Builds the row without storing it; the caller puts it inside its transaction. The variation's
// own values come first, and the product fills gaps only from the product name onwards.
std::shared_ptr<VariationModel> CatalogueUploader::_addProductVariation(const VariationModel &source,
                                                                        const ProductModel &product) const
{
    auto row = std::make_shared<VariationModel>();
    row->variationId = source.variationId;
    row->variationName = source.variationName;
    row->subSku = source.subSku;
    row->productId = source.productId;
    row->productVariationId = source.productVariationId;
    row->defaultPurchasePrice = source.defaultPurchasePrice;
    row->dppIncTax = source.dppIncTax;
    row->profitPercent = source.profitPercent;
    row->defaultSellPrice = source.defaultSellPrice;
    row->sellPriceIncTax = source.sellPriceIncTax;
    row->variationLocationDetails = source.variationLocationDetails;
    row->media = source.media;
    row->sellingPriceGroup = source.sellingPriceGroup;
    row->productName = source.productName ? source.productName : product.name;
    // The variation's sub-SKU comes before the product's SKU: with no SKU, sub-SKU "A-1" and
    // product SKU "A", the row gets "A-1".
    row->sku = source.sku ? source.sku : (source.subSku ? source.subSku : product.sku);
    row->type = source.type ? source.type : product.type;
    row->businessId = source.businessId ? source.businessId : product.businessId;
    row->enableStock = source.enableStock ? source.enableStock : product.enableStock;
    row->notForSelling = source.notForSelling ? source.notForSelling : product.notForSelling;
    row->taxType = source.taxType ? source.taxType : product.taxType;
    row->productLocations = source.productLocations ? source.productLocations : product.productLocations;
    // The tax id is taken from the variation, then from the product's tax record, then from the
    // product's tax text if that parses as a whole number, such as "12". Otherwise it stays unset.
    if (!source.taxId.is_null())
        row->taxId = source.taxId;
    else if (product.productTax)
        row->taxId = product.productTax->id;
    else if (const auto tax = product.tax ? parseWholeNumber(*product.tax) : std::nullopt)
        row->taxId = *tax;
    // The amount has no third source: a product that carries only the tax text gets a tax id but
    // no amount.
    if (!source.taxAmount.is_null())
        row->taxAmount = source.taxAmount;
    else if (product.productTax)
        row->taxAmount = product.productTax->amount.toStdString();
    row->productImageUrl = source.productImageUrl ? source.productImageUrl : product.imageUrl;
    return row;
}

} // namespace quillomar
