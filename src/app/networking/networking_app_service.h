#pragma once

#include "networking/base_http_service.h"

#include <memory>

namespace quillomar {

// The back-end operations several repositories share. Each sends exactly one request through
// the shared client and returns its reply, or lets the client error through unchanged: no
// catching, retrying or mapping here.
class NetworkingAppService final : public LifecycleController {
    Q_OBJECT
public:
    explicit NetworkingAppService(std::shared_ptr<BaseHttpService> http, QObject *parent = nullptr);

    // PUT "connector/api/contactapi/<id>" with the changed fields as body. The id is sent as
    // one path segment (percent-encoded), so it cannot reach another path.
    QCoro::Task<HttpResponse> updateCustomer(const QString &customerId, nlohmann::ordered_json fields);

    // GET "connector/api/sell/<id>"; the caller has already percent-encoded the id.
    QCoro::Task<HttpResponse> sells(const QString &id);

    // POST "connector/api/sell-return": every entry of the return's JSON form plus "local_id"
    // set to its model id (replacing a "local_id" the form already holds).
    QCoro::Task<HttpResponse> addSellReturn(const nlohmann::ordered_json &returnJson,
                                            const QString &modelId);
    template <typename SellReturn>
        requires requires(const SellReturn &r) {
            r.toJson();
            r.modelId();
        }
    QCoro::Task<HttpResponse> addSellReturn(const SellReturn &sellReturn)
    {
        return addSellReturn(nlohmann::ordered_json(sellReturn.toJson()), QString(sellReturn.modelId()));
    }

    // POST "connector/api/sync-manger" with the batch upload's map form; the query
    // "created_at" carries the preference "time_stamp" while it holds a value.
    QCoro::Task<HttpResponse> syncManger(nlohmann::ordered_json requestMap);
    // The same upload with its body already written as JSON text (a long day's batch is
    // written on the thread pool).
    QCoro::Task<HttpResponse> syncMangerText(QByteArray requestText);
    template <typename SyncRequest>
        requires requires(const SyncRequest &r) { r.toMap(); }
    QCoro::Task<HttpResponse> syncManger(const SyncRequest &request)
    {
        // An error of toMap() reaches the caller as it is.
        return syncManger(nlohmann::ordered_json(request.toMap()));
    }

    // GET "connector/api/pos/suspended", with "location_id" when the id is not empty.
    QCoro::Task<HttpResponse> suspendedSales(const QString &locationId);

    std::shared_ptr<BaseHttpService> http() const { return http_; }

private:
    std::shared_ptr<BaseHttpService> http_;
};

} // namespace quillomar
