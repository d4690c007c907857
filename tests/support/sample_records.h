#pragma once

// Builders of the sample records the tests store, send and print: sales, their lines and
// payments, returns, expenses, customers, products and catalogue rows. Each gives the usual
// sample with what a test names and nothing else, so a test spells only what it is about.

#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {
class CustomerModel;
class ExpenseRequest;
class ProductModel;
class SellReturnRequest;
class VariationModel;
} // namespace quillomar

namespace quillomar::test {

// `quantity` x variation 31 of product 15 ("Cold brew") at `price`, untaxed (the same with tax).
std::shared_ptr<ProductSellLine> coldBrewLine(double quantity = 2, double price = 10);
// A cash payment of `amount`, paid on `paidOn` when given.
std::shared_ptr<PaymentSellLine> cashPayment(double amount, std::optional<QString> paidOn = std::nullopt);

// A sale under `invoiceNo`: final, of customer 7, and nothing else until a call adds it.
//   SaleBuilder(QStringLiteral("S-1")).at(QStringLiteral("1")).coldBrews(2).cash(20).build()
class SaleBuilder {
public:
    explicit SaleBuilder(const QString &invoiceNo);

    SaleBuilder &status(std::optional<QString> status);
    SaleBuilder &contact(const QString &contactId);
    SaleBuilder &at(const QString &locationId);
    SaleBuilder &on(const QString &transactionDate);
    SaleBuilder &total(const QString &finalTotal);
    SaleBuilder &transaction(std::int64_t transactionId);
    SaleBuilder &creditSale(std::int64_t isCreditSale = 1);
    // Adds a line of `quantity` cold brews at `price` (see coldBrewLine).
    SaleBuilder &coldBrews(double quantity = 2, double price = 10);
    SaleBuilder &line(std::shared_ptr<const ProductSellLine> line);
    // Adds a cash payment (see cashPayment).
    SaleBuilder &cash(double amount, std::optional<QString> paidOn = std::nullopt);
    SaleBuilder &change(double changeReturn);

    std::shared_ptr<SellsRequest> build() const { return std::make_shared<SellsRequest>(sale_); }

private:
    SellsRequest sale_;
};

// Makes `code` ("JPY", "KWD", "SAR") the currency of the business (in the open box database):
// the one stored business details record gets it, or a bare record holding only the currency is
// stored when there is none.
void storeBusinessCurrency(const QString &code);

// Stores (in the open box database) the catalogue row behind the cold-brew samples: variation
// 31 of product 15, "Cold brew", untaxed.
void storeColdBrewRow();
// A sale of customer 7 with one line of 2 cold brews at 10; stores its catalogue row.
std::shared_ptr<SellsRequest> coldBrewSale(const QString &invoiceNo, const QString &status);
// The same as a sale saved earlier on this till: at branch `location`, dated 2026-01-04 10:00, with
// its final total of 20.
std::shared_ptr<SellsRequest> earlierColdBrewSale(const QString &invoiceNo, const QString &status,
                                                  const QString &location = QStringLiteral("1"));

// A return of `invoiceNo` without lines: transaction 1 of "2026-01-02", a fixed discount, a total
// of 5 at branch "1".
std::shared_ptr<SellReturnRequest> linelessReturn(const QString &invoiceNo, bool synced,
                                                  std::optional<QString> returnKey = std::nullopt);

// An expense of category 3 at branch 1 with the microsecond id `id` and a total of 12.5.
std::shared_ptr<ExpenseRequest> sampleExpense(std::int64_t id, double total = 12.5, std::int64_t categoryId = 3);

// A customer known to the back-end by `id`, shown as `name`.
std::shared_ptr<CustomerModel> sampleCustomer(std::int64_t id, const QString &name);
// A customer made on this device, known only by `uuid`.
std::shared_ptr<CustomerModel> offlineCustomer(const QString &uuid, const QString &name);

// A product made on this device, not yet known to the back-end, under the local id `id`.
std::shared_ptr<ProductModel> localProduct(const QString &id, const QString &name);

// The catalogue row of variation `variationId` of product `productId`.
std::shared_ptr<VariationModel> variationRow(std::int64_t variationId, const QString &productId,
                                             std::optional<QString> productName);

} // namespace quillomar::test
