/*
 * Turns the push job's list of refused records into JSON and back, keeps it as one box value, and
 * checks it against the boxes that hold the records themselves. An entry carries a kind and a key;
 * the lookups here turn these into a box and a box key and fetch the record. An entry whose record
 * is gone or synced is passed over by stillKept and keptSales, while read gives the list as it was
 * written. Nothing is cached between calls.
 */
#include "features/local_account/data/kept_uploads.h"

#include "features/customer/customer.h"
#include "features/sell/sell.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/cacheable_model.h"
#include "utils/stored_date_time.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

// Null until the box manager is initialized, and the database is not asked for before that; read
// then gives an empty list and write does nothing.
Box *keptBox()
{
    if (!PosBoxManager::isInitialized())
        return nullptr;
    return PosBoxManager::database().findBox(QString::fromLatin1(box_names::keptUploads.name));
}

// A kind outside these four gives null, which storedUnsent reads as a record no longer kept.
Box *boxOfKind(const QString &kind)
{
    if (kind == QLatin1String("SellRequests"))
        return &PosBoxManager::sellsBox();
    if (kind == QLatin1String("ExpenseRequests"))
        return &PosBoxManager::expensesBox();
    if (kind == QLatin1String("CustomersRequest"))
        return &PosBoxManager::customerBox();
    if (kind == QLatin1String("ProductRequest"))
        return &PosBoxManager::productBox();
    return nullptr;
}

// The flag decides the key's type: "42" with isNumber becomes the number 42, without it the text
// "42". A flagged key that is no whole number in range, such as "4x", falls back to the text.
BoxKey boxKeyOf(const KeptUpload &entry)
{
    if (entry.isNumber) {
        bool whole = false;
        const uint number = entry.key.toUInt(&whole);
        if (whole)
            return BoxKey(std::uint32_t(number));
    }
    return BoxKey(entry.key);
}

// The test for being kept: null when the kind is unknown, the key is gone from the box, or the
// record is synced or has no sync state.
std::shared_ptr<const OnlineSyncableModel> storedUnsent(const KeptUpload &entry)
{
    Box *box = boxOfKind(entry.kind);
    const BoxKey key = boxKeyOf(entry);
    if (!box || !box->containsKey(key))
        return nullptr;
    auto record = std::dynamic_pointer_cast<const OnlineSyncableModel>(box->record(key));
    return record && !record->isSynced() ? record : nullptr;
}

// A missing field, or one of another type, reads as empty text instead of raising.
QString text(const nlohmann::json &value, const char *key)
{
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

nlohmann::json KeptUploads::toJson(const std::vector<KeptUpload> &entries)
{
    nlohmann::json list = nlohmann::json::array();
    for (const KeptUpload &entry : entries)
        list.push_back({{"kind", entry.kind.toStdString()},
                        {"key", entry.key.toStdString()},
                        {"number", entry.isNumber},
                        {"name", entry.name.toStdString()},
                        {"reason", entry.reason.toStdString()},
                        {"pause_ms", entry.pauseMs}});
    return list;
}

// Tolerates damaged data: anything but an array gives an empty list, and an item without both a
// kind and a key is skipped, since no record could be looked up for it. The remaining fields fall
// back to their defaults.
std::vector<KeptUpload> KeptUploads::fromJson(const nlohmann::json &value)
{
    std::vector<KeptUpload> entries;
    if (!value.is_array())
        return entries;
    for (const nlohmann::json &item : value) {
        if (!item.is_object())
            continue;
        KeptUpload entry;
        entry.kind = text(item, "kind");
        entry.key = text(item, "key");
        if (entry.kind.isEmpty() || entry.key.isEmpty())
            continue;
        const auto number = item.find("number");
        entry.isNumber = number != item.end() && number->is_boolean() && number->get<bool>();
        entry.name = text(item, "name");
        entry.reason = text(item, "reason");
        const auto pause = item.find("pause_ms");
        // A negative pause becomes 0; a fraction such as 1.5 or a text leaves the default 0.
        if (pause != item.end() && pause->is_number_integer())
            entry.pauseMs = std::max<qint64>(0, pause->get<qint64>());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<KeptUpload> KeptUploads::read()
{
    const Box *box = keptBox();
    if (!box)
        return {};
    const std::optional<nlohmann::json> stored = box->value(QString::fromLatin1(kEntriesKey));
    return stored ? fromJson(*stored) : std::vector<KeptUpload>{};
}

void KeptUploads::write(const std::vector<KeptUpload> &entries)
{
    Box *box = keptBox();
    if (!box)
        return;
    // The comparison covers all fields, so a changed pause alone is still written, while an
    // unchanged list costs no write.
    if (entries == read())
        return;
    box->putValue(QString::fromLatin1(kEntriesKey), toJson(entries));
}

std::vector<KeptUpload> KeptUploads::stillKept()
{
    std::vector<KeptUpload> kept;
    for (KeptUpload &entry : read())
        if (storedUnsent(entry))
            kept.push_back(std::move(entry));
    return kept;
}

std::vector<KeptSaleFigures> KeptUploads::keptSales(const QString &locationId, const QDateTime &since)
{
    std::vector<KeptSaleFigures> sales;
    for (const KeptUpload &entry : read()) {
        if (entry.kind != QLatin1String("SellRequests"))
            continue;
        const auto sale = std::dynamic_pointer_cast<const SellsRequest>(storedUnsent(entry));
        if (!sale || sale->locationId.value_or(QString()) != locationId)
            continue;
        const std::optional<QDateTime> made = parseStoredDateTime(sale->transactionDate.value_or(QString()));
        // With a valid since, a sale whose date is missing or unreadable is left out; an invalid
        // since lets sales of any date through.
        if (since.isValid() && (!made || *made < since))
            continue;
        KeptSaleFigures figures{sale->invoiceNo.value_or(entry.key), Money(), Money()};
        for (const auto &payment : sale->payments) {
            if (!payment)
                continue;
            if (payment->method == paymentMethodName(PaymentMethods::cash))
                figures.cash += payment->amount;
            else if (payment->method == paymentMethodName(PaymentMethods::card))
                figures.card += payment->amount;
        }
        // A cash payment of 50 with 12 of change counts as 38; a missing, zero or negative change
        // leaves the sum alone.
        if (sale->changeReturn && *sale->changeReturn > Money())
            figures.cash = figures.cash - *sale->changeReturn;
        sales.push_back(std::move(figures));
    }
    return sales;
}

QString KeptUploads::names(const std::vector<KeptUpload> &entries)
{
    QStringList named;
    for (const KeptUpload &entry : entries)
        named << (entry.name.isEmpty() ? entry.key : entry.name);
    QString out = QStringList(named.mid(0, 3)).join(QStringLiteral(", "));
    if (named.size() > 3)
        out += QStringLiteral(" +") + QString::number(named.size() - 3);
    return out;
}

} // namespace quillomar
