#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace quillomar {

class ProtectedStore;

// Credentials and card data in stored records: sealed with the protected store of the user
// account whenever a record is written to the box database, clear only in memory and in the
// bodies sent to the back-end.
//
// The record adapters that keep such fields are built with a Sealer over the protected store
// that the start-up opened. A Sealer never changes after it is made and only seals and opens
// (which the protected store allows from any thread), so adapters may use it while decoding
// on a worker thread.
class Sealer {
public:
    // Without a store every seal raises and every sealed value opens as nothing.
    explicit Sealer(std::shared_ptr<const ProtectedStore> store);

    // The stored form of a field: absent stays absent, the empty text stays empty, any other
    // value is sealed. Raises a BoxError when it cannot seal (no store, or no device key), so
    // the write of the record fails and nothing is stored in clear.
    std::optional<QString> seal(const std::optional<QString> &clear) const;

    // The clear value of a stored field: absent stays absent; a sealed value is opened, and
    // gives nothing when it cannot be (sealed by another user or machine, damaged, or no
    // store); a value without the seal marker was written in clear by an earlier version and
    // is taken as it is (it is sealed at its next write).
    std::optional<QString> open(const std::optional<QString> &stored) const;

private:
    std::shared_ptr<const ProtectedStore> store_;
};

} // namespace quillomar
