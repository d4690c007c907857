#pragma once

#include <QString>

#include <optional>

namespace quillomar {

// Credentials and card data in stored records: sealed with the protected store of the user
// account whenever a record is written to the box database, clear only in memory and in the
// bodies sent to the back-end.

// The stored form of a field: absent stays absent, the empty text stays empty, any other
// value is sealed. Raises a BoxError when the protected store cannot seal (not open, or no
// device key), so the write of the record fails and nothing is stored in clear.
std::optional<QString> sealStoredField(const std::optional<QString> &clear);

// The clear value of a stored field: absent stays absent; a sealed value is opened, and gives
// nothing when it cannot be (sealed by another user or machine, damaged, or the protected
// store is not open); a value without the seal marker was written in clear by an earlier
// version and is taken as it is (it is sealed at its next write).
std::optional<QString> openStoredField(const std::optional<QString> &stored);

} // namespace quillomar
