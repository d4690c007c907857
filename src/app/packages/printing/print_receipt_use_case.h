#pragma once

#include <QCoroTask>

#include <memory>

namespace quillomar {

class ReceiptModel;
using ReceiptModelPtr = std::shared_ptr<const ReceiptModel>;

// How a print request ended.
enum class PrintReceiptOutcome { printed, previewed, previewedAfterPrinterError };

// Receipt printing.
class PrintReceiptUseCase {
public:
    virtual ~PrintReceiptUseCase() = default;

    // Prints directly on the stored printer when there is one and direct printing works, else
    // shows the print preview. May raise.
    virtual QCoro::Task<PrintReceiptOutcome> printReceipt(ReceiptModelPtr receipt) = 0;
};

} // namespace quillomar
