#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <memory>

namespace quillomar {

// The stored form of the sales box's records (type 39). Each record writes and reads its own
// fields (SellsRequest::writeStored, SellReturnRequest::writeStored); this adapter only tells
// them apart: a return is written by the return, anything else must be a sale (else a
// BoxError); on reading, field 0 holding 0 marks a return and anything else a sale.
class SellsRequestModelAdapter final : public RecordAdapter<SellRequestModel> {
public:
    // Whether a stored record's field 0 marks a return.
    static bool isReturnRecord(const FieldSet &fields);

protected:
    void writeRecord(BinaryWriter &writer, const SellRequestModel &record) const override;
    std::shared_ptr<SellRequestModel> readRecord(const FieldSet &fields) const override;
};

} // namespace quillomar
