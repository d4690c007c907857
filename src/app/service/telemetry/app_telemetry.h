#pragma once

#include "service/telemetry/telemetry_types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillomar {

// The usage events that any part of the application may record, without knowing whether
// reporting runs. Each operation forwards to StartupServices::current() and does nothing
// before it exists (and, on this build, nothing after either).
class AppTelemetry {
public:
    AppTelemetry() = delete;

    static void event(const QString &name, const TelemetryParams &params = {});

    // "demo_start", on entering demo mode.
    static void demoStart();
    // "demo_exit" with "reason": the name of the exit reason (userExit, createAccount, expired).
    static void demoExit(const QString &reason);
    // "sign_in" with "via": "entry" or "login".
    static void signIn(const QString &via);
    // "sign_up", after a successful sign-up.
    static void signUp();
    // "sale_completed" for a final sale: "amount_bucket", "payment_method", "payments" (the
    // number of payment lines, one method name per line) and "offline".
    static void saleCompleted(bool isCredit, const QStringList &methodNames, bool offline,
                              std::optional<double> total);
    // "sale_held" with "kind": "suspend", "quotation" or "draft".
    static void saleHeld(const QString &kind);
    // "return_created" with "partial" and "amount_bucket", after a return was stored.
    static void returnCreated(bool partial, std::optional<double> total);
    // "register_open" / "register_close" with "queued": the operation waits offline.
    static void registerOpened(bool queued);
    static void registerClosed(bool queued);
    // "report_opened" with "report": the report's identifier, or "dashboard".
    static void reportOpened(const QString &report);
    // "language_changed" with "language": the code of the new interface language.
    static void languageChanged(const QString &language);

    // A coarse range instead of the amount: "0" for none, non-finite, 0 or less; then
    // "0-10", "10-50", "50-100", "100-500", "500-1000", "1000-5000", "5000-10000" (lower
    // bound included), and "10000+".
    static QString amountBucket(std::optional<double> amount);
    // The payment method of a sale: "credit" or "none" without methods (by the credit flag),
    // "multiple" for more than one distinct method, else the method when it is a known wire
    // name (cash, card, cheque, bank_transfer, other, custom_pay_1..7) or "other".
    static QString paymentMethod(const QStringList &methodNames, bool isCredit);
};

} // namespace quillomar
