#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>

namespace quillomar {

struct StockSnapshotRequest;

// A stock snapshot reply that does not answer its request exactly; the message names the
// first check that failed ("Mismatched inventory snapshot scope", "Invalid scaled quantity", ...).
class StockSnapshotFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The back-end's stock snapshot, validated against the request it answers.
struct StockSnapshotResponse {
    QString snapshotId;
    std::map<QString, double> stocks;   // variation id -> stock quantity
    std::map<QString, QString> invoices; // invoice number -> "included", "absent", "conflict", "unknown"
    // invoice number -> (variation id -> quantity in ten-thousandths), for included invoices
    std::map<QString, std::map<QString, std::int64_t>> stockEffects;

    // Raises a StockSnapshotFormatError on the first mismatch.
    static StockSnapshotResponse parse(const nlohmann::json &reply, const StockSnapshotRequest &request);
};

} // namespace quillomar
