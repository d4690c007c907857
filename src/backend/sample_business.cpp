/*
 * Builds the JSON records of a sample café from fixed tables and arithmetic on ids, then reshapes
 * them into the first records of a newly signed-up business. A zero-based product index fixes the
 * name, category, brand, tax, price and stock, so a product can be produced alone, in no
 * particular order. Variation ids are three times the product id plus a size of 0 to 2, and the
 * lookups by variation id undo that sum. Rows refer to each other by one-based ids that match
 * their positions in the tables. starter() copies these rows, keeps one branch, and writes the new
 * business id over the sample's.
 */
#include "sample_business.h"

#include "date_times.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdio>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;

// A fixed stamp keeps the sample rows identical from run to run. starter() replaces it in the
// business details and the branch, while the reference rows and the catalogue keep it.
constexpr const char *kCreated = "2026-01-05 08:00:00";

// Money as the back-end writes it: text with four fraction digits, from hundredths.
std::string amount(std::int64_t hundredths)
{
    // 1234 hundredths splits into 12 and 34 and becomes "12.3400"; 5 becomes "0.0500". The amount
    // must not be negative, because / and % both keep the sign and a minus would land after the
    // point.
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld00", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

// unitId is the one-based id of a row in units(), and catalogueEntry indexes that list with it.
// The six item names are combined with the category count in productName, so each category must
// fill all six places.
struct CategorySeed {
    const char *name;
    const char *code;
    int unitId;
    std::array<const char *, 6> items;
};

// Category ids are 1 based positions in this table; a product's category follows its index.
const std::array<CategorySeed, 8> kCategories = {{
    {"Hot Drinks", "HOT", 1, {"Espresso", "Cappuccino", "Flat White", "Mint Tea", "Hot Chocolate", "Chai Latte"}},
    {"Cold Drinks", "COLD", 1, {"Cold Brew", "Iced Latte", "Lemonade", "Orange Juice", "Sparkling Water", "Iced Tea"}},
    {"Bakery", "BAK", 1, {"Croissant", "Date Scone", "Banana Bread", "Sourdough Loaf", "Cinnamon Roll", "Bagel"}},
    {"Snacks", "SNK", 1, {"Almonds", "Granola Bar", "Crisps", "Olives", "Hummus Cup", "Trail Mix"}},
    {"Dairy", "DAI", 3, {"Fresh Milk", "Laban", "Greek Yoghurt", "Cream", "Oat Milk", "Almond Milk"}},
    {"Produce", "PRO", 2, {"Dates", "Bananas", "Apples", "Tomatoes", "Cucumbers", "Lemons"}},
    {"Household", "HOU", 4, {"Napkins", "Paper Cups", "Straws", "Dish Soap", "Sponges", "Bin Bags"}},
    {"Stationery", "STA", 1, {"Notebook", "Pencil Set", "Gel Pen", "Sticky Notes", "Marker", "Envelope Pack"}},
}};

// Brand ids are one-based positions here as well. catalogueEntry moves to the next brand after
// three products, so reordering the table gives existing products another brand.
const std::array<const char *, 6> kBrands = {"House Roast", "Golden Oasis", "Marina Farms", "Nour Bakery",
                                             "Qalam", "Everyday"};

// The account ids 1 to 3 in the payment methods are those of paymentAccounts(). Both invoice
// layout ids start as 1 here and are set again by addInvoiceLayout, which locations() calls for
// each branch.
Json location(std::int64_t id, const char *code, const char *name, const char *city)
{
    return Json{{"id", id},
                {"business_id", SampleBusiness::businessId},
                {"location_id", code},
                {"name", name},
                {"landmark", "Opposite the park"},
                {"country", "Saudi Arabia"},
                {"state", "Makkah"},
                {"city", city},
                {"zip_code", "21411"},
                {"invoice_scheme_id", 1},
                {"invoice_layout_id", 1},
                {"sale_invoice_layout_id", 1},
                {"selling_price_group_id", nullptr},
                {"print_receipt_on_invoice", 1},
                {"receipt_printer_type", "browser"},
                {"printer_id", nullptr},
                {"mobile", "0126000000"},
                {"alternate_number", nullptr},
                {"email", "branch@sample.quillomar.local"},
                {"website", nullptr},
                {"featured_products", nullptr},
                {"is_active", 1},
                {"payment_methods",
                 Json::array({Json{{"name", "cash"}, {"label", "Cash"}, {"account_id", 1}},
                              Json{{"name", "card"}, {"label", "Card"}, {"account_id", 2}},
                              Json{{"name", "bank_transfer"}, {"label", "Bank transfer"}, {"account_id", 3}}})},
                {"custom_field1", nullptr},
                {"custom_field2", nullptr},
                {"custom_field3", nullptr},
                {"custom_field4", nullptr},
                {"deleted_at", nullptr},
                {"created_at", kCreated},
                {"updated_at", kCreated}};
}

// Just two branches are known: id 1 gives the first one's code and name, and a different id gives
// the second one's. Both must agree with the rows built in locations().
Json locationLink(std::int64_t locationId, std::int64_t productId)
{
    // The branch as a product names it: who it is, not its whole settings (those come with the
    // branch list), so that a large catalogue stays a reasonable download.
    return Json{{"id", locationId},
                {"business_id", SampleBusiness::businessId},
                {"location_id", locationId == 1 ? "BL0001" : "BL0002"},
                {"name", locationId == 1 ? "Main Street" : "Harbour"},
                {"is_active", 1},
                {"pivot", Json{{"product_id", productId}, {"location_id", locationId}}}};
}

// The price before tax of size `size` of product `index` (0 based), in hundredths, and what such
// a price costs the business.
std::int64_t samplePrice(std::int64_t index, std::int64_t size)
{
    // Multiplying by 37 spreads neighbouring products apart, and the remainder keeps the base
    // between 250 and 2999. Index 9 in size 2 gives 250 + 333 + 300 = 883, that is 8.83. The
    // arithmetic needs no table, so unitCost and sellable arrive at the same price as
    // catalogueEntry.
    return 250 + (index * 37) % 2750 + size * 150;
}

// The cost is six tenths of the price, cut down to a whole hundredth: 883 gives 5298 / 10 = 529.
// The fixed profit_percent text in catalogueEntry depends on this ratio.
std::int64_t sampleCost(std::int64_t price)
{
    return price * 6 / 10;
}

// The position here is the size number, which equals the variation id modulo 3. More than three
// sizes would not fit the block of three ids each product owns.
const std::array<const char *, 3> kSizes = {"Small", "Medium", "Large"};
// Every product's alert level.
constexpr std::int64_t kAlertQuantity = 5;

// The name of product `index` (0 based).
std::string productName(int index)
{
    // The category changes with each index, so eight products in a row cover all eight categories.
    const auto &category = kCategories[std::size_t(index) % kCategories.size()];
    // One round is 8 categories times 6 items, or 48 products. Index 47 still has round 0 and
    // index 48 starts round 1.
    const int round = index / int(kCategories.size() * category.items.size());
    // The item advances once per pass over the categories: index 0 is "Espresso", index 8 is
    // "Cappuccino", and index 48 wraps back to "Espresso" before a kind is put in front.
    std::string name = category.items[std::size_t(index / int(kCategories.size())) % category.items.size()];
    // Later rounds of the same item names read as kinds of it, then as numbered lines.
    static const std::array<const char *, 6> kinds = {"Classic", "Organic", "Premium", "Family Pack", "Mini", "Seasonal"};
    // Rounds 1 to 6 take a kind, so index 48 is "Classic Espresso". Round 7 starts at index 336
    // and gives 7 - 6 + 1 = 2, hence "Espresso No. 2"; the plain name stands for number one.
    if (round > 0 && round <= int(kinds.size()))
        name = std::string(kinds[std::size_t(round - 1)]) + ' ' + name;
    else if (round > int(kinds.size()))
        name += " No. " + std::to_string(round - int(kinds.size()) + 1);
    return name;
}

// Every tenth product comes in three sizes.
bool isVariable(int index)
{
    // These are indexes 9, 19, 29 and so on, which are product ids 10, 20, 30. openingStock
    // repeats the test on the id as productId % 10 == 0, so the two must change together.
    return index % 10 == 9;
}

// Produce is zero rated; everything else carries VAT.
std::int64_t taxIdOf(int index)
{
    // The 6 is the one-based position of Produce in kCategories, so moving that row moves the zero
    // rate to another category. The results 1 and 2 are ids from taxes().
    return std::size_t(index) % kCategories.size() + 1 == 6 ? 2 : 1;
}

// Adding 0.5 before the cut to an integer rounds to the nearest hundredth for prices that are not
// negative. 883 at 15 percent is 1015.45, which gives 1015. The 0.15 has to match the VAT rate in
// taxes() and the tax_amount in catalogueEntry.
std::int64_t withTax(std::int64_t price, std::int64_t taxId)
{
    return std::int64_t(double(price) * (1.0 + (taxId == 1 ? 0.15 : 0.0)) + 0.5);
}

// A product with sizes needs a code of its own, because each size has its own barcode. Product 10
// becomes "QS100010".
std::string variableSku(std::int64_t productId)
{
    return "QS" + std::to_string(100000 + productId);
}

} // namespace

// currency_id and the nested currency both describe the entry with id 3 in currency(), so change
// them together. starter() uses this object as its base and overwrites the fields that belong to
// the new owner.
Json SampleBusiness::businessDetails()
{
    return Json{{"id", businessId},
                {"name", "Quillomar Sample Café"},
                {"currency_id", 3},
                {"start_date", "2026-01-01"},
                {"default_sales_discount", "0.00"},
                {"default_profit_percent", 25.0},
                {"owner_id", ownerUserId},
                {"time_zone", "Asia/Riyadh"},
                {"fy_start_month", 1},
                {"accounting_method", "fifo"},
                {"sell_price_tax", "includes"},
                {"sku_prefix", "QS"},
                {"enable_product_expiry", 0},
                {"expiry_type", "add_expiry"},
                {"stop_selling_before", 0},
                {"enable_tooltip", 1},
                {"purchase_in_diff_currency", 0},
                {"purchase_currency_id", nullptr},
                {"p_exchange_rate", "1.000"},
                {"transaction_edit_days", 30},
                {"stock_expiry_alert_days", 30},
                {"keyboard_shortcuts", nullptr},
                {"pos_settings", Json{{"allow_overselling", 1}}},
                {"item_addition_method", 1},
                {"logo", nullptr},
                {"is_demo", 0},
                {"created_at", kCreated},
                {"updated_at", kCreated},
                {"currency",
                 Json{{"id", 3},
                      {"country", "Saudi Arabia"},
                      {"currency", "Riyal"},
                      {"code", "SAR"},
                      {"symbol", "SR"},
                      {"thousand_separator", ","},
                      {"decimal_separator", "."}}}};
}

// ownerUsername is the login of the first row alone; the two cashiers have fixed logins. The owner
// has is_admin set and an empty permission list, while the cashiers depend on the permissions
// listed here.
std::vector<Json> SampleBusiness::users(const std::string &ownerUsername)
{
    // A username that contains '@' serves as the email address unchanged, and otherwise a sample
    // domain is appended to it.
    const auto user = [](std::int64_t id, const char *first, const char *last, const std::string &username,
                         int admin, Json permissions) {
        return Json{{"id", id},
                    {"user_type", "user"},
                    {"surname", nullptr},
                    {"first_name", first},
                    {"last_name", last},
                    {"username", username},
                    {"email", username.find('@') == std::string::npos ? username + "@sample.quillomar.local" : username},
                    {"language", "en"},
                    {"contact_no", nullptr},
                    {"address", nullptr},
                    {"business_id", SampleBusiness::businessId},
                    {"max_sales_discount_percent", nullptr},
                    {"allow_login", 1},
                    {"status", "active"},
                    {"is_cmmsn_agent", 0},
                    {"cmmsn_percent", "0.00"},
                    {"selected_contacts", 0},
                    {"dob", nullptr},
                    {"gender", nullptr},
                    {"marital_status", nullptr},
                    {"is_admin", admin},
                    {"all_permissions", std::move(permissions)}};
    };
    // The cashiers see the reports of the selling they do (sales, payment methods, products sold,
    // best sellers, their registers), not the business's profit, debts, expenses, stock or tax.
    const Json cashier = Json::array({"trending_product_report.view", "purchase_n_sell_report.view",
                                      "register_report.view"});
    // The owner must stay first, since starter() takes front() of this list as the account of the
    // new business.
    return {user(ownerUserId, "Sara", "Haddad", ownerUsername, 1, Json::array()),
            user(2, "Omar", "Nasser", "omar", 0, cashier), user(3, "Lina", "Farouk", "lina", 0, cashier)};
}

// The order matters: the first branch gets the till roll layout, and starter() takes it as the
// single branch of a new business.
std::vector<Json> SampleBusiness::locations()
{
    std::vector<Json> rows{location(1, "BL0001", "Main Street", "Jeddah"), location(2, "BL0002", "Harbour", "Yanbu")};
    addInvoiceLayout(rows[0], true);
    addInvoiceLayout(rows[1], false);
    return rows;
}

// Changes the given branch in place: it embeds a whole layout under "invoice_layout" and points
// both layout ids at it. The layout takes its business id from the branch, or the sample's when
// the branch has none.
void SampleBusiness::addInvoiceLayout(Json &location, bool tillRoll)
{
    // Captions left out fall back to the receipt's own words in the printing language.
    const Json common{{"business_id", location.value("business_id", Json(businessId))},
                      {"show_business_name", 1},
                      {"show_location_name", 1},
                      {"show_landmark", 1},
                      {"show_city", 1},
                      {"show_mobile_number", 1},
                      {"show_customer", 1},
                      {"show_cashier", 1},
                      {"show_time", 1},
                      {"show_payments", 1},
                      {"show_tax", 1},
                      {"footer_text", "<p>Thank you for your visit</p>"}};
    Json layout = tillRoll ? Json{{"id", 1}, {"name", "Till roll 80 mm"}, {"design", "slim"}}
                           : Json{{"id", 2}, {"name", "A4 invoice"}, {"design", "classic"}};
    // update() adds the shared switches to the three keys set above. The two sets have no key in
    // common, so id, name and design survive.
    layout.update(common);
    if (tillRoll) {
        // The till roll adds only a barcode and a QR code, while the A4 layout below adds a
        // heading and the fuller address fields.
        layout["show_barcode"] = 1;
        layout["show_qr_code"] = 1;
    } else {
        layout["invoice_heading"] = "Tax invoice";
        layout["show_state"] = 1;
        layout["show_country"] = 1;
        layout["show_zip_code"] = 1;
        layout["show_email"] = 1;
        layout["show_sku"] = 1;
    }
    // Both ids are read before the layout is moved into the branch, because the moved-from object
    // no longer holds them.
    location["invoice_layout_id"] = layout["id"];
    location["sale_invoice_layout_id"] = layout["id"];
    location["invoice_layout"] = std::move(layout);
}

// The ids must run from 1 without gaps in list order. catalogueEntry finds a unit at position
// unitId - 1, and kCategories names units by these ids.
std::vector<Json> SampleBusiness::units()
{
    const auto unit = [](std::int64_t id, const char *name, const char *shortName, int decimal) {
        return Json{{"id", id},           {"business_id", SampleBusiness::businessId},
                    {"actual_name", name}, {"short_name", shortName},
                    {"allow_decimal", decimal}, {"base_unit_id", nullptr},
                    {"base_unit_multiplier", nullptr}, {"created_by", SampleBusiness::ownerUserId},
                    {"deleted_at", nullptr}, {"created_at", kCreated},
                    {"updated_at", kCreated}};
    };
    return {unit(1, "Piece", "pc", 0), unit(2, "Kilogram", "kg", 1), unit(3, "Litre", "L", 1), unit(4, "Box", "box", 0)};
}

// The id is the table position plus one, the same number catalogueEntry works out from the product
// index, so a product's category_id and its embedded category agree.
std::vector<Json> SampleBusiness::categories()
{
    std::vector<Json> rows;
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        rows.push_back(Json{{"id", std::int64_t(i + 1)},
                            {"name", kCategories[i].name},
                            {"business_id", businessId},
                            {"short_code", kCategories[i].code},
                            {"parent_id", 0},
                            {"created_by", ownerUserId},
                            {"category_type", "product"},
                            {"description", nullptr},
                            {"slug", nullptr},
                            {"deleted_at", nullptr},
                            {"created_at", kCreated},
                            {"updated_at", kCreated},
                            {"sub_categories", Json::array()}});
    }
    return rows;
}

// Ids follow kBrands in order, because catalogueEntry reads both this list and the table at
// brandId - 1.
std::vector<Json> SampleBusiness::brands()
{
    std::vector<Json> rows;
    for (std::size_t i = 0; i < kBrands.size(); ++i) {
        rows.push_back(Json{{"id", std::int64_t(i + 1)}, {"business_id", businessId}, {"name", kBrands[i]},
                            {"description", nullptr}});
    }
    return rows;
}

// Id 1 is the taxed case and id 2 the zero rate, as taxIdOf returns them. The order counts too,
// since catalogueEntry picks the row at taxId - 1.
std::vector<Json> SampleBusiness::taxes()
{
    const auto tax = [](std::int64_t id, const char *name, double rate) {
        return Json{{"id", id},          {"business_id", SampleBusiness::businessId},
                    {"name", name},      {"amount", rate},
                    {"is_tax_group", 0}, {"for_tax_group", 0},
                    {"created_by", SampleBusiness::ownerUserId}, {"deleted_at", nullptr},
                    {"created_at", kCreated}, {"updated_at", kCreated}};
    };
    return {tax(1, "VAT", 15), tax(2, "Zero rated", 0)};
}

// Returns 41 rows: the default walk-in customer with id 1, then 40 generated ones with ids 2 to
// 41. The walk-in row must come first, as starter() keeps just that one.
std::vector<Json> SampleBusiness::customers()
{
    static const std::array<const char *, 12> first = {"Ahmed", "Fatima", "Yousef", "Mariam", "Khalid", "Noura",
                                                        "Hassan", "Layla", "Tariq", "Huda", "Samir", "Reem"};
    static const std::array<const char *, 5> last = {"Al-Amin", "Saleh", "Haddad", "Karim", "Mansour"};
    std::vector<Json> rows;
    const auto customer = [](std::int64_t id, const std::string &name, const std::string &mobile, int isDefault,
                             Json groupId) {
        // Four digits with leading zeros: id 41 gives "CO0041". The buffer leaves room for 13
        // digits, and snprintf would cut a longer code short.
        char code[16];
        std::snprintf(code, sizeof code, "CO%04lld", static_cast<long long>(id));
        return Json{{"id", id},
                    {"business_id", SampleBusiness::businessId},
                    {"type", "customer"},
                    {"name", name},
                    {"first_name", name},
                    {"contact_id", code},
                    {"contact_status", "active"},
                    {"mobile", mobile},
                    {"email", nullptr},
                    {"city", "Jeddah"},
                    {"country", "Saudi Arabia"},
                    {"customer_group_id", std::move(groupId)},
                    {"credit_limit", nullptr},
                    {"is_default", isDefault},
                    {"balance", "0.0000"},
                    {"created_at", kCreated},
                    {"updated_at", kCreated}};
    };
    rows.push_back(customer(1, "Walk-In Customer", "", 1, nullptr));
    for (int i = 0; i < 40; ++i) {
        // The first name changes each time and the last name every third time. Customer i = 12
        // repeats the first name of i = 0, but 12 / 3 = 4 picks another last name. The pairs
        // repeat only after 60 customers, so 40 stay distinct.
        const std::string name = std::string(first[i % first.size()]) + ' ' + last[(i / 3) % last.size()];
        char mobile[16];
        // The step of 7919 gives each customer a different ten-digit number: i = 1 becomes
        // "0510007919".
        std::snprintf(mobile, sizeof mobile, "05%08d", 10000000 + i * 7919);
        // The ids start at 2 because the walk-in customer holds 1. Every fourth customer,
        // beginning with i = 0, joins group 1 of customerGroups(), and the others have a null
        // group.
        rows.push_back(customer(i + 2, name, mobile, 0, i % 4 == 0 ? Json(1) : Json(nullptr)));
    }
    return rows;
}

// Group 1 is the one customers() refers to, so its id has to stay. The amounts are negative
// percentages.
std::vector<Json> SampleBusiness::customerGroups()
{
    const auto group = [](std::int64_t id, const char *name, double percent) {
        return Json{{"id", id},
                    {"business_id", SampleBusiness::businessId},
                    {"name", name},
                    {"amount", percent},
                    {"price_calculation_type", "percentage"},
                    {"selling_price_group_id", nullptr},
                    {"created_by", SampleBusiness::ownerUserId},
                    {"created_at", kCreated},
                    {"updated_at", kCreated}};
    };
    return {group(1, "Regulars", -5), group(2, "Staff", -20)};
}

// The ids 1, 2 and 3 are the account_id values of the cash, card and bank transfer methods in
// location(), so renumbering here means changing them there.
std::vector<Json> SampleBusiness::paymentAccounts()
{
    const auto account = [](std::int64_t id, const char *name, const char *number) {
        return Json{{"id", id},
                    {"business_id", SampleBusiness::businessId},
                    {"name", name},
                    {"account_number", number},
                    {"account_type_id", nullptr},
                    {"note", nullptr},
                    {"created_by", SampleBusiness::ownerUserId},
                    {"is_closed", 0},
                    {"deleted_at", nullptr},
                    {"created_at", kCreated},
                    {"updated_at", kCreated}};
    };
    return {account(1, "Cash drawer", "CASH-01"), account(2, "Card terminal", "POS-7731"),
            account(3, "Business bank account", "SA03 8000 0000 6080 1016 7519")};
}

std::vector<Json> SampleBusiness::expenseCategories()
{
    const auto category = [](std::int64_t id, const char *name, const char *code) {
        return Json{{"id", id},
                    {"name", name},
                    {"business_id", SampleBusiness::businessId},
                    {"code", code},
                    {"parent_id", nullptr},
                    {"deleted_at", nullptr},
                    {"created_at", kCreated},
                    {"updated_at", kCreated},
                    {"sub_categories", Json::array()}};
    };
    return {category(1, "Supplies", "SUP"), category(2, "Utilities", "UTL"), category(3, "Repairs", "REP")};
}

// Decides whether a variation id exists as well as how much of it there is; productOf, unitCost
// and sellable all use its empty result as their check. Ids 0 to 2 fall on product 0 and are
// refused, as are products beyond productCount. Product 1 has just id 3, while product 10 has 30,
// 31 and 32.
std::optional<std::int64_t> SampleBusiness::openingStock(std::int64_t variationId, std::int64_t productCount)
{
    const std::int64_t productId = variationId / 3;
    const std::int64_t size = variationId % 3;
    const bool variable = productId % 10 == 0;
    if (productId < 1 || productId > productCount || (!variable && size != 0))
        return std::nullopt;
    // The result counts ten-thousandths of a unit and runs from 20 to 99 whole units. Variation 32
    // is product 10 in size 2: 20 + (9 + 2) % 80 = 31 units, returned as 310000.
    return (20 + (productId - 1 + size) % 80) * 10000;
}

// Every valid variation id lies below this number. Ten products give (10 + 1) * 3 = 33, and the
// highest id in use is 32. A negative count is treated as zero and gives 3, below which no id is
// valid.
std::int64_t SampleBusiness::variationIdLimit(std::int64_t productCount)
{
    return (std::max<std::int64_t>(productCount, 0) + 1) * 3;
}

// The division alone would also give an answer for ids that name no variation, such as 4 for
// product 1, so openingStock is asked first.
std::optional<std::int64_t> SampleBusiness::productOf(std::int64_t variationId, std::int64_t productCount)
{
    if (!openingStock(variationId, productCount))
        return std::nullopt;
    return variationId / 3;
}

// Repeats the calculation of catalogueEntry from the id alone, in hundredths and before tax.
// Variation 32 means index 9 and size 2: price 883, cost 529.
std::optional<std::int64_t> SampleBusiness::unitCost(std::int64_t variationId, std::int64_t productCount)
{
    if (!openingStock(variationId, productCount))
        return std::nullopt;
    return sampleCost(samplePrice(variationId / 3 - 1, variationId % 3));
}

// Gives one variation as a flat record without building its JSON. It uses the same helpers as
// catalogueEntry, so names, codes and prices agree; a field computed differently in one place
// would make the two disagree.
std::optional<SampleBusiness::Sellable> SampleBusiness::sellable(std::int64_t variationId, std::int64_t productCount)
{
    const auto stock = openingStock(variationId, productCount);
    if (!stock)
        return std::nullopt;
    // productOf has a value here, because it applies the same check that openingStock has just
    // passed for the same arguments.
    const std::int64_t productId = *productOf(variationId, productCount);
    const int index = int(productId - 1);
    const int size = int(variationId % 3);
    Sellable row;
    row.productId = productId;
    row.productName = productName(index);
    // "DUMMY" is the variation name of a product without sizes, the same text catalogueEntry
    // writes. kSizes is read only for variable products.
    row.variationName = isVariable(index) ? kSizes[std::size_t(size)] : "DUMMY";
    row.subSku = barcode(variationId);
    // A product without sizes uses its barcode as its sku too; one with sizes shares a single "QS"
    // code among the three.
    row.sku = isVariable(index) ? variableSku(productId) : row.subSku;
    row.category = kCategories[std::size_t(index) % kCategories.size()].name;
    row.price = samplePrice(index, size);
    row.priceIncTax = withTax(row.price, taxIdOf(index));
    row.cost = sampleCost(row.price);
    // The stock keeps openingStock's scale of ten-thousandths, while the alert quantity set below
    // is a count of whole units.
    row.openingStock = *stock;
    row.alertQuantity = kAlertQuantity;
    return row;
}

// Returns an EAN-13 code: twelve digits followed by a check digit. The id must not be negative, or
// a minus sign would take the place of a digit.
std::string SampleBusiness::barcode(std::int64_t variationId)
{
    // "629" is the GS1 prefix of the Emirates; the sample's own numbers follow it.
    char digits[16];
    // The remainder keeps the id within nine digits, so the text is exactly twelve long, as the
    // loop below expects. Ids a thousand million apart would share a barcode.
    std::snprintf(digits, sizeof digits, "629%09lld", static_cast<long long>(variationId % 1000000000));
    int sum = 0;
    // Digits are weighted 1 and 3 in turn from the left. Variation 6 gives "629000000006", and the
    // sum is 6 + 6 + 9 + 18 = 39.
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // The check digit lifts the sum to a multiple of ten: 39 needs 1, giving "6290000000061". The
    // outer % 10 turns 10 into 0 when the sum is already a multiple, as with 30 for variation 3.
    const int check = (10 - sum % 10) % 10;
    return std::string(digits) + char('0' + check);
}

// Builds one product in two shapes: flat variation rows for selling, and a product object with the
// same variations nested inside. The index must not be negative; there is no upper limit check,
// because the caller decides the size of the catalogue.
SampleBusiness::CatalogueEntry SampleBusiness::catalogueEntry(int index)
{
    const std::int64_t productId = index + 1;
    const auto &category = kCategories[std::size_t(index) % kCategories.size()];
    const std::int64_t categoryId = std::int64_t(std::size_t(index) % kCategories.size()) + 1;
    // Three neighbouring products share a brand: indexes 0 to 2 have brand 1, and index 9 gives 9
    // / 3 = 3, so brand 4.
    const std::int64_t brandId = std::int64_t(std::size_t(index / 3) % kBrands.size()) + 1;
    const std::string name = productName(index);
    const bool variable = isVariable(index);
    const std::int64_t taxId = taxIdOf(index);
    // The four lists are built on the first call and kept, so a large catalogue does not rebuild
    // them for each product. They are const, and the entries below receive copies.
    static const std::vector<Json> allUnits = units();
    static const std::vector<Json> allBrands = brands();
    static const std::vector<Json> allCategories = categories();
    static const std::vector<Json> allTaxes = taxes();
    const std::int64_t unitId = category.unitId;
    const Json &unit = allUnits[std::size_t(unitId - 1)];
    // Every product's variation ids are a block of three after its own id, so that any product
    // of any catalogue size knows them without counting the products before it.
    const std::int64_t firstVariation = productId * 3;

    CatalogueEntry entry;
    Json groupVariations = Json::array();
    // A single product uses just the first id of its block of three and leaves the other two
    // unused, which is why openingStock refuses them.
    const int count = variable ? 3 : 1;
    for (int v = 0; v < count; ++v) {
        const std::int64_t variationId = firstVariation + v;
        const std::int64_t price = samplePrice(index, v);
        const std::int64_t priceIncTax = withTax(price, taxId);
        const std::int64_t cost = sampleCost(price);
        const std::string code = barcode(variationId);
        // The product's own id is passed as the product count, which is the smallest count that
        // still includes it. The result has a value because count allows sizes above 0 only for
        // variable products.
        const std::int64_t stock = *openingStock(variationId, productId);
        Json details = Json::array();
        // Each branch is given the full opening quantity. The row ids stay unique because each
        // variation takes two in turn: variation 3 gets 7 and 8, variation 4 gets 9 and 10.
        // Dividing stock by 100 turns ten-thousandths into the hundredths that amount() expects.
        for (std::int64_t locationId : {1, 2}) {
            details.push_back(Json{{"id", variationId * 2 + locationId},
                                   {"product_id", productId},
                                   {"product_variation_id", productId},
                                   {"variation_id", variationId},
                                   {"location_id", locationId},
                                   {"qty_available", amount(stock / 100)},
                                   {"created_at", kCreated},
                                   {"updated_at", kCreated}});
        }
        // Both purchase prices are the same cost, with no tax added. The profit of "66.6667" is
        // written as fixed text: a cost of 6 tenths leaves 4 tenths, and 4 / 6 is 66.6667 percent,
        // so it has to follow a change in sampleCost.
        Json row{{"variation_id", variationId},
                 {"variation_name", variable ? kSizes[std::size_t(v)] : "DUMMY"},
                 {"sub_sku", code},
                 {"product_id", productId},
                 {"product_name", name},
                 {"sku", variable ? variableSku(productId) : code},
                 {"type", variable ? "variable" : "single"},
                 {"business_id", businessId},
                 {"barcode_type", "EAN13"},
                 {"expiry_period", nullptr},
                 {"expiry_period_type", nullptr},
                 {"enable_sr_no", 0},
                 {"weight", nullptr},
                 {"product_custom_field1", nullptr},
                 {"product_custom_field2", nullptr},
                 {"product_custom_field3", nullptr},
                 {"product_custom_field4", nullptr},
                 {"product_image", nullptr},
                 {"product_description", nullptr},
                 {"warranty_id", nullptr},
                 {"brand_id", brandId},
                 {"brand_name", kBrands[std::size_t(brandId - 1)]},
                 {"unit_id", unitId},
                 {"enable_stock", 1},
                 {"not_for_selling", 0},
                 {"unit_name", unit["short_name"]},
                 {"unit_allow_decimal", unit["allow_decimal"]},
                 {"category_id", categoryId},
                 {"category", category.name},
                 {"sub_category_id", nullptr},
                 {"sub_category", nullptr},
                 {"tax_id", taxId},
                 {"tax_type", "exclusive"},
                 {"tax_name", taxId == 1 ? "VAT" : "Zero rated"},
                 {"tax_amount", taxId == 1 ? 15 : 0},
                 {"product_variation_id", productId},
                 {"default_purchase_price", amount(cost)},
                 {"dpp_inc_tax", amount(cost)},
                 {"profit_percent", "66.6667"},
                 {"default_sell_price", amount(price)},
                 {"sell_price_inc_tax", amount(priceIncTax)},
                 {"product_variation_name", variable ? "Size" : "DUMMY"},
                 {"variation_location_details", details},
                 {"media", Json::array()},
                 {"selling_price_group", Json::array()},
                 {"product_image_url", nullptr},
                 {"product_locations", Json::array({locationLink(1, productId), locationLink(2, productId)})},
                 {"discounts", Json::array()}};
        // The nested form is a copy of the flat row in which "id" replaces "variation_id" and a
        // "name" is added. The copy and the read of variation_name must both come before row is
        // moved into entry.variations.
        Json nested = row;
        nested.erase("variation_id");
        nested["id"] = variationId;
        nested["name"] = row["variation_name"];
        groupVariations.push_back(std::move(nested));
        entry.variations.push_back(std::move(row));
    }
    // There is at least one variation, so front() exists. The list does not grow after this point,
    // which keeps the reference valid while the product is built.
    const Json &first = entry.variations.front();
    // The product takes its sku and branch list from the first variation, as these are equal
    // across its sizes. Brand, unit, category and tax are embedded as full copies, each with its
    // own business_id, and starter() has to rewrite those too.
    entry.product = Json{
        {"id", productId},
        {"name", name},
        {"business_id", businessId},
        {"type", variable ? "variable" : "single"},
        {"unit_id", unitId},
        {"sub_unit_ids", nullptr},
        {"brand_id", brandId},
        {"category_id", categoryId},
        {"sub_category_id", nullptr},
        {"tax", taxId},
        {"tax_type", "exclusive"},
        {"enable_stock", 1},
        {"alert_quantity", amount(kAlertQuantity * 100)},
        {"sku", first["sku"]},
        {"barcode_type", "EAN13"},
        {"expiry_period", nullptr},
        {"expiry_period_type", nullptr},
        {"enable_sr_no", 0},
        {"weight", nullptr},
        {"product_custom_field_1", nullptr},
        {"product_custom_field_2", nullptr},
        {"product_custom_field_3", nullptr},
        {"product_custom_field_4", nullptr},
        {"image", nullptr},
        {"woocommerce_media_id", nullptr},
        {"product_description", nullptr},
        {"created_by", ownerUserId},
        {"woocommerce_product_id", nullptr},
        {"woocommerce_disable_sync", 0},
        {"warranty_id", nullptr},
        {"is_inactive", 0},
        {"not_for_selling", 0},
        {"product_buy_note", nullptr},
        {"created_at", kCreated},
        {"updated_at", kCreated},
        {"image_url", nullptr},
        {"product_variations", Json::array({Json{{"id", productId},
                                                  {"variation_template_id", nullptr},
                                                  {"name", variable ? "Size" : "DUMMY"},
                                                  {"product_id", productId},
                                                  {"is_dummy", variable ? 0 : 1},
                                                  {"created_at", kCreated},
                                                  {"updated_at", kCreated},
                                                  {"variations", std::move(groupVariations)}}})},
        {"brand", allBrands[std::size_t(brandId - 1)]},
        {"unit", unit},
        {"category", allCategories[std::size_t(categoryId - 1)]},
        {"sub_category", nullptr},
        {"product_tax", allTaxes[std::size_t(taxId - 1)]},
        {"product_locations", first["product_locations"]},
    };
    return entry;
}

namespace {

// Sets every "business_id" in a row, nested rows included, to `businessId`.
void rehome(Json &value, std::int64_t businessId)
{
    // Plain values end the recursion, since only objects and arrays can hold further rows.
    if (value.is_object()) {
        // Members are changed through a reference and no key is added or removed, so the loop over
        // the object stays valid.
        for (auto &[key, member] : value.items()) {
            if (key == "business_id")
                member = businessId;
            else
                rehome(member, businessId);
        }
    } else if (value.is_array()) {
        for (auto &member : value)
            rehome(member, businessId);
    }
}

// Takes the list by value, so a caller can move its rows in and assign the result back without
// copying them.
std::vector<Json> rehomed(std::vector<Json> rows, std::int64_t businessId)
{
    for (auto &row : rows)
        rehome(row, businessId);
    return rows;
}

// Keeps the entries of a list that belong to branch 1 (a signed-up business has one branch).
void keepFirstBranch(Json &row, const char *list, const char *key)
{
    // A row without this list, or with something other than an array there, is left as it is.
    const auto found = row.find(list);
    if (found == row.end() || !found->is_array())
        return;
    // Starting from an explicit array makes an empty result come out as [] and not as null.
    Json kept = Json::array();
    // The key differs by list: branch links carry the branch in "id", stock rows in "location_id".
    // An entry without the key counts as branch 0 and is dropped.
    for (auto &entry : *found)
        if (entry.value(key, std::int64_t(0)) == 1)
            kept.push_back(entry);
    *found = std::move(kept);
}

} // namespace

// Finds a currency by its exact, case-sensitive code and returns nothing for an unknown one. With
// signUp set, the entry that is not offered is treated as unknown too, while other callers can
// still find it.
std::optional<SampleBusiness::Currency> SampleBusiness::currency(const std::string &code, bool signUp)
{
    // precision is the number of decimal places. It is returned beside the JSON object and not
    // inside it, and starter() stores it as "currency_precision".
    struct Known {
        std::int64_t id;
        const char *code;
        const char *country;
        const char *name;
        const char *symbol;
        int precision;
    };
    // The last one is not offered at sign-up.
    constexpr std::int64_t kNotOffered = 11;
    static const std::array<Known, 11> known = {{
        {1, "EGP", "Egypt", "Pound", "E\u00a3", 2},
        {2, "AED", "United Arab Emirates", "Dirham", "AED", 2},
        {3, "SAR", "Saudi Arabia", "Riyal", "SR", 2},
        {4, "KWD", "Kuwait", "Dinar", "KD", 3},
        {5, "QAR", "Qatar", "Riyal", "QR", 2},
        {6, "BHD", "Bahrain", "Dinar", "BD", 3},
        {7, "OMR", "Oman", "Rial", "OMR", 3},
        {8, "JOD", "Jordan", "Dinar", "JD", 3},
        {9, "USD", "United States", "Dollar", "$", 2},
        {10, "EUR", "Europe", "Euro", "\u20ac", 2},
        {11, "JPY", "Japan", "Yen", "\u00a5", 0},
    }};
    for (const auto &entry : known) {
        // The excluded entry is recognised by its id and not by its place in the table, so an
        // addition after it would not be hidden in its stead.
        if (code != entry.code || (signUp && entry.id == kNotOffered))
            continue;
        return Currency{Json{{"id", entry.id},
                             {"country", entry.country},
                             {"currency", entry.name},
                             {"code", entry.code},
                             {"symbol", entry.symbol},
                             {"thousand_separator", ","},
                             {"decimal_separator", "."}},
                        entry.precision};
    }
    return std::nullopt;
}

// Copies the sample's rows, replaces what belongs to the new owner, cuts the catalogue down to one
// branch, and at the end writes the new business id throughout. Product, unit, tax and account ids
// stay as in the sample, so the references between rows still hold.
SampleBusiness::Starter SampleBusiness::starter(std::int64_t id, const SignUp &signUp)
{
    // The time is read once, so the business and its branch carry the same stamp.
    const std::string created = recordDateTimeText(QDateTime::currentDateTime());
    const auto textOrNull = [](const std::string &text) { return text.empty() ? Json(nullptr) : Json(text); };
    Starter starter;

    starter.details = businessDetails();
    starter.details["id"] = id;
    starter.details["name"] = signUp.businessName;
    // The object has to contain "id", as the one built by currency() does; reading a missing key
    // from a const JSON object is undefined behaviour.
    starter.details["currency_id"] = signUp.currency.object["id"];
    starter.details["currency"] = signUp.currency.object;
    starter.details["currency_precision"] = signUp.currency.precision;
    starter.details["owner_id"] = ownerUserId;
    starter.details["time_zone"] = signUp.timeZone.empty() ? std::string("UTC") : signUp.timeZone;
    starter.details["sku_prefix"] = nullptr;
    // The start date is the first ten characters of the stamp, which relies on the text opening
    // with a date of that length.
    starter.details["start_date"] = created.substr(0, 10);
    starter.details["created_at"] = created;
    starter.details["updated_at"] = created;

    // The owner, an administrator; the name splits at its first blank.
    Json owner = users(signUp.username).front();
    // "A B C" gives the first name "A" and the last name "B C". Without a blank, find returns
    // npos, substr then takes the whole name as the first name, and the last name is null.
    const std::size_t blank = signUp.ownerName.find(' ');
    owner["first_name"] = signUp.ownerName.substr(0, blank);
    owner["last_name"] = blank == std::string::npos ? Json(nullptr) : Json(signUp.ownerName.substr(blank + 1));
    // Replaces the address that users() derived from the username with the one given at sign-up.
    owner["email"] = signUp.email;
    owner["contact_no"] = textOrNull(signUp.mobile);
    // Arabic is kept when asked for, and every other value, an empty one included, becomes
    // English.
    owner["language"] = signUp.language == "ar" ? "ar" : "en";
    starter.users = {owner};

    // One branch, named after the business, printing on the till roll.
    Json branch = locations().front();
    // The branch keeps the sample's id 1, which keepFirstBranch tests for, along with its till
    // roll layout and its payment methods.
    branch["name"] = signUp.businessName;
    branch["country"] = textOrNull(signUp.country);
    // The sign-up fills no such address fields here, so the sample's own are cleared and do not
    // appear as the new branch's address.
    for (const char *key : {"landmark", "state", "city", "zip_code"})
        branch[key] = nullptr;
    branch["mobile"] = textOrNull(signUp.mobile);
    branch["email"] = signUp.email;
    branch["created_at"] = created;
    branch["updated_at"] = created;
    starter.locations = {branch};

    // Units, categories, brands and taxes are taken over whole, because the starter products refer
    // to them by id.
    starter.units = units();
    starter.categories = categories();
    starter.brands = brands();
    starter.taxes = taxes();
    // The walk-in customer belongs to no group, so no customer group is needed beside it.
    starter.customers = {customers().front()};
    // The accounts the branch's payment methods pay into; their numbers are the owner's to fill.
    starter.paymentAccounts = paymentAccounts();
    for (auto &account : starter.paymentAccounts)
        account["account_number"] = nullptr;
    starter.expenseCategories = expenseCategories();
    // Products are taken from index 0 upward, so their ids run from 1 to starterProductCount.
    for (int i = 0; i < starterProductCount; ++i) {
        CatalogueEntry entry = catalogueEntry(i);
        keepFirstBranch(entry.product, "product_locations", "id");
        // The variations inside the product are separate copies of the flat rows, so each set has
        // to be cut down to the first branch on its own.
        for (auto &group : entry.product["product_variations"])
            for (auto &variation : group["variations"]) {
                keepFirstBranch(variation, "variation_location_details", "location_id");
                keepFirstBranch(variation, "product_locations", "id");
            }
        for (auto &variation : entry.variations) {
            keepFirstBranch(variation, "variation_location_details", "location_id");
            keepFirstBranch(variation, "product_locations", "id");
            rehome(variation, id);
        }
        // One call covers the product, its nested variations and the embedded brand, unit,
        // category and tax. It has to run before the entry is moved into the catalogue.
        rehome(entry.product, id);
        starter.catalogue.push_back(std::move(entry));
    }

    rehome(starter.details, id);
    starter.users = rehomed(std::move(starter.users), id);
    // The layout embedded in the branch took the sample's business id when locations() built it,
    // and the recursion replaces that one as well.
    starter.locations = rehomed(std::move(starter.locations), id);
    starter.units = rehomed(std::move(starter.units), id);
    starter.categories = rehomed(std::move(starter.categories), id);
    starter.brands = rehomed(std::move(starter.brands), id);
    starter.taxes = rehomed(std::move(starter.taxes), id);
    starter.customers = rehomed(std::move(starter.customers), id);
    starter.paymentAccounts = rehomed(std::move(starter.paymentAccounts), id);
    starter.expenseCategories = rehomed(std::move(starter.expenseCategories), id);
    return starter;
}

} // namespace quillomar::backend
