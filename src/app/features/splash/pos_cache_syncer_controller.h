#pragma once

#include "features/splash/data/cacheable_request.h"
#include "networking/http_types.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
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
// further pages of all requests at once (a few pages of each request in flight together, taken
// in page order), 429s waited out, a 401, 403 or lost connection stopping the first phase; and
// only when every page arrived, the save, one transaction per save group (written on the box
// database's writer thread). Its observable state
// is what the download dialog draws.
//
// A list page's records are built on the thread pool, where its body was parsed, so that a
// large shop's pages never stall the interface; the page's JSON is freed there as soon as its
// records stand.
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
    // Pages of one request asked for at once in the second phase: two per core, so
    // that while one page of each core is read and built on the pool the next is already on its
    // way (a core otherwise idles for every page's round trip to the back-end); at least enough
    // to keep the back-end busy while a page is built, and few enough that the pages held
    // waiting for their turn stay a small share of the download's memory.
    static int pagesInFlight();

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

    // The records built so far, per path in first-answer order, each in its stored form.
    const std::vector<std::pair<QString, StagedRecords>> &downloadedData() const { return downloadedData_; }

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
    // A page as it arrived: its outcome and the records built from it, not yet added to the
    // download (pages may arrive out of order; they are added in page order).
    struct Page {
        CallResult result;
        StagedRecords records;
        std::vector<SkippedRow> skipped;
        // A single object's record replaces the endpoint's list instead of adding to it.
        bool replaces = false;
        bool built = false;
        // A list page's count of rows in the whole list ("total" of its paging block).
        std::optional<std::int64_t> listTotal;
    };

    QCoro::Task<> startCacheSync();
    QCoro::Task<> getRequestsExtent();
    QCoro::Task<> iterativeSimultaneousDataFetching();
    QCoro::Task<> fetchRemainingPages(CacheableRequest request);
    QCoro::Task<Page> callRequest(CacheableRequest request);
    QCoro::Task<HttpResponse> getRetryingRateLimit(QString path, HttpQuery query, bool keepJsonText,
                                                   int attemptsLeft = 3);
    // Reads a list page's reply (its text, or its parsed body), builds its records and stages
    // them for their box, all on the background pool; the reply and the rows are freed there too.
    // A reply that is not a list page gives a page with its error and no records.
    static QCoro::Task<Page> handleApiWithDataList(const CacheableRequest &request, HttpResponse response);
    static Page handleApiWithSingleDataObject(const CacheableRequest &request, const nlohmann::json &object);
    // Adds a page's records and skipped rows to the download.
    void addPage(const QString &endpoint, Page &page);
    void markEndpointAsFailed(const QString &endpoint, const QString &error);
    // Each group's SQLite work runs on the box database's writer thread (see
    // PosCacheManager::saveSnapshotInBackground), so the interface stays responsive.
    QCoro::Task<> savingData();

    void setState(const QString &endpoint, CacheableRequest state);
    const CacheableRequest *stateOf(const QString &endpoint) const;
    StagedRecords &dataOf(const QString &endpoint);

    std::vector<CacheableRequest> requests_;
    std::shared_ptr<BaseHttpService> httpService_;
    Operations ops_;
    CancelToken cancelToken_;
    std::vector<std::pair<QString, StagedRecords>> downloadedData_;
    std::vector<SkippedRow> skippedRows_;
    // The download runs once; synchronize() calls wait for its end.
    bool started_ = false;
    bool finished_ = false;
    Q_SIGNAL void syncFinished();
    std::vector<ObservableSubscription> relays_;
};

} // namespace quillomar
