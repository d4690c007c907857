#include "demos.h"

#include "date_times.h"
#include "sample_business.h"

#include <QDateTime>

namespace quillomar::backend {

Demos::Demos(BackendContext &context, Limits limits)
    : context_(context), limits_(limits)
{
}

Response Demos::start(const Request &request)
{
    BackendStore &store = context_.store;
    if (auto refused = refusedFromPage(request, context_.server.port()))
        return std::move(*refused);
    const Json body = request.json();
    const bool deviceGiven = body.is_object() && body.contains("device_id") && body["device_id"].is_string()
                             && !QString::fromStdString(body["device_id"].get<std::string>()).trimmed().isEmpty();
    const bool languageGiven = body.is_object() && body.contains("language") && body["language"].is_string();
    if (!deviceGiven || !languageGiven)
        return Response::json(Json{{"message", "The device_id and language fields are required."},
                                        {"errors", Json::object()}},
                                   422);
    // Each demo is a copy of the sample business on disk: their number is bounded, and one
    // client address may hold only a few of them, so that one program cannot take them all.
    if (store.demoCount() >= limits_.most)
        return message("Too many demos are running. Try again later.", 429);
    std::vector<std::int64_t> &mine = byClient_[request.client];
    std::erase_if(mine, [&store](std::int64_t demo) { return !store.hasBusiness(demo); });
    if (int(mine.size()) >= limits_.mostPerClient)
        return message("Too many demos are running from this computer. Try again later.", 429);
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(limits_.hours) * 3600);
    const std::string expiry = momentText(expiresAt);
    // A sandbox of its own, copied from the sample business (catalogue, customers, branches,
    // accounts; none of its sales), so that nothing a demo does reaches the sample or another
    // demo, and deleting it takes everything with it. Its session ends with it.
    std::int64_t business = 0;
    std::string token;
    store.transaction([&] {
        business = store.addBusiness(expiry);
        store.copyRows(SampleBusiness::businessId, business);
        store.renameList(business, customerGroupList(SampleBusiness::businessId), customerGroupList(business));
        // The customers are the only rows devices change on the sample business: a demo starts
        // with those of the seed, not with what someone wrote there since.
        store.removeList(business, kContacts);
        for (Json customer : SampleBusiness::customers()) {
            customer["business_id"] = business;
            store.appendRow(business, kContacts, customer.dump());
        }
        const auto rows = store.rows(business, kBusinessDetails, 0, 1);
        Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
        if (details.is_object()) {
            details["id"] = business;
            details["is_demo"] = true;
            details["demo_expires_at"] = expiry;
            store.replaceRow(business, kBusinessDetails, 0, details.dump());
        }
        token = startSession(store, business, ownerOf(store, business), expiresAt);
    });
    mine.push_back(business);
    return Response::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", qint64(limits_.hours) * 3600},
                                    {"access_token", token},
                                    {"refresh_token", ""},
                                    {"demo", {{"business_id", business}, {"expires_at", expiry}}}});
}

} // namespace quillomar::backend
