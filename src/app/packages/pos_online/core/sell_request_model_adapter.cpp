/*
 * Routes the records of a box that mixes sales and returns to the code that stores them. Writing
 * chooses by the record's runtime type and reading by field 0, so a record comes back as what it
 * was only while a return's stored form keeps 0 in that field and a sale's does not.
 */
#include "packages/pos_online/core/sell_request_model_adapter.h"

#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/box_error.h"

namespace quillomar {

bool SellsRequestModelAdapter::isReturnRecord(const FieldSet &fields)
{
    const BoxValue value = fields.value(0);
    switch (value.kind()) {
    case BoxValue::Kind::Integer:
        return value.integer() == 0;
    // A zero stored as a real counts as well, so 0.0 marks a return just as 0 does; kinds other
    // than these two fall to the default and read as a sale.
    case BoxValue::Kind::Real:
        return value.real() == 0;
    default:
        return false;
    }
}

void SellsRequestModelAdapter::writeRecord(BinaryWriter &writer,
                                           const SellRequestModel &record) const
{
    if (const auto *sellReturn = dynamic_cast<const SellReturnRequest *>(&record)) {
        SellReturnRequest::writeStored(writer, *sellReturn);
        return;
    }
    const auto *sale = dynamic_cast<const SellsRequest *>(&record);
    if (!sale)
        throw BoxError("A record of the sales box is neither a sale nor a return");
    SellsRequest::writeStored(writer, *sale);
}

std::shared_ptr<SellRequestModel> SellsRequestModelAdapter::readRecord(const FieldSet &f) const
{
    if (isReturnRecord(f))
        return SellReturnRequest::readStored(f);
    return SellsRequest::readStored(f);
}

} // namespace quillomar
