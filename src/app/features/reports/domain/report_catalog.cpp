/*
 * Reads the catalogue reply into reports, branches, currency and date, and answers whether a
 * report is granted. Only the outer shape is checked strictly: once "data" and its "reports" list
 * are there, each unreadable entry is dropped or given a default, so one bad field does not cost
 * the user the whole catalogue.
 */
#include "features/reports/domain/report_catalog.h"

#include "features/reports/domain/report_failure.h"
#include "utils/json_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace quillomar {

using fields::Policy;

ReportCurrency ReportCurrency::fromJson(const nlohmann::json &object)
{
    ReportCurrency currency;
    if (!object.is_object())
        return currency;
    // The default is applied before the clamp: 7 becomes 4, -1 becomes 0, and a missing value
    // stays 2.
    const auto precision = fields::truncatedOf(fields::memberOrNull(object, "precision"), Policy::Lenient).value_or(2);
    currency.precision = int(std::clamp<std::int64_t>(precision, 0, 4));
    currency.symbol = fields::trimmedTextOf(fields::memberOrNull(object, "symbol"), Policy::Lenient).value_or(QString());
    // A symbol that is missing or blank after trimming gives way to the currency code.
    if (currency.symbol.isEmpty())
        currency.symbol = fields::trimmedTextOf(fields::memberOrNull(object, "code"), Policy::Lenient).value_or(QString());
    currency.symbolAfter =
        fields::trimmedTextOf(fields::memberOrNull(object, "symbol_placement"), Policy::Lenient).value_or(QString()).toLower() == QStringLiteral("after");
    return currency;
}

ReportCatalog ReportCatalog::fromResponse(const nlohmann::json &body)
{
    const auto &data = fields::memberOrNull(body, "data");
    const auto &reports = fields::memberOrNull(data, "reports");
    if (!data.is_object() || !reports.is_array())
        throw ReportFormatError("Not a reports catalog");

    ReportCatalog catalog;
    // One flag per key removes duplicates and the reply's order: a reply listing the last key, the
    // first and the last again yields the first, then the last.
    std::array<bool, ReportKey::count> granted{};
    for (const auto &element : reports) {
        // An entry may be an object with a "key" or the bare key itself; keys this program does
        // not know are skipped.
        const auto key = ReportKey::fromWire(element.is_object() ? fields::memberOrNull(element, "key") : element);
        if (key)
            granted[key->index()] = true;
    }
    for (const ReportKey key : ReportKey::all())
        if (granted[key.index()])
            catalog.reports_.push_back(key);

    for (const auto &location : fields::objectsIn(fields::memberOrNull(data, "locations"))) {
        // A branch without a readable id could not be filtered by, so it is left out.
        const auto id = fields::truncatedOf(fields::memberOrNull(*location, "id"), Policy::Lenient);
        if (!id)
            continue;
        QString name = fields::trimmedTextOf(fields::memberOrNull(*location, "name"), Policy::Lenient).value_or(QString());
        // Keeps the name non-empty: a nameless branch with id 12 is shown as "#12".
        if (name.isEmpty())
            name = QStringLiteral("#") + QString::number(*id);
        catalog.locations_.push_back({*id, name});
    }
    catalog.currency_ = ReportCurrency::fromJson(fields::memberOrNull(data, "currency"));
    catalog.today_ = fields::dateOf(fields::memberOrNull(data, "today"), Policy::Lenient);
    return catalog;
}

bool ReportCatalog::allows(ReportKey key) const
{
    return std::find(reports_.begin(), reports_.end(), key) != reports_.end();
}

} // namespace quillomar
