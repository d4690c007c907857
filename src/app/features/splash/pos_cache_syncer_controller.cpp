#include "features/splash/pos_cache_syncer_controller.h"

#include "features/core/core.h"
#include "features/splash/data/list_page_text.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "networking/failure_mapping.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/clock.h"
#include "runtime/background_priority.h"
#include "runtime/detached_task.h"
#include "runtime/release_on_pool.h"
#include "utils/json_nesting.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <map>

namespace quillomar {

namespace {

const QString kExpiredSignIn = QStringLiteral("sync_expired_sign_in");
const QString kNoAccess = QStringLiteral("sync_no_access");
const QString kDownloadFailedRetry = QStringLiteral("sync_download_failed_retry");
const QString kIncompleteData = QStringLiteral("sync_incomplete_data");
const QString kDownloadFailed = QStringLiteral("sync_download_failed");
const QString kSaveFailed = QStringLiteral("sync_save_failed");

// A 429 whose "retry-after" header came more than once: the reply cannot be trusted.
class AmbiguousRetryAfter : public std::runtime_error {
public:
    AmbiguousRetryAfter() : std::runtime_error("The throttling reply names more than one wait.") {}
};

// The seconds a throttled page waits: the whole number of "retry-after" (5 when it is absent
// or not a whole number), between 1 and 60.
qint64 retryAfterSeconds(const HttpResponse &response)
{
    int count = 0;
    QByteArray value;
    for (const auto &[name, headerValue] : response.headers) {
        if (name.compare("retry-after", Qt::CaseInsensitive) == 0) {
            // A header sent twice may arrive folded into one, its values joined by commas.
            count += int(headerValue.count(',')) + 1;
            value = headerValue;
        }
    }
    if (count > 1)
        throw AmbiguousRetryAfter();
    qint64 seconds = 5;
    if (count == 1) {
        bool ok = false;
        const qint64 parsed = value.trimmed().toLongLong(&ok);
        if (ok)
            seconds = parsed;
    }
    return std::clamp<qint64>(seconds, 1, 60);
}

// What names a row in the log: its "id", invoice or variation number, when it is a plain one.
QString rowIdentity(const nlohmann::json &row)
{
    if (!row.is_object())
        return {};
    for (const char *key : {"id", "invoice_no", "variation_id"}) {
        const auto found = row.find(key);
        if (found == row.end())
            continue;
        if (found->is_number_integer())
            return QString::number(found->get<std::int64_t>());
        if (found->is_string() && found->get_ref<const std::string &>().size() <= 64)
            return QString::fromStdString(found->get<std::string>());
    }
    return {};
}

} // namespace

PosCacheSyncerController::PosCacheSyncerController(std::vector<CacheableRequest> requests,
                                                   std::shared_ptr<BaseHttpService> httpService,
                                                   Operations operations, QObject *parent)
    : LifecycleController(parent),
      requests_(std::move(requests)),
      httpService_(std::move(httpService)),
      ops_(std::move(operations))
{
    const auto relay = [this](const auto &) { Q_EMIT changed(); };
    relays_.push_back(requestStates.subscribe(relay));
    for (auto *flag : {&isFetchFinished, &isSaved, &hasFailed, &isSessionExpired, &isAccessDenied,
                       &isConnectionUnavailable})
        relays_.push_back(flag->subscribe(relay));
}

PosCacheSyncerController::~PosCacheSyncerController()
{
    // The download's boxes hold its staged records until the last request lets them go: a
    // large catalogue's are hundreds of megabytes, freed on the pool rather than while the
    // sales screen is being shown.
    std::vector<std::shared_ptr<DataBox>> boxes;
    for (const CacheableRequest &request : requests_)
        boxes.push_back(request.box());
    for (const auto &[key, request] : requestStates.value())
        boxes.push_back(request.box());
    relays_.clear();
    requests_.clear();
    requestStates.set({});
    releaseOnPool(std::move(boxes));
    // Pages still being built (a download left before its end) hold nothing of this controller:
    // they are not waited for, which would hold the interface thread for the background pool's
    // other work too.
}

int PosCacheSyncerController::pagesInFlight()
{
    return std::clamp(2 * QThread::idealThreadCount(), 4, 16);
}

void PosCacheSyncerController::onInit()
{
    LifecycleController::onInit();
    startDetached(synchronize());
}

QCoro::Task<> PosCacheSyncerController::synchronize()
{
    if (finished_)
        co_return;
    if (started_) {
        co_await qCoro(this, &PosCacheSyncerController::syncFinished);
        co_return;
    }
    started_ = true;
    QPointer<PosCacheSyncerController> self(this);
    co_await startCacheSync();
    if (!self)
        co_return;
    finished_ = true;
    Q_EMIT syncFinished();
}

void PosCacheSyncerController::markConnectionUnavailable()
{
    isConnectionUnavailable.set(true);
    hasFailed.set(true);
    isFetchFinished.set(true);
    started_ = true;
    finished_ = true;
}

bool PosCacheSyncerController::canTryAgain() const
{
    return isFetchFinished() && hasFailed();
}

bool PosCacheSyncerController::canCloseSyncDialog() const
{
    return isFetchFinished() && isSaved() && !hasFailed();
}

bool PosCacheSyncerController::canSkip() const
{
    return canTryAgain() && !isSessionExpired() && !isAccessDenied() && ops_.canUseOffline && ops_.canUseOffline();
}

bool PosCacheSyncerController::canReauthenticate() const
{
    if (!canTryAgain() || !isSessionExpired() || isAccessDenied())
        return false;
    if (ops_.hasPendingSync && ops_.hasPendingSync())
        return ops_.hasRecoveryIdentity && ops_.hasRecoveryIdentity();
    return true;
}

std::optional<QString> PosCacheSyncerController::recoveryMessage() const
{
    if (!canTryAgain())
        return std::nullopt;
    if (isAccessDenied())
        return QStringLiteral("sync_no_shop_access");
    if (isSessionExpired() && ops_.hasPendingSync && ops_.hasPendingSync()) {
        const bool recoverable = ops_.hasRecoveryIdentity && ops_.hasRecoveryIdentity();
        return recoverable ? QStringLiteral("sync_recover_same_account") : QStringLiteral("sync_expired_contact_support");
    }
    if (isSessionExpired())
        return QStringLiteral("sync_expired_sign_in");
    if (canSkip())
        return QStringLiteral("sync_refresh_offline_ok");
    return QStringLiteral("sync_finish_download_first");
}

QCoro::Task<> PosCacheSyncerController::startCacheSync()
{
    QPointer<PosCacheSyncerController> self(this);
    try {
        co_await getRequestsExtent();
        if (!self)
            co_return;
        co_await iterativeSimultaneousDataFetching();
        if (!self)
            co_return;
        if (isAccessDenied())
            co_await ops_.removeCacheMarker();
        else if (isSessionExpired())
            co_await ops_.suspendForReauthentication();
        if (!self)
            co_return;
        isFetchFinished.set(true);
        if (hasFailed())
            co_return;
        co_await ops_.beforePersist();
        if (!self)
            co_return;
        co_await savingData();
        if (!self)
            co_return;
        co_await ops_.onPersisted();
        if (!self)
            co_return;
        isSaved.set(true);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        hasFailed.set(true);
        isFetchFinished.set(true);
    }
}

QCoro::Task<> PosCacheSyncerController::getRequestsExtent()
{
    QPointer<PosCacheSyncerController> self(this);
    for (const auto &request : requests_) {
        Page page = co_await callRequest(request);
        if (!self)
            co_return;
        const QString endpoint = request.endpoint();
        addPage(endpoint, page);
        if (const auto *error = std::get_if<QString>(&page.result)) {
            setState(endpoint, request.copyWith(std::nullopt, std::nullopt, *error));
            hasFailed.set(true);
        } else {
            const int pages = std::get<int>(page.result);
            setState(endpoint, request.copyWith(pages <= 1, 1, std::nullopt, pages));
        }
        if (isSessionExpired() || isAccessDenied() || isConnectionUnavailable())
            break;
    }
}

QCoro::Task<> PosCacheSyncerController::iterativeSimultaneousDataFetching()
{
    std::vector<QCoro::Task<>> tasks;
    // Copies: the states are replaced while the tasks run.
    const RequestStates states = requestStates();
    for (const auto &[endpoint, state] : states) {
        if (!state.completedFetch())
            tasks.push_back(fetchRemainingPages(state));
    }
    for (auto &task : tasks)
        co_await std::move(task);
}

QCoro::Task<> PosCacheSyncerController::fetchRemainingPages(CacheableRequest request)
{
    QPointer<PosCacheSyncerController> self(this);
    const QString endpoint = request.endpoint();
    if (!request.total()) {
        markEndpointAsFailed(endpoint, request.error().value_or(kDownloadFailed));
        co_return;
    }
    const int total = *request.total();
    // A few pages are asked for at once; each is added when every page before it has been, so
    // the request's records stay in page order whatever order the replies come in. After a
    // failed page no further page is asked for, and the pages already asked for are awaited
    // (so that none is in flight when the fetching ends) and dropped.
    std::deque<std::pair<int, QCoro::Task<Page>>> inFlight;
    int next = 2;
    bool failed = false;
    while (!inFlight.empty() || (!failed && next <= total)) {
        while (!failed && next <= total && inFlight.size() < std::size_t(pagesInFlight())) {
            inFlight.emplace_back(next, callRequest(request.copyWith(std::nullopt, next)));
            ++next;
        }
        const int page = inFlight.front().first;
        Page arrived = co_await std::move(inFlight.front().second);
        inFlight.pop_front();
        if (!self)
            co_return;
        if (failed)
            continue;
        if (const auto *error = std::get_if<QString>(&arrived.result)) {
            markEndpointAsFailed(endpoint, *error);
            failed = true;
            continue;
        }
        addPage(endpoint, arrived);
        const CacheableRequest *stored = stateOf(endpoint);
        const CacheableRequest base = stored ? *stored : request;
        setState(endpoint, base.copyWith(base.total() && page == *base.total(), page));
    }
}

QCoro::Task<PosCacheSyncerController::Page> PosCacheSyncerController::callRequest(CacheableRequest request)
{
    QPointer<PosCacheSyncerController> self(this);
    HttpQuery query;
    if (request.isPaginated() && !request.isSingleObject()) {
        query.emplace_back(QStringLiteral("per_page"), QString::number(kPageSize));
        query.emplace_back(QStringLiteral("page"), QString::number(request.current()));
    }
    const QString path = request.endpoint();
    const auto failed = [](QString error) {
        Page page;
        page.result = std::move(error);
        return page;
    };
    std::optional<HttpResponse> response;
    std::optional<QString> failure;
    try {
        // A list page arrives as its text, read on the pool row by row.
        response = co_await getRetryingRateLimit(path, std::move(query), !request.isSingleObject());
    } catch (const HttpClientError &error) {
        if (!self)
            co_return failed(kDownloadFailedRetry);
        failure = mapClientError(error, [this](int status, const nlohmann::json &) -> QString {
            switch (status) {
            case 0: isConnectionUnavailable.set(true); return kDownloadFailedRetry;
            case 401: isSessionExpired.set(true); return kExpiredSignIn;
            case 403: isAccessDenied.set(true); return kNoAccess;
            default: return kDownloadFailedRetry;
            }
        });
    } catch (const std::exception &) {
        failure = kIncompleteData;
    }
    if (failure)
        co_return failed(*failure);
    if (!self)
        co_return failed(kDownloadFailedRetry);

    try {
        if (!request.isSingleObject()) {
            Page page = co_await handleApiWithDataList(request, std::move(*response));
            response.reset();
            if (!self)
                co_return failed(kDownloadFailedRetry);
            if (!page.built || !request.isPaginated()) {
                if (page.built)
                    page.result = 1;
            } else if (!page.listTotal) {
                page.result = translate(QStringLiteral("total_page_fetch_error"));
            } else {
                const std::int64_t records = std::max<std::int64_t>(*page.listTotal, 0);
                page.result = int(std::min<std::int64_t>((records + kPageSize - 1) / kPageSize,
                                                         std::numeric_limits<int>::max()));
            }
            co_return page;
        }
        nlohmann::json &body = response->data;
        if (!body.is_object())
            throw std::invalid_argument("The reply is not an object.");
        if (const auto metaIt = body.find("meta"); metaIt != body.end()) {
            if (!metaIt->is_object())
                throw std::invalid_argument("The reply's paging block is not an object.");
            Meta::fromJson(*metaIt);
        }
        nlohmann::json data;
        if (const auto dataIt = body.find("data"); dataIt != body.end())
            data = std::move(*dataIt);
        response.reset();
        Page page = handleApiWithSingleDataObject(request, data);
        page.result = 1;
        co_return page;
    } catch (const std::exception &) {
        co_return failed(kIncompleteData);
    }
}

QCoro::Task<HttpResponse> PosCacheSyncerController::getRetryingRateLimit(QString path, HttpQuery query,
                                                                         bool keepJsonText, int attemptsLeft)
{
    QPointer<PosCacheSyncerController> self(this);
    std::optional<qint64> waitSeconds;
    try {
        RequestOptions options;
        options.query = query;
        options.cancelToken = cancelToken_;
        // A row nested too deep is one unreadable row, not an unreadable page.
        options.cutDeepValues = true;
        options.keepJsonText = keepJsonText;
        co_return co_await httpService_->get(path, std::move(options));
    } catch (const HttpClientError &error) {
        if (error.statusCode() != 429 || attemptsLeft < 1 || !error.response())
            throw;
        waitSeconds = retryAfterSeconds(*error.response());
    }
    co_await Clock::current().delay(*waitSeconds * 1000);
    if (!self)
        throw HttpClientError(HttpErrorKind::Cancelled, QStringLiteral("The download was closed."));
    co_return co_await getRetryingRateLimit(std::move(path), std::move(query), keepJsonText, attemptsLeft - 1);
}

QCoro::Task<PosCacheSyncerController::Page> PosCacheSyncerController::handleApiWithDataList(
    const CacheableRequest &request, HttpResponse response)
{
    // The path is read here, on the interface thread: a path may depend on state kept there.
    auto build = [endpoint = request.endpoint(), pageNumber = request.current(), mapper = request.mapper(),
                  box = request.box(), reply = std::make_shared<HttpResponse>(std::move(response))]() mutable {
        ListPageText list = reply->jsonText.isEmpty()
                                ? ListPageText(std::move(reply->data), reply->deepValuesCut)
                                : ListPageText(std::move(reply->jsonText));
        reply.reset();
        Page page;
        switch (list.outcome()) {
        case ListPageText::Outcome::Read:
            break;
        case ListPageText::Outcome::NotJson:
            // As the client answers a reply that is not JSON.
            page.result = kDownloadFailedRetry;
            return page;
        default:
            // Not an object, or its paging block not an object, or its data not a list.
            page.result = kIncompleteData;
            return page;
        }
        try {
            if (list.meta())
                page.listTotal = Meta::fromJson(*list.meta()).total;
        } catch (const std::exception &) {
            page.result = kIncompleteData;
            return page;
        }
        page.built = true;
        page.records.reserve(list.rowCount());
        const bool mayHoldCutValues = list.deepValuesCut() > 0;
        std::size_t position = 0;
        list.forEachRow([&](const nlohmann::json &element) {
            ++position;
            // One row that cannot be read costs only itself: the rest of the list is kept,
            // and the log names what was left out and why.
            try {
                if (mayHoldCutValues && holdsDiscardedValue(element))
                    throw std::invalid_argument("a value is nested more than "
                                                + std::to_string(kMaxValueNesting) + " levels deep");
                page.records.push_back(box->stage(mapper(element)));
            } catch (const std::exception &error) {
                const QString identity = rowIdentity(element);
                qWarning().noquote()
                    << QStringLiteral("Start-up download: left out an unreadable row of %1 (page %2, row %3%4): %5")
                           .arg(endpoint)
                           .arg(pageNumber)
                           .arg(position)
                           .arg(identity.isEmpty() ? QString() : QStringLiteral(", id ") + identity,
                                QString::fromUtf8(error.what()));
                page.skipped.push_back({endpoint, pageNumber, int(position), identity});
            }
        });
        return page;
    };
    // The page comes back behind a pointer: freeing the pool's own copy of a page's records
    // would otherwise be the interface thread's work.
    // Named, not a temporary in the co_await: this compiler destroys such a temporary twice.
    auto makePage = [build = std::move(build)]() mutable { return std::make_shared<Page>(build()); };
    QCoro::Task<std::shared_ptr<Page>> building = awaitInBackground(std::move(makePage));
    std::shared_ptr<Page> built = co_await building;
    co_return std::move(*built);
}

PosCacheSyncerController::Page PosCacheSyncerController::handleApiWithSingleDataObject(const CacheableRequest &request,
                                                                                      const nlohmann::json &object)
{
    // Built here, on the interface thread: the business details' builder sets process-wide state.
    Page page;
    page.records.push_back(request.box()->stage(request.mapper()(object)));
    page.replaces = true;
    page.built = true;
    return page;
}

void PosCacheSyncerController::addPage(const QString &endpoint, Page &page)
{
    if (!page.built)
        return;
    skippedRows_.insert(skippedRows_.end(), page.skipped.begin(), page.skipped.end());
    StagedRecords &stored = dataOf(endpoint);
    if (page.replaces || stored.empty()) {
        stored = std::move(page.records);
        // Room for the whole list at once, as its paging block counts it: adding a page then
        // never moves every record before it (at a hundred thousand records, a stall of the
        // interface). A count beyond reason is not trusted that far.
        constexpr std::int64_t kMostRowsReserved = 1000000;
        if (!page.replaces && page.listTotal && *page.listTotal > std::int64_t(stored.size()))
            stored.reserve(std::size_t(std::min(*page.listTotal, kMostRowsReserved)));
    } else
        stored.insert(stored.end(), std::make_move_iterator(page.records.begin()),
                      std::make_move_iterator(page.records.end()));
}

void PosCacheSyncerController::markEndpointAsFailed(const QString &endpoint, const QString &error)
{
    if (const CacheableRequest *stored = stateOf(endpoint))
        setState(endpoint, stored->copyWith(true, std::nullopt, error));
    hasFailed.set(true);
}

QCoro::Task<> PosCacheSyncerController::savingData()
{
    QPointer<PosCacheSyncerController> self(this);
    struct Group {
        QString key;
        StagedRecords records;
        std::shared_ptr<DataBox> box;
    };
    std::vector<Group> groups;
    std::vector<CacheableRequest::AfterSave> afterSave;
    // The records move into their groups, and each group's go once it is saved: what the save
    // holds shrinks as it goes.
    for (auto &[endpoint, records] : downloadedData_) {
        const auto request = std::find_if(requests_.begin(), requests_.end(),
                                          [&endpoint](const CacheableRequest &r) { return r.endpoint() == endpoint; });
        if (request == requests_.end())
            continue;
        if (const CacheableRequest::AroundSave *around = request->aroundSave()) {
            QStringList keys;
            keys.reserve(qsizetype(records.size()));
            for (const auto &staged : records)
                keys.append(staged.key);
            if (auto then = (*around)(keys))
                afterSave.push_back(std::move(then));
        }
        const QString key = request->saveGroup();
        auto group = std::find_if(groups.begin(), groups.end(), [&key](const Group &g) { return g.key == key; });
        if (group == groups.end()) {
            groups.push_back({key, {}, request->box()});
            group = std::prev(groups.end());
        }
        if (group->records.empty())
            group->records = std::move(records);
        else
            group->records.insert(group->records.end(), std::make_move_iterator(records.begin()),
                                  std::make_move_iterator(records.end()));
        records = StagedRecords();
    }
    const PosCacheManager manager;
    for (auto &group : groups) {
        bool failed = false;
        try {
            // One group is one transaction: a group that fails leaves its boxes as they were.
            co_await manager.saveSnapshotInBackground(std::move(group.records), *group.box);
        } catch (const std::exception &) {
            failed = true;
        }
        // Closed meanwhile: the groups after this one are not saved (the cache marker stays
        // removed, so the next start downloads again).
        if (!self)
            throw StateError("The download was closed.");
        if (failed) {
            for (const auto &request : requests_) {
                if (request.saveGroup() != group.key)
                    continue;
                const QString endpoint = request.endpoint();
                const CacheableRequest *stored = stateOf(endpoint);
                setState(endpoint, (stored ? *stored : request).copyWith(true, std::nullopt, kSaveFailed));
            }
            hasFailed.set(true);
            throw StateError("Unable to persist downloaded data.");
        }
    }
    // What is saved stays saved: a step after it that fails costs only its own finish.
    for (const auto &then : afterSave) {
        try {
            then();
        } catch (const std::exception &error) {
            qWarning().noquote() << "Start-up download: finishing after the save failed:" << error.what();
        }
    }
}

void PosCacheSyncerController::setState(const QString &endpoint, CacheableRequest state)
{
    requestStates.update([&](RequestStates &states) {
        for (auto &[key, value] : states) {
            if (key == endpoint) {
                value = std::move(state);
                return;
            }
        }
        states.emplace_back(endpoint, std::move(state));
    });
}

const CacheableRequest *PosCacheSyncerController::stateOf(const QString &endpoint) const
{
    for (const auto &[key, value] : requestStates())
        if (key == endpoint)
            return &value;
    return nullptr;
}

StagedRecords &PosCacheSyncerController::dataOf(const QString &endpoint)
{
    for (auto &[key, records] : downloadedData_)
        if (key == endpoint)
            return records;
    return downloadedData_.emplace_back(endpoint, StagedRecords()).second;
}

} // namespace quillomar
