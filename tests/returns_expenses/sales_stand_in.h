#pragma once

// A stand-in for the sales-box record adapter (type 39): returns go through the return's own
// stored form, sales through a small form of their own (field 0 = 1, 1 invoice, 2 status,
// 3 synced). Enough to fill "SellsRequest" with sales and returns in these tests.

#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/type_adapter.h"

#include <nlohmann/json.hpp>

namespace quillomar::stand_in {

class StandInSale final : public SellRequestModel {
public:
    StandInSale(QString invoice, QString status, bool synced)
        : invoice(std::move(invoice)), status(std::move(status)), synced(synced)
    {
    }
    QString invoice;
    QString status;
    bool synced;

    QString modelId() const override { return invoice; }
    bool isSynced() const override { return synced; }
    bool isDraft() const override { return status == QStringLiteral("draft"); }
    SellRequestModelType type() const override { return SellRequestModelType::sell; }
    nlohmann::ordered_json toJson() const override { return nlohmann::ordered_json::object(); }
};

class StandInSellsAdapter final : public TypeAdapter {
public:
    StandInSellsAdapter() : TypeAdapter(SellRequestModel::kTypeId) {}

    void write(BinaryWriter &writer, const StoredObject &record) const override
    {
        if (const auto *ret = dynamic_cast<const SellReturnRequest *>(&record)) {
            SellReturnRequest::writeStored(writer, *ret);
            return;
        }
        const auto &sale = dynamic_cast<const StandInSale &>(record);
        writer.beginFields().integer(0, 1).text(1, sale.invoice).text(2, sale.status).flag(
            3, sale.synced);
    }
    std::shared_ptr<StoredObject> fromFields(const FieldSet &fields) const override
    {
        if (fields.optInteger(0) == std::optional<std::int64_t>(0))
            return SellReturnRequest::readStored(fields);
        return std::make_shared<StandInSale>(fields.text(1), fields.text(2), fields.flag(3));
    }
};

} // namespace quillomar::stand_in
