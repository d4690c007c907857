#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPageSize>
#include <QString>

#include <functional>

namespace quillomar {

// What the report export asks of the system's printing service: hand a finished PDF on (save
// or share it under a file name), and print a document whose pages the caller supplies as PDF
// bytes. Found in the registry; the desktop service is the default.
class ReportPrintingService {
public:
    virtual ~ReportPrintingService() = default;

    // Raises when the file cannot be handed on; a choice cancelled by the user is no failure.
    virtual QCoro::Task<> sharePdf(QByteArray bytes, QString fileName) = 0;
    // Opens the print dialog for a job; onLayout gives the document's bytes for the paper the
    // service asks for. Whether the job was sent.
    virtual QCoro::Task<bool> layoutPdf(QString jobName, QPageSize format,
                                        std::function<QByteArray(const QPageSize &)> onLayout) = 0;
};

} // namespace quillomar
