#include "local_backend.h"

#include "date_times.h"
#include "local_backend_shared.h"
#include "sample_business.h"

#include <QDateTime>

namespace quillomar::backend {

Response LocalBackend::startDemo(const Request &request)
{
    if (auto refused = refusedFromPage(request))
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
    if (store_.demoCount() >= maxDemos_)
        return message("Too many demos are running. Try again later.", 429);
    std::vector<std::int64_t> &mine = demosByClient_[request.client];
    std::erase_if(mine, [this](std::int64_t demo) { return !store_.hasBusiness(demo); });
    if (int(mine.size()) >= maxDemosPerClient_)
        return message("Too many demos are running from this computer. Try again later.", 429);
    const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(demoHours_) * 3600);
    const std::string expiry = momentText(expiresAt);
    // A sandbox of its own, copied from the sample business (catalogue, customers, branches,
    // accounts; none of its sales), so that nothing a demo does reaches the sample or another
    // demo, and deleting it takes everything with it. Its session ends with it.
    std::int64_t business = 0;
    std::string token;
    store_.transaction([&] {
        business = store_.addBusiness(expiry);
        store_.copyRows(SampleBusiness::businessId, business);
        store_.renameList(business, customerGroupList(SampleBusiness::businessId), customerGroupList(business));
        // The customers are the only rows devices change on the sample business: a demo starts
        // with those of the seed, not with what someone wrote there since.
        store_.removeList(business, kContacts);
        for (Json customer : SampleBusiness::customers()) {
            customer["business_id"] = business;
            store_.appendRow(business, kContacts, customer.dump());
        }
        const auto rows = store_.rows(business, kBusinessDetails, 0, 1);
        Json details = rows.empty() ? Json() : Json::parse(rows.front(), nullptr, false);
        if (details.is_object()) {
            details["id"] = business;
            details["is_demo"] = true;
            details["demo_expires_at"] = expiry;
            store_.replaceRow(business, kBusinessDetails, 0, details.dump());
        }
        token = startSession(business, ownerOf(store_, business), expiresAt);
    });
    mine.push_back(business);
    return Response::json(Json{{"token_type", "Bearer"},
                                    {"expires_in", qint64(demoHours_) * 3600},
                                    {"access_token", token},
                                    {"refresh_token", ""},
                                    {"demo", {{"business_id", business}, {"expires_at", expiry}}}});
}

} // namespace quillomar::backend
