#pragma once

#include "packages/printing/data/models/printer_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace quillomar {

class ReceiptDocument;

// What the system printing service can do.
struct PrinterCapabilities {
    bool directPrint = false;   // prints on a chosen printer without a dialog
    bool canListPrinters = false;
    bool operator==(const PrinterCapabilities &other) const = default;
};

// One printer of the system: its identifier at the printing service, its display name, and
// whether it is the system default.
struct SystemPrinter {
    QString url;
    std::optional<QString> name;
    bool isDefault = false;
    bool operator==(const SystemPrinter &other) const = default;
};

// The system printing service. Every output of a document paints the same laid-out pages; the
// PDF bytes are rendered once by the caller and handed along for saving and sharing.
class PrinterPlatform {
public:
    virtual ~PrinterPlatform() = default;

    virtual QCoro::Task<PrinterCapabilities> capabilities() = 0;
    // The available printers, in the service's order.
    virtual QCoro::Task<std::vector<SystemPrinter>> listPrinters() = 0;
    // The service's own printer chooser; nothing when cancelled.
    virtual QCoro::Task<std::optional<SystemPrinter>> pickPrinter() = 0;
    // Prints one job on the printer, without a dialog; whether the service reports it printed.
    virtual QCoro::Task<bool> directPrint(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format,
                                          QString jobName, QString printerName, QString printerUrl) = 0;
    // Shows the preview of the document, at most `maxWidth` wide, with print and save; completes
    // when it is closed. `fileName` names the saved or shared PDF.
    virtual QCoro::Task<> preview(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format,
                                  QString fileName, int maxWidth) = 0;
};

} // namespace quillomar
