/*
 * Stands in for the system printing service: a test sets the public answer fields, runs the code
 * under test, then reads back what the calls left behind. A QCoro task starts running as soon as
 * it is called, so the record is made before the caller awaits, and an exception thrown in a body
 * reaches the caller at its co_await.
 */
#pragma once

#include "packages/printing/data/platform/printer_platform.h"
#include "packages/printing/printing_pages/receipt_page.h"

#include <QCoroTask>

#include <functional>
#include <stdexcept>
#include <vector>

namespace quillomar::test {

// The system printing service of the tests: answers as scripted and records what it was asked.
class FakePrinterPlatform final : public PrinterPlatform {
public:
    PrinterCapabilities caps{true, true};
    bool failCapabilities = false;
    std::optional<bool> printAnswer = true; // nothing: the print raises
    std::vector<QString> calls;
    QByteArray previewBytes;
    int previewWidth = 0;
    ReceiptPageFormat printedFormat;

    QCoro::Task<PrinterCapabilities> capabilities() override
    {
        if (failCapabilities)
            throw std::runtime_error("no service");
        co_return PrinterCapabilities(caps);
    }
    std::vector<SystemPrinter> printers;
    bool failList = false;
    std::optional<SystemPrinter> picked;

    QCoro::Task<std::vector<SystemPrinter>> listPrinters() override
    {
        if (failList)
            throw std::runtime_error("no printing service");
        // A copy: QCoro moves what co_return names, even a member.
        co_return std::vector<SystemPrinter>(printers);
    }
    QCoro::Task<std::optional<SystemPrinter>> pickPrinter() override { co_return std::optional<SystemPrinter>(picked); }
    QCoro::Task<bool> directPrint(const ReceiptDocument &, QByteArray pdf, ReceiptPageFormat format, QString jobName,
                                  QString printerName, QString printerUrl) override
    {
        // Recorded before the answer is looked at, so a print that raises still leaves its line
        // and format. Job A on printer B at C with bytes beginning %PDF gives "print A on B (C),
        // pdf bytes"; other data gives "no bytes".
        calls.push_back(QStringLiteral("print %1 on %2 (%3), %4 bytes").arg(jobName, printerName, printerUrl).arg(pdf.startsWith("%PDF") ? "pdf" : "no"));
        printedFormat = format;
        if (!printAnswer)
            throw std::runtime_error("printer jammed");
        co_return *printAnswer;
    }
    QCoro::Task<> preview(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat, QString fileName,
                          int maxWidth) override
    {
        calls.push_back(QStringLiteral("preview %1, %2 page(s)").arg(fileName).arg(document.pageCount()));
        // Overwritten by the next preview, so only the last one's bytes and width remain, while
        // its line stays in calls.
        previewBytes = pdf;
        previewWidth = maxWidth;
        co_return;
    }
};


} // namespace quillomar::test
