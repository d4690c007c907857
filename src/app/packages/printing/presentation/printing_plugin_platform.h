#pragma once

#include "packages/printing/data/platform/printer_platform.h"

namespace quillomar {

// The system printing service through Qt PrintSupport: the printers the system lists (by
// name), its own printer chooser, printing on a named printer without a dialog, and the
// receipt preview. Holds no state.
class PrintingPluginPlatform final : public PrinterPlatform {
public:
    QCoro::Task<PrinterCapabilities> capabilities() override;
    QCoro::Task<std::vector<SystemPrinter>> listPrinters() override;
    QCoro::Task<std::optional<SystemPrinter>> pickPrinter() override;
    QCoro::Task<bool> directPrint(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format,
                                  QString jobName, QString printerName, QString printerUrl) override;
    QCoro::Task<> preview(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format, QString fileName,
                          int maxWidth) override;
};

} // namespace quillomar
