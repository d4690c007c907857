#pragma once

#include "packages/printing/data/models/receipt_context.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillomar {

// Gathers the receipt context from the local boxes: the business name, the location of the
// record (or the header bar's branch, or the only stored location) and the signed-in cashier.
// A box that cannot be read counts as empty; never fails.
class ReceiptContextResolver {
public:
    // The branch selected in the header bar, empty when none. Without one, the resolver asks
    // the registered checkout selection (the header bar's branch), or takes none.
    using HeaderBranch = std::function<QString()>;

    explicit ReceiptContextResolver(HeaderBranch headerBranch = {}) : headerBranch_(std::move(headerBranch)) {}

    ReceiptContext resolve(const std::optional<QString> &locationId = std::nullopt) const;

private:
    HeaderBranch headerBranch_;
};

} // namespace quillomar
