#pragma once

#include "packages/printing/data/platform/printer_platform.h"
#include "packages/printing/domain/printing_repository.h"

#include <memory>

namespace quillomar {

class PrintingRepositoryImpl final : public PrintingRepository {
public:
    explicit PrintingRepositoryImpl(std::shared_ptr<PrinterPlatform> platform) : platform_(std::move(platform)) {}

    QCoro::Task<bool> supportsDirectPrint() override;
    QCoro::Task<bool> directPrint(const ReceiptDocument &document, ReceiptPageFormat format, QString jobName,
                                  std::optional<QString> printerName, QString printerUrl) override;
    QCoro::Task<> preview(const ReceiptDocument &document, ReceiptPageFormat format, QString jobName) override;

    // The document's first page when it has a finite size, else the fallback when its height
    // is finite, else A4 with 20 mm margins.
    static ReceiptPageFormat pageFormatOf(const ReceiptDocument &document, const ReceiptPageFormat &fallback);
    // 760 for a page at least 100 mm wide, else 460.
    static int previewMaxWidth(const ReceiptPageFormat &format);
    // Every run of characters other than ASCII letters, digits, ".", "_" and "-" becomes one
    // "-"; an empty name becomes "receipt". Then ".pdf".
    static QString fileNameFor(const QString &jobName);

private:
    std::shared_ptr<PrinterPlatform> platform_;
};

} // namespace quillomar
