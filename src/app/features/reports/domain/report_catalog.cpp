#include "features/reports/domain/report_catalog.h"

#include "features/reports/domain/report_failure.h"
#include "features/reports/domain/report_readers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace quillomar {

ReportCurrency ReportCurrency::fromJson(const nlohmann::json &object)
{
    ReportCurrency currency;
    if (!object.is_object())
        return currency;
    const auto precision = readInt(memberOf(object, "precision")).value_or(2);
    currency.precision = int(std::clamp<std::int64_t>(precision, 0, 4));
    currency.symbol = readText(memberOf(object, "symbol")).value_or(QString());
    if (currency.symbol.isEmpty())
        currency.symbol = readText(memberOf(object, "code")).value_or(QString());
    currency.symbolAfter =
        readText(memberOf(object, "symbol_placement")).value_or(QString()).toLower() == QStringLiteral("after");
    return currency;
}

ReportCatalog ReportCatalog::fromResponse(const nlohmann::json &body)
{
    const auto &data = memberOf(body, "data");
    const auto &reports = memberOf(data, "reports");
    if (!data.is_object() || !reports.is_array())
        throw ReportFormatError("Not a reports catalog");

    ReportCatalog catalog;
    std::array<bool, ReportKey::count> granted{};
    for (const auto &element : reports) {
        const auto key = ReportKey::fromWire(element.is_object() ? memberOf(element, "key") : element);
        if (key)
            granted[key->index()] = true;
    }
    for (const ReportKey key : ReportKey::all())
        if (granted[key.index()])
            catalog.reports_.push_back(key);

    for (const auto &location : readMapList(memberOf(data, "locations"))) {
        const auto id = readInt(memberOf(location, "id"));
        if (!id)
            continue;
        QString name = readText(memberOf(location, "name")).value_or(QString());
        if (name.isEmpty())
            name = QStringLiteral("#") + QString::number(*id);
        catalog.locations_.push_back({*id, name});
    }
    catalog.currency_ = ReportCurrency::fromJson(memberOf(data, "currency"));
    catalog.today_ = parseReportDate(memberOf(data, "today"));
    return catalog;
}

bool ReportCatalog::allows(ReportKey key) const
{
    return std::find(reports_.begin(), reports_.end(), key) != reports_.end();
}

} // namespace quillomar
