/*
 * Carries out the printing service with Qt's printer classes. A printer is identified by its
 * system name, which listPrinters and pickPrinter hand out as the url and directPrint later uses
 * to find the printer again. Direct printing paints the document's pages itself, while the preview
 * passes document and PDF to a dialog.
 */
#include "packages/printing/presentation/printing_plugin_platform.h"

#include "packages/printing/presentation/receipt_preview_dialog.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "widgets/alert_dialog.h"
#include "widgets/shown_window.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace quillomar {

namespace {

// The url must stay the system name, because directPrint looks the printer up by it; the
// description serves only for display, with the name in its place when blank.
SystemPrinter systemPrinter(const QPrinterInfo &info, bool withDefault)
{
    SystemPrinter printer;
    printer.url = info.printerName();
    const QString description = info.description().trimmed();
    printer.name = description.isEmpty() ? info.printerName() : description;
    printer.isDefault = withDefault && info.isDefault();
    return printer;
}

} // namespace

QCoro::Task<PrinterCapabilities> PrintingPluginPlatform::capabilities()
{
    // Qt prints on any printer the system lists, by name, without a dialog, and lists them.
    co_return PrinterCapabilities{true, true};
}

QCoro::Task<std::vector<SystemPrinter>> PrintingPluginPlatform::listPrinters()
{
    std::vector<SystemPrinter> printers;
    // Printers in the error state are left out, so a configured printer can be missing from this
    // list for a while.
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        if (!info.isNull() && info.state() != QPrinter::Error)
            printers.push_back(systemPrinter(info, true));
    co_return printers;
}

QCoro::Task<std::optional<SystemPrinter>> PrintingPluginPlatform::pickPrinter()
{
    // The dialog writes the choice into this object, which lives in the coroutine frame and so
    // remains valid while the dialog is open.
    QPrinter printer;
    auto *dialog = new QPrintDialog(&printer, shownWindow());
    dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    const int result = co_await execDialog(dialog);
    // An accepted dialog can still leave the printer name empty, and this is treated like a
    // cancelled one.
    if (result != QDialog::Accepted || printer.printerName().isEmpty())
        co_return std::nullopt;
    co_return systemPrinter(QPrinterInfo::printerInfo(printer.printerName()), false);
}

QCoro::Task<bool> PrintingPluginPlatform::directPrint(const ReceiptDocument &document, QByteArray, ReceiptPageFormat format,
                                                      QString jobName, QString, QString printerUrl)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerUrl);
    // A printer that has been removed or renamed since it was chosen ends here as not printed,
    // which lets the caller fall back to the preview.
    if (info.isNull())
        co_return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    // The format must be finite. ExactMatch keeps Qt from replacing a roll's unusual size with a
    // similar standard one, and the layout is set once, so later pages share this size.
    printer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(format.width, format.height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    // With full page on, the origin is the corner of the paper rather than of the printable area,
    // so the printer's own margins do not shift the content.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        co_return false;
    // Pages are laid out in points, 72 to the inch: at 600 dots per inch the scale is about 8.33,
    // and a 72-point line covers 600 dots.
    const double scale = printer.resolution() / 72.0;
    for (int page = 0; page < document.pageCount(); ++page) {
        // Starting the painter already opens the first page, so asking for a new one there would
        // print a blank sheet.
        if (page > 0 && !printer.newPage())
            co_return false;
        // Saving and restoring around each page keeps the scale from multiplying from one page to
        // the next.
        painter.save();
        painter.scale(scale, scale);
        document.paintPage(painter, page);
        painter.restore();
    }
    co_return painter.end();
}

QCoro::Task<> PrintingPluginPlatform::preview(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format,
                                              QString fileName, int maxWidth)
{
    auto *dialog = new ReceiptPreviewDialog(document, std::move(pdf), format, std::move(fileName), maxWidth,
                                            shownWindow());
    co_await execDialog(dialog);
}

} // namespace quillomar
