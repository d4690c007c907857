/*
 * Keeps the catalogue of reports, the filters and the load state of each report for the pages that
 * show them. The catalogue is loaded first, since it decides which reports are allowed and
 * corrects the stored filters; the active reports follow from it. A change of filters is
 * published, stored and then answered by reloading the active reports. Every load takes a ticket
 * from a counter, and a reply whose ticket is no longer the newest is dropped. Code that resumes
 * after an await checks a QPointer before it touches members, because the controller may be gone
 * by then.
 */
#include "features/reports/controller/reports_controller.h"

#include "features/reports/domain/report_spec.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/connectivity/connectivity.h"
#include "utils/error_text.h"

#include <QPointer>

#include <algorithm>

namespace quillomar {

namespace {

QString formattingLocaleTag()
{
    const auto locale = LocalizationService::interfaceLocale();
    return locale ? LocalizationService::intlLocaleFor(locale) : QStringLiteral("en");
}

} // namespace

ReportsController::ReportsController(std::shared_ptr<ReportsApi> api, std::optional<QString> businessName,
                                     Operations collaborators, QObject *parent)
    : LifecycleController(parent),
      catalog(ReportLoad<ReportCatalog>::loading()),
      api_(std::move(api)),
      businessName_(std::move(businessName)),
      collaborators_(std::move(collaborators))
{
    // Only missing collaborators get a default, so a caller can replace one and leave the rest.
    // The loads call online without a null check and rely on this.
    if (!collaborators_.filtersStore)
        collaborators_.filtersStore = std::make_shared<DeviceReportFiltersStore>();
    if (!collaborators_.online)
        collaborators_.online = &ReportsController::deviceOnline;
    if (!collaborators_.now)
        collaborators_.now = [] { return Clock::current().now(); };
}

ReportsController::~ReportsController() = default;

// Asks the registered monitor first and a temporary one otherwise. If the check itself throws, the
// device counts as online, so the request is still tried and reports its own failure.
bool ReportsController::deviceOnline()
{
    try {
        if (auto controller = ServiceRegistry::instance().tryFind<ConnectivityController>())
            if (ConnectivityMonitor *monitor = controller->monitor())
                return isConnectedResult(monitor->checkConnectivity());
        NetworkInformationMonitor monitor;
        return isConnectedResult(monitor.checkConnectivity());
    } catch (...) {
        return true;
    }
}

// Creates the state on first use, as loading without data. It sits behind a pointer, so its
// address stays the same when _reloadActive moves it to retiredStates_.
Observable<ReportLoad<ReportResult>> &ReportsController::stateOf(ReportKey key)
{
    auto &state = states_[key.value()];
    if (!state)
        state = std::make_unique<Observable<ReportLoad<ReportResult>>>(ReportLoad<ReportResult>::loading());
    return *state;
}

// Without catalogue data every report is refused, so a load started that early ends as forbidden.
bool ReportsController::allows(ReportKey key) const
{
    const auto *data = catalogData();
    return data && data->allows(key);
}

std::vector<ReportKey> ReportsController::available() const
{
    const auto *data = catalogData();
    return data ? data->reports() : std::vector<ReportKey>{};
}

// The catalogue's date wins over the device clock, so ranges and queries follow the server's day
// once it is known.
QDateTime ReportsController::today() const
{
    const auto *data = catalogData();
    if (data && data->today())
        return data->today()->startOfDay();
    return collaborators_.now();
}

DateRange ReportsController::range() const { return filters.value().rangeFor(today().date()); }

// Empty when no location is chosen, when there is no catalogue, or when the catalogue doesn't list
// the chosen id.
std::optional<QString> ReportsController::locationName() const
{
    const auto &id = filters.value().locationId();
    const auto *data = catalogData();
    if (!id || !data)
        return std::nullopt;
    for (const auto &location : data->locations())
        if (location.id == *id)
            return location.name;
    return std::nullopt;
}

// The formatter is cached and rebuilt when the currency or the locale differs from the cached one.
// Don't keep the returned reference: a later call may replace the object behind it.
const ReportFormatter &ReportsController::formatter() const
{
    const auto *data = catalogData();
    const ReportCurrency currency = data ? data->currency() : ReportCurrency{};
    const QString locale = formattingLocaleTag();
    if (!formatter_ || !(formatter_->currency() == currency) || formatter_->locale() != locale)
        formatter_ = std::make_shared<const ReportFormatter>(currency, locale);
    return *formatter_;
}

void ReportsController::onInit()
{
    // The stored filters must be in place before the catalogue load starts, because that load
    // checks them and the reports are queried with them.
    filters.set(collaborators_.filtersStore->read());
    startDetached(loadCatalog());
    // What the ended session refused loads again once a sign-in renewed it.
    if (const auto http = BaseHttpService::registered()) {
        sessionWatch_ = http->sessionEnded.subscribe([this](bool ended) {
            if (!ended)
                startDetached(refreshAll());
        });
    }
}

QCoro::Task<> ReportsController::loadCatalog()
{
    QPointer<ReportsController> self(this);
    const int ticket = ++catalogGeneration_;
    catalog.set(ReportLoad<ReportCatalog>::loading(catalog.value().data));
    if (!collaborators_.online()) {
        // Nothing has been awaited yet, so the ticket can differ only if one of the calls just
        // made started another load.
        if (ticket == catalogGeneration_)
            catalog.set(ReportLoad<ReportCatalog>::failed(catalog.value().data, ReportFailure(ReportFailureKind::offline)));
        co_return;
    }
    std::optional<ReportFailure> failure;
    try {
        auto fetched = std::make_shared<const ReportCatalog>(co_await api_->catalog());
        // self is tested first, as reading catalogGeneration_ through a destroyed controller would
        // be invalid.
        if (!self || ticket != catalogGeneration_)
            co_return;
        catalog.set(ReportLoad<ReportCatalog>::ready(fetched));
        // Filters that don't fit the fetched catalogue are replaced before the reports reload,
        // since load() builds its query from the current filters.
        const ReportFilters corrected = filters.value().validFor(*fetched);
        if (!(corrected == filters.value())) {
            filters.set(corrected);
            co_await _writeFilters(corrected);
            if (!self)
                co_return;
        }
        co_await _reloadActive();
    } catch (const ReportFailure &raised) {
        failure = raised;
    } catch (...) {
        failure = ReportFailure(ReportFailureKind::failed);
    }
    if (failure && self && ticket == catalogGeneration_)
        catalog.set(ReportLoad<ReportCatalog>::failed(catalog.value().data, *failure));
}

QCoro::Task<> ReportsController::load(ReportKey key)
{
    QPointer<ReportsController> self(this);
    // Tickets count per report. If a second load starts while the first waits, they hold 1 and 2;
    // the first reply then finds 2 and is dropped, even when it arrives last.
    const int ticket = ++generations_[key.value()];
    const ReportQuery query = filters.value().queryFor(key, ReportSpec::of(key).limit, today().date());

    // The figures stay on screen only while the same question is asked again.
    std::shared_ptr<const ReportResult> kept;
    const auto last = lastQueries_.find(key.value());
    if (last != lastQueries_.end() && last->second == query)
        kept = stateOf(key).value().data;
    // With nothing kept, the remembered query no longer describes data in the state.
    if (!kept)
        lastQueries_.erase(key.value());
    stateOf(key).set(ReportLoad<ReportResult>::loading(kept));

    // Unlike the other failures, this one drops the figures too. The ticket is already taken, so a
    // reply still on its way can't bring them back.
    if (!allows(key)) {
        stateOf(key).set(ReportLoad<ReportResult>::failed(nullptr, ReportFailure(ReportFailureKind::forbidden)));
        co_return;
    }
    const auto current = [this, key, ticket] { return generations_[key.value()] == ticket; };
    if (!collaborators_.online()) {
        if (current())
            stateOf(key).set(
                ReportLoad<ReportResult>::failed(stateOf(key).value().data, ReportFailure(ReportFailureKind::offline)));
        co_return;
    }
    std::optional<ReportFailure> failure;
    try {
        auto result = std::make_shared<const ReportResult>(co_await api_->report(key, query));
        if (!self || !current())
            co_return;
        // Stored only on success, so the remembered query is the one that produced the figures,
        // not merely the last one asked.
        lastQueries_[key.value()] = query;
        stateOf(key).set(ReportLoad<ReportResult>::ready(std::move(result)));
    } catch (const ReportFailure &raised) {
        failure = raised;
    } catch (...) {
        failure = ReportFailure(ReportFailureKind::failed);
    }
    if (failure && self && current())
        stateOf(key).set(ReportLoad<ReportResult>::failed(stateOf(key).value().data, *failure));
}

// The top products and the sales summary are active even when nobody watches them, provided the
// catalogue allows them. Watched reports follow, and a watched sales summary isn't added twice.
std::vector<ReportKey> ReportsController::_activeKeys() const
{
    std::vector<ReportKey> keys;
    const auto add = [&](ReportKey key) {
        if (allows(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    };
    add(ReportKey::topProducts);
    add(ReportKey::salesSummary);
    for (const auto &[key, count] : watchCounts_)
        add(key);
    return keys;
}

// Forgets the states of inactive reports, then loads all active ones side by side with the current
// filters.
QCoro::Task<> ReportsController::_reloadActive()
{
    QPointer<ReportsController> self(this);
    const auto active = _activeKeys();
    const auto isActive = [&](ReportKey::Value key) {
        return std::find(active.begin(), active.end(), key) != active.end();
    };
    // A forgotten state that a page still listens to stays alive (unchanged) until the page lets
    // go, so that no page is left holding a state that no longer exists.
    for (auto it = states_.begin(); it != states_.end();) {
        if (isActive(it->first)) {
            ++it;
            continue;
        }
        // The pointer is moved out before the entry is erased; otherwise the erase would destroy
        // the state under its listeners.
        if (it->second->listenerCount() > 0)
            retiredStates_.push_back(std::move(it->second));
        it = states_.erase(it);
    }
    std::erase_if(retiredStates_, [](const auto &state) { return state->listenerCount() == 0; });
    std::erase_if(lastQueries_, [&](const auto &entry) { return !isActive(entry.first); });
    // Tasks start at once: every load runs while the earlier ones wait for their replies.
    std::vector<QCoro::Task<>> loads;
    loads.reserve(active.size());
    for (const ReportKey key : active)
        loads.push_back(load(key));
    // Waiting in order costs no extra time: replies taking one, two and three seconds are all in
    // after about three.
    for (auto &task : loads)
        co_await std::move(task);
    (void)self;
}

QCoro::Task<> ReportsController::refreshAll()
{
    // Loading the catalogue ends with reloading the active reports, so only one branch is needed.
    // With a catalogue at hand, it isn't fetched again.
    if (!catalogData())
        co_await loadCatalog();
    else
        co_await _reloadActive();
}

// Counts the watchers of a report and loads it if it has no data or failed last time. Figures that
// are ready are shown without a new request. Each call needs a matching unwatch().
void ReportsController::watch(ReportKey key)
{
    auto it = std::find_if(watchCounts_.begin(), watchCounts_.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == watchCounts_.end())
        watchCounts_.emplace_back(key, 1);
    else
        ++it->second;
    if (!catalogData())
        return;  // the catalogue's load reloads the active reports
    const auto &state = stateOf(key).value();
    const bool underWay = state.status == ReportLoadStatus::loading && generations_.count(key.value());
    if (underWay)
        return;
    if (!state.data || state.status == ReportLoadStatus::failed)
        startDetached(load(key));
}

// The report stays active until its last watcher leaves: with two watchers, the first call only
// lowers the count to one. Its state remains until the next _reloadActive(). A call without a
// matching watch() is ignored.
void ReportsController::unwatch(ReportKey key)
{
    auto it = std::find_if(watchCounts_.begin(), watchCounts_.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == watchCounts_.end())
        return;
    if (--it->second <= 0)
        watchCounts_.erase(it);
}

QCoro::Task<> ReportsController::selectPreset(DatePreset preset)
{
    co_await _apply(filters.value().copyWith({.preset = preset}));
}

QCoro::Task<> ReportsController::selectCustomRange(DateRange range)
{
    co_await _apply(filters.value().copyWith({.preset = DatePreset::custom, .custom = ReportFilters::clampRange(range)}));
}

QCoro::Task<> ReportsController::selectLocation(std::optional<std::int64_t> locationId)
{
    // No id means all locations, which is passed as a flag of its own instead of an empty
    // locationId.
    co_await _apply(locationId ? filters.value().copyWith({.locationId = locationId})
                               : filters.value().copyWith({.allLocations = true}));
}

// Unchanged filters cause neither a write nor a request. New ones are published before the write,
// so listeners see them at once. If they change again during the write, the reload uses the
// newest, as load() reads them afresh.
QCoro::Task<> ReportsController::_apply(ReportFilters next)
{
    QPointer<ReportsController> self(this);
    if (next == filters.value())
        co_return;
    filters.set(next);
    co_await _writeFilters(next);
    if (!self)
        co_return;
    if (!catalogData())
        co_await loadCatalog();
    else
        co_await _reloadActive();
}

// Lets no failure of the store out, so the callers still go on to reload the reports.
QCoro::Task<> ReportsController::_writeFilters(ReportFilters next)
{
    // Filters that cannot be stored simply do not survive the next start.
    try {
        co_await collaborators_.filtersStore->write(std::move(next));
    } catch (...) {
        warnCurrentError(u"Reports: the filters' store failed");
    }
}

void ReportsController::signInAgain()
{
    if (collaborators_.offerSignIn)
        collaborators_.offerSignIn();
}

std::vector<KpiValue> kpiValues(const ReportsController &controller, const ReportSpec &spec,
                                const ReportResult &result, std::optional<int> count)
{
    return kpiValues(controller.formatter(), spec, result, count);
}

} // namespace quillomar
