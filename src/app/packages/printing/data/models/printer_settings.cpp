/*
 * Keeps the receipt printer's settings in key-value storage and translates the paper choice into
 * page measures. PrinterSettingsStore reads and writes through two injected functions, with
 * PrinterSettings::fromJson and toJson converting at the boundary. One field list, kPrinterFields,
 * drives both directions, so the stored keys cannot drift apart. For printing,
 * ReceiptPaperFormat::resolve first replaces the automatic choice using the invoice layout's
 * design; pageFormat and baseSize then give measures for the resulting paper.
 */
#include "packages/printing/data/models/printer_settings.h"

#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "utils/stored_map_fields.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace quillomar {

namespace {

// A point is 1/72 inch and an inch 25.4 mm, so 80 mm come to about 226.8 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// The text form of a stored value, read leniently; "" when it has none.
QString textForm(const nlohmann::json &value)
{
    return fields::textOf(value, fields::Policy::Lenient).value_or(QString());
}

std::string paperText(ReceiptPaper paper)
{
    return ReceiptPaperFormat::storageValue(paper).toStdString();
}

// The stored map under "printer_settings" (kept with its keys sorted). A printer's address and
// name are left out when there is none and read trimmed; only a JSON flag turns auto-print on.
constexpr auto kPrinterFields = [](auto &m, auto &v) {
    // The same callable is run by the reader and the writer. The paper goes through a pair of
    // converters that must stay inverse to each other.
    v.custom("paper", m.paper, &paperText, &ReceiptPaperFormat::fromStorage);
    v.textIfAny("printer_url", m.printerUrl);
    v.textIfAny("printer_name", m.printerName);
    v.flag("auto_print", m.autoPrint);
};

} // namespace

namespace ReceiptPaperFormat {

// These texts are the stored format, and fromStorage matches against them; changing one makes
// settings saved earlier fall back to automatic.
QString storageValue(ReceiptPaper paper)
{
    switch (paper) {
    case ReceiptPaper::roll58:
        return QStringLiteral("58");
    case ReceiptPaper::roll80:
        return QStringLiteral("80");
    case ReceiptPaper::a4:
        return QStringLiteral("a4");
    case ReceiptPaper::automatic:
        break;
    }
    return QStringLiteral("auto");
}

// Compares with the output of storageValue, so the spellings live in one place. The match is
// exact: "a4" is found, while "A4" or an unknown text gives automatic. A new paper has to be added
// to this list as well.
ReceiptPaper fromStorage(const nlohmann::json &value)
{
    const QString text = textForm(value);
    for (ReceiptPaper paper : {ReceiptPaper::automatic, ReceiptPaper::roll58, ReceiptPaper::roll80, ReceiptPaper::a4})
        if (text == storageValue(paper))
            return paper;
    return ReceiptPaper::automatic;
}

// An explicit choice wins over the layout. The result is never automatic: "slim2" gives the 58 mm
// roll, "slim" the 80 mm roll, and any other design or no layout gives A4.
ReceiptPaper resolve(ReceiptPaper paper, const std::optional<InvoiceLayout> &layout)
{
    if (paper != ReceiptPaper::automatic)
        return paper;
    if (!layout)
        return ReceiptPaper::a4;
    if (layout->design == QStringLiteral("slim2"))
        return ReceiptPaper::roll58;
    if (layout->design == QStringLiteral("slim"))
        return ReceiptPaper::roll80;
    return ReceiptPaper::a4;
}

ReceiptPageFormat pageFormat(ReceiptPaper paper)
{
    // A roll has no fixed length, so its page height is infinite and code using it must not treat
    // it as a finite measure.
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    switch (paper) {
    case ReceiptPaper::roll58:
        return {58 * kPointsPerMm, unbounded, 3 * kPointsPerMm, 6 * kPointsPerMm, 3 * kPointsPerMm, 3 * kPointsPerMm};
    case ReceiptPaper::roll80:
        return {80 * kPointsPerMm, unbounded, 4 * kPointsPerMm, 8 * kPointsPerMm, 4 * kPointsPerMm, 4 * kPointsPerMm};
    case ReceiptPaper::a4:
    case ReceiptPaper::automatic:
        break;
    }
    // Automatic is treated as A4. The margins here are already in points, 28 being just under 10
    // mm, unlike the roll margins above, which are converted from millimetres.
    return {210 * kPointsPerMm, 297 * kPointsPerMm, 28, 28, 28, 28};
}

double baseSize(ReceiptPaper paper)
{
    switch (paper) {
    case ReceiptPaper::roll58:
        return 7.5;
    case ReceiptPaper::roll80:
        return 8.5;
    default:
        return 10;
    }
}

// A4 with margins of 20 mm, about 56.7 points, twice as wide as those pageFormat gives.
ReceiptPageFormat plainA4()
{
    const double margin = 20 * kPointsPerMm;
    return {210 * kPointsPerMm, 297 * kPointsPerMm, margin, margin, margin, margin};
}

} // namespace ReceiptPaperFormat


// An unset change means "keep", so it cannot express removal; clearPrinter does that. It is
// applied last and therefore overrides an address or name given in the same call.
PrinterSettings PrinterSettings::copyWith(const Changes &changes) const
{
    PrinterSettings next = *this;
    if (changes.paper)
        next.paper = *changes.paper;
    if (changes.printerUrl)
        next.printerUrl = changes.printerUrl;
    if (changes.printerName)
        next.printerName = changes.printerName;
    if (changes.autoPrint)
        next.autoPrint = *changes.autoPrint;
    if (changes.clearPrinter) {
        next.printerUrl.reset();
        next.printerName.reset();
    }
    return next;
}

// Anything but an object gives the default settings. After reading, a name without an address is
// dropped, and an address without a name serves as the name too.
PrinterSettings PrinterSettings::fromJson(const nlohmann::json &value)
{
    PrinterSettings settings;
    if (!value.is_object())
        return settings;
    fields::readStoredMap(value, settings, kPrinterFields);
    // A name belongs to a printer; a printer without one is called by its address.
    if (!settings.printerUrl)
        settings.printerName.reset();
    else if (!settings.printerName)
        settings.printerName = settings.printerUrl;
    return settings;
}

nlohmann::json PrinterSettings::toJson() const
{
    // Works on a copy, so these settings stay unchanged. Without a printer both its fields are
    // cleared, and textIfAny then leaves their keys out of the map.
    PrinterSettings stored = *this;
    if (!hasPrinter())
        stored = stored.copyWith({.clearPrinter = true});
    return nlohmann::json(fields::writeStoredMap(stored, kPrinterFields));
}

PrinterSettingsStore PrinterSettingsStore::device()
{
    // Neither function captures anything: the storage is looked up at each call, and the suspended
    // write does not depend on the lambda object staying alive.
    return PrinterSettingsStore(
        [](const QString &key) { return CacheStorageManager::cacheStorage().read(key); },
        [](const QString &key, nlohmann::json value) -> QCoro::Task<> {
            co_await CacheStorageManager::cacheStorage().write(key, std::move(value));
        });
}

// A missing entry and an error while reading or converting both give the default settings, so
// callers need no error handling of their own.
PrinterSettings PrinterSettingsStore::load() const
{
    try {
        const std::optional<nlohmann::json> stored = read_(PreferenceKeys::printerSettings);
        return stored ? PrinterSettings::fromJson(*stored) : PrinterSettings();
    } catch (const std::exception &) {
        return {};
    }
}

// The settings are converted to JSON before the write starts, so later changes by the caller do
// not affect what is stored. Unlike load, it catches nothing.
QCoro::Task<> PrinterSettingsStore::save(PrinterSettings settings) const
{
    // The writer is handed over by value: the store may be gone before the write completes.
    return write_(PreferenceKeys::printerSettings, settings.toJson());
}

} // namespace quillomar
