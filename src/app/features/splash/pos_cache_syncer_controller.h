#pragma once

#include "features/splash/data/cacheable_request.h"
#include "networking/http_types.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quillomar {

class BaseHttpService;

// The progress of each request whose first page was answered, by path, in the order the first
// pages were answered.
using RequestStates = std::vector<std::pair<QString, CacheableRequest>>;

// Runs one start-up download: every request's first page one at a time and in order, then the
// further pages of all requests at once, 429s waited out, a 401, 403 or lost connection
// stopping the first phase; and only when every page arrived, the save, one transaction per
// save group. Its observable state is what the download dialog draws.
class PosCacheSyncerController : public LifecycleController {
    Q_OBJECT
public:
    // What the controller asks of the start-up cache guard and the local store.
    struct Operations {
        std::function<bool()> canUseOffline;
        std::function<bool()> hasPendingSync;
        std::function<QCoro::Task<>()> beforePersist;
        std::function<QCoro::Task<>()> onPersisted;
        std::function<QCoro::Task<>()> removeCacheMarker;
        std::function<QCoro::Task<>()> suspendForReauthentication;
        std::function<bool()> hasRecoveryIdentity;
    };

    static constexpr int kPageSize = 500;

    PosCacheSyncerController(std::vector<CacheableRequest> requests, std::shared_ptr<BaseHttpService> httpService,
                             Operations operations, QObject *parent = nullptr);
    ~PosCacheSyncerController() override;

    // Starts the download (not awaited; synchronize gives it).
    void onInit() override;
    // The download task: started on the first call, the same run afterwards.
    QCoro::Task<> synchronize();
    // Ends the download at once as failed, without a request (started offline).
    void markConnectionUnavailable();

    Observable<RequestStates> requestStates;
    Observable<bool> isFetchFinished{false};
    Observable<bool> isSaved{false};
    Observable<bool> hasFailed{false};
    Observable<bool> isSessionExpired{false};
    Observable<bool> isAccessDenied{false};
    Observable<bool> isConnectionUnavailable{false};

    // The records built so far, per path in first-answer order.
    const std::vector<std::pair<QString, CacheableRecords>> &downloadedData() const { return downloadedData_; }

    // A row of a list that no record could be built from: left out, the rest of its list kept.
    struct SkippedRow {
        QString endpoint;
        int page = 0;
        int position = 0;  // 1 for the page's first row
        QString identity;  // its "id" (or invoice or variation number) when it names one
        bool operator==(const SkippedRow &) const = default;
    };
    const std::vector<SkippedRow> &skippedRows() const { return skippedRows_; }
    const std::vector<CacheableRequest> &requests() const { return requests_; }

    bool canTryAgain() const;
    bool canCloseSyncDialog() const;
    bool canSkip() const;
    bool canReauthenticate() const;
    std::optional<QString> recoveryMessage() const;

    // Fires whenever any of the observables above changes (the dialog redraws on it).
    Q_SIGNAL void changed();

private:
    // A page's outcome: an error text, or the request's page count.
    using CallResult = std::variant<QString, int>;

    QCoro::Task<> startCacheSync();
    QCoro::Task<> getRequestsExtent();
    QCoro::Task<> iterativeSimultaneousDataFetching();
    QCoro::Task<> fetchRemainingPages(CacheableRequest request);
    QCoro::Task<CallResult> callRequest(const CacheableRequest &request);
    QCoro::Task<HttpResponse> getRetryingRateLimit(QString path, HttpQuery query, int attemptsLeft = 3);
    void handleApiWithDataList(const CacheableRequest &request, const nlohmann::json &list, bool mayHoldCutValues);
    void handleApiWithSingleDataObject(const CacheableRequest &request, const nlohmann::json &object);
    void markEndpointAsFailed(const QString &endpoint, const QString &error);
    void savingData();

    void setState(const QString &endpoint, CacheableRequest state);
    const CacheableRequest *stateOf(const QString &endpoint) const;
    CacheableRecords &dataOf(const QString &endpoint);

    std::vector<CacheableRequest> requests_;
    std::shared_ptr<BaseHttpService> httpService_;
    Operations ops_;
    CancelToken cancelToken_;
    std::vector<std::pair<QString, CacheableRecords>> downloadedData_;
    std::vector<SkippedRow> skippedRows_;
    // The download runs once; synchronize() calls wait for its end.
    bool started_ = false;
    bool finished_ = false;
    Q_SIGNAL void syncFinished();
    std::vector<ObservableSubscription> relays_;
};

} // namespace quillomar
