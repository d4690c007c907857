#pragma once

#include "features/reports/controller/report_load.h"
#include "features/reports/data/reports_api.h"
#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_filters.h"
#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

// The one stateful object of the reports area, alive while the area is open: the catalogue,
// the shared filters and one load state per report. Screens read its observables and call its
// operations; no operation reports an error to its caller, every outcome lands in the states.
// Overlapping requests are not cancelled: each load takes a ticket (a per-report generation)
// and writes its outcome only while its ticket is still the latest.
class ReportsController final : public LifecycleController {
    Q_OBJECT
public:
    // What the controller uses besides the API. Left empty, each takes the device's own: the
    // filters in the preference file, the connectivity monitor and the process clock.
    struct Operations {
        std::shared_ptr<ReportFiltersStore> filtersStore;
        std::function<bool()> online;
        std::function<QDateTime()> now;
        // Run by signInAgain: the session's offer to sign in again where the cashier stands, the
        // one every screen uses (the composition root hands it in); nothing when empty.
        std::function<void()> offerSignIn;
    };

    ReportsController(std::shared_ptr<ReportsApi> api, std::optional<QString> businessName,
                      Operations collaborators = {}, QObject *parent = nullptr);
    ~ReportsController() override;

    const std::optional<QString> &businessName() const { return businessName_; }

    Observable<ReportLoad<ReportCatalog>> catalog;
    Observable<ReportFilters> filters;
    // The dashboard's top products in revenue order (true) or quantity order (false).
    Observable<bool> topByRevenue{false};

    // The state of a report; made on first use with the loading state.
    Observable<ReportLoad<ReportResult>> &stateOf(ReportKey key);
    const ReportCatalog *catalogData() const { return catalog.value().data.get(); }
    bool allows(ReportKey key) const;
    std::vector<ReportKey> available() const;
    // The catalogue's day when it has one, else the device's current time.
    QDateTime today() const;
    DateRange range() const;
    // The name of the filtered branch in the catalogue; none for all branches or an unknown id.
    std::optional<QString> locationName() const;
    // For the catalogue's currency (the default one without catalogue) and the interface
    // language; kept while neither changes.
    const ReportFormatter &formatter() const;

    // Reads the stored filters and starts loading the catalogue.
    void onInit() override;

    QCoro::Task<> loadCatalog();
    QCoro::Task<> load(ReportKey key);
    QCoro::Task<> refreshAll();
    // A report page shown and gone; several pages may watch one report.
    void watch(ReportKey key);
    void unwatch(ReportKey key);

    QCoro::Task<> selectPreset(DatePreset preset);
    QCoro::Task<> selectCustomRange(DateRange range);
    QCoro::Task<> selectLocation(std::optional<std::int64_t> locationId);

    // Offers the sign-in again in place; once the session is renewed (the registered HTTP
    // service's ended state clears), the reports load again.
    void signInAgain();

    // Whether a request is worth sending: no connection and Bluetooth alone are offline; when
    // the platform cannot tell, online, so that the request's own failure is reported.
    static bool deviceOnline();

private:
    std::vector<ReportKey> _activeKeys() const;
    QCoro::Task<> _reloadActive();
    QCoro::Task<> _apply(ReportFilters next);
    QCoro::Task<> _writeFilters(ReportFilters next);

    std::shared_ptr<ReportsApi> api_;
    std::optional<QString> businessName_;
    Operations collaborators_;

    std::map<ReportKey::Value, std::unique_ptr<Observable<ReportLoad<ReportResult>>>> states_;
    // Forgotten states that pages still listen to.
    std::vector<std::unique_ptr<Observable<ReportLoad<ReportResult>>>> retiredStates_;
    std::map<ReportKey::Value, ReportQuery> lastQueries_;
    std::map<ReportKey::Value, int> generations_;
    // Watch counts, in the order the keys were first watched.
    std::vector<std::pair<ReportKey, int>> watchCounts_;
    int catalogGeneration_ = 0;
    ObservableSubscription sessionWatch_;
    mutable std::shared_ptr<const ReportFormatter> formatter_;
};

// The key figures of a result written with the controller's formatter.
std::vector<KpiValue> kpiValues(const ReportsController &controller, const ReportSpec &spec,
                                const ReportResult &result, std::optional<int> count = std::nullopt);

} // namespace quillomar
