#pragma once

#include "packages/printing/data/models/invoice_layout.h"
#include "packages/printing/data/models/printer_settings.h"
#include "packages/printing/data/platform/printer_platform.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace quillomar {

// The translated label of a paper: "printer_paper_auto", "printer_paper_58", ...
QString paperLabel(ReceiptPaper paper);

// The device's receipt printer settings: paper, default printer, automatic printing. Edits a
// draft and stores it only on Save; close, Cancel and a click outside store nothing.
class PrinterSettingsDialog : public OverlayDialog {
    Q_OBJECT
public:
    PrinterSettingsDialog(PrinterSettingsStore store, std::shared_ptr<PrinterPlatform> platform,
                          std::optional<InvoiceLayout> layout, QWidget *context);

    const PrinterSettings &draft() const { return draft_; }
    bool choosing() const { return choosing_; }
    bool saving() const { return saving_; }

private:
    QCoro::Task<> loadCapabilities();
    QCoro::Task<> choosePrinter();
    QCoro::Task<> save();
    void setDraft(PrinterSettings draft);
    QString paperHint() const;
    void refresh();

    PrinterSettingsStore store_;
    std::shared_ptr<PrinterPlatform> platform_;
    std::optional<InvoiceLayout> layout_;
    PrinterSettings draft_;
    std::optional<PrinterCapabilities> capabilities_;
    bool choosing_ = false;
    bool saving_ = false;
    std::optional<QString> error_;

    QAbstractButton *close_ = nullptr;
    std::vector<std::pair<ReceiptPaper, QPushButton *>> papers_;
    QLabel *paperHint_ = nullptr;
    QLabel *loading_ = nullptr;
    QWidget *printerBox_ = nullptr;
    QLabel *printerIcon_ = nullptr;
    QLabel *selected_ = nullptr;
    QPushButton *choose_ = nullptr;
    QPushButton *clear_ = nullptr;
    QLabel *unsupported_ = nullptr;
    QCheckBox *autoPrint_ = nullptr;
    QLabel *autoPrintHint_ = nullptr;
    QLabel *errorLine_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *saveButton_ = nullptr;
};

// The printer list: the default printer first, then by name in character-code order; a row
// per printer with a radio mark on the current one. Gives the tapped printer, or nothing when
// dismissed.
QCoro::Task<std::optional<SystemPrinter>> showPrinterPicker(std::vector<SystemPrinter> printers,
                                                            std::optional<QString> currentUrl, QWidget *context);

// The layout of the current branch (the header's, or the only one stored), or nothing.
std::optional<InvoiceLayout> currentBranchLayout();

// Opens the dialog over the window of context with the device's settings, the current
// branch's layout and the system printing service; completes when it closes.
QCoro::Task<> showPrinterSettingsDialog(QWidget *context);

} // namespace quillomar
