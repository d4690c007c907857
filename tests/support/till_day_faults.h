#pragma once

// Steps of the cashier's day for the days that meet faults: a device whose files outlive the
// process that wrote them (a till killed and started again opens them with the same key), a
// sign-in at "/login" after the back-end refused the session, the cash dialog up to its
// confirm button, and the check that both sides agree on every sale.

#include "support/till_day.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace quillomar {
class ProtectedStore;
class SellsRequest;
} // namespace quillomar

namespace quillomar::test {

// What a day's SetUp does besides the back-end and the device's files: a clean registry,
// English, the red banners collected.
void prepareDevice(TillDay &day);
// Opens the device's files under `home` as the program does on a desktop without a keychain:
// the protected store with its key file and secrets ("protected"), the preference file
// ("cache") and the box database ("db"). A later process opening the same folder reads what
// an earlier one wrote, the session token included.
std::shared_ptr<ProtectedStore> openDevice(const QString &home);

// The sign-in form of the current screen ("/entry" or "/login") filled with the account and
// sent; then the start-up download's "done" and "/home" with the catalogue shown.
void signInWith(TillDay &day, const QString &route, const std::string &username, const std::string &password);
// Signing in again where the cashier stands after the back-end ended the session: the sales
// screen's band → "session-sign-in-again" → the dialog, which offers the signed-in user's name;
// the password typed and sent. Waits until the dialog closes, the screen never left. A dialog
// that offers the sign-in itself names its own button within it; another screen names its own.
void signInAgainInPlace(TillDay &day, const std::string &password, QWidget *offeredIn = nullptr,
                        const QString &offerName = QStringLiteral("session-sign-in-again"));

// A started application on a device that already has a session: the start-up download runs
// and the till shows.
void reachTillAfterDownload(TillDay &day);


// Every sale the device holds.
std::vector<std::shared_ptr<const SellsRequest>> deviceSales();

// Every sale the device holds is on the back-end exactly once (one row per local id, the
// device's total to the cent) and marked synced on the device under the back-end's id; the
// back-end holds no sale the device does not.
void expectBothSidesAgree(const TillDay &day);

// Every expense the device holds is on the back-end exactly once (one row per local id, its
// total to the cent) and marked synced; the back-end holds no expense the device does not.
void expectExpensesAgree(const TillDay &day);

} // namespace quillomar::test
