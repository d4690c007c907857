/*
 * Reconciles locally held stock quantities with the back-end in two steps over one JSON map kept
 * in a box. beginReconciliation picks the branch's entries with holds, stamps them with a fresh
 * nonce and returns the request to send. applyReconciliation checks the reply against that request
 * and nonce, drops the confirmed holds and stores the new stock. Both take a turn on a shared
 * queue, edit a copy from read() and call write() once at the end, so a refusal midway leaves the
 * stored entries untouched. Other operations may run between the two steps, which is why the nonce
 * is compared.
 */
#include "features/sell/data/stock/stock_reservation_ledger.h"

#include "features/sell/data/stock/stock_snapshot_response.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/box.h"
#include "runtime/latch.h"
#include "utils/json_fields.h"
#include "utils/money.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace quillomar {
namespace {

const char *const kEntriesKey = "entries";

// The process-wide queue of the ledger's writing operations: one runs at a time, the others
// wait in arrival order.
TurnQueue &ledgerTurns()
{
    static TurnQueue turns;
    return turns;
}

// Declared noreturn, so callers can use an iterator or optional straight after the check that
// refuses a missing one.
[[noreturn]] void refuse(const char *reason)
{
    throw StockStateError(reason);
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string ss(const QString &text)
{
    return text.toStdString();
}

// Refuses empty text, "0", "-3" and "007". Length is not limited, so digits too many for an
// integer type still pass.
bool isPositiveId(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]*$"));
    return pattern.match(text).hasMatch();
}

// The closing colon keeps similar ids apart: "5:1:" is no prefix of "5:12:9", so location 1 never
// picks up the entries of location 12.
QString prefixOf(const QString &businessId, const QString &locationId)
{
    return businessId + QLatin1Char(':') + locationId + QLatin1Char(':');
}

// Lenient where reservedKeys is strict: a malformed entry counts as holding nothing and is not
// refused.
bool hasHolds(const nlohmann::json &entry)
{
    if (!entry.is_object())
        return false;
    const auto holds = entry.find("holds");
    return holds != entry.end() && holds->is_object() && !holds->empty();
}

// The entries of the branch that hold something; an entry of the branch that is not a map, or
// whose holds are not a map, is refused.
std::vector<std::string> reservedKeys(const nlohmann::json &entries, const QString &businessId,
                                      const QString &locationId)
{
    const std::string prefix = ss(prefixOf(businessId, locationId));
    std::vector<std::string> keys;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it.key().rfind(prefix, 0) != 0)
            continue;
        const nlohmann::json &entry = it.value();
        if (!entry.is_object())
            refuse("inventory_reconciliation_required");
        const auto holds = entry.find("holds");
        if (holds == entry.end() || !holds->is_object())
            refuse("inventory_reconciliation_required");
        if (!holds->empty())
            keys.push_back(it.key());
    }
    return keys;
}

// The lowercase hexadecimal SHA-256 of the compact JSON text.
QString digestOf(const nlohmann::json &value)
{
    // The digest covers the exact JSON text, so a number 1 and a text "1" in the same place give
    // different results.
    const std::string text = value.dump();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

// The proof's fingerprint when it proves the invoice's hold for the business, branch and user.
std::optional<QString> validProof(const nlohmann::json &entry, const QString &invoice, const QString &businessId,
                                  const QString &locationId, const QString &userId)
{
    // Each missing or mistyped member makes the proof invalid without raising an error; the caller
    // then treats the invoice as unproven and keeps its hold.
    const auto proofs = entry.find("proofs");
    if (proofs == entry.end() || !proofs->is_object())
        return std::nullopt;
    const auto proof = proofs->find(ss(invoice));
    if (proof == proofs->end() || !proof->is_object())
        return std::nullopt;
    const auto owner = proof->find("owner_user_id");
    if (owner == proof->end() || fields::textOrIntegerOf(*owner) != userId)
        return std::nullopt;
    const auto canonical = proof->find("canonical");
    // Positions 1 to 3 are compared below as business, location and invoice. The other elements
    // are covered only by the digest.
    if (canonical == proof->end() || !canonical->is_array() || canonical->size() != 14)
        return std::nullopt;
    if (fields::textOrIntegerOf((*canonical)[1]) != businessId || fields::textOrIntegerOf((*canonical)[2]) != locationId
        || fields::textOrIntegerOf((*canonical)[3]) != invoice)
        return std::nullopt;
    const auto fingerprint = proof->find("fingerprint");
    if (fingerprint == proof->end() || !fingerprint->is_string())
        return std::nullopt;
    const QString digest = qs(fingerprint->get<std::string>());
    static const QRegularExpression hex(QStringLiteral("^[a-f0-9]{64}$"));
    // The digest is computed again from the stored list, so a list changed after its fingerprint
    // was saved no longer counts as proof.
    if (!hex.match(digest).hasMatch() || digest != digestOf(*canonical))
        return std::nullopt;
    return digest;
}

// A key that is set again keeps its first position and only its value changes; a new key goes to
// the end.
void setIn(OrderedTextMap &map, const QString &key, const QString &value)
{
    for (auto &pair : map) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    map.emplace_back(key, value);
}

// Absent text becomes a JSON null, which keeps the positions of a list fixed.
nlohmann::json jsonText(const std::optional<QString> &text)
{
    return text ? nlohmann::json(ss(*text)) : nlohmann::json();
}

// The catalogue identity of a variation at one location, as the ledger stores it.
QString catalogFingerprint(const VariationModel &row, const VariationLocationDetail &detail)
{
    // The result is the list's text, not a digest, because beginReconciliation reads the product
    // id back from position 0 and the variation id from position 1. Product "7", variation 42,
    // location "3", quantity "5.0000" and no update time give ["7",42,"3","5.0000",null]. Changing
    // the order would break that reading.
    const nlohmann::json list = nlohmann::json::array(
        {jsonText(row.productId), row.variationId ? nlohmann::json(*row.variationId) : nlohmann::json(),
         jsonText(detail.locationId), jsonText(detail.qtyAvailable), jsonText(detail.updatedAt)});
    return qs(list.dump());
}

// Returns a copy, so the caller can erase from it without touching the entry. A missing or
// mistyped member reads as an empty object.
nlohmann::json objectOrEmpty(const nlohmann::json &entry, const char *name)
{
    const auto it = entry.find(name);
    return it != entry.end() && it->is_object() ? *it : nlohmann::json::object();
}

} // namespace

nlohmann::ordered_json StockSnapshotRequest::toJson() const
{
    // Starts as an explicit array so that a request without rows is written as [] and not as null.
    nlohmann::ordered_json variationList = nlohmann::ordered_json::array();
    for (const auto &[variation, product] : variations)
        variationList.push_back({{"variation_id", ss(variation)}, {"product_id", ss(product)}});
    nlohmann::ordered_json invoiceList = nlohmann::ordered_json::array();
    for (const auto &[invoice, fingerprint] : invoices)
        invoiceList.push_back({{"invoice_no", ss(invoice)}, {"fingerprint", ss(fingerprint)}});
    return {{"protocol_version", 1},
            {"request_nonce", ss(requestNonce)},
            {"location_id", ss(locationId)},
            {"variations", std::move(variationList)},
            {"invoices", std::move(invoiceList)}};
}

// The pointer leads into the map itself and is valid only while the map is neither changed nor
// destroyed.
const QString *StockSnapshotRequest::find(const OrderedTextMap &map, const QString &key)
{
    for (const auto &pair : map) {
        if (pair.first == key)
            return &pair.second;
    }
    return nullptr;
}

StockReservationLedger::StockReservationLedger(Box &box)
    : box_(box)
{
}

QString StockReservationLedger::key(const QString &businessId, const QString &locationId, const QString &variationId)
{
    return prefixOf(businessId, locationId) + variationId;
}

nlohmann::json StockReservationLedger::read() const
{
    // A copy of its own, so that nothing written to it reaches the box's value.
    std::optional<nlohmann::json> stored = box_.value(QString::fromLatin1(kEntriesKey));
    // Nothing stored yet reads as an empty ledger, whereas a stored value of another type is
    // refused below.
    if (!stored || stored->is_null())
        return nlohmann::json::object();
    nlohmann::json copy = nlohmann::json::parse(stored->dump());
    if (!copy.is_object())
        refuse("inventory_reconciliation_required");
    return copy;
}

// The entries of all businesses and branches form one stored value, so the caller must pass the
// whole map from read(), not just the entries it changed.
void StockReservationLedger::write(const nlohmann::json &entries)
{
    box_.putValue(QString::fromLatin1(kEntriesKey), entries);
    box_.flush();
}

bool StockReservationLedger::hasAnyReservations() const
{
    const std::optional<nlohmann::json> stored = box_.value(QString::fromLatin1(kEntriesKey));
    if (!stored || !stored->is_object())
        return false;
    for (const auto &entry : *stored) {
        if (hasHolds(entry))
            return true;
    }
    return false;
}

// Invoices are matched by number alone, whichever business or branch the entry belongs to.
bool StockReservationLedger::hasReservationsBesides(const std::set<QString> &invoices) const
{
    const std::optional<nlohmann::json> stored = box_.value(QString::fromLatin1(kEntriesKey));
    if (!stored || !stored->is_object())
        return false;
    for (const auto &entry : *stored) {
        if (!hasHolds(entry))
            continue;
        // hasHolds has already shown that "holds" is there; indexing a const JSON object with a
        // missing key would be undefined behaviour.
        for (auto hold = entry["holds"].begin(); hold != entry["holds"].end(); ++hold)
            if (!invoices.contains(QString::fromStdString(hold.key())))
                return true;
    }
    return false;
}

bool StockReservationLedger::hasReservations(const QString &businessId, const QString &locationId) const
{
    return !reservedKeys(read(), businessId, locationId).empty();
}

QCoro::Task<std::optional<StockSnapshotRequest>> StockReservationLedger::beginReconciliation(
    QString businessId, StillCurrent isCurrent, QString locationId, QString userId)
{
    const TurnQueue::Turn turn = co_await ledgerTurns().take();

    // Tested after the wait, since the session may have changed while other operations had their
    // turns.
    if (!isCurrent())
        co_return std::nullopt;
    nlohmann::json entries = read();
    const std::vector<std::string> keys = reservedKeys(entries, businessId, locationId);
    if (keys.empty())
        co_return std::nullopt;
    // Counts entries with holds: 250 pass, 251 are refused as a whole, and no partial request is
    // built.
    if (keys.size() > 250)
        refuse("inventory_reconciliation_required");

    StockSnapshotRequest request;
    request.businessId = businessId;
    request.userId = userId;
    request.locationId = locationId;
    // Each reconciliation gets its own nonce. Starting another one for the same entries overwrites
    // the stamp, so a reply to the earlier request is then refused as stale.
    request.requestNonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One invoice may hold several variations, and its proof must be valid and identical in each
    // of their entries. If invoice A is proven for variation 11 but not for 12, it enters the
    // request at 11, lands in this set at 12, and is taken out after the loop.
    std::set<QString> unproven;
    for (const std::string &entryKey : keys) {
        // A reference into the local copy, so the nonce set below ends up in the map that is
        // written.
        nlohmann::json &entry = entries[entryKey];
        const auto fingerprint = entry.find("fingerprint");
        if (fingerprint == entry.end() || !fingerprint->is_string())
            refuse("inventory_reconciliation_required");
        // Parsing with exceptions turned off gives a discarded value for malformed text, which
        // then fails the array test.
        const nlohmann::json identity = nlohmann::json::parse(fingerprint->get<std::string>(), nullptr, false);
        if (!identity.is_array() || identity.size() < 2)
            refuse("inventory_reconciliation_required");
        // The ids come from the fingerprint and not from the entry's key; applyReconciliation
        // later rebuilds the key from this variation id.
        const std::optional<QString> variationId = fields::textOrIntegerOf(identity[1]);
        const std::optional<QString> productId = fields::textOrIntegerOf(identity[0]);
        if (!variationId || !productId || !isPositiveId(*variationId) || !isPositiveId(*productId))
            refuse("inventory_reconciliation_required");
        setIn(request.variations, *variationId, *productId);

        for (auto it = entry["holds"].begin(); it != entry["holds"].end(); ++it) {
            const QString invoice = qs(it.key());
            const std::optional<QString> proof = validProof(entry, invoice, businessId, locationId, userId);
            const QString *known = StockSnapshotRequest::find(request.invoices, invoice);
            if (proof && (!known || *known == *proof))
                setIn(request.invoices, invoice, *proof);
            else
                unproven.insert(invoice);
        }
        // Stamped even when none of the entry's invoices is proven, because its stock is refreshed
        // all the same.
        entry["pending_nonce"] = ss(request.requestNonce);
    }
    // Removal has to wait until all entries are read, since a later entry can disprove an invoice
    // that an earlier one had proven.
    std::erase_if(request.invoices, [&unproven](const auto &pair) { return unproven.count(pair.first) != 0; });
    if (request.invoices.size() > 100)
        refuse("inventory_reconciliation_required");
    // Leaving here drops the stamped copy, so the stored nonces stay as they were.
    if (!isCurrent())
        co_return std::nullopt;
    // The nonces must be stored before the request is handed out, or applyReconciliation would
    // find no match for the reply.
    write(entries);
    co_return request;
}

QCoro::Task<int> StockReservationLedger::applyReconciliation(CatalogRows catalog, StillCurrent isCurrent,
                                                             StockSnapshotRequest request, nlohmann::json reply)
{
    const TurnQueue::Turn turn = co_await ledgerTurns().take();

    // Unlike beginReconciliation, a changed session is an error here, because a count of released
    // holds could not express it.
    if (!isCurrent())
        refuse("inventory_session_changed");
    const StockSnapshotResponse response = StockSnapshotResponse::parse(reply, request);
    nlohmann::json entries = read();

    // "absent", "conflict" and "unknown" all leave the hold in place, and so does an invoice that
    // was never asked about for want of proof.
    const auto included = [&response](const QString &invoice) {
        const auto status = response.invoices.find(invoice);
        return status != response.invoices.end() && status->second == QLatin1String("included");
    };

    // What the included invoices must have taken from the back-end's stock.
    std::map<QString, std::map<QString, Money>> expected;
    // This first pass only reads. It confirms that each requested entry still carries this
    // request's nonce and collects the held quantities of the included invoices.
    for (const auto &[variationId, productId] : request.variations) {
        const std::string entryKey = ss(key(request.businessId, request.locationId, variationId));
        const auto entry = entries.find(entryKey);
        if (entry == entries.end() || !entry->is_object())
            refuse("inventory_snapshot_stale");
        const auto nonce = entry->find("pending_nonce");
        if (nonce == entry->end() || !nonce->is_string() || qs(nonce->get<std::string>()) != request.requestNonce)
            refuse("inventory_snapshot_stale");
        const nlohmann::json holds = objectOrEmpty(*entry, "holds");
        const nlohmann::json proofs = objectOrEmpty(*entry, "proofs");
        for (auto it = holds.begin(); it != holds.end(); ++it) {
            const QString invoice = qs(it.key());
            if (!included(invoice))
                continue;
            const QString *sentFingerprint = StockSnapshotRequest::find(request.invoices, invoice);
            const auto proof = proofs.find(it.key());
            // The stored proof is compared with the fingerprint that was sent, because the entry
            // may have changed while the reply was under way.
            if (!sentFingerprint || proof == proofs.end() || !proof->is_object())
                refuse("inventory_reservation_conflict");
            const auto fingerprint = proof->find("fingerprint");
            const auto owner = proof->find("owner_user_id");
            if (fingerprint == proof->end() || !fingerprint->is_string()
                || qs(fingerprint->get<std::string>()) != *sentFingerprint || owner == proof->end()
                || fields::textOrIntegerOf(*owner) != request.userId)
                refuse("inventory_reservation_conflict");
            const std::optional<Money> quantity = backendDecimal4(it.value());
            if (!quantity)
                refuse("inventory_reservation_conflict");
            expected[invoice][variationId] = *quantity;
        }
    }
    for (const auto &[invoice, status] : response.invoices) {
        if (status != QLatin1String("included"))
            continue;
        const auto wanted = expected.find(invoice);
        const auto effects = response.stockEffects.find(invoice);
        // Equal sizes together with the lookup below prove that both sides name the same
        // variations. With holds on 11 and 12, a receipt for 11, 12 and 13 fails here, and one for
        // 11 and 13 fails in the loop. An included invoice without any hold left is refused as
        // well.
        if (wanted == expected.end() || wanted->second.empty() || effects == response.stockEffects.end()
            || effects->second.size() != wanted->second.size())
            refuse("inventory_reservation_conflict");
        for (const auto &[variationId, quantity] : wanted->second) {
            const auto effect = effects->second.find(variationId);
            // Both sides count ten-thousandths: a hold of 2.5 has 25000 units and needs a receipt
            // of exactly 25000.
            if (effect == effects->second.end() || Money::Rep(effect->second) != quantity.units())
                refuse("inventory_reservation_conflict");
        }
    }

    // Counts holds, not invoices: an invoice released from two variations adds 2.
    int released = 0;
    for (const auto &[variationId, productId] : request.variations) {
        const std::string entryKey = ss(key(request.businessId, request.locationId, variationId));
        nlohmann::json entry = entries[entryKey];
        nlohmann::json holds = objectOrEmpty(entry, "holds");
        nlohmann::json proofs = objectOrEmpty(entry, "proofs");
        nlohmann::json owners = objectOrEmpty(entry, "owners");
        // The keys are gathered first because erasing from the map while walking it would
        // invalidate the iterator in use.
        std::vector<std::string> done;
        for (auto it = holds.begin(); it != holds.end(); ++it) {
            if (included(qs(it.key())))
                done.push_back(it.key());
        }
        for (const std::string &invoice : done) {
            holds.erase(invoice);
            proofs.erase(invoice);
            owners.erase(invoice);
            ++released;
        }

        const VariationModel *row = nullptr;
        int matches = 0;
        for (const auto &candidate : catalog) {
            if (candidate && candidate->variationId && QString::number(*candidate->variationId) == variationId) {
                row = candidate.get();
                ++matches;
            }
        }
        // Exactly one catalogue row must match; a duplicate is refused since nothing tells which
        // one is right. The count is tested first, which keeps the null row of a failed search
        // from being dereferenced.
        if (matches != 1 || row->productId != productId || !row->variationLocationDetails)
            refuse("inventory_catalog_required");
        const VariationLocationDetail *detail = nullptr;
        int details = 0;
        for (const auto &candidate : *row->variationLocationDetails) {
            if (candidate && candidate->locationId == request.locationId) {
                detail = candidate.get();
                ++details;
            }
        }
        // The same rule holds for the location: none or several details for it are refused.
        if (details != 1)
            refuse("inventory_catalog_required");

        // The fingerprint takes its quantity from the catalogue row, while the entry's own
        // quantity, set next, comes from the reply.
        entry["fingerprint"] = ss(catalogFingerprint(*row, *detail));
        // at() finds the variation because parse accepts a reply only if it has a stock row for
        // each requested one.
        entry["quantity"] = response.stocks.at(variationId);
        entry["holds"] = std::move(holds);
        entry["proofs"] = std::move(proofs);
        entry["owners"] = std::move(owners);
        // Cleared even if holds of unconfirmed invoices remain in the entry.
        entry["blocked"] = false;
        // Clearing the nonce makes the request single-use: applying the same reply again is
        // refused as stale.
        entry["pending_nonce"] = nullptr;
        entry["last_snapshot_id"] = ss(response.snapshotId);
        entries[entryKey] = std::move(entry);
    }
    // The last point at which to stop: refusing here discards the edited copy, including the
    // releases already counted.
    if (!isCurrent())
        refuse("inventory_session_changed");
    write(entries);
    co_return released;
}

} // namespace quillomar
