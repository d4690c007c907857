/*
 * Shows a finished receipt as a column of page pictures and lets the user save or print it. The
 * constructor does all the screen painting up front: it sizes the pages, turns them into pixmaps
 * and wires up the buttons. From then on the dialog holds the receipt in two forms, the PDF bytes
 * that saving writes out and the document that printing paints afresh, so both must come from the
 * same receipt. Screen and printer share the document's paintPage, which draws in points, and
 * differ only in the scale set beforehand.
 */
#include "packages/printing/presentation/receipt_preview_dialog.h"

#include "localization/localization_service.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "styles/theme_constants.h"
#include "widgets/layout_space.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace quillomar {

namespace {

// One page painted at the preview's width, sharp on high-density screens.
QPixmap pageImage(const ReceiptDocument &document, int page, double width, qreal ratio)
{
    // The page is measured in points: a 200 pt page at a width of 320 and a ratio of 2 gives a
    // scale of 1.6 and a pixmap 640 pixels across.
    const QSizeF size = document.pageSize(page);
    const double scale = width / size.width();
    QPixmap pixmap(QSize(int(std::ceil(size.width() * scale * ratio)), int(std::ceil(size.height() * scale * ratio))));
    // Set before the painter opens, so that it draws in logical units and the scale below need not
    // include the ratio.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(QColor::fromRgba(theme::kPaper));
    QPainter painter(&pixmap);
    painter.scale(scale, scale);
    document.paintPage(painter, page);
    return pixmap;
}

} // namespace

// pageCount_ is read from the parameter because members are initialised in declaration order and
// document_ comes last. The dialog keeps its own copy of the document for print().
ReceiptPreviewDialog::ReceiptPreviewDialog(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format,
                                           QString fileName, int maxWidth, QWidget *context)
    : OverlayDialog(context), pdf_(std::move(pdf)), fileName_(std::move(fileName)),
      pageCount_(document.pageCount()), document_(std::make_shared<ReceiptDocument>(document))
{
    setObjectName(QStringLiteral("receipt-preview"));
    setDismissible(true);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(space::all(space::kLg));
    layout->setSpacing(space::kMd);

    auto *pages = new QWidget;
    auto *pageColumn = new QVBoxLayout(pages);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(space::kMd);
    // With maxWidth 600, a 226 pt wide page shows at 361.6, while a 595 pt one is held to 552.
    const double pageWidth = std::min<double>(maxWidth - 48, format.width * 1.6);
    const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
    for (int page = 0; page < pageCount_; ++page) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("receipt-preview-page-%1").arg(page + 1));
        label->setPixmap(pageImage(*document_, page, pageWidth, ratio));
        label->setAlignment(Qt::AlignHCenter);
        label->setFrameShape(QFrame::Box);
        pageColumn->addWidget(label, 0, Qt::AlignHCenter);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("receipt-preview-pages"));
    scroll->setWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(int(pageWidth) + 24);
    scroll->setMaximumWidth(maxWidth);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(translate(QStringLiteral("close")));
    close->setObjectName(QStringLiteral("receipt-preview-close"));
    close->setProperty("variant", QStringLiteral("text"));
    auto *save = new QPushButton(translate(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("receipt-preview-save"));
    save->setProperty("variant", QStringLiteral("outlined"));
    auto *print = new QPushButton(translate(QStringLiteral("print_receipt")));
    print->setObjectName(QStringLiteral("receipt-preview-print"));
    buttons->addWidget(close);
    buttons->addWidget(save);
    buttons->addWidget(print);
    layout->addLayout(buttons);
    setDefaultButton(print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &ReceiptPreviewDialog::save);
    connect(print, &QPushButton::clicked, this, &ReceiptPreviewDialog::print);
}

bool ReceiptPreviewDialog::saveTo(const QString &path) const
{
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so a failed open or short write stops the
    // chain and leaves an existing file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(pdf_) == pdf_.size() && file.commit();
}

void ReceiptPreviewDialog::save()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, QString(), folder + QLatin1Char('/') + fileName_,
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        saveTo(path);
}

void ReceiptPreviewDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(fileName_).completeBaseName());
    const QSizeF first = document_->pageSize(0);
    // The first page sets the paper for the whole job. ExactMatch keeps a roll's odd size from
    // being taken for a near standard one, and the margins are zero because the pages contain
    // their own.
    printer.setPageLayout(QPageLayout(QPageSize(first, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    // Must follow setPageLayout, which replaces the page mode along with the rest of the layout.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Read after the dialog, since choosing a printer can change the resolution. At 600 dots an
    // inch one point becomes 8.33 dots.
    const double scale = printer.resolution() / 72.0;
    for (int page = 0; page < document_->pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        // Undone after each page, or the scale would multiply from page to page.
        painter.save();
        painter.scale(scale, scale);
        document_->paintPage(painter, page);
        painter.restore();
    }
    painter.end();
}

} // namespace quillomar
