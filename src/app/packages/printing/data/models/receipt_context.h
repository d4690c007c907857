#pragma once

#include "packages/printing/data/models/invoice_layout.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillomar {

class BusinessLocation;

// Trimmed; an absent text and the text "null" (after trimming) give the empty text. The one
// cleaning rule of every text a receipt takes from a stored record.
QString cleanReceiptText(const std::optional<QString> &text);

// What a receipt needs beyond the stored sale or return, gathered once per print.
class ReceiptContext {
public:
    ReceiptContext(QString businessName, std::shared_ptr<const BusinessLocation> location, QString cashierName);

    const QString &businessName() const { return businessName_; }
    const std::shared_ptr<const BusinessLocation> &location() const { return location_; }
    const QString &cashierName() const { return cashierName_; }

    // The location's texts, cleaned; empty without a location.
    QString locationName() const;
    QString mobile() const;
    QString alternateNumber() const;
    QString email() const;
    // The location's layout (parsed at every call); absent without a location.
    std::optional<InvoiceLayout> layout() const;
    // At most two lines: the landmark, then city, state, zip code and country joined with ", ",
    // each as the layout (the default one when none) shows them; empty lines are left out.
    QStringList addressLines(const std::optional<InvoiceLayout> &layout) const;

private:
    QString businessName_;
    std::shared_ptr<const BusinessLocation> location_;
    QString cashierName_;
};

} // namespace quillomar
