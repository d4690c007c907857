/*
 * Turns things that happen in the application into named usage events with a few parameters. Each
 * named operation builds its parameters and passes through event(), which looks the service up
 * anew on each call, so no pointer to it is kept here. Amounts and payment methods are first
 * reduced to a fixed set of words by amountBucket and paymentMethod.
 */
#include "service/telemetry/app_telemetry.h"

#include "service/telemetry/startup_services.h"

#include <cmath>

namespace quillomar {

namespace {

QString key(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

void AppTelemetry::event(const QString &name, const TelemetryParams &params)
{
    if (StartupServices *services = StartupServices::current())
        services->event(name, params);
}

void AppTelemetry::demoStart()
{
    event(key("demo_start"));
}

void AppTelemetry::demoExit(const QString &reason)
{
    event(key("demo_exit"), {{key("reason"), reason}});
}

void AppTelemetry::signIn(const QString &via)
{
    event(key("sign_in"), {{key("via"), via}});
}

void AppTelemetry::signUp()
{
    event(key("sign_up"));
}

void AppTelemetry::saleCompleted(bool isCredit, const QStringList &methodNames, bool offline,
                                 std::optional<double> total)
{
    // "payments" counts lines while "payment_method" looks at distinct names: two cash lines give
    // payments 2 and payment_method "cash"; cash and card give 2 and "multiple".
    event(key("sale_completed"), {
                                     {key("amount_bucket"), amountBucket(total)},
                                     {key("payment_method"), paymentMethod(methodNames, isCredit)},
                                     {key("payments"), QVariant(qlonglong(methodNames.size()))},
                                     {key("offline"), offline},
                                 });
}

void AppTelemetry::saleHeld(const QString &kind)
{
    event(key("sale_held"), {{key("kind"), kind}});
}

void AppTelemetry::returnCreated(bool partial, std::optional<double> total)
{
    event(key("return_created"), {{key("partial"), partial}, {key("amount_bucket"), amountBucket(total)}});
}

void AppTelemetry::registerOpened(bool queued)
{
    event(key("register_open"), {{key("queued"), queued}});
}

void AppTelemetry::registerClosed(bool queued)
{
    event(key("register_close"), {{key("queued"), queued}});
}

void AppTelemetry::reportOpened(const QString &report)
{
    event(key("report_opened"), {{key("report"), report}});
}

void AppTelemetry::languageChanged(const QString &language)
{
    event(key("language_changed"), {{key("language"), language}});
}

QString AppTelemetry::amountBucket(std::optional<double> amount)
{
    // Tested before the loop, because a negative amount would otherwise fall into "0-10" and NaN,
    // which compares false with each bound, would end up as "10000+".
    if (!amount || !std::isfinite(*amount) || *amount <= 0)
        return QStringLiteral("0");
    static constexpr int kBounds[] = {10, 50, 100, 500, 1000, 5000, 10000};
    int lower = 0;
    // The bounds must stay ascending, as the first one above the amount ends the search. For 75,
    // the bounds 10 and 50 are passed and lower becomes 50; 75 < 100 then gives "50-100". Exactly
    // 10000 passes them all and gives "10000+".
    for (int bound : kBounds) {
        if (*amount < bound)
            return QStringLiteral("%1-%2").arg(lower).arg(bound);
        lower = bound;
    }
    return QStringLiteral("%1+").arg(lower);
}

QString AppTelemetry::paymentMethod(const QStringList &methodNames, bool isCredit)
{
    QStringList distinct = methodNames;
    distinct.removeDuplicates();
    if (distinct.isEmpty())
        return isCredit ? QStringLiteral("credit") : QStringLiteral("none");
    if (distinct.size() > 1)
        return QStringLiteral("multiple");
    static const QStringList kKnown = {
        QStringLiteral("cash"),         QStringLiteral("card"),         QStringLiteral("cheque"),
        QStringLiteral("bank_transfer"), QStringLiteral("other"),       QStringLiteral("custom_pay_1"),
        QStringLiteral("custom_pay_2"), QStringLiteral("custom_pay_3"), QStringLiteral("custom_pay_4"),
        QStringLiteral("custom_pay_5"), QStringLiteral("custom_pay_6"), QStringLiteral("custom_pay_7"),
    };
    // Names outside the list are folded into "other", so text chosen elsewhere does not reach the
    // event.
    return kKnown.contains(distinct.first()) ? distinct.first() : QStringLiteral("other");
}

} // namespace quillomar
