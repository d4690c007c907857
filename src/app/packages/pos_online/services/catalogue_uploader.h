#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillomar {

class CustomerModel;
class ProductModel;
class SellReturnRequest;
class SellsRequest;
class VariationModel;
struct SyncManagerData;

// The push job's uploader of the catalogue and the customers made on this till: which products
// and customers are unsent, the repair of an offline product saved without its variation group,
// what a sale or a return must wait for, and the back-end's acknowledgements written back (a
// product and a customer move to their server keys, a product's catalogue row with it). Both go
// in the batch request the push job sends.
class CatalogueUploader {
public:
    using Products = std::vector<std::shared_ptr<const ProductModel>>;
    using Customers = std::vector<std::shared_ptr<const CustomerModel>>;

    // The unsent products, in key order.
    Products unsentProducts() const;
    std::size_t unsentProductCount() const;
    // The unsent customers but the walk-in customer, in key order.
    Customers unsentCustomers() const;
    std::size_t unsentCustomerCount() const;

    // Gives each unsent product without variation groups its placeholder group when exactly
    // one local catalogue row belongs to it, and stores it again; the products as they are now.
    Products _attachVariationIdentities(Products products) const;

    // What is not on the back-end yet and holds back the sales and returns that name it.
    class Pending {
    public:
        Pending(const Customers &customers, const Products &products);
        // A sale waits for its unsent customer or for an unsent product of its lines.
        bool holdsBack(const SellsRequest &sale) const;
        // A return waits for an unsent product of its lines.
        bool holdsBack(const SellReturnRequest &sellReturn) const;

    private:
        std::set<QString> customerKeys_;
        std::set<QString> productKeys_;
    };

    // Writes back the customers sent that the reply accepted: to their server record (under its
    // key) or, when the back-end already knew them, a synced copy under their own key.
    void applyCustomers(const Customers &sent, const SyncManagerData &data) const;
    // Writes back the products sent that the reply accepted, with their catalogue row.
    void _handleAcknowledgedProducts(const Products &sent,
                                     const std::map<QString, std::shared_ptr<const ProductModel>> &serverProducts) const;


private:
    std::shared_ptr<VariationModel> _addProductVariation(const VariationModel &row, const ProductModel &product) const;
};

} // namespace quillomar
