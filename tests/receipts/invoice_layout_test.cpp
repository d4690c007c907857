/*
 * Pins down how InvoiceLayout turns loosely typed receipt settings into a layout. One test feeds
 * markup to htmlToLines, and the parsing tests go through tryParse with text or ready JSON,
 * checking first which values give no layout and then how flags, captions and defaults come out.
 * The same markup rules show up again in the captions, where lines are joined or split depending
 * on the field.
 */
#include "packages/printing/data/models/invoice_layout.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

QStringList linesOf(const char *html)
{
    return InvoiceLayout::htmlToLines(QString::fromUtf8(html));
}

TEST(InvoiceLayoutHtml, LinesOfMarkupAndReferences)
{
    const std::pair<const char *, QStringList> cases[] = {
        {"   ", {}},
        {"<p>Shop<br/>Street</p>", {"Shop", "Street"}},
        {"Line 1\nLine 2", {"Line 1", "Line 2"}},
        {"<b>Line 1</b>\nLine 2", {"Line 1 Line 2"}},
        {"&#1575; &amp; &foo;", {QString(QChar(0x0627)) + " & &foo;"}},
        {"a&#0;b&#x110000;c&#X41;", {"abc&#X41;"}},
        {"&#x41;&#65;&#12a;", {"AA"}},
        {"&lt;b&gt; &quot;x&quot; &apos;&ndash;&mdash;&hellip;&laquo;&raquo;&copy;&reg;&NBSP;",
         {QStringLiteral("<b> \"x\" '") + QChar(0x2013) + QChar(0x2014) + QChar(0x2026) + QChar(0xAB) + QChar(0xBB)
          + QChar(0xA9) + QChar(0xAE)}},
        {"<script>alert(1)</script><STYLE a>p{}</style >Kept", {"Kept"}},
        {"<div>One</div><li>Two</li><h3>Three</h3><table><tr><td>Four</td></tr></table>",
         {"One", "Two", "Three", "Four"}},
        {"  many \t spaces\xc2\xa0here  ", {"many spaces here"}},
    };
    for (const auto &[html, expected] : cases)
        EXPECT_EQ(linesOf(html), expected) << html;
}

TEST(InvoiceLayoutParse, ValuesThatGiveNoLayout)
{
    // Valid JSON is not enough: an array or a number gives no layout either, because only an
    // object does.
    for (const char *text : {"", "   ", "null", " null ", "[1,2]", "{broken", "42"})
        EXPECT_EQ(InvoiceLayout::tryParse(std::optional<QString>(QString::fromUtf8(text))), std::nullopt) << text;
    EXPECT_EQ(InvoiceLayout::tryParse(std::optional<QString>()), std::nullopt);
    EXPECT_EQ(InvoiceLayout::tryParse(nlohmann::json::array()), std::nullopt);
    EXPECT_TRUE(InvoiceLayout::tryParse(nlohmann::json::object()).has_value());
    // A JSON string that itself holds an object is parsed once more.
    EXPECT_TRUE(InvoiceLayout::tryParse(nlohmann::json("{\"design\":\"slim\"}")).has_value());
}

TEST(InvoiceLayoutParse, FlagsCaptionsAndDefaults)
{
    const auto parse = [](const char *text) {
        return *InvoiceLayout::tryParse(std::optional<QString>(QString::fromUtf8(text)));
    };
    InvoiceLayout l = parse(R"({"show_address":1,"design":"SLIM2","total_label":"<b>Total</b>\n<i>due</i>",
        "show_logo":"On","show_sku":0.0,"show_tax":"2","show_barcode":[1],"show_cashier":false,
        "show_cashier_label":"yes","sub_heading_line2":"<p>A</p><p>B</p>","sub_heading_line5":"C",
        "invoice_heading":null,"logo_url":"null","date_label":12.5})");
    EXPECT_EQ(l.design, QStringLiteral("slim2"));
    // The single show_address flag turns on all five address parts.
    EXPECT_TRUE(l.showState && l.showCity && l.showLandmark && l.showCountry && l.showZipCode);
    // The caption keeps one line: the newline between the two tags becomes a space.
    EXPECT_EQ(l.totalLabel, QStringLiteral("Total due"));
    EXPECT_TRUE(l.showLogo);
    EXPECT_FALSE(l.showSku);
    // Tax is on when the key is absent, so this shows that "2" counts as an explicit no and
    // overrides that default.
    EXPECT_FALSE(l.showTax);
    EXPECT_FALSE(l.showBarcode);
    // Either key is enough: show_cashier is false here, and the "yes" of show_cashier_label still
    // turns it on.
    EXPECT_TRUE(l.showCashier);
    EXPECT_EQ(l.subHeadingLines, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(l.invoiceHeading.isEmpty());
    // The text "null" is treated like a missing value.
    EXPECT_TRUE(l.logoUrl.isEmpty());
    EXPECT_EQ(l.dateLabel, QStringLiteral("12.5"));
    EXPECT_TRUE(l.showTime);
    EXPECT_TRUE(l.showPayments);

    l = parse("{}");
    EXPECT_FALSE(l.showState || l.showLandmark || l.showBusinessName || l.showCustomer || l.showCashier);
    EXPECT_TRUE(l.showTax);
    // An empty object is not the same as the default layout: the landmark is off in the first and
    // on in the second.
    EXPECT_TRUE(InvoiceLayout::defaultLayout().showLandmark && InvoiceLayout::defaultLayout().showCity);
    EXPECT_FALSE(InvoiceLayout::defaultLayout().showState);

    // Only a label that is present but blank switches tax off; a missing label or settings that
    // are not an object leave it on.
    EXPECT_FALSE(parse(R"({"common_settings":{"tax_summary_label":"  "}})").showTax);
    EXPECT_TRUE(parse(R"({"common_settings":{"other":1}})").showTax);
    EXPECT_TRUE(parse(R"({"common_settings":{"tax_summary_label":"VAT"}})").showTax);
    EXPECT_TRUE(parse(R"({"common_settings":"x"})").showTax);
    // The design is lowercased, as above, but not trimmed.
    EXPECT_EQ(parse(R"({"design":" slim"})").design, QStringLiteral(" slim"));
}

} // namespace
} // namespace quillomar::test
