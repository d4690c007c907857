#include "features/sell/presentation/receipt_offer.h"

#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"

#include <QPushButton>
#include <QWidget>

namespace quillomar {

namespace {

// The object names of one offer: the dialog, its skip and its print button.
struct OfferNames {
    QString dialog, skip, confirm;
};

// Waits for the cashier's answer; the confirming button runs the action.
QCoro::Task<> answer(QDialog *dialog, std::function<void()> onPrint)
{
    const int result = co_await execDialog(dialog);
    if (result == QDialog::Accepted && onPrint)
        onPrint();
}

AlertDialog *offer(QWidget *context, const OfferNames &names, const QString &title, const QString &message,
                   const QString &id, std::function<void(const QString &)> onPrint)
{
    if (!context)
        return nullptr;
    AlertDialogContent content;
    content.objectName = names.dialog;
    content.icon = Glyph::receipt;
    content.title = title;
    content.message = message;
    DialogAction skip;
    skip.text = translate(QStringLiteral("skip"));
    skip.objectName = names.skip;
    skip.kind = DialogAction::Kind::text;
    skip.result = QDialog::Rejected;
    DialogAction print;
    print.text = translate(QStringLiteral("print_receipt"));
    print.objectName = names.confirm;
    print.kind = DialogAction::Kind::filled;
    print.result = QDialog::Accepted;
    print.initialFocus = true;
    content.actions = {skip, print};

    auto *dialog = new AlertDialog(content, context);
    if (QPushButton *button = dialog->button(names.confirm))
        button->setIcon(glyphIcon(Glyph::print, &ColorScheme::onPrimary));
    startDetached(answer(dialog, [id, onPrint = std::move(onPrint)] {
        if (onPrint)
            onPrint(id);
    }));
    return dialog;
}

} // namespace

AlertDialog *ReceiptOffer::offerSaleReceipt(QWidget *context, const QString &invoiceNo,
                                            std::function<void(const QString &)> print)
{
    return offer(context,
                 {QStringLiteral("print-receipt-prompt"), QStringLiteral("print-receipt-skip"),
                  QStringLiteral("print-receipt-confirm")},
                 translate(QStringLiteral("print_receipt_title")),
                 translateParams(QStringLiteral("print_receipt_message"), {{QStringLiteral("invoice"), invoiceNo}}),
                 invoiceNo, std::move(print));
}

AlertDialog *ReceiptOffer::offerReturnReceipt(QWidget *context, const QString &modelId,
                                              std::function<void(const QString &)> print)
{
    return offer(context,
                 {QStringLiteral("print-return-prompt"), QStringLiteral("print-return-skip"),
                  QStringLiteral("print-return-confirm")},
                 translate(QStringLiteral("print_return_receipt_title")),
                 translate(QStringLiteral("print_return_receipt_message")), modelId, std::move(print));
}

} // namespace quillomar
