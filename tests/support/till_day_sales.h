#pragma once

// The day's sales after the first cash sale, as steps on a running TillDay: a card sale, a sale
// paid partly in cash and partly by card, a draft saved and completed later, a sale suspended
// and resumed from the back-end's list. Each step drives the checkout's own buttons and dialogs
// by their object names, waits for the stored outcome and checks it; a step that fails records
// a failure (wrap it in ASSERT_NO_FATAL_FAILURE where it must not go on).

#include "support/till_day.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace quillomar::test {

// The sales box as status by invoice number, to find what a step stored or changed.
using SalesShot = std::map<QString, QString>;
SalesShot salesShot();

// Waits until the cart is empty and a sale with `status` is either new in the box or was
// stored under another status before; gives its invoice number (empty after the limit).
QString awaitStoredSale(TillDay &day, const SalesShot &before, const QString &status, int limitMs = TillDay::kPatienceMs);

// The prompt offering the receipt after a final sale, answered "skip" when it shows.
void skipReceipt(TillDay &day);

// "quick-card": the whole payable by card. Gives the invoice number of the final sale (a new
// one, or the draft being completed).
QString payByCard(TillDay &day);

// "custom-payment": the multiple-payment dialog with a second line; half the payable (to the
// currency's smallest unit) on the first (cash) line, the rest on the second, switched to card;
// "finalize". Gives the invoice number.
QString payCashAndCard(TillDay &day);

// "save-draft": the cart is kept as a draft and clears. Gives the draft's invoice number.
QString saveDraft(TillDay &day);

// The recent-transactions browser, its "draft" tab, the draft's edit action: the draft is back
// in the cart.
void openDraft(TillDay &day, const QString &invoiceNo);

// "suspend-sale", the note, confirm: the sale is held (stored "suspend") and the cart clears.
// Gives its invoice number.
QString suspendSale(TillDay &day, const QString &note);

// "suspended-sales": the back-end's list of suspended sales; the row of the sale with that
// server id is resumed into the cart.
void resumeSuspended(TillDay &day, std::int64_t serverId);

// "suspended-sales": the server ids of the sales the back-end's list shows, once loaded; the
// list is closed again.
QStringList listedSuspended(TillDay &day);

// "suspended-sales" pressed: the list once it has loaded (the back-end's sales, this till's own
// unsent ones, or the failure), left open.
QDialog *openSuspendedSales(TillDay &day);

} // namespace quillomar::test
