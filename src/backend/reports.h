#pragma once

// "pos/reports" (the catalogue of reports) and "pos/reports/<key>" (one report) for the
// signed-in user, computed from what the business holds: its lists, its uploads and its
// registers. A report is made on a thread of its own, over a reading connection to the file of
// its own, so that no till's request waits behind it; the reply is given on the server's thread.

#include "backend_context.h"
#include "report_builder.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace quillomar::backend {

class Registers;
class Uploads;

class Reports {
public:
    Reports(BackendContext &context, Uploads &uploads, Registers &registers);
    ~Reports();

    Response answer(const Request &request);

    // Called on the report thread as a report starts (for a test to hold it there).
    std::function<void()> onReportStarted;

private:
    // The reply to a report's request for the business and user, read from `store`.
    Response report(BackendStore &store, std::int64_t business, std::int64_t user, const QString &key,
                    const std::vector<std::pair<QString, QString>> &query, ReportBuilder &builder);

    BackendContext &context_;
    Uploads &uploads_;
    Registers &registers_;
    // Makes the reports of a file in memory (a test's), on the server's thread.
    ReportBuilder builder_;
    // The report thread (one report at a time), its connection to the file and its builder.
    QThreadPool thread_;
    std::unique_ptr<BackendStore> reader_;
    ReportBuilder threadBuilder_;
    // The replies made there are given on the server's thread through this.
    QObject replies_;
};

} // namespace quillomar::backend
