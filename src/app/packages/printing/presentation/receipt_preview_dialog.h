#pragma once

#include "packages/printing/data/models/printer_settings.h"
#include "widgets/alert_dialog.h"

#include <QByteArray>

namespace quillomar {

class ReceiptDocument;

// The print preview of a receipt: its pages as they are painted into the PDF, at most
// `maxWidth` wide, with Print (the system's print dialog) and Save (the rendered PDF bytes,
// unchanged). A click outside closes it.
class ReceiptPreviewDialog : public OverlayDialog {
    Q_OBJECT
public:
    ReceiptPreviewDialog(const ReceiptDocument &document, QByteArray pdf, ReceiptPageFormat format, QString fileName,
                         int maxWidth, QWidget *context);

    const QByteArray &pdf() const { return pdf_; }
    const QString &fileName() const { return fileName_; }
    int pageCount() const { return pageCount_; }

    // Writes the PDF bytes to a file; false when it cannot.
    bool saveTo(const QString &path) const;

private:
    void print();
    void save();

    QByteArray pdf_;
    QString fileName_;
    int pageCount_ = 0;
    std::shared_ptr<const ReceiptDocument> document_;
};

} // namespace quillomar
