#pragma once

#include "packages/printing/data/models/receipt_context.h"
#include "packages/printing/data/models/receipt_model.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillomar {

class CustomerModel;
class SellReturnRequest;
class SellsRequest;
class VariationModel;

using ReceiptCustomers = std::vector<std::shared_ptr<const CustomerModel>>;
using ReceiptVariations = std::vector<std::shared_ptr<const VariationModel>>;

// Turns one stored sale, quotation or return into a ReceiptModel: all the receipt's arithmetic
// and the choice of names and labels. Reads nothing by itself. An error raised by a malformed
// record reaches the caller.
namespace ReceiptMapper {

ReceiptModel fromSale(const SellsRequest &sale, const ReceiptContext &context, const ReceiptCustomers &customers,
                      const ReceiptVariations &variations);
ReceiptModel fromReturn(const SellReturnRequest &sellReturn, const ReceiptContext &context,
                        const ReceiptCustomers &customers, const ReceiptVariations &variations);

// "yyyy-MM-dd HH:mm" of an ISO 8601 date with optional time; a date that carries a zone ("Z"
// or an offset) is written in UTC, any other at its own time of day, never in the device's
// zone. Any other text comes back unchanged.
QString formatDate(const QString &text);

// A whole value without decimals ("2"), any other in its shortest decimal form ("1.5").
QString quantityText(double value);

} // namespace ReceiptMapper

} // namespace quillomar
