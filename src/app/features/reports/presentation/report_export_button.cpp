/*
 * Turns a report into a PDF and sends it to a file or a printer from a small menu button. A menu
 * choice starts exportAs, which builds the document, passes the bytes to the registered printing
 * service or else to the desktop one, and shows a spinner in the button's place meanwhile. Errors
 * travel up to exportAs as exceptions, while a cancelled dialog ends quietly. The widget can be
 * destroyed during a wait, so the code after one works on local copies and checks that the widget
 * still exists.
 */
#include "features/reports/presentation/report_export_button.h"

#include "localization/localization_service.h"
#include "localization/print_language.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"
#include "widgets/shown_window.h"

#include <QApplication>
#include <QCoroProcess>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>

#include <stdexcept>

namespace quillomar {

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open, a
// short write or a failed commit leaves an existing file as it was. The exception carries the
// failure to the caller.
void writePdfFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the PDF file could not be written");
}

} // namespace

// ---- printing

QCoro::Task<> ReportExporter::print(ReportPrintingService &service, QByteArray bytes, QString jobName)
{
    // The layout and the task are made first and the task awaited by name: GCC 12 destroys a
    // lambda made inside an awaited call twice, and the layout's copy of the document was
    // released twice, freeing bytes the printing service still held.
    std::function<QByteArray(const QPageSize &)> layout = [bytes = std::move(bytes)](const QPageSize &) {
        return bytes;
    };
    QCoro::Task<bool> laying = service.layoutPdf(std::move(jobName), QPageSize(QPageSize::A4), std::move(layout));
    co_await std::move(laying);
}

QCoro::Task<> DesktopReportPrintingService::sharePdf(QByteArray bytes, QString fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(shownWindow(), QString(),
                                                      folder + QLatin1Char('/') + fileName, QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled: nothing is written and the export ends without
    // an error.
    if (!path.isEmpty())
        writePdfFile(path, bytes);
    co_return;
}

QCoro::Task<bool> DesktopReportPrintingService::layoutPdf(QString jobName, QPageSize format,
                                                          std::function<QByteArray(const QPageSize &)> onLayout)
{
    // The dialog holds this printer by raw pointer and stores the user's choices in it, so the
    // printer must outlive the wait below.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setPageSize(format);
    auto *dialog = new QPrintDialog(printer.get(), shownWindow());
    if (co_await execDialog(dialog) != QDialog::Accepted)
        co_return false;
    // The layout is asked for only after the dialog is accepted, and with the paper chosen there,
    // which may differ from the format passed in.
    const QByteArray bytes = onLayout(printer->pageLayout().pageSize());
    // When printing to a file, the prepared bytes are written directly instead of being painted
    // again through the printer.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        writePdfFile(printer->outputFileName(), bytes);
        co_return true;
    }
#ifdef _WIN32
    co_return false;
#else
    // The spooler takes PDF as it is; the job keeps its name. Waited for without holding up
    // the interface.
    auto spooler = std::make_unique<QProcess>();
    // No file is named, so lp reads the document from its standard input. The arguments go as a
    // list without a shell, so a job name with spaces stays one argument.
    QStringList arguments;
    arguments << QStringLiteral("-d") << printer->printerName() << QStringLiteral("-t") << jobName;
    const QString program = QStringLiteral("lp");
    // Each awaited call is built first: GCC 12 destroys temporaries of an awaited expression
    // twice.
    auto process = qCoro(*spooler);
    auto starting = process.start(program, arguments);
    if (!co_await std::move(starting))
        co_return false;
    spooler->write(bytes);
    // The channel closes once the buffered bytes are written. Without this end of input lp would
    // keep waiting for more until the time limit.
    spooler->closeWriteChannel();
    auto finishing = process.waitForFinished(std::chrono::seconds(30));
    const bool finished = co_await std::move(finishing);
    // The exit code means something only after a normal exit, so both are checked. After 30
    // seconds without an end the answer is false, and destroying the QProcess kills the spooler.
    co_return finished && spooler->exitStatus() == QProcess::NormalExit && spooler->exitCode() == 0;
#endif
}

// ---- the button

ReportExportButton::ReportExportButton(QString fileName, QWidget *parent)
    : QWidget(parent), fileName_(std::move(fileName))
{
    setObjectName(QStringLiteral("report-export-area"));
    // setBusy picks the page by index, so the button must be added first (0) and the progress
    // circle second (1).
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    button_ = new QToolButton;
    button_->setObjectName(QStringLiteral("report-export"));
    button_->setToolTip(translate(QStringLiteral("reports_print_share")));
    button_->setAccessibleName(translate(QStringLiteral("reports_print_share")));
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(24, 24));
    button_->setFixedSize(48, 48);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(QStringLiteral("#report-export::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("report-export-menu"));
    WidgetStyle::setFont(menu_, widget_metrics::kBody);
    auto *print = menu_->addAction(translate(QStringLiteral("reports_print")));
    print->setObjectName(QStringLiteral("report-export-print"));
    auto *share = menu_->addAction(translate(QStringLiteral("reports_share_pdf")));
    share->setObjectName(QStringLiteral("report-export-share"));
    connect(print, &QAction::triggered, this, [this] { startDetached(exportAs(ReportExportAction::print)); });
    connect(share, &QAction::triggered, this, [this] { startDetached(exportAs(ReportExportAction::share)); });
    button_->setMenu(menu_);
    // The icons and the menu's style are set nowhere else, so they follow each theme through this
    // callback.
    followTheme(this, [this, print, share] {
        button_->setIcon(glyphIcon(Glyph::share, &ColorScheme::onSurfaceVariant));
        print->setIcon(glyphIcon(Glyph::print, &ColorScheme::onSurfaceVariant));
        share->setIcon(glyphIcon(Glyph::share, &ColorScheme::onSurfaceVariant));
        WidgetStyle::styleMenu(menu_);
    });
    stack_->addWidget(button_);

    auto *progress = new QWidget;
    progress->setObjectName(QStringLiteral("report-export-progress"));
    auto *around = new QHBoxLayout(progress);
    around->setContentsMargins(12, 12, 12, 12);
    around->addWidget(new ProgressSpinner(24, &ColorScheme::primary));
    stack_->addWidget(progress);
    setFixedSize(48, 48);
    setContent({});
}

void ReportExportButton::setContent(ContentBuilder content)
{
    // An export already running keeps its own copy of the builder and is not affected by a new
    // one.
    content_ = std::move(content);
    button_->setEnabled(static_cast<bool>(content_));
}

void ReportExportButton::setBusy(bool busy)
{
    busy_ = busy;
    stack_->setCurrentIndex(busy ? 1 : 0);
}

QCoro::Task<> ReportExportButton::exportAs(ReportExportAction action)
{
    if (!content_ || busy_)
        co_return;
    // The page may be closed while the export waits. The builder and file name are therefore
    // copied here, and no member is touched after a wait without checking this pointer.
    QPointer<ReportExportButton> self(this);
    setBusy(true);
    const bool messagePlace = AlertController::registered()->hasBanner();
    const ContentBuilder build = content_;
    const QString fileName = fileName_;
    bool failed = false;
    try {
        // The builder runs to its end inside the print language, before the first wait, so the
        // interface language is not switched while other events are handled.
        const ReportPdfContent content = PrintLanguage::run([&] { return build(); });
        const QByteArray bytes = co_await buildReportPdf(content, PrintLanguage::isArabic());
        // The shared pointer keeps the service alive through the waits, which matters because
        // print takes it by reference.
        auto service = ServiceRegistry::instance().tryFind<ReportPrintingService>();
        if (!service)
            service = std::make_shared<DesktopReportPrintingService>();
        if (action == ReportExportAction::share)
            co_await service->sharePdf(bytes, fileName + QStringLiteral(".pdf"));
        else
            co_await ReportExporter::print(*service, bytes, fileName);
    } catch (...) {
        // Building, rendering and writing errors all end here as a flag, so that the busy state is
        // reset on both paths below.
        failed = true;
    }
    if (failed && messagePlace)
        AlertController::show(translate(QStringLiteral("reports_export_failed")), TypeAlert::error);
    if (self)
        setBusy(false);
}

} // namespace quillomar
