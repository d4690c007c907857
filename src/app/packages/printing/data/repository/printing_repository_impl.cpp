/*
 * Passes receipt documents to the printing platform, adding what it needs besides the document:
 * the PDF bytes, a page format, a file name and a preview width. Both output methods render the
 * PDF and settle the format before they await the platform. The document is held by reference, so
 * the caller must keep it alive until the task completes.
 */
#include "packages/printing/data/repository/printing_repository_impl.h"

#include "packages/printing/printing_pages/receipt_page.h"

#include <QRegularExpression>

#include <cmath>
#include <exception>

namespace quillomar {

QCoro::Task<bool> PrintingRepositoryImpl::supportsDirectPrint()
{
    // The coroutine holds its own share of the platform, which therefore outlives this object if
    // that goes away during the await.
    const std::shared_ptr<PrinterPlatform> platform = platform_;
    try {
        const PrinterCapabilities capabilities = co_await platform->capabilities();
        co_return capabilities.directPrint;
    } catch (const std::exception &) {
        // A failed query counts as no direct printing, which keeps the promise of the interface
        // that this call never fails.
        co_return false;
    }
}

QCoro::Task<bool> PrintingRepositoryImpl::directPrint(const ReceiptDocument &document, ReceiptPageFormat format,
                                                      QString jobName, std::optional<QString> printerName,
                                                      QString printerUrl)
{
    const std::shared_ptr<PrinterPlatform> platform = platform_;
    QByteArray pdf = document.toPdf();
    const ReceiptPageFormat pageFormat = pageFormatOf(document, format);
    // The printer's identifier stands in for a missing display name.
    co_return co_await platform->directPrint(document, std::move(pdf), pageFormat, jobName,
                                             printerName.value_or(printerUrl), printerUrl);
}

QCoro::Task<> PrintingRepositoryImpl::preview(const ReceiptDocument &document, ReceiptPageFormat format,
                                              QString jobName)
{
    const std::shared_ptr<PrinterPlatform> platform = platform_;
    QByteArray pdf = document.toPdf();
    const ReceiptPageFormat pageFormat = pageFormatOf(document, format);
    co_await platform->preview(document, std::move(pdf), pageFormat, fileNameFor(jobName), previewMaxWidth(pageFormat));
}

ReceiptPageFormat PrintingRepositoryImpl::pageFormatOf(const ReceiptDocument &document,
                                                       const ReceiptPageFormat &fallback)
{
    if (document.pageCount() > 0) {
        const QSizeF size = document.pageSize(0);
        if (std::isfinite(size.width()) && std::isfinite(size.height())) {
            // The margins come from the document's paper and the size from its first page, which
            // gives a roll its laid-out length in place of the unbounded height.
            ReceiptPageFormat format = ReceiptPaperFormat::pageFormat(document.paper());
            format.width = size.width();
            format.height = size.height();
            return format;
        }
    }
    if (fallback.hasFiniteHeight())
        return fallback;
    return ReceiptPaperFormat::plainA4();
}

int PrintingRepositoryImpl::previewMaxWidth(const ReceiptPageFormat &format)
{
    return format.width >= 283.46 ? 760 : 460;
}

QString PrintingRepositoryImpl::fileNameFor(const QString &jobName)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9._-]+"));
    // "receipt-INV/24 #7" becomes "receipt-INV-24-7", since the space and "#" form one run. A name
    // made only of such characters becomes "-", not "receipt".
    QString name = QString(jobName).replace(others, QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("receipt");
    return name + QStringLiteral(".pdf");
}

} // namespace quillomar
