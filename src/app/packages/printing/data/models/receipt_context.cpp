/*
 * Turns the stored business location into cleaned receipt texts, where a missing location, a
 * missing value and the stored word "null" all end as empty text, so a caller need only test for
 * emptiness.
 */
#include "packages/printing/data/models/receipt_context.h"

#include "features/business_locations/business_locations.h"

namespace quillomar {

QString cleanReceiptText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const QString trimmed = text->trimmed();
    // The comparison is exact and comes after the trimming, so " null " is dropped while "Null" is
    // kept.
    return trimmed == QStringLiteral("null") ? QString() : trimmed;
}

ReceiptContext::ReceiptContext(QString businessName, std::shared_ptr<const BusinessLocation> location,
                               QString cashierName)
    : businessName_(std::move(businessName)), location_(std::move(location)), cashierName_(std::move(cashierName))
{
}

QString ReceiptContext::locationName() const
{
    return location_ ? cleanReceiptText(location_->name) : QString();
}

QString ReceiptContext::mobile() const
{
    return location_ ? cleanReceiptText(location_->mobile) : QString();
}

QString ReceiptContext::alternateNumber() const
{
    return location_ ? cleanReceiptText(location_->alternateNumber) : QString();
}

QString ReceiptContext::email() const
{
    return location_ ? cleanReceiptText(location_->email) : QString();
}

std::optional<InvoiceLayout> ReceiptContext::layout() const
{
    return location_ ? InvoiceLayout::tryParse(location_->invoiceLayout) : std::nullopt;
}

QStringList ReceiptContext::addressLines(const std::optional<InvoiceLayout> &layout) const
{
    if (!location_)
        return {};
    const InvoiceLayout &shown = layout ? *layout : InvoiceLayout::defaultLayout();
    QStringList lines;
    if (shown.showLandmark)
        lines << cleanReceiptText(location_->landmark);
    QStringList parts;
    // The order of the entries is the order on paper, and the pointers spare copying the optional
    // texts.
    const std::pair<bool, const std::optional<QString> *> places[] = {
        {shown.showCity, &location_->city},
        {shown.showState, &location_->state},
        {shown.showZipCode, &location_->zipCode},
        {shown.showCountry, &location_->country},
    };
    for (const auto &[shownHere, value] : places) {
        if (!shownHere)
            continue;
        // An empty place is skipped so that no doubled comma appears: city "Lyon", no state, zip
        // code "69001" and country "France" give "Lyon, 69001, France".
        const QString text = cleanReceiptText(*value);
        if (!text.isEmpty())
            parts << text;
    }
    lines << parts.join(QStringLiteral(", "));
    // A null QString equals an empty one, so this drops both a blank landmark and a place line
    // that joined to nothing.
    lines.removeAll(QString());
    return lines;
}

} // namespace quillomar
