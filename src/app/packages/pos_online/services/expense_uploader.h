#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

namespace quillomar {

class ExpenseRequest;

// The push job's uploader of expenses: which are unsent, and the back-end's acknowledgements
// written back. Expenses go in the batch request the push job sends.
class ExpenseUploader {
public:
    using Expenses = std::vector<std::shared_ptr<const ExpenseRequest>>;

    // The unsent expenses, in key order.
    Expenses unsent() const;
    std::size_t unsentCount() const;

    // Marks synced the expenses sent whose local id the reply accepted. An acknowledged expense
    // moves to its synced key (the bare number) in one transaction, so its key and its modelId
    // always agree; one edited since it was sent stays unsent.
    void applyAcknowledgements(const Expenses &sent, const std::set<QString> &acceptedExpenseIds) const;
};

} // namespace quillomar
