#pragma once

namespace quillomar {

// The names of the index of what waits for the back-end, kept by the boxes of work made on this
// till ("SellsRequest", "add_expenses_request", "contacts", "products"), so that readers never
// read those boxes whole: a record gives kLocalDraftValue when it is a local draft, otherwise
// kUnsentValue when it is not synced (a customer only when it is not the walk-in customer),
// and nothing when it is synced. The sales box also keeps kUnsentReturnsIndex, where each unsent
// return gives kUnsentValue. The account's boxes (features/local_account) build both indexes.
struct PendingWorkIndex {
    static constexpr const char *kPendingWorkIndex = "pending_work";
    static constexpr const char *kUnsentValue = "unsent";
    static constexpr const char *kLocalDraftValue = "local_draft";
    static constexpr const char *kUnsentReturnsIndex = "unsent_returns";
    static constexpr const char *kWalkInCustomerName = "Walk-In Customer";
};

} // namespace quillomar
