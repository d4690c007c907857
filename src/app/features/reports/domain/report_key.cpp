/*
 * Maps a report key to its wire name, permission and usage-event name, and maps a wire text back
 * to its key. The accessors read one table by the enum's position, so the table's order matters as
 * much as its contents. The localisation keys are built from the wire name, so changing a wire
 * name changes them too. canOpenReports walks the same list of keys and stops at the first
 * permission the user holds.
 */
#include "features/reports/domain/report_key.h"

#include "features/core/core.h"

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

struct KeyTexts {
    const char *wire;
    const char *permission;
    const char *name;
};

// Row i belongs to enum value i, since the accessors look up by index() alone. A new report needs
// its row at its enum position; a forgotten last row would still compile and leave null pointers.
constexpr std::array<KeyTexts, ReportKey::count> texts{{
    {"top_products", "trending_product_report.view", "topProducts"},
    {"sales_summary", "purchase_n_sell_report.view", "salesSummary"},
    {"profit_loss", "profit_loss_report.view", "profitLoss"},
    {"payment_methods", "purchase_n_sell_report.view", "paymentMethods"},
    {"product_sales", "purchase_n_sell_report.view", "productSales"},
    {"top_customers", "contacts_report.view", "topCustomers"},
    {"sales_by_user", "sales_representative.view", "salesByUser"},
    {"registers", "register_report.view", "registers"},
    {"expenses", "expense_report.view", "expenses"},
    {"stock", "stock_report.view", "stock"},
    {"tax", "tax_report.view", "tax"},
}};

} // namespace

QString ReportKey::wire() const { return QLatin1String(texts[index()].wire); }
QString ReportKey::permission() const { return QLatin1String(texts[index()].permission); }
QString ReportKey::name() const { return QLatin1String(texts[index()].name); }
QString ReportKey::titleKey() const { return QStringLiteral("report_") + wire() + QStringLiteral("_title"); }
QString ReportKey::descriptionKey() const
{
    return QStringLiteral("report_") + wire() + QStringLiteral("_description");
}

std::optional<ReportKey> ReportKey::fromWire(const QString &wire)
{
    for (const ReportKey key : all())
        if (key.wire() == wire)
            return key;
    return std::nullopt;
}

std::optional<ReportKey> ReportKey::fromWire(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return fromWire(QString::fromStdString(value.get<std::string>()));
}

const std::array<ReportKey, ReportKey::count> &ReportKey::all()
{
    // ReportKey has no default constructor, so a list shorter than count does not compile.
    static const std::array<ReportKey, count> keys{
        topProducts, salesSummary, profitLoss, paymentMethods, productSales, topCustomers,
        salesByUser, registers,    expenses,   stock,          tax,
    };
    return keys;
}

bool canOpenReports(const UserModel *user)
{
    if (!user)
        return false;
    // An unset admin flag counts as not an administrator, and the permissions then decide.
    if (user->isAdmin.value_or(false))
        return true;
    for (const ReportKey key : ReportKey::all())
        if (user->can(key.permission()))
            return true;
    return false;
}

} // namespace quillomar
