#include "features/core/data/model/config_model.h"

#include "features/core/data/model/record_json.h"
#include "features/core/data/model/sealed_field.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <nlohmann/json.hpp>

namespace quillomar {

ConfigModel::ConfigModel(QString clientSecret, QString clientId, QString invoiceScheme,
                         std::int64_t invoiceOrderNo, std::int64_t invoiceIncrementalNo,
                         QDateTime lastUpdate)
    : clientSecret(std::move(clientSecret)),
      clientId(std::move(clientId)),
      invoiceScheme(std::move(invoiceScheme)),
      invoiceOrderNo(invoiceOrderNo),
      invoiceIncrementalNo(invoiceIncrementalNo),
      lastUpdate(std::move(lastUpdate))
{
}

nlohmann::ordered_json ConfigModel::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["clientSecret"] = clientSecret.toStdString();
    json["clientId"] = clientId.toStdString();
    json["invoiceScheme"] = invoiceScheme.toStdString();
    json["invoiceOrderNo"] = invoiceOrderNo;
    json["invoiceIncrementalNo"] = invoiceIncrementalNo;
    json["lastUpdate"] = lastUpdate.isValid()
                             ? nlohmann::ordered_json(recordjson::isoLocalText(lastUpdate).toStdString())
                             : nlohmann::ordered_json(nullptr);
    return json;
}

void ConfigModelAdapter::writeRecord(BinaryWriter &writer, const ConfigModel &r) const
{
    // Sealed first: when sealing fails nothing of the record has been written.
    const QString sealedSecret = sealStoredField(r.clientSecret).value_or(QString());
    writer.beginFields()
        .text(0, sealedSecret)
        .text(1, r.clientId)
        .text(2, r.invoiceScheme)
        .integer(3, r.invoiceOrderNo)
        .integer(4, r.invoiceIncrementalNo)
        .integer(5, recordjson::storedDateTime(r.lastUpdate));
}

std::shared_ptr<ConfigModel> ConfigModelAdapter::readRecord(const FieldSet &f) const
{
    auto c = std::make_shared<ConfigModel>();
    c->clientSecret = openStoredField(f.text(0)).value_or(QString());
    c->clientId = f.text(1);
    c->invoiceScheme = f.text(2);
    c->invoiceOrderNo = f.integer(3);
    c->invoiceIncrementalNo = f.integer(4);
    c->lastUpdate = recordjson::dateTimeFromStored(f.integer(5));
    return c;
}

} // namespace quillomar
