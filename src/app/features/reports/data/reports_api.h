#pragma once

#include "features/reports/domain/report_catalog.h"
#include "features/reports/domain/report_filters.h"
#include "features/reports/domain/report_result.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace quillomar {

class BaseHttpService;

// The reports back-end: the catalogue and single reports. Both raise a ReportFailure for every
// failure of the request or of the reply's form; any other error passes through.
class ReportsApi {
public:
    virtual ~ReportsApi() = default;
    virtual QCoro::Task<ReportCatalog> catalog() = 0;
    virtual QCoro::Task<ReportResult> report(ReportKey key, ReportQuery query) = 0;
};

// The reports over the shared back-end client (its base address, headers and time-outs).
class NetworkReportsApi final : public ReportsApi {
public:
    explicit NetworkReportsApi(std::shared_ptr<BaseHttpService> http);

    // GET "connector/api/pos/reports".
    QCoro::Task<ReportCatalog> catalog() override;
    // GET reportPath(key) with the query.
    QCoro::Task<ReportResult> report(ReportKey key, ReportQuery query) override;

    // "connector/api/pos/reports/" + the key's wire.
    static QString reportPath(ReportKey key);

private:
    std::shared_ptr<BaseHttpService> http_;
};

} // namespace quillomar
