#pragma once

#include "packages/printing/data/models/printer_settings.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

struct ReceiptModel;
class PrintingRepository;
class ReceiptDocument;
using ReceiptModelPtr = std::shared_ptr<const ReceiptModel>;

// How a print ended: sent to the stored printer, previewed (no usable printer setting), or
// previewed after the direct print failed and was reported.
enum class ReceiptPrintOutcome { printed, previewed, previewedAfterPrinterError };
using PrintReceiptOutcome = ReceiptPrintOutcome;

// Prints one receipt: reads the printer settings, settles the paper, builds the document (with
// the branch's logo when its layout asks for one) and prints it on the stored printer when
// that works, else shows the preview. A failed direct print never loses the receipt: it warns
// and falls back to the preview.
class PrintReceiptUseCase {
public:
    // Loads an image from an address; nothing when it cannot.
    using LogoLoader = std::function<QCoro::Task<std::optional<QImage>>(QString url)>;
    // Shows an already translated warning.
    using WarningSink = std::function<void(const QString &message)>;

    PrintReceiptUseCase(std::shared_ptr<PrintingRepository> repository, PrinterSettingsStore store,
                        LogoLoader logoLoader = defaultLogoLoader(), WarningSink warningSink = {});
    virtual ~PrintReceiptUseCase() = default;

    // May raise: errors while building the document or showing the preview reach the caller.
    virtual QCoro::Task<ReceiptPrintOutcome> printReceipt(ReceiptModelPtr receipt);

    QCoro::Task<ReceiptDocument> buildDocument(ReceiptModelPtr receipt, ReceiptPaper paper);
    PrinterSettings settings() const;

    // "receipt", "return" or "quotation" by kind, then "-" and the number when there is one.
    static QString jobName(const ReceiptModel &receipt);
    // Downloads through the network with a 4 second limit and keeps every image it got for the
    // rest of the run, one per address; a failure is not kept, so the next print tries again.
    static LogoLoader defaultLogoLoader();

protected:
    // For stand-ins that replace printReceipt.
    PrintReceiptUseCase();

private:
    std::shared_ptr<PrintingRepository> repository_;
    std::optional<PrinterSettingsStore> store_;
    LogoLoader logoLoader_;
    WarningSink warningSink_;
};

} // namespace quillomar
