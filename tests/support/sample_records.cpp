/*
 * Builds the sample records that tests store, send or compare. The free functions return a new
 * shared record per call and set just the fields shown, leaving the rest at the model's defaults.
 * SaleBuilder gathers one sale through chained calls, and build() makes a new record from it, so a
 * builder can go on being changed afterwards. storeBusinessCurrency, storeColdBrewRow and the two
 * cold-brew sale functions also write to the boxes of PosBoxManager, so the box database has to be
 * open before they run.
 */
#include "support/sample_records.h"
#include "support/money_literal.h"

#include "features/core/core.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/products/data/product_model.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <utility>

namespace quillomar::test {

// Product 15 and variation 31 have to stay the same as in storeColdBrewRow, or the line no longer
// belongs to the stored catalogue row.
std::shared_ptr<ProductSellLine> coldBrewLine(double quantity, double price)
{
    auto line = std::make_shared<ProductSellLine>();
    line->productId = QStringLiteral("15");
    line->variationId = 31;
    line->quantity = quantity;
    line->unitPrice = moneyOf(price);
    line->unitPriceIncTax = moneyOf(price);
    return line;
}

std::shared_ptr<PaymentSellLine> cashPayment(double amount, std::optional<QString> paidOn)
{
    auto payment = std::make_shared<PaymentSellLine>(moneyOf(amount), QStringLiteral("cash"));
    // Assigned even when absent, so the field ends up empty whatever the constructor put there.
    payment->paidOn = std::move(paidOn);
    return payment;
}

SaleBuilder::SaleBuilder(const QString &invoiceNo)
{
    sale_.invoiceNo = invoiceNo;
    sale_.status = QStringLiteral("final");
    sale_.contactId = QStringLiteral("7");
}

SaleBuilder &SaleBuilder::status(std::optional<QString> status)
{
    // Passing std::nullopt clears the "final" set by the constructor, which gives a sale without a
    // status.
    sale_.status = std::move(status);
    return *this;
}

SaleBuilder &SaleBuilder::contact(const QString &contactId)
{
    sale_.contactId = contactId;
    return *this;
}

SaleBuilder &SaleBuilder::at(const QString &locationId)
{
    sale_.locationId = locationId;
    return *this;
}

SaleBuilder &SaleBuilder::on(const QString &transactionDate)
{
    sale_.transactionDate = transactionDate;
    return *this;
}

SaleBuilder &SaleBuilder::total(const QString &finalTotal)
{
    // The total is taken as given and not worked out from the lines, so a test that needs them to
    // agree has to say so: two cold brews at 10 go with "20.0".
    sale_.finalTotal = decimalMoney(finalTotal);
    return *this;
}

SaleBuilder &SaleBuilder::transaction(std::int64_t transactionId)
{
    sale_.transactionId = transactionId;
    return *this;
}

SaleBuilder &SaleBuilder::creditSale(std::int64_t isCreditSale)
{
    sale_.isCreditSale = isCreditSale;
    return *this;
}

SaleBuilder &SaleBuilder::coldBrews(double quantity, double price)
{
    return line(coldBrewLine(quantity, price));
}

SaleBuilder &SaleBuilder::line(std::shared_ptr<const ProductSellLine> line)
{
    // The sale shares the line with the caller, so a later change through a non-const pointer the
    // caller kept shows in the sale too.
    sale_.products.push_back(std::move(line));
    return *this;
}

SaleBuilder &SaleBuilder::cash(double amount, std::optional<QString> paidOn)
{
    sale_.payments.push_back(cashPayment(amount, std::move(paidOn)));
    return *this;
}

SaleBuilder &SaleBuilder::change(double changeReturn)
{
    sale_.changeReturn = moneyOf(changeReturn);
    return *this;
}

void storeBusinessCurrency(const QString &code)
{
    Box &box = PosBoxManager::businessDetailsBox();
    const auto keys = box.keys();
    std::shared_ptr<BusinessDetailsModel> details;
    BoxKey key(1);
    // A single stored record keeps its own key, so the put below replaces it instead of adding a
    // second one beside it.
    if (keys.size() == 1) {
        key = keys.front();
        // The change is made on a copy, which carries over the other business details and leaves
        // the object the box handed out as it was.
        details = std::make_shared<BusinessDetailsModel>(*box.get<BusinessDetailsModel>(key));
    } else {
        details = std::make_shared<BusinessDetailsModel>();
        details->id = 1;
    }
    // A new Currency takes the place of the old one, so no other field of the previous currency
    // stays beside the new code.
    auto currency = std::make_shared<Currency>();
    currency->code = code;
    details->currency = currency;
    box.put(key, details);
}

void storeColdBrewRow()
{
    auto row = variationRow(31, QStringLiteral("15"), QStringLiteral("Cold brew"));
    row->taxId = 0;
    // The box key repeats the variation id given to the row; change both together.
    PosBoxManager::variationBox().put(BoxKey(31), row);
}

std::shared_ptr<SellsRequest> coldBrewSale(const QString &invoiceNo, const QString &status)
{
    // The row is stored before the sale exists, so code that looks up the line's variation can
    // find it. Repeated calls write the same row under the same key.
    storeColdBrewRow();
    return SaleBuilder(invoiceNo).status(status).coldBrews(2).build();
}

std::shared_ptr<SellsRequest> earlierColdBrewSale(const QString &invoiceNo, const QString &status,
                                                  const QString &location)
{
    auto sale = coldBrewSale(invoiceNo, status);
    sale->locationId = location;
    sale->transactionDate = QStringLiteral("2026-01-04 10:00:00.000");
    // The builder leaves the total unset, so it is written out here: 2 cold brews at the default
    // price of 10 make 20. It has to follow if either default changes.
    sale->finalTotal = decimalMoney(QStringLiteral("20.0"));
    return sale;
}

std::shared_ptr<SellReturnRequest> linelessReturn(const QString &invoiceNo, bool synced,
                                                  std::optional<QString> returnKey)
{
    return std::make_shared<SellReturnRequest>(1, QStringLiteral("2026-01-02"), invoiceNo, std::nullopt,
                                               QStringLiteral("fixed"), SellReturnRequest::Lines{}, synced,
                                               WholeOrReal<Money>::ofReal(Money::fromWhole(5)), std::nullopt, QStringLiteral("1"),
                                               std::move(returnKey));
}

std::shared_ptr<ExpenseRequest> sampleExpense(std::int64_t id, double total, std::int64_t categoryId)
{
    auto expense = std::make_shared<ExpenseRequest>();
    expense->id = id;
    // The branch is a number here, while sales carry it as text.
    expense->locationId = 1;
    expense->finalTotal = moneyOf(total);
    expense->expenseCategoryId = categoryId;
    return expense;
}

std::shared_ptr<CustomerModel> sampleCustomer(std::int64_t id, const QString &name)
{
    auto customer = std::make_shared<CustomerModel>();
    customer->id = id;
    customer->name = name;
    return customer;
}

std::shared_ptr<CustomerModel> offlineCustomer(const QString &uuid, const QString &name)
{
    auto customer = std::make_shared<CustomerModel>();
    // Leaves id at its default, the reverse of sampleCustomer, which sets id and leaves modelUuid
    // alone.
    customer->modelUuid = uuid;
    customer->name = name;
    return customer;
}

std::shared_ptr<ProductModel> localProduct(const QString &id, const QString &name)
{
    auto product = std::make_shared<ProductModel>();
    product->id = id;
    product->name = name;
    return product;
}

std::shared_ptr<VariationModel> variationRow(std::int64_t variationId, const QString &productId,
                                             std::optional<QString> productName)
{
    // The row is returned without being stored, so a caller can fill in more fields first, as
    // storeColdBrewRow does with taxId.
    auto row = std::make_shared<VariationModel>();
    row->variationId = variationId;
    row->productId = productId;
    row->productName = std::move(productName);
    return row;
}

} // namespace quillomar::test
