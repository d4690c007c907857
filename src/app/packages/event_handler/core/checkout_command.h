#pragma once

#include <QString>

#include <memory>
#include <variant>

namespace quillomar {

class SellsRequest; // a stored sale record
using SellsRequestPtr = std::shared_ptr<const SellsRequest>;

// Sell the open invoice on credit to the selected customer.
struct CreditSaleCommand {
    // As entered in the credit-sale note dialog.
    QString note;
    bool operator==(const CreditSaleCommand &) const = default;
};

// Suspend the open invoice.
struct SuspendSaleCommand {
    // As entered in the suspend dialog.
    QString note;
    bool operator==(const SuspendSaleCommand &) const = default;
};

// Save the open invoice as a quotation.
struct QuotationCommand {
    bool operator==(const QuotationCommand &) const = default;
};

// Reopen this suspended sale in the invoice. The sale is compared as the same record object.
struct ResumeSuspendedSaleCommand {
    SellsRequestPtr sale;
    bool operator==(const ResumeSuspendedSaleCommand &) const = default;
};

// A checkout command. Commands travel on the event bus next to the application events but
// only reach listeners of the command view.
using CheckoutCommand =
    std::variant<CreditSaleCommand, SuspendSaleCommand, QuotationCommand, ResumeSuspendedSaleCommand>;

// Throws std::invalid_argument when the command's record is missing.
void requireRecords(const CheckoutCommand &command);

} // namespace quillomar
