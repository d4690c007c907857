#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace quillomar {

// A branch's receipt layout as the back office defines it: which blocks the receipt shows, the
// captions printed instead of the built-in ones, header, sub-heading and footer lines (written
// as HTML in the back office, kept here as plain lines) and a logo. Parsed anew at every print
// from the location's stored "invoice_layout" text.
struct InvoiceLayout {
    QString design; // lower case, not trimmed
    QStringList headerLines;
    QStringList footerLines;
    QStringList subHeadingLines;
    QString logoUrl;
    QString invoiceHeading;
    QString quotationHeading;
    QString cnHeading;
    QString invoiceNoPrefix;
    QString quotationNoPrefix;
    QString cnNoLabel;
    QString cnAmountLabel;
    QString dateLabel;
    QString customerLabel;
    QString cashierLabel;
    QString subTotalLabel;
    QString discountLabel;
    QString taxLabel;
    QString totalLabel;
    QString totalDueLabel;
    QString paidLabel;
    QString changeReturnLabel;
    QString tableProductLabel;
    QString tableQtyLabel;
    QString tableUnitPriceLabel;
    QString tableSubtotalLabel;
    bool showLogo = false;
    bool showBusinessName = false;
    bool showLocationName = false;
    bool showLandmark = false;
    bool showCity = false;
    bool showState = false;
    bool showCountry = false;
    bool showZipCode = false;
    bool showMobileNumber = false;
    bool showAlternateNumber = false;
    bool showEmail = false;
    bool showTax = false;
    bool showCustomer = false;
    bool showCashier = false;
    bool showTime = true;
    bool showPayments = true;
    bool showSku = false;
    bool showBarcode = false;
    bool showQrCode = false;

    // The layout a receipt without one is printed with: business and location names, landmark
    // and city, the location's mobile, tax, customer, cashier, time and payments shown; every
    // label blank; no lines, logo or codes.
    static const InvoiceLayout &defaultLayout();

    // The layout of a stored text: trimmed, "" and "null" give nothing, otherwise it must
    // decode as a JSON object. Never raises.
    static std::optional<InvoiceLayout> tryParse(const std::optional<QString> &text);
    // The same for a value already decoded: an object is read directly, a text as above,
    // anything else gives nothing. Never raises.
    static std::optional<InvoiceLayout> tryParse(const nlohmann::json &value);
    // The layout object read key by key (missing keys take their defaults).
    static InvoiceLayout fromJson(const nlohmann::json &object);

    // The visible lines of back-office HTML: line-breaking tags become line breaks, other tags
    // and script/style blocks go, character references are decoded, blanks are collapsed and
    // empty lines dropped.
    static QStringList htmlToLines(const QString &text);

    bool operator==(const InvoiceLayout &other) const = default;
};

} // namespace quillomar
