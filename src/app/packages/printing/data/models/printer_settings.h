#pragma once

#include "packages/printing/data/models/invoice_layout.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <limits>
#include <optional>

namespace quillomar {

// The receipt paper. `automatic` (stored "auto") lets the branch's layout decide.
enum class ReceiptPaper { automatic, roll58, roll80, a4 };

// A page format in PDF points; a roll's height is unbounded (infinity).
struct ReceiptPageFormat {
    double width = 0;
    double height = 0;
    double marginTop = 0;
    double marginBottom = 0;
    double marginLeft = 0;
    double marginRight = 0;

    double printableWidth() const { return width - marginLeft - marginRight; }
    bool hasFiniteHeight() const { return height < std::numeric_limits<double>::infinity(); }
    bool operator==(const ReceiptPageFormat &other) const = default;
};

namespace ReceiptPaperFormat {
// "auto", "58", "80", "a4".
QString storageValue(ReceiptPaper paper);
// The text form compared exactly with the stored values; no match gives automatic.
ReceiptPaper fromStorage(const nlohmann::json &value);
// A concrete paper: automatic follows the layout's design ("slim2" the 58 mm roll, "slim" the
// 80 mm roll, anything else and no layout A4).
ReceiptPaper resolve(ReceiptPaper paper, const std::optional<InvoiceLayout> &layout);
// The page of a paper (automatic is A4).
ReceiptPageFormat pageFormat(ReceiptPaper paper);
// The base text size in points: 7.5, 8.5 or 10.
double baseSize(ReceiptPaper paper);
// A4 with 20 mm margins: the fallback of a document without a finite format.
ReceiptPageFormat plainA4();
} // namespace ReceiptPaperFormat

// The device's receipt printer settings.
struct PrinterSettings {
    ReceiptPaper paper = ReceiptPaper::automatic;
    std::optional<QString> printerUrl;
    std::optional<QString> printerName;
    bool autoPrint = false;

    bool hasPrinter() const { return printerUrl && !printerUrl->isEmpty(); }

    struct Changes {
        std::optional<ReceiptPaper> paper;
        std::optional<QString> printerUrl;
        std::optional<QString> printerName;
        std::optional<bool> autoPrint;
        bool clearPrinter = false;
    };
    PrinterSettings copyWith(const Changes &changes) const;

    // The stored map (see PrinterSettingsStore); anything unreadable gives the defaults.
    static PrinterSettings fromJson(const nlohmann::json &value);
    nlohmann::json toJson() const;

    bool operator==(const PrinterSettings &other) const = default;
};

// Reads and writes the settings under the preference key "printer_settings".
class PrinterSettingsStore {
public:
    using Reader = std::function<std::optional<nlohmann::json>(const QString &key)>;
    using Writer = std::function<QCoro::Task<>(const QString &key, nlohmann::json value)>;

    PrinterSettingsStore(Reader read, Writer write) : read_(std::move(read)), write_(std::move(write)) {}
    // Bound to the application's preference file.
    static PrinterSettingsStore device();

    // Never fails: anything unreadable gives the default settings.
    PrinterSettings load() const;
    // Completes when written; a failed write fails the task.
    QCoro::Task<> save(PrinterSettings settings) const;

private:
    Reader read_;
    Writer write_;
};

} // namespace quillomar
