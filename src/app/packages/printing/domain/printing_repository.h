#pragma once

#include "packages/printing/data/models/printer_settings.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillomar {

class ReceiptDocument;

// Prints or previews receipt documents through the system printing service.
class PrintingRepository {
public:
    virtual ~PrintingRepository() = default;

    // Whether direct printing is possible; never fails.
    virtual QCoro::Task<bool> supportsDirectPrint() = 0;
    // Prints on the printer without a dialog; whether it printed. Errors pass to the caller.
    virtual QCoro::Task<bool> directPrint(const ReceiptDocument &document, ReceiptPageFormat format, QString jobName,
                                          std::optional<QString> printerName, QString printerUrl) = 0;
    // Shows the preview; completes when it is closed. Errors pass to the caller.
    virtual QCoro::Task<> preview(const ReceiptDocument &document, ReceiptPageFormat format, QString jobName) = 0;
};

} // namespace quillomar
