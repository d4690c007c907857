/*
 * Turns a stored receipt layout into switches, one-line captions and plain text lines. Both
 * tryParse overloads narrow their input to a JSON object, hand it to fromJson and turn a failure
 * into an empty result. fromJson reads raw text through layoutText, labels through caption and
 * switches through flag and flagOr. Header, sub-heading and footer texts and the captions all pass
 * through htmlToLines, which strips tags first and decodes character references afterwards.
 * Between calls only constants stay alive: the default layout, the reference table and the
 * compiled patterns.
 */
#include "packages/printing/data/models/invoice_layout.h"

#include "utils/error_text.h"
#include "utils/json_fields.h"

#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <exception>

namespace quillomar {

namespace {

using json = nlohmann::json;

// A layout text read leniently; absent, unreadable and the text "null" (which the back-end
// sends for an empty setting) give "".
QString layoutText(const json &object, const char *key)
{
    const QString text = fields::textAt(object, key, fields::Policy::Lenient).value_or(QString());
    return text == QLatin1String("null") ? QString() : text;
}

// The layout editor writes its switches in many forms over the years; any of them that says on
// counts.
constexpr auto kLayoutSwitch = fields::FlagRule::AnyNonZero;

bool flag(const json &object, const char *key)
{
    return fields::flagAt(object, key, kLayoutSwitch);
}

// The fallback stands in only for a missing key; a key that is present decides by its own value,
// even when that value is null.
bool flagOr(const json &object, const char *key, bool fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : fields::flagOf(*it, kLayoutSwitch);
}

// A label has to fit on one line, so the lines of its HTML are joined with blanks: "Total<br>due"
// becomes "Total due".
QString caption(const json &object, const char *key)
{
    return InvoiceLayout::htmlToLines(layoutText(object, key)).join(QLatin1Char(' '));
}

// Decides about tax when the layout has no "show_tax". Without a "common_settings" object or a
// "tax_summary_label" in it, tax is shown; a label that is there but blank hides it.
bool taxShownByDefault(const json &object)
{
    const auto common = object.find("common_settings");
    if (common == object.end() || !common->is_object())
        return true;
    const auto label = common->find("tax_summary_label");
    if (label == common->end())
        return true;
    return !layoutText(*common, "tax_summary_label").trimmed().isEmpty();
}

// Names match in any case, so "&NBSP;" works like "&nbsp;", and both give an ordinary blank. An
// unknown name yields a null text, which decodeReference takes as the sign to leave the reference
// as written.
QString namedReference(const QString &name)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("nbsp"), QStringLiteral(" ")},     {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},       {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},    {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("laquo"), QString(QChar(0x00AB))},
        {QStringLiteral("raquo"), QString(QChar(0x00BB))}, {QStringLiteral("copy"), QString(QChar(0x00A9))},
        {QStringLiteral("reg"), QString(QChar(0x00AE))},
    };
    return table.value(name.toLower());
}

// The character a reference stands for; an empty text removes it, a null text keeps it.
QString decodeReference(const QString &body, const QString &whole)
{
    // Numeric form: "#x41" is read as hexadecimal from its third character and "#65" as decimal
    // from its second; both give "A".
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        qlonglong code = 0;
        if (body.size() > 1 && body.at(1) == QLatin1Char('x'))
            code = body.mid(2).toLongLong(&ok, 16);
        else
            code = body.mid(1).toLongLong(&ok, 10);
        // Digits that do not parse or overflow, zero, and numbers past the last Unicode code point
        // (0x10FFFF) drop the reference. The range check also keeps the cast to char32_t lossless.
        if (!ok || code <= 0 || code >= 0x110000)
            return QString(QLatin1String(""));
        const char32_t point = char32_t(code);
        return QString::fromUcs4(&point, 1);
    }
    const QString character = namedReference(body);
    return character.isNull() ? whole : character;
}

} // namespace

const InvoiceLayout &InvoiceLayout::defaultLayout()
{
    // Built on the first call and shared by reference from then on; initialisation of a local
    // static is thread-safe.
    static const InvoiceLayout layout = [] {
        InvoiceLayout l;
        l.showBusinessName = true;
        l.showLocationName = true;
        l.showLandmark = true;
        l.showCity = true;
        l.showMobileNumber = true;
        l.showTax = true;
        l.showCustomer = true;
        l.showCashier = true;
        l.showTime = true;
        l.showPayments = true;
        return l;
    }();
    return layout;
}

std::optional<InvoiceLayout> InvoiceLayout::tryParse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("null"))
        return std::nullopt;
    // Malformed JSON and an error raised inside fromJson both end in the catch below and give an
    // empty result, with no warning logged here.
    try {
        const json value = json::parse(trimmed.toStdString());
        if (!value.is_object())
            return std::nullopt;
        return fromJson(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<InvoiceLayout> InvoiceLayout::tryParse(const json &value)
{
    try {
        if (value.is_object())
            return fromJson(value);
        // A JSON string may itself hold the encoded layout. The explicit optional selects the text
        // overload, which accepts only an object, so one level of encoding is unwrapped and no
        // more.
        if (value.is_string())
            return tryParse(std::optional<QString>(QString::fromStdString(value.get<std::string>())));
    } catch (const std::exception &) {
        // No layout: the receipt is printed with the standard one.
        warnCurrentError(u"Printing: an invoice layout could not be read");
    }
    return std::nullopt;
}

// Expects an object; both tryParse overloads check that before calling.
InvoiceLayout InvoiceLayout::fromJson(const json &o)
{
    InvoiceLayout l;
    // Lower case matters to ReceiptPaperFormat::resolve, which compares the design exactly with
    // "slim" and "slim2".
    l.design = layoutText(o, "design").toLower();
    l.headerLines = htmlToLines(layoutText(o, "header_text"));
    l.footerLines = htmlToLines(layoutText(o, "footer_text"));
    // The five sub-headings are appended in number order; a blank one adds no line, so the list
    // keeps no trace of which key a line came from.
    for (int n = 1; n <= 5; ++n)
        l.subHeadingLines += htmlToLines(layoutText(o, ("sub_heading_line" + std::to_string(n)).c_str()));
    l.logoUrl = layoutText(o, "logo_url");
    l.invoiceHeading = caption(o, "invoice_heading");
    l.quotationHeading = caption(o, "quotation_heading");
    l.cnHeading = caption(o, "cn_heading");
    l.invoiceNoPrefix = caption(o, "invoice_no_prefix");
    l.quotationNoPrefix = caption(o, "quotation_no_prefix");
    l.cnNoLabel = caption(o, "cn_no_label");
    l.cnAmountLabel = caption(o, "cn_amount_label");
    l.dateLabel = caption(o, "date_label");
    l.customerLabel = caption(o, "customer_label");
    l.cashierLabel = caption(o, "cashier_label");
    l.subTotalLabel = caption(o, "sub_total_label");
    l.discountLabel = caption(o, "discount_label");
    l.taxLabel = caption(o, "tax_label");
    l.totalLabel = caption(o, "total_label");
    l.totalDueLabel = caption(o, "total_due_label");
    l.paidLabel = caption(o, "paid_label");
    l.changeReturnLabel = caption(o, "change_return_label");
    l.tableProductLabel = caption(o, "table_product_label");
    l.tableQtyLabel = caption(o, "table_qty_label");
    l.tableUnitPriceLabel = caption(o, "table_unit_price_label");
    l.tableSubtotalLabel = caption(o, "table_subtotal_label");
    // One switch for the whole address, used for each part that has no key of its own. With
    // "show_address" on and "show_city" off, landmark, state, country and zip code still show and
    // the city does not.
    const bool showAddress = flag(o, "show_address");
    l.showLogo = flag(o, "show_logo");
    l.showBusinessName = flag(o, "show_business_name");
    l.showLocationName = flag(o, "show_location_name");
    l.showLandmark = flagOr(o, "show_landmark", showAddress);
    l.showCity = flagOr(o, "show_city", showAddress);
    l.showState = flagOr(o, "show_state", showAddress);
    l.showCountry = flagOr(o, "show_country", showAddress);
    l.showZipCode = flagOr(o, "show_zip_code", showAddress);
    l.showMobileNumber = flag(o, "show_mobile_number");
    l.showAlternateNumber = flag(o, "show_alternate_number");
    l.showEmail = flag(o, "show_email");
    l.showTax = o.contains("show_tax") ? flag(o, "show_tax") : taxShownByDefault(o);
    l.showCustomer = flag(o, "show_customer");
    // "show_cashier_label" takes precedence whenever it is present, even when it is off;
    // "show_cashier" is consulted only in its absence.
    l.showCashier = o.contains("show_cashier_label") ? flag(o, "show_cashier_label") : flag(o, "show_cashier");
    // Time and payments are shown unless the layout switches them off, matching the defaults in
    // the struct.
    l.showTime = flagOr(o, "show_time", true);
    l.showPayments = flagOr(o, "show_payments", true);
    l.showSku = flag(o, "show_sku");
    l.showBarcode = flag(o, "show_barcode");
    l.showQrCode = flag(o, "show_qr_code");
    return l;
}

// The order of the replacements matters: each step relies on what the earlier ones removed or left
// in place.
QStringList InvoiceLayout::htmlToLines(const QString &input)
{
    if (input.trimmed().isEmpty())
        return {};
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // The back-reference ties the closing tag to the opening one, and the lazy match stops at the
    // first such close, so text between two script blocks survives.
    static const QRegularExpression scripts(QStringLiteral("<\\s*(script|style)[^>]*>.*?<\\s*/\\s*\\1\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaking(
        QStringLiteral("<\\s*br\\s*/?\\s*>|<\\s*/\\s*(p|div|li|tr|h[1-6]|table|ul|ol)\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reference(QStringLiteral("&(#x?[0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}\\r\\f\\v]+"));

    QString text = input;
    // In HTML a source line break is mere spacing, so it becomes a blank. Text without tags keeps
    // its breaks, which then separate the lines.
    if (text.contains(anyTag))
        text.replace(lineBreaks, QStringLiteral(" "));
    // Goes before the general tag removal, which would take away the script tags but leave their
    // contents as printable text.
    text.replace(scripts, QString());
    // Also has to precede the general removal, or the tags that end a line would vanish without
    // leaving a break.
    text.replace(breaking, QStringLiteral("\n"));
    text.replace(anyTag, QString());

    // Decoding waits until the tags are gone, so "&lt;b&gt;" prints as "<b>" instead of being
    // stripped. It is a single pass: "&amp;lt;" ends as "&lt;".
    QString decoded;
    decoded.reserve(text.size());
    qsizetype last = 0;
    auto matches = reference.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Copies the stretch between the previous reference and this one; last is the end of the
        // part already handled.
        decoded += QStringView(text).mid(last, match.capturedStart() - last);
        decoded += decodeReference(match.captured(1), match.captured(0));
        last = match.capturedEnd();
    }
    // The tail after the last reference, or the whole text when there was none.
    decoded += QStringView(text).mid(last);

    QStringList lines;
    // Splitting follows decoding, so "&#10;" also starts a new line.
    for (QString line : decoded.split(QLatin1Char('\n'))) {
        // Collapses blanks only now, so that a no-break space decoded from "&#160;" is caught too;
        // a line made of nothing else ends up empty and is dropped.
        line.replace(blanks, QStringLiteral(" "));
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace quillomar
