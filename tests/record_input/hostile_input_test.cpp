// Back-end replies are not trusted: whatever a field holds, every record reader and the
// value-text helper end with a record or a clear failure, never a crash.

#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/category/data/category_model.h"
#include "features/core/data/model/base_response.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/brand_list.h"
#include "utils/backend_value.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>

namespace quillomar {
namespace {

using nlohmann::json;

// 100,000 lists inside one another, about 200 KB of text, as a hostile reply would carry it.
// Made afresh for each use: copying it would itself recurse that deep.
json deepValue()
{
    // The parser keeps its own stack instead of recursing, so building the value is no strain on
    // the call stack; what is under test is the code that walks it afterwards. Callers pass the
    // result on by reference or as a temporary to avoid the copy.
    constexpr std::size_t kDepth = 100000;
    std::string text(kDepth, '[');
    text.append(kDepth, ']');
    return json::parse(text);
}

// A reader turns a back-end object into a record and gives the record's JSON form as text.
struct Reader {
    const char *name;
    // Has to be a JSON object, because the nesting test replaces its fields one by one. A field
    // left out of the sample is not tried with a hostile value, so a field newly read by a record
    // belongs here too.
    const char *sample; // reads cleanly as it is
    std::function<std::string(const json &)> read;
};

// Writing the record out again shows what the reader kept: a hostile value that slipped into a
// field turns up in this text, or overruns the stack while it is written.
template <typename R>
std::string formOf(const std::shared_ptr<R> &record)
{
    return record->toJson().dump();
}

// One row per reader. A new record type is covered by adding a row whose sample fills the fields
// it reads. The settings test looks up the row named "business", so that name has to stay as it
// is.
const Reader kReaders[] = {
    {"brand", R"({"id":7,"business_id":"3","name":"Tea","description":"d"})",
     [](const json &j) { return formOf(BrandList::fromJson(j)); }},
    {"category", R"({"id":2,"name":"Drinks","business_id":7,"short_code":"d","parent_id":0,
       "created_by":1,"description":"x","sub_categories":[{"id":3,"name":"Tea"}]})",
     [](const json &j) { return formOf(CategoryModel::fromJson(j)); }},
    {"tax", R"({"id":4,"business_id":7,"name":"VAT","amount":15,"is_tax_group":0,
       "for_tax_group":0,"created_by":1,"woocommerce_tax_rate_id":null,"deleted_at":null,
       "created_at":"2024-01-01","updated_at":"2024-01-02"})",
     [](const json &j) { return formOf(TaxModel::fromJson(j)); }},
    {"unit", R"({"id":2,"business_id":7,"actual_name":"Box","short_name":"bx","allow_decimal":0,
       "base_unit_id":1,"base_unit_multiplier":12.0,
       "base_unit":{"id":1,"actual_name":"Piece","short_name":"pc"}})",
     [](const json &j) { return formOf(UnitModel::fromJson(j)); }},
    {"product", R"({"id":42,"name":"Tea","business_id":7,"type":"single","unit_id":3,
       "sub_unit_ids":[4,5],"category_id":2,"tax":15.5,"sku":"TEA-1","weight":25.0,
       "product_description":"Green","image_url":"u","single_dpp":"9"})",
     [](const json &j) { return formOf(ProductModel::fromApi(j)); }},
    {"product variations", R"({"id":8,"name":"Size","variation_template_id":1,"variations":[]})",
     [](const json &j) { return formOf(ProductVariations::fromJson(j)); }},
    {"variation row", R"({"variation_id":5,"product_id":42,"product":"Tea","sku":"T",
       "weight":1,"expiry_period":2,"brand_id":1,"sub_category":"x","selling_price":"3"})",
     [](const json &j) { return formOf(VariationModel::fromJson(j)); }},
    {"selling price group", R"({"id":2,"price_inc_tax":13.5,"price_type":"fixed"})",
     [](const json &j) { return formOf(SellingPriceGroup::fromJson(j)); }},
    {"variation location", R"({"id":1,"qty_available":5,"location_id":3,"updated_at":"b"})",
     [](const json &j) { return formOf(VariationLocationDetail::fromJson(j)); }},
    {"product location", R"({"id":4,"name":"Main","pivot":{"product_id":5,"location_id":4}})",
     [](const json &j) { return formOf(ProductLocation::fromJson(j)); }},
    {"pivot", R"({"product_id":5,"location_id":"3"})",
     [](const json &j) { return formOf(Pivot::fromJson(j)); }},
    {"customer", R"({"id":3,"name":"Ali","mobile":"5","contact_id":"C1","customer_group_id":2,
       "balance":"10","open_balance":40,"address_line_1":"x"})",
     [](const json &j) { return formOf(CustomerModel::fromApi(j)); }},
    {"customer group", R"({"id":5,"name":"VIP","amount":10,"price_calculation_type":"p"})",
     [](const json &j) { return formOf(CustomerGroupModel::fromMap(j)); }},
    {"payment account", R"({"id":4,"name":"Cash","account_number":"1","is_closed":true,
       "note":"n"})",
     [](const json &j) { return formOf(PaymentAccount::fromMap(j)); }},
    {"business location", R"({"id":1,"name":"Main","city":"R","location_id":"L1",
       "default_payment_accounts":"{}","invoice_layout_id":2})",
     [](const json &j) { return formOf(BusinessLocation::fromJson(j)); }},
    {"cash register", R"({"id":2,"status":"open","created_at":"c","location_id":1})",
     [](const json &j) { return formOf(CashRegisterModel::fromMap(j)); }},
    {"currency", R"({"id":3,"country":"SA","currency":"Riyal","code":"SAR","symbol":"SR",
       "thousand_separator":",","decimal_separator":"."})",
     [](const json &j) { return Currency::fromMap(j)->toString().toStdString(); }},
    {"user", R"({"id":9,"user_type":"user","first_name":"Omar","business_id":7,
       "max_sales_discount_percent":"15.00","allow_login":1,"all_permissions":["view"]})",
     [](const json &j) { return formOf(UserModel::fromMap(j)); }},
    {"business", R"({"id":12,"name":"Tea House","currency_id":3,"time_zone":"Asia/Riyadh",
       "currency":{"id":3,"country":"SA","currency":"Riyal","code":"SAR","symbol":"SR",
                   "thousand_separator":",","decimal_separator":"."},
       "pos_settings":"{}","keyboard_shortcuts":{"pos":{}},"enabled_modules":"[]"})",
     [](const json &j) { return formOf(BusinessDetailsModel::fromMap(j)); }},
    {"expense category", R"({"id":3,"name":"Fuel","code":"f","parent_id":1,"created_at":"a",
       "updated_at":"b","sub_categories":[]})",
     [](const json &j) { return formOf(ExpenseCategory::fromMap(j)); }},
    {"sale line", R"({"product_id":1,"variation_id":9,"quantity":"2","unit_price":"1.5",
       "unit_price_inc_tax":"1.7","line_discount_amount":"0","sell_line_note":"n","id":4,
       "line_discount_type":"fixed","tax_id":2,"quantity_returned":"0"})",
     [](const json &j) { return formOf(ProductSellLine::fromApi(j)); }},
    {"sale payment", R"({"amount":"3","method":"cash","account_id":2,"card_number":"4",
       "note":"n","transaction_id":5,"business_id":7,"paid_on":"d"})",
     [](const json &j) { return formOf(PaymentSellLine::fromMap(j)); }},
    {"sale", R"({"id":10,"contact_id":1,"location_id":2,"invoice_no":"A-1","status":"final",
       "transaction_date":"d","final_total":"5","discount_amount":"1","sale_note":"s",
       "sell_lines":[],"payment_lines":[{"amount":"1","method":"cash"}]})",
     [](const json &j) { return formOf(SellsRequest::fromApi(j)); }},
    {"reply envelope", R"({"version":"1","statusCode":200,"message":"ok","data":[{"id":1}],
       "meta":{"current_page":1,"path":"p","per_page":50,"total":3}})",
     [](const json &j) {
         // The envelope is judged by its data alone, the part that is handed on as raw JSON. A
         // reply without data gives an empty text, which passes the check for leftovers.
         const BaseResponse reply = BaseResponse::fromJson(j);
         return reply.data ? reply.data->dump() : std::string();
     }},
    {"return line", R"({"quantity":1,"unit_price_inc_tax":"2","variation_id":3,
       "product_id":4,"sell_line_id":5})",
     [](const json &j) { return formOf(SellReturnProductRequest::fromMap(j)); }},
    {"return (stored JSON)", R"({"location_id":"1","customer_name":"c","invoice_no":"R1",
       "final_total":3,"transaction_id":2,"return_key":"k","products":[]})",
     [](const json &j) { return formOf(SellReturnRequest::fromJson(j)); }},
    {"return (back-end)", R"({"invoice_no":"R1","location_id":1,"transaction_date":"d",
       "final_total":"3","discount_amount":"1","return_parent_id":2})",
     [](const json &j) { return formOf(SellReturnRequest::fromApi(j)); }},
};

// A reader refuses the input with a message, or passes over what it does not use without
// keeping any of it.
void expectRefusedOrDropped(const Reader &reader, const json &input)
{
    // Declared outside the try so that the search below runs only after a read that succeeded. A
    // refusal returns early, and its one condition is that the exception carries some message.
    std::string form;
    try {
        form = reader.read(input);
    } catch (const std::exception &error) {
        EXPECT_STRNE(error.what(), "");
        return;
    }
    // None of the samples holds lists nested directly inside one another, so eight opening
    // brackets in a row can come only from the hostile value, whether it was kept as JSON or
    // turned into text.
    EXPECT_EQ(form.find("[[[[[[[["), std::string::npos);
}

TEST(HostileInput, DeeplyNestedFieldIsRefusedByEveryReader)
{
    for (const Reader &reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const json sample = json::parse(reader.sample);
        // The untouched sample has to read first. Otherwise a reader that throws for some
        // unrelated reason, such as a mistyped sample, would look as if it refused every hostile
        // field. On failure the reader is reported and the loop goes on to the next one.
        try {
            reader.read(sample);
        } catch (const std::exception &error) {
            ADD_FAILURE() << "the sample does not read: " << error.what();
            continue;
        }
        // The hostile value as the whole row, then in each field in turn.
        expectRefusedOrDropped(reader, deepValue());
        for (const auto &item : sample.items()) {
            SCOPED_TRACE(item.key());
            // A fresh copy of the sample for each key means that exactly one field is hostile at a
            // time, so a failure points at the field named in the trace. The deep value is
            // assigned as a temporary and is moved in, not copied.
            json row = sample;
            row[item.key()] = deepValue();
            expectRefusedOrDropped(reader, row);
        }
    }
}

// Settings may arrive as JSON text that the reader decodes: a text hiding the deep value is
// refused like the value itself.
TEST(HostileInput, SettingsTextHidingADeepValueIsRefused)
{
    const Reader &business =
        *std::find_if(std::begin(kReaders), std::end(kReaders),
                      [](const Reader &r) { return r.name == std::string("business"); });
    // These two are the fields that the sample gives as JSON text, "{}" and "[]", so the reader
    // has to parse their content itself.
    for (const char *key : {"pos_settings", "enabled_modules"}) {
        SCOPED_TRACE(key);
        json row = json::parse(business.sample);
        // To the outer JSON this is one flat string of 200,000 characters, so a depth check on the
        // row as it arrives finds nothing. The nesting appears once the reader decodes the string.
        row[key] = std::string(100000, '[') + std::string(100000, ']');
        // Stricter than the general test: dropping the value is not enough, and the exception has
        // to be std::invalid_argument. The JSON library's own exceptions do not derive from that
        // type, so letting one of them through would fail here.
        EXPECT_THROW(business.read(row), std::invalid_argument);
    }
}

TEST(HostileInput, ValueTextRefusesOnlyWhatIsTooDeep)
{
    // Gives depth lists inside one another with the innermost one empty: nested(3) is [[[]]].
    const auto nested = [](int depth) {
        return json::parse(std::string(std::size_t(depth), '[')
                           + std::string(std::size_t(depth), ']'));
    };
    const json deep = deepValue();
    EXPECT_THROW(backendText(deep), std::invalid_argument);
    // The limit itself is allowed and one level more is not. At the limit the text is nothing but
    // brackets, two for each level, which gives the size expected below; three levels would give
    // [[[]]], six characters.
    EXPECT_THROW(backendText(nested(kMaxValueNesting + 1)), std::invalid_argument);
    EXPECT_EQ(backendText(nested(kMaxValueNesting))->size(), 2 * kMaxValueNesting);
    EXPECT_FALSE(nestingWithin(deep));
    // Each object and each list is a level: the outer object is 1, the list under "a" is 2, the
    // object inside it is 3 and the empty list under "b" is 4. So a limit of 4 holds and 3 does
    // not. A plain number adds no level and passes even with a limit of 0.
    EXPECT_TRUE(nestingWithin(json::parse(R"({"a":[1,{"b":[]}],"c":2})"), 4));
    EXPECT_FALSE(nestingWithin(json::parse(R"({"a":[1,{"b":[]}],"c":2})"), 3));
    EXPECT_TRUE(nestingWithin(json::parse("7"), 0));
}

// Whole numbers that arrive as reals: a whole-valued real is the number, anything else is
// refused by the reader (or read as absent where the record's rule says a bad value is).
TEST(HostileInput, RealsWhereWholeNumbersBelong)
{
    // The helpers take the number as text and paste it into the JSON, so that the parser chooses
    // its type as it would for a reply: 501.0 arrives as a real, 501 as an integer. Passing a C++
    // number would settle the type beforehand.
    const auto payment = [](const char *accountId) {
        return PaymentSellLine::fromMap(json::parse(
            std::string(R"({"amount":"3","method":"cash","account_id":)") + accountId + "}"));
    };
    // The key and the value complete an otherwise minimal sale: sale("id", "501.0") parses
    // {"contact_id":1,"sell_lines":[],"id":501.0}.
    const auto sale = [](const char *key, const char *value) {
        return SellsRequest::fromApi(json::parse(std::string(R"({"contact_id":1,"sell_lines":[],")")
                                                 + key + "\":" + value + "}"));
    };
    const auto storedReturn = [](const char *key, const char *value) {
        return SellReturnRequest::fromJson(
            json::parse(std::string("{\"") + key + "\":" + value + "}"));
    };
    const auto category = [](const char *id) {
        return ExpenseCategory::fromMap(json::parse(
            std::string(R"({"name":"Fuel","created_at":"a","updated_at":"b","sub_categories":[],"id":)")
            + id + "}"));
    };

    // Three kinds of number are refused: one with a fraction (501.9), a real far outside 64 bits
    // (1e22 and its negative), and 18446744073709551615, which fits an unsigned 64-bit integer but
    // not a signed one. A plain cast would cut the first to 501, be undefined for the second and
    // turn the third into -1, so a reader has to check the value before it converts.
    const struct {
        const char *name;
        // Each read is wrapped in a function so that it runs inside EXPECT_THROW and not while the
        // table is being built.
        std::function<void()> read;
    } refused[] = {
        {"payment account 501.9", [&] { payment("501.9"); }},
        {"payment account 1e22", [&] { payment("1e22"); }},
        {"payment account above 64 bits", [&] { payment("18446744073709551615"); }},
        {"sale id 501.9", [&] { sale("id", "501.9"); }},
        {"sale id 1e22", [&] { sale("id", "1e22"); }},
        {"sale id -1e22", [&] { sale("id", "-1e22"); }},
        {"return transaction above 64 bits",
         [&] { storedReturn("transaction_id", "18446744073709551615"); }},
        {"return total above 64 bits",
         [&] { storedReturn("final_total", "18446744073709551615"); }},
        {"expense category id above 64 bits", [&] { category("18446744073709551615"); }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.read(), std::invalid_argument);
    }

    EXPECT_EQ(payment("501.0")->accountId, 501);
    EXPECT_EQ(payment("501")->accountId, 501);
    EXPECT_EQ(sale("id", "501.0")->transactionId, 501);
    // Reward points beyond any whole number are no points, as other unusable values are.
    EXPECT_FALSE(sale("rp_redeemed", "1e22")->rpRedeemed);
    // Reward points follow a looser rule than ids: the fraction is cut off, so 7.9 gives 7, not 8,
    // while an account id of 501.9 is refused.
    EXPECT_EQ(sale("rp_redeemed", "7.9")->rpRedeemed, 7);
}

// A value of a stored record is nested one level per record, list and map. Whatever the writer
// accepts, the reader reads back; what the reader would refuse, the writer refuses first.
TEST(HostileInput, WriterStoresNothingTheReaderRefuses)
{
    // The writer and the reader are given a pointer to this registry, so it has to outlive every
    // one of them in the test.
    AdapterRegistry registry;
    PosBoxManager::registerAdapters(registry, appBoxTable(test::newProtectedStore()));
    const auto nested = [](int depth) {
        return json::parse(std::string(std::size_t(depth), '[')
                           + std::string(std::size_t(depth), ']'));
    };
    // The record takes one level itself, so the deepest value that fits is one below the limit.
    // The range covers three depths that fit, up to kMaxValueNesting - 1, and two that do not,
    // which tests both sides of the edge.
    for (int depth = kMaxValueNesting - 3; depth <= kMaxValueNesting + 1; ++depth) {
        SCOPED_TRACE(depth);
        VariationModel row;
        row.expiryPeriod = nested(depth); // a record's field: one level below the record
        // A new writer for each depth, so that bytes left by a refused record cannot reach the
        // next round.
        BinaryWriter writer(&registry);
        const bool fits = depth + 1 <= kMaxValueNesting;
        if (!fits) {
            EXPECT_THROW(writer.writeRecord(row), BoxError);
            continue;
        }
        ASSERT_NO_THROW(writer.writeRecord(row));
        BinaryReader reader(writer.bytes(), &registry);
        const BoxValue value = reader.read();
        ASSERT_EQ(value.kind(), BoxValue::Kind::Record);
        const auto back = std::dynamic_pointer_cast<const VariationModel>(value.record());
        ASSERT_TRUE(back);
        // Reading without an error is not enough: the value has to come back the same, so a writer
        // that silently cut off the deep part would fail here.
        EXPECT_EQ(back->expiryPeriod, row.expiryPeriod);
    }

    // From the back-end's JSON: what a record's reader takes, the writer stores, for a record
    // on its own and for one inside a product; one level more is refused by the reader, never
    // by the writer after it was read.
    const auto variationWith = [](const json &expiry) {
        return json{{"variation_id", 5}, {"product_id", 1}, {"expiry_period", expiry}};
    };
    // Wraps the variation as a product reply carries it: the product, its list of product
    // variations, one entry, that entry's list of variations, then the variation. json::array is
    // spelled out because a brace list made of key and value pairs would become an object.
    const auto productWith = [&](const json &expiry) {
        return json{{"id", 1},
                    {"name", "Tea"},
                    {"product_variations", json::array({{{"variations", json::array({variationWith(expiry)})}}})}};
    };
    const struct {
        const char *name;
        std::function<std::shared_ptr<const StoredObject>(const json &)> read;
        // The limit less the levels around the value. A variation alone is one level, hence
        // kMaxValueNesting - 1. Inside a product there are five: product, list, entry, list and
        // variation, hence kMaxValueNesting - 5. Another level of wrapping in productWith would
        // lower that figure by one.
        int deepestRead; // levels of the value
    } readers[] = {
        {"variation", [&](const json &v) { return VariationModel::fromJson(variationWith(v)); }, kMaxValueNesting - 1},
        {"variation in a product", [&](const json &v) { return ProductModel::fromApi(productWith(v)); },
         kMaxValueNesting - 5},
    };
    for (const auto &r : readers) {
        // Starts one level below the deepest readable value and runs up to the full limit. The
        // variation alone is tried at three depths with the last one refused; the one in a product
        // at seven, with the last five refused.
        for (int depth = r.deepestRead - 1; depth <= kMaxValueNesting; ++depth) {
            SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(depth) + " levels");
            if (depth > r.deepestRead) {
                // The reader reports std::invalid_argument where the writer throws BoxError, so
                // the type shows which of the two refused.
                EXPECT_THROW(r.read(nested(depth)), std::invalid_argument);
                continue;
            }
            // Declared outside because the assignment happens inside the macro's own block, and
            // the writer needs the record afterwards.
            std::shared_ptr<const StoredObject> record;
            ASSERT_NO_THROW(record = r.read(nested(depth)));
            BinaryWriter writer(&registry);
            EXPECT_NO_THROW(writer.writeRecord(*record));
        }
    }

    // Records inside lists of records: each record and each list is a level.
    const auto categoryChain = [](int records) {
        // Builds from the inside out: the first category has no children, and each later one takes
        // the chain so far as its single child. Three records give category 2 holding a list with
        // 1, which holds a list with 0: three records and two lists, five levels. With no records
        // the result is null.
        std::shared_ptr<const CategoryModel> inner;
        for (int i = 0; i < records; ++i) {
            auto category = std::make_shared<CategoryModel>();
            category->id = i;
            if (inner)
                category->subCategories = CategoryModel::Children{inner};
            inner = category;
        }
        return inner;
    };
    // A chain has an odd number of levels, so an even limit is straddled and not met exactly. Were
    // the limit 10, five records would make 9 levels and fit, and six would make 11 and be
    // refused.
    for (int records : {kMaxValueNesting / 2, kMaxValueNesting / 2 + 1}) {
        SCOPED_TRACE(records);
        const auto chain = categoryChain(records); // 2 * records - 1 levels
        BinaryWriter writer(&registry);
        if (2 * records - 1 > kMaxValueNesting) {
            EXPECT_THROW(writer.writeRecord(*chain), BoxError);
            continue;
        }
        ASSERT_NO_THROW(writer.writeRecord(*chain));
        BinaryReader reader(writer.bytes(), &registry);
        EXPECT_NO_THROW(reader.read());
    }

    // Through a box: the refused put leaves the box as it was, and the file opens again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("boxes.sqlite3"));
    // The database is given shared ownership of its registry, so it gets one of its own and not
    // the local object used above.
    auto shared = std::make_shared<AdapterRegistry>();
    PosBoxManager::registerAdapters(*shared, appBoxTable(test::newProtectedStore()));
    {
        // The inner block ends the first database before the file is opened again. The checks
        // after it therefore see what reached the disk and not objects still held in memory. The
        // box reference belongs to this database and ends with it.
        auto db = BoxDatabase::open(file, shared);
        Box &box = db->openBox(QStringLiteral("variations"), VariationModel::kTypeId);
        auto kept = std::make_shared<VariationModel>();
        // With the record's own level this comes to exactly the limit, the deepest row that can be
        // stored. The second row is one level deeper.
        kept->expiryPeriod = nested(kMaxValueNesting - 1);
        box.put("1", kept);
        auto deep = std::make_shared<VariationModel>();
        deep->expiryPeriod = nested(kMaxValueNesting);
        // Two cases: a put over an existing key, where the old row has to survive, and a put under
        // a new key, where no row may appear.
        EXPECT_THROW(box.put("1", deep), BoxError);
        EXPECT_THROW(box.put("2", deep), BoxError);
        // Compares the pointers, so the box has to hand back the very object that was put and not
        // an equal copy.
        EXPECT_EQ(box.get<VariationModel>("1"), kept);
        EXPECT_FALSE(box.get<VariationModel>("2"));
    }
    auto db = BoxDatabase::open(file, shared);
    Box &box = db->openBox(QStringLiteral("variations"), VariationModel::kTypeId);
    ASSERT_TRUE(box.get<VariationModel>("1"));
    // After reopening, the row has been decoded from the file and is a new object, so the nested
    // value is compared and not the pointer.
    EXPECT_EQ(box.get<VariationModel>("1")->expiryPeriod, nested(kMaxValueNesting - 1));
    EXPECT_FALSE(box.get<VariationModel>("2"));

}

} // namespace
} // namespace quillomar
