/*
 * Converts the device configuration to JSON and moves it in and out of the box database. Between
 * memory and storage the client secret passes through the adapter's sealer, while toJson writes it
 * in clear. The field list itself knows nothing of sealing, so the adapter methods must seal
 * before running it for writing and open after running it for reading.
 */
#include "features/core/data/model/config_model.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/stored_date_time.h"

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
    // A configuration that was never updated has an invalid date and gets null here.
    json["lastUpdate"] = lastUpdate.isValid()
                             ? nlohmann::ordered_json(storedDateTimeText(lastUpdate, StoredDateTimeForm::IsoMilliseconds).toStdString())
                             : nlohmann::ordered_json(nullptr);
    return json;
}

namespace {

// Fields in number order, all required; 0 holds the client secret sealed.
constexpr auto kConfigFields = [](auto &m, auto &v) {
    v.text(0, "client_secret", m.clientSecret);
    v.text(1, "client_id", m.clientId);
    v.text(2, "invoice_scheme", m.invoiceScheme);
    v.integer(3, "invoice_order_no", m.invoiceOrderNo);
    v.integer(4, "invoice_incremental_no", m.invoiceIncrementalNo);
    v.dateTime(5, "last_update", m.lastUpdate);
};

} // namespace

void ConfigModelAdapter::writeRecord(BinaryWriter &writer, const ConfigModel &r) const
{
    // Sealed first: when sealing fails nothing of the record has been written.
    ConfigModel sealed = r;
    // Sealing works on a copy because the caller's record must keep its clear secret. When the
    // sealer gives no result, the empty text is stored in place of the clear one.
    sealed.clientSecret = sealer_.seal(r.clientSecret).value_or(QString());
    fields::writeStoredFields(writer, sealed, kConfigFields);
}

std::shared_ptr<ConfigModel> ConfigModelAdapter::readRecord(const FieldSet &stored) const
{
    auto c = fields::readStoredFields<ConfigModel>(stored, kConfigFields);
    // Until this line the member still holds the sealed text just read from the box, so the record
    // must not be handed out earlier.
    c->clientSecret = sealer_.open(c->clientSecret).value_or(QString());
    return c;
}

} // namespace quillomar
