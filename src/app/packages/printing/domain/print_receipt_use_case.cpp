/*
 * Prints a receipt on the configured printer or shows its preview. printReceipt reads the
 * settings, resolves the paper, has buildDocument fetch the logo and lay out the pages, and then
 * tries the printer before falling back to the preview. Downloaded logos are kept in a cache
 * shared by the receipts of the run. A logo that cannot be fetched leaves the receipt without one
 * instead of stopping the print.
 */
#include "packages/printing/print_receipt_use_case.h"

#include "localization/localization_service.h"
#include "networking/http_service.h"
#include "packages/printing/data/models/receipt_model.h"
#include "packages/printing/domain/printing_repository.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "utils/image_url.h"

#include <QHash>

#include <chrono>
#include <exception>

namespace quillomar {

namespace {

// Images fetched for receipts, by address, for the whole run.
QHash<QString, QImage> &logoCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

QCoro::Task<std::optional<QImage>> downloadLogo(QString url)
{
    // The image is copied out at once, so no iterator into the cache is held across an await,
    // during which another download may insert.
    if (const auto it = logoCache().constFind(url); it != logoCache().constEnd())
        co_return *it;
    // A receipt waits for its logo at most four seconds.
    RequestOptions options;
    // The deadline bounds the whole request, since the separate connect, send and receive limits
    // could otherwise add up to more than four seconds.
    options.connectTimeout = options.sendTimeout = options.receiveTimeout = options.deadline = std::chrono::seconds(4);
    try {
        // The application's client; one of its own where none is registered (the command tool).
        std::shared_ptr<BaseHttpService> http = BaseHttpService::registered();
        // The shared pointer http keeps a client created here alive until the fetch has finished.
        if (!http) {
            auto own = std::make_shared<HttpService>();
            own->start();
            http = std::move(own);
        }
        QUrl address(url);
        const QImage loaded = co_await http->fetchImage(std::move(address), 0, std::move(options));
        logoCache().insert(url, loaded);
        co_return loaded;
    } catch (const std::exception &) {
        // Failures are not cached, so the next receipt with this logo tries the download again.
        co_return std::nullopt;
    }
}

} // namespace

PrintReceiptUseCase::PrintReceiptUseCase() = default;

PrintReceiptUseCase::PrintReceiptUseCase(std::shared_ptr<PrintingRepository> repository, PrinterSettingsStore store,
                                         LogoLoader logoLoader, WarningSink warningSink)
    : repository_(std::move(repository)), store_(std::move(store)), logoLoader_(std::move(logoLoader)),
      warningSink_(std::move(warningSink))
{
}

PrintReceiptUseCase::LogoLoader PrintReceiptUseCase::defaultLogoLoader()
{
    return [](QString url) { return downloadLogo(std::move(url)); };
}

PrinterSettings PrintReceiptUseCase::settings() const
{
    // Without a store the defaults apply, and as they name no printer, printReceipt goes to the
    // preview.
    return store_ ? store_->load() : PrinterSettings();
}

QString PrintReceiptUseCase::jobName(const ReceiptModel &receipt)
{
    QString kind;
    switch (receipt.kind) {
    case ReceiptKind::sale:
        kind = QStringLiteral("receipt");
        break;
    case ReceiptKind::refund:
        kind = QStringLiteral("return");
        break;
    case ReceiptKind::quotation:
        kind = QStringLiteral("quotation");
        break;
    }
    // A sale numbered "INV-12" gives "receipt-INV-12", and an empty number leaves no trailing
    // hyphen. The name also reaches the preview, where it becomes the PDF's file name.
    return receipt.number.isEmpty() ? kind : kind + QLatin1Char('-') + receipt.number;
}

QCoro::Task<ReceiptDocument> PrintReceiptUseCase::buildDocument(ReceiptModelPtr receipt, ReceiptPaper paper)
{
    const LogoLoader loader = logoLoader_;
    const ReceiptPaper resolved = ReceiptPaperFormat::resolve(paper, receipt->layout);
    std::optional<QImage> logo;
    // The loader is called only when the layout asks for a logo, a loader is set and the stored
    // address is usable; otherwise the document is built with no logo.
    if (receipt->layout && receipt->layout->showLogo && loader) {
        if (const auto url = ImageUrl::usable(receipt->layout->logoUrl))
            logo = co_await loader(*url);
    }
    co_return co_await ReceiptPageCreator::createDocument(*receipt, std::move(logo), resolved);
}

QCoro::Task<ReceiptPrintOutcome> PrintReceiptUseCase::printReceipt(ReceiptModelPtr receipt)
{
    // Copies, so that the steps after an await need nothing of this object.
    const std::shared_ptr<PrintingRepository> repository = repository_;
    const WarningSink warn = warningSink_;
    const PrinterSettings current = settings();
    // The paper is made concrete once, so that the document and the page format below agree even
    // when the setting is automatic.
    const ReceiptPaper paper = ReceiptPaperFormat::resolve(current.paper, receipt->layout);
    const ReceiptDocument document = co_await buildDocument(receipt, paper);
    const QString job = jobName(*receipt);
    // For a roll this height is infinite.
    const ReceiptPageFormat format = ReceiptPaperFormat::pageFormat(paper);

    // The order matters: support is queried only when a printer is chosen, and hasPrinter also
    // guards the dereference of printerUrl below.
    if (current.hasPrinter() && co_await repository->supportsDirectPrint()) {
        bool printed = false;
        try {
            printed = co_await repository->directPrint(document, format, job, current.printerName, *current.printerUrl);
        } catch (const std::exception &) {
            // An exception and a plain false are treated alike. The fallback runs after the
            // handler because co_await is not allowed inside one.
            printed = false;
        }
        if (printed)
            co_return ReceiptPrintOutcome::printed;
        // The warning comes before the preview, whose task completes only when the user closes it.
        // An error from the preview itself is not caught and fails this task.
        if (warn)
            warn(translateParams(QStringLiteral("printer_direct_failed"),
                                 {{QStringLiteral("printer"), current.printerName.value_or(*current.printerUrl)}}));
        co_await repository->preview(document, format, job);
        co_return ReceiptPrintOutcome::previewedAfterPrinterError;
    }
    co_await repository->preview(document, format, job);
    co_return ReceiptPrintOutcome::previewed;
}

} // namespace quillomar
