// A list page read row by row from its text stores every record byte for byte as a page parsed
// whole does, skips the same unreadable rows, and answers a reply that is not a list page the
// same way.
#include "download_fixture.h"

#include "features/products/data/product_model.h"
#include "features/splash/data/list_page_text.h"
#include "features/variations/data/variation_model.h"
#include "utils/json_nesting.h"

#include <string>
#include <vector>

namespace quillomar::test {
namespace {

// A product row with every kind of nested record the back-end sends.
const std::string kFullProduct = R"({"id": 41, "name": "Thé vert \u0627\u0644\u0634\u0627\u064a \ud83c\udf75 \"fine\"",
  "business_id": 7, "type": "variable", "unit_id": 3, "sub_unit_ids": ["4", 5], "brand_id": null,
  "category_id": 2, "sub_category_id": 0, "tax": 1, "tax_type": "exclusive", "enable_stock": 1,
  "alert_quantity": "5.0000", "sku": "SKU-41", "barcode_type": "C128", "expiry_period": null,
  "weight": 25.0, "woocommerce_media_id": 1E2, "product_description": "line\nbreak\ttab \\ slash \/",
  "created_by": 18446744073709551615, "woocommerce_product_id": -12, "is_inactive": false,
  "default_location_quantity": 0.1, "not_for_selling": 0, "created_at": "2024-01-02 10:00:00",
  "image_url": "https://example.test/p/41.png",
  "brand": {"id": 2, "business_id": 7, "name": "Acme", "description": null},
  "unit": {"id": 3, "business_id": 7, "actual_name": "Piece", "short_name": "pc", "allow_decimal": 0},
  "category": {"id": 2, "name": "Drinks", "business_id": 7, "short_code": null, "parent_id": 0},
  "sub_category": null,
  "product_tax": {"id": 1, "business_id": 7, "name": "VAT", "amount": 15.0, "created_at": "2024-01-02 10:00:00",
                  "updated_at": "2024-01-02 10:00:00"},
  "product_locations": [{"id": 1, "name": "Main", "business_id": 7, "pivot": {"product_id": 41, "location_id": 1}}],
  "modifier_sets": [],
  "product_variations": [{"id": 9, "variation_template_id": null, "name": "Size", "product_id": 41,
     "is_dummy": 0, "variations": [
       {"id": 90, "name": "Small", "product_id": 41, "sub_sku": "SKU-41-S", "product_variation_id": 9,
        "default_purchase_price": "9.0000", "dpp_inc_tax": 10.35, "profit_percent": 25,
        "default_sell_price": "12.5000", "sell_price_inc_tax": "14.3750",
        "variation_location_details": [{"id": 1, "product_id": 41, "product_variation_id": 9,
            "variation_id": 90, "location_id": 1, "qty_available": "-3.0000"}],
        "media": [], "group_prices": []},
       {"id": 91, "name": "Large", "product_id": 41, "sub_sku": "SKU-41-L", "product_variation_id": 9,
        "default_sell_price": 15, "variation_location_details": [], "media": [], "group_prices": []}]}],
  "singleDpp": "9.0000", "singleDspIncTax": "14.3750"})";

// The numbers sit at the edges of what a reader must keep apart: the smallest signed and the
// largest unsigned 64-bit integer, reals with trailing zeros, and an exponent. Some fields hold
// another kind than usual, such as a number for sku and an object for weight.
const std::string kFullVariation = R"({"variation_id": 90, "variation_name": "Small", "sub_sku": "SKU-41-S",
  "product_id": 41, "product_name": "\u062d\u0644\u064a\u0628 1L", "sku": 12345, "type": "variable",
  "business_id": 7, "barcode_type": "C128", "expiry_period": 12.50, "expiry_period_type": null,
  "enable_sr_no": 0, "weight": {"value": 1.5, "unit": "kg", "list": [1, -2, 3.0, 1e-3, true, null]},
  "product_image": "", "product_description": ["a", 1], "warranty_id": -9223372036854775808,
  "brand_id": 18446744073709551615, "brand_name": "Acme", "unit_id": 3, "enable_stock": true,
  "not_for_selling": 0, "unit_name": "Piece", "unit_allow_decimal": 0, "category_id": null,
  "category": "Drinks", "sub_category_id": 0, "sub_category": null, "tax_id": 1, "tax_type": "exclusive",
  "tax_name": "VAT", "tax_amount": 15.00, "product_variation_id": 9, "default_purchase_price": "9.0000",
  "dpp_inc_tax": 10.35, "profit_percent": 25, "default_sell_price": "12.5000", "sell_price_inc_tax": 14.375,
  "product_variation_name": "Size",
  "variation_location_details": [{"id": 1, "product_id": 41, "product_variation_id": 9, "variation_id": 90,
      "location_id": 1, "qty_available": "3.0000"}],
  "media": [], "selling_price_group": [], "product_image_url": "https://example.test/v/90.png",
  "product_locations": [{"id": 1, "name": "Main"}]})";

// Builds a reply around row texts without parsing them, so rows may be any text at all. The
// default total of 3 does not follow the number of rows; the tests compare meta between the two
// readers, not with the count.
std::string page(const std::vector<std::string> &rows, const std::string &meta = R"({"total": 3, "per_page": 500})")
{
    std::string text = R"({"links": {"next": null}, "meta": )" + meta + R"(, "data": [)";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i ? ",\n" : "") + rows[i];
    return text + "]}";
}

// A row with one member's text replaced.
std::string with(std::string row, const std::string &from, const std::string &to)
{
    // Only the first match is replaced. In the full product, "id": 41 first occurs as the
    // product's own id, and "product_id": 41 does not match because of the opening quote. A text
    // that is not found fails the test but gives the row back unchanged, so the caller can go on.
    const auto at = row.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? row : row.replace(at, from.size(), to);
}

// The row's text with the kind of every value (a whole number with or without a sign, a real),
// which equality of JSON values does not tell apart.
std::string kindsAndText(const nlohmann::json &value)
{
    // The number of the value's type goes in front of its text, so 7, -7 and 7.0 differ in kind as
    // well as in digits: 67, 5-7 and 77.0. A plain comparison would call 7 and 7.0 equal.
    std::string out = std::to_string(int(value.type()));
    if (value.is_structured()) {
        // For an array, items() gives the positions as keys, so the order of the elements is part
        // of the text too.
        for (const auto &item : value.items())
            out += item.key() + ":" + kindsAndText(item.value()) + ",";
        return out;
    }
    return out + value.dump();
}

// What one reading of a page came to. rows has an entry for each row, skipped ones included, while
// keys and bytes grow together and only when a row could be staged. Two readings are equal when
// all four lists are.
struct Staged {
    std::vector<std::string> rows;
    std::vector<QString> keys;
    std::vector<QByteArray> bytes;
    std::vector<std::size_t> skipped; // row positions
    bool operator==(const Staged &) const = default;
};

// The records a page's rows stage to, read one way or the other.
Staged stageAll(ListPageText &list, const DataBox &box, const RecordMapper &mapper)
{
    Staged out;
    std::size_t position = 0;
    // Rows are searched for cut values only when the page had some, since the search walks through
    // the whole row.
    const bool mayHoldCut = list.deepValuesCut() > 0;
    list.forEachRow([&](const nlohmann::json &row) {
        // Counted before anything can throw, so positions start at 1 and a skipped row still takes
        // up its place.
        ++position;
        // Recorded before staging, so the two readers are compared on rows that no record can be
        // built from as well.
        out.rows.push_back(kindsAndText(row));
        try {
            // A mapper that does not look at the cut member would otherwise store the row without
            // it. Throwing inside the try puts such a row on the same path as one the mapper
            // refuses.
            if (mayHoldCut && holdsDiscardedValue(row))
                throw std::invalid_argument("too deep");
            StagedRecord staged = box.stage(mapper(row));
            EXPECT_FALSE(staged.stored.isEmpty());
            out.keys.push_back(staged.key);
            out.bytes.push_back(staged.stored.bytes());
        } catch (const std::exception &) {
            out.skipped.push_back(position);
        }
    });
    return out;
}

// The page as the client parsed it before: the whole document at once, deep values cut.
ListPageText parsedWhole(const std::string &text)
{
    // The count stays 0 when nothing is nested too deep. The plain parse is told not to throw, so
    // malformed text becomes a discarded value, which ListPageText must then report as its
    // outcome.
    std::size_t cut = 0;
    nlohmann::json body = jsonTextNestingExceeds(text) ? parseJsonCuttingDeepValues(text, kMaxValueNesting, &cut)
                                                       : nlohmann::json::parse(text, nullptr, false);
    return ListPageText(std::move(body), cut);
}

class ListPageTextTest : public DownloadTest {};

// Reads each page in both ways and expects the same meta, row count, records and skipped rows. The
// list of skipped rows is also fixed for each case, as is whether the text could be read without
// parsing the whole document.
TEST_F(ListPageTextTest, RowsReadFromTheTextStoreAsTheWholeParseDoes)
{
    // Eighty nested arrays are valid JSON but deeper than the limit the readers keep, so the row
    // that carries them must be skipped while its neighbours are stored.
    const std::string deep = std::string(80, '[') + std::string(80, ']');
    const RecordMapper product = [](const nlohmann::json &row) -> CacheableRecord { return ProductModel::fromApi(row); };
    const RecordMapper variation = [](const nlohmann::json &row) -> CacheableRecord {
        // Rows that are not objects are refused here, before the model sees them. This is what
        // skips the "[]" row of the variations case.
        if (!row.is_object())
            throw std::invalid_argument("not an object");
        return VariationModel::fromJson(row);
    };
    // The positions in skipped start at 1, as stageAll counts them.
    struct Case {
        const char *name;
        std::string text;
        bool products;
        bool compact; // read without a whole-document parse
        std::vector<std::size_t> skipped;
    };
    // A product may lack its sku or have null there, but a numeric sku is refused, hence row 3 of
    // the second case. A product id given as text passes, whereas a variation_id given as text
    // does not. The last four cases, a negative zero, an integer too large for 64 bits, a byte
    // order mark and a value nested too deep, are not read compactly, yet must come out the same
    // as the whole parse.
    const std::vector<Case> cases = {
        {"products with everything nested", page({kFullProduct, with(kFullProduct, R"("id": 41)", R"("id": "42")"),
                                                  with(kFullProduct, R"("id": 41)", R"("id": null)")}),
         true, true, {}},
        {"missing, null and numeric-text fields",
         page({with(kFullProduct, R"("sku": "SKU-41",)", ""), with(kFullProduct, R"("sku": "SKU-41")", R"("sku": null)"),
               with(kFullProduct, R"("sku": "SKU-41")", R"("sku": 41)"),
               with(kFullProduct, R"("tax": 1,)", R"("tax": "1.50",)"), R"({"id": 5})", "{}"}),
         true, true, {3}},
        {"unreadable rows among readable ones",
         page({kFullProduct, "7", R"("text")", "null", with(kFullProduct, R"("modifier_sets": [])", R"("modifier_sets": 5)"),
               with(kFullProduct, R"("brand": {)", R"("brand": [], "x": {)"), kFullProduct}),
         true, true, {2, 3, 4, 5, 6}},
        {"a key given twice keeps its last value",
         page({with(kFullProduct, R"("id": 41,)", R"("id": 1, "name": "first", "id": 41,)")}), true, true, {}},
        {"variations", page({kFullVariation, with(kFullVariation, R"("sku": 12345)", R"("sku": "x\u00e9")"),
                             with(kFullVariation, R"("variation_id": 90)", R"("variation_id": "90")"), "[]"}),
         false, true, {3, 4}},
        {"a signed integer zero", page({with(kFullVariation, R"("tax_amount": 15.00)", R"("tax_amount": -0)")}), false,
         false, {}},
        {"a number beyond 64 bits",
         page({with(kFullVariation, R"("tax_amount": 15.00)", R"("tax_amount": 123456789012345678901234567890)")}), false,
         false, {}},
        {"a byte order mark", "\xEF\xBB\xBF" + page({kFullVariation}), false, false, {}},
        {"a value nested too deep in one row",
         page({kFullVariation, with(kFullVariation, R"("media": [])", R"("media": )" + deep), kFullVariation}), false,
         false, {2}},
    };
    PosBoxImpl products(PosBoxManager::productBox(), true);
    PosBoxImpl variations(PosBoxManager::variationBox(), false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListPageText fromText(QByteArray::fromStdString(c.text));
        ListPageText whole = parsedWhole(c.text);
        // Meta and rows mean something only for a page that was read, so these two stop the test
        // instead of letting it go on.
        ASSERT_EQ(fromText.outcome(), ListPageText::Outcome::Read);
        ASSERT_EQ(whole.outcome(), ListPageText::Outcome::Read);
        EXPECT_EQ(fromText.isCompact(), c.compact);
        EXPECT_EQ(fromText.meta(), whole.meta());
        EXPECT_EQ(fromText.rowCount(), whole.rowCount());
        // The cast gives both arms the base as their common type, so box refers to one of the two
        // boxes above and not to a copy.
        const DataBox &box = c.products ? static_cast<const DataBox &>(products) : variations;
        const RecordMapper &mapper = c.products ? product : variation;
        const Staged fast = stageAll(fromText, box, mapper);
        const Staged slow = stageAll(whole, box, mapper);
        // Checked against the fixed list because two readers that wrongly skipped the same rows
        // would still equal each other.
        EXPECT_EQ(fast.skipped, c.skipped);
        EXPECT_EQ(fast, slow);
        // No row may vanish unnoticed. In the case with unreadable rows, 2 staged and 5 skipped
        // make up the 7 rows of the page.
        EXPECT_EQ(fast.bytes.size() + fast.skipped.size(), whole.rowCount());
    }
}

// Holds both readers to one table of outcomes, so neither can accept a reply that the other
// refuses.
TEST_F(ListPageTextTest, AReplyThatIsNotAListPageIsAnsweredAsBefore)
{
    using Outcome = ListPageText::Outcome;
    // A trailing comma, text after the document, half a surrogate pair, a byte that is not UTF-8
    // and a number too large for a double all make the reply unreadable as JSON. Meta may be
    // missing, but if present it must be an object; data must be there and be a list. When data is
    // given twice the last one decides, so 5 followed by a list is read and a list followed by 5
    // is not.
    const std::vector<std::pair<std::string, Outcome>> cases = {
        {R"({"data": [], "meta": {"total": 0}})", Outcome::Read},
        {R"({"data": [1, 2,]})", Outcome::NotJson},
        {R"({"data": []} trailing)", Outcome::NotJson},
        {R"({"data": ["\ud800"]})", Outcome::NotJson},
        {"{\"data\": [\"\xff\"]}", Outcome::NotJson},
        {R"({"data": [1e400]})", Outcome::NotJson},
        {R"([{"id": 1}])", Outcome::NotObject},
        {R"("data")", Outcome::NotObject},
        {R"({"data": [], "meta": [1]})", Outcome::MetaNotObject},
        {R"({"meta": {"total": 1}})", Outcome::DataNotList},
        {R"({"data": {"id": 1}})", Outcome::DataNotList},
        {R"({"data": null})", Outcome::DataNotList},
        {R"({"data": 5, "data": [{"id": 1}]})", Outcome::Read},
        {R"({"data": [{"id": 1}], "data": 5})", Outcome::DataNotList},
    };
    for (const auto &[text, outcome] : cases) {
        SCOPED_TRACE(text);
        ListPageText fromText(QByteArray::fromStdString(text));
        // Each reader is compared with the table and not just with the other, so a failure shows
        // which of them strayed.
        EXPECT_EQ(fromText.outcome(), outcome);
        EXPECT_EQ(parsedWhole(text).outcome(), outcome);
    }
}

} // namespace
} // namespace quillomar::test
