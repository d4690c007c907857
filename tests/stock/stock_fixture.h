/*
 * Builds the data for tests of the stock reservation ledger and runs them on a box in a temporary
 * database. Entries go into the box as JSON, ledger() works on that same box, and entries() reads
 * back what it left there. The helpers agree by default on business 7, branch 2, product 40 and
 * user 5, so that a proof, an entry and a catalogue row speak of the same stock. stockReply takes
 * its business, branch and nonce from the request it answers, so it fits whatever request a test
 * has made.
 */
#pragma once

// A ledger box in a database of its own, entries with proven holds, catalogue rows and the
// back-end's reply that confirms a request.
#include "features/sell/data/stock/stock_reservation_ledger.h"
#include "features/sell/data/stock/stock_snapshot_response.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace quillomar::test {

inline const std::string kStockSnapshotId(64, 'a');

// A proof of the invoice's hold, made by the user at business 7, branch 2.
inline nlohmann::json stockProof(const std::string &invoice, const std::string &user = "5",
                                 const std::string &business = "7", const std::string &location = "2")
{
    // The digest is taken over the compact text of this array, for A-1
    // ["v1","7","2","A-1",0,1,...,9]. The user is not part of it, so proofs of one invoice by
    // users 5 and 6 have the same fingerprint and differ in owner_user_id.
    nlohmann::json canonical = nlohmann::json::array({"v1", business, location, invoice});
    for (int i = 0; i < 10; ++i)
        canonical.push_back(i);
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(canonical.dump()), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    return {{"owner_user_id", user}, {"canonical", canonical}, {"fingerprint", digest}};
}

// An entry of a variation of product 40 whose holds are all proven by user 5.
inline nlohmann::json stockEntry(const nlohmann::json &variation, const std::map<std::string, nlohmann::json> &holds,
                                 const nlohmann::json &product = "40")
{
    // For variation 315 the fingerprint is the text ["40",315,"2","3.0000","t0"]; stockRow's
    // default stock and time differ from it, 8.5000 and t1.
    nlohmann::json entry = {{"fingerprint", nlohmann::json::array({product, variation, "2", "3.0000", "t0"}).dump()},
                            {"quantity", 3},
                            {"holds", nlohmann::json::object()},
                            {"proofs", nlohmann::json::object()},
                            {"owners", nlohmann::json::object()},
                            {"blocked", true},
                            {"pending_nonce", nullptr}};
    for (const auto &[invoice, quantity] : holds) {
        entry["holds"][invoice] = quantity;
        entry["proofs"][invoice] = stockProof(invoice);
        entry["owners"][invoice] = "till-1";
    }
    return entry;
}

// A catalogue row of product 40 with its stock at branch 2.
inline std::shared_ptr<const VariationModel> stockRow(std::int64_t variation, const QString &product = "40",
                                                      const QString &updatedAt = "t1")
{
    auto detail = std::make_shared<VariationLocationDetail>();
    detail->locationId = QStringLiteral("2");
    detail->qtyAvailable = QStringLiteral("8.5000");
    detail->updatedAt = updatedAt;
    auto row = std::make_shared<VariationModel>();
    row->variationId = variation;
    row->productId = product;
    row->variationLocationDetails = VariationModel::LocationDetails{detail};
    return row;
}

// The reply that includes every invoice of the request with the given effects (variation ->
// scaled quantity) and gives each variation a stock of 8.5.
inline nlohmann::json stockReply(const StockSnapshotRequest &request,
                                 const std::map<std::string, std::map<std::string, std::string>> &effects,
                                 const std::string &status = "included")
{
    nlohmann::json stocks = nlohmann::json::array();
    // The 85000 is 8.5 in ten-thousandths, the same stock that stockRow gives as 8.5000.
    for (const auto &[variation, product] : request.variations)
        stocks.push_back({{"variation_id", variation.toStdString()},
                          {"product_id", product.toStdString()},
                          {"quantity_scaled", "85000"}});
    nlohmann::json invoices = nlohmann::json::array();
    for (const auto &[invoice, fingerprint] : request.invoices) {
        nlohmann::json row = {{"invoice_no", invoice.toStdString()},
                              {"status", status},
                              {"fingerprint", fingerprint.toStdString()}};
        // An included invoice has stock_effects even when there are none to list; with another
        // status the key is not there at all.
        if (status == "included") {
            row["stock_effects"] = nlohmann::json::array();
            const auto found = effects.find(invoice.toStdString());
            if (found != effects.end()) {
                for (const auto &[variation, scaled] : found->second) {
                    // A variation the request did not name gets "?" as its product, so a test can
                    // send an effect that was not asked for.
                    const QString *product =
                        StockSnapshotRequest::find(request.variations, QString::fromStdString(variation));
                    row["stock_effects"].push_back({{"variation_id", variation},
                                                    {"product_id", product ? product->toStdString() : "?"},
                                                    {"quantity_scaled", scaled}});
                }
            }
        }
        invoices.push_back(row);
    }
    return {{"protocol_version", 1},
            {"business_id", request.businessId.toStdString()},
            {"location_id", request.locationId.toStdString()},
            {"request_nonce", request.requestNonce.toStdString()},
            {"snapshot_id", kStockSnapshotId},
            {"stocks", stocks},
            {"invoices", invoices}};
}

class StockLedgerBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        db_ = BoxDatabase::open(dir_.filePath(QStringLiteral("boxes.sqlite3")), std::make_shared<AdapterRegistry>());
        box_ = &db_->openUntypedBox(QStringLiteral("stock_reservations_v1"));
    }

public:
    void putEntries(const nlohmann::json &entries) { box_->putValue(QStringLiteral("entries"), entries); }
    // Gives null when no entries have been written, which differs from an empty object.
    nlohmann::json entries() const { return box_->value(QStringLiteral("entries")).value_or(nlohmann::json()); }
    StockReservationLedger ledger() { return StockReservationLedger(*box_); }

    // The usual ledger: invoice A-1 (user 5) holds 2 of variation 315 and 1.5 of 316;
    // invoice B-1 holds 1 of 315 under another cashier's proof.
    void putUsualEntries()
    {
        nlohmann::json first = stockEntry(315, {{"A-1", 2}, {"B-1", "1"}});
        // stockEntry proves its holds for user 5, so the proof of B-1 is replaced by one of user
        // 6. The owner stays "till-1".
        first["proofs"]["B-1"] = stockProof("B-1", "6");
        putEntries({{"7:2:315", first}, {"7:2:316", stockEntry(316, {{"A-1", "1.5"}})}});
    }

    bool current = true;
    // The flag is read when the callback is called, not when it is made, so a test can set current
    // to false midway. The callback points at the fixture and must not outlive it.
    StockReservationLedger::StillCurrent isCurrent()
    {
        return [this] { return current; };
    }

    // Declared before db_ so that it is destroyed after it: the database is closed before its
    // directory is removed.
    QTemporaryDir dir_;
    std::unique_ptr<BoxDatabase> db_;
    Box *box_ = nullptr;
};

} // namespace quillomar::test
