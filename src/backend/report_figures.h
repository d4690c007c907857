#pragma once

// The figures the dated reports read, kept in the back-end's file per day, branch and hour
// ("sales_days") and per day, branch and what a report groups by ("sales_day_groups": the
// variations moved, payment methods, customers, sellers and taxes), so that a report reads as
// many rows as its days and what it lists, however many sales they hold. Every figure is written
// in the transaction that stores the sale or return it comes from (follow); a file whose figures
// are not kept on the business's basis (an earlier file, another currency) gets them worked out
// once, over every record (rebuild). A report of a business whose figures are not kept counts
// them from the records of its days instead.

#include "backend/upload_store.h"

#include <cstdint>
#include <optional>

namespace quillomar::backend {

class ReportFigures {
public:
    // What the figures are worked out with: the currency's places, and the size of the sample
    // catalogue (whose stock profit and loss values).
    struct Basis {
        int places = 2;
        std::int64_t productCount = 0;
    };

    ReportFigures(const UploadStore &uploads, Basis basis) : uploads_(uploads), basis_(basis) {}

    // Whether the file holds the business's figures worked out on this basis.
    bool kept() const;
    // Adds what a record stored anew that is its id's transaction now changes (`was`: the record
    // it took the place of); works every figure out anew when they are not kept on this basis.
    void follow(UploadStore::Kind kind, const std::optional<UploadStore::Stored> &was, const UploadStore::Stored &now);
    // Works every figure of the business out anew from its records, a slice of sales at a time.
    void rebuild();
    // Drops every figure of the business.
    static void forget(BackendStore &file, std::int64_t business);

private:
    const UploadStore &uploads_;
    Basis basis_;
};

} // namespace quillomar::backend
