#pragma once

#include "features/reports/export/report_pdf.h"
#include "features/reports/export/report_printing_service.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QStackedLayout;
class QToolButton;

namespace quillomar {

// The entries of the export menu, in order.
enum class ReportExportAction { print, share };

// Prints prepared report documents.
class ReportExporter {
public:
    ReportExporter() = delete;
    // Opens the print dialog for the bytes, as an A4 job named jobName; the bytes are the
    // document whatever paper the dialog asks for. The service's answer is not used.
    static QCoro::Task<> print(ReportPrintingService &service, QByteArray bytes, QString jobName);
};

// The desktop printing service: sharing saves the file where the user chooses (Documents by
// default); printing writes the file when the dialog prints to a file, else hands the PDF to
// the system's print spooler.
class DesktopReportPrintingService final : public ReportPrintingService {
public:
    QCoro::Task<> sharePdf(QByteArray bytes, QString fileName) override;
    QCoro::Task<bool> layoutPdf(QString jobName, QPageSize format,
                                std::function<QByteArray(const QPageSize &)> onLayout) override;
};

// The export menu of a report page or the dashboard: print, or share as a PDF file, the
// document built from what the page holds. Disabled while there is nothing to export; a
// progress circle while an export runs, during which a second choice is ignored.
class ReportExportButton : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<ReportPdfContent()>;

    explicit ReportExportButton(QString fileName, QWidget *parent = nullptr);

    // An empty builder: nothing to export.
    void setContent(ContentBuilder content);
    void setFileName(QString fileName) { fileName_ = std::move(fileName); }
    const QString &fileName() const { return fileName_; }
    bool isBusy() const { return busy_; }
    QMenu *menu() const { return menu_; }

    // Builds the document in the print language and prints or shares it; a failure shows
    // "reports_export_failed" where a message can be shown.
    QCoro::Task<> exportAs(ReportExportAction action);

private:
    void setBusy(bool busy);

    QString fileName_;
    ContentBuilder content_;
    bool busy_ = false;
    QStackedLayout *stack_ = nullptr;
    QToolButton *button_ = nullptr;
    QMenu *menu_ = nullptr;
};

} // namespace quillomar
