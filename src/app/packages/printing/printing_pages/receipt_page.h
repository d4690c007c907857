#pragma once

#include "packages/printing/data/models/printer_settings.h"
#include "packages/printing/data/models/receipt_model.h"
#include "packages/pdf_blocks/pdf_blocks.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quillomar {


// A receipt laid out on its pages, not yet serialised. Every output (PDF bytes, a printer, a
// preview image) paints the same pages.
class ReceiptDocument {
public:
    ReceiptDocument(QString title, ReceiptPaper paper, std::shared_ptr<const pdf::Pages> pages);

    const QString &title() const { return title_; }
    ReceiptPaper paper() const { return paper_; }
    int pageCount() const;
    // The size in points of a laid-out page (a roll page is as tall as its content).
    QSizeF pageSize(int page) const;
    // Paints one page; the painter's coordinates are points with the origin at the page's
    // top-left corner.
    void paintPage(QPainter &painter, int page) const;
    // The document as PDF bytes.
    QByteArray toPdf() const;

private:
    QString title_;
    ReceiptPaper paper_;
    std::shared_ptr<const pdf::Pages> pages_;
};

// Lays a receipt model out as a PDF document for one paper: a single roll page as tall as its
// content, or A4 pages with a repeated item table header and a "page_of" footer. The print
// language decides the reading direction; every text run takes its own direction.
class ReceiptPageCreator {
public:
    static QCoro::Task<ReceiptDocument> createDocument(ReceiptModel model, std::optional<QImage> logo,
                                                       ReceiptPaper paper);
    // The same, synchronously (the command tool, benchmarks). Raises when the fonts cannot be read.
    static ReceiptDocument build(const ReceiptModel &model, const std::optional<QImage> &logo, ReceiptPaper paper);

    // True when the text holds a character of U+0590..U+08FF, U+FB1D..U+FDFF or U+FE70..U+FEFF.
    static bool hasArabic(const QString &text);
};

} // namespace quillomar
