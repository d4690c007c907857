#pragma once

// The end of a cashier's day on the real application (see till_day.h): a return taken from the
// recent transactions, an expense from the header, the register closed with the counted cash,
// the receipts of the day printed, and the log-out. Each step starts from the sales screen (the
// receipt offers that sales leave open are skipped first) and leaves it with no dialog open (the
// log-out ends on the sign-in screen), so that the steps run in any order after the sign-in. A
// step that fails records a fatal failure; callers wrap them in ASSERT_NO_FATAL_FAILURE.

#include "support/till_day.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace quillomar {
class ExpenseRequest;
}

namespace quillomar::test {

// Answers "skip" on every receipt the till offers after a sale or a return (the steps of the day
// that sell leave those offers open).
void skipReceiptOffers(TillDay &day);

// A stored return as the device keeps it: its box key and its refund in the currency's smallest
// unit (cents with two places).
struct DayReturn {
    QString key;
    qint64 refundCents = 0;
    // The chosen line's refund as the return dialog showed it.
    QString lineRefundShown;
};

// Recent transactions → "return" on the sale `invoiceNo` → one more unit of its line `line`
// (0-based) → confirm. Waits for the stored return; the dialogs are closed afterwards.
void returnOneUnit(TillDay &day, const QString &invoiceNo, int line, DayReturn &stored);
// The same with `units` more units of the line.
void returnUnits(TillDay &day, const QString &invoiceNo, int line, int units, DayReturn &stored);

// The header's expense action (its button, else the header menu's entry) → the first category,
// the first person, the total `amount` paid in full by the default method → save. Waits for the
// stored expense and gives its number (its box key changes once it is synced).
void recordExpense(TillDay &day, const QString &amount, std::int64_t &expenseId);

// The stored expense with that number, or null.
std::shared_ptr<const ExpenseRequest> storedExpense(std::int64_t id);

// What the closing dialog showed and what the cashier confirmed.
struct DayClosing {
    // The summary table's rows by their identifiers ("register-expected-cash",
    // "register-sales-cash", ...), as the dialog showed them.
    std::map<QString, QString> summaryRows;
    // The counted-cash field as the dialog offered it.
    QString offeredCountedCash;
    // The counted cash confirmed.
    QString countedCash;
};

// The header's register chip → the register's panel → "drawer-close" → the closing dialog, with
// the counted cash `countedCash` (empty: what the dialog offers) and the closing note `note`
// typed → confirm. Waits until the register is closed and the panel is shut.
void closeRegister(TillDay &day, const QString &countedCash, const QString &note, DayClosing &closing);

// The same closing while the back-end has ended the session: the register's panel says so beside
// its details, the closing is kept on the device and waits for the next sign-in, and the panel
// then offers the sign-in ("register-sign-in-again"). The panel is shut afterwards.
void closeRegisterAwaitingSignIn(TillDay &day, const QString &countedCash);

// Recent transactions → the print button of the sale `invoiceNo`. Without a printer set up the
// receipt opens as a preview; gives the previewed PDF.
void printSaleReceipt(TillDay &day, const QString &invoiceNo, QByteArray &pdf);

// The header's log-out (its button, else the header menu's entry) → confirm. Waits for the
// sign-in screen ("/login"). The register must be closed first: an open one blocks the log-out.
void logOut(TillDay &day);

// The text of a PDF as `pdftotext -layout` gives it; nothing when the tool is missing.
std::optional<QString> pdfText(const QByteArray &pdf, const QString &folder);

// A receipt PDF's first page as a scanner reads it: the width in pixels of the page rendered at
// 300 dpi and the codes zbarimg decodes ("CODE-128:..." and "QR-Code:..."), sorted; nothing
// when pdftoppm or zbarimg is missing.
struct ScannedReceipt {
    int widthPixels = 0;
    QStringList codes;
};
std::optional<ScannedReceipt> scanReceipt(const QByteArray &pdf, const QString &folder);

// Amounts written as a receipt writes them (grouping removed) with exactly two decimals.
QString amountText(qint64 cents);

} // namespace quillomar::test
