#pragma once

#include "packages/pos_caching/models/cacheable_model.h"
#include "packages/pos_caching/type_adapter.h"

#include <memory>

namespace quillomar {

class FieldsWriter;
class SellsRequest;

// How returns are written to and read from the sales box. The composition root gives one to
// the sales box's adapter.
class SellReturnRecordCodec {
public:
    virtual ~SellReturnRecordCodec() = default;
    // Writes the return's fields, field 0 holding 0.
    virtual void writeReturn(BinaryWriter &writer, const SellRequestModel &record) const = 0;
    // Builds the return from a record whose field 0 holds 0.
    virtual std::shared_ptr<SellRequestModel> readReturn(const FieldSet &fields) const = 0;
};

// The stored form of the sales box's records (type 39): a sale is written with 54 fields
// (0 to 51, 60 and 61), a return by the installed return codec; on reading, field 0 holding 0
// marks a return and anything else a sale.
class SellsRequestModelAdapter final : public RecordAdapter<SellRequestModel> {
public:
    // Without a codec of returns, writing a return raises a BoxError and reading one a
    // DecodeError, so a return is never taken for a sale.
    explicit SellsRequestModelAdapter(std::shared_ptr<const SellReturnRecordCodec> returns = nullptr);

    const std::shared_ptr<const SellReturnRecordCodec> &returnCodec() const { return returns_; }

    // Whether a stored record's field 0 marks a return.
    static bool isReturnRecord(const FieldSet &fields);

protected:
    void writeRecord(BinaryWriter &writer, const SellRequestModel &record) const override;
    std::shared_ptr<SellRequestModel> readRecord(const FieldSet &fields) const override;

private:
    static void writeSale(BinaryWriter &writer, const SellsRequest &sale);
    static std::shared_ptr<SellsRequest> readSale(const FieldSet &fields);

    std::shared_ptr<const SellReturnRecordCodec> returns_;
};

} // namespace quillomar
