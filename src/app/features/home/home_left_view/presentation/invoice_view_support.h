#pragma once

#include "localization/localization_service.h"
#include "utils/money.h"

#include <QString>
#include <Qt>

#include <cmath>

class QLayout;
class QWidget;

namespace quillomar::invoice_view {

inline QString tr(const char *key)
{
    return translate(QString::fromLatin1(key));
}

inline QString trp(const char *key, const TranslationParams &params)
{
    return translateParams(QString::fromLatin1(key), params);
}

// Money as the invoice panel shows it: the business currency's places, ASCII digits. Line
// values, the subtotal and the total are all at those places, so the rows add up.
QString money(Money value);

// A unit price with the places it carries, at least the currency's (1.125 stays 1.125).
QString unitPrice(Money value);

// A number without decimals when it is whole, else with two or the places it carries (10 gives
// 10, 12.5 gives 12.50, 0.125 gives 0.125).
inline QString wholeOrTwoDecimals(Money value)
{
    return value.isWhole() ? value.text(0) : value.text(2, Money::kPlaces, false);
}
inline QString wholeOrTwoDecimals(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return moneyText(value, 2, Money::kPlaces);
}

// The alignment as the interface's reading direction places it: start and end become left or
// right, fixed, so that a label whose text runs the other way (digits, Latin names in an
// Arabic interface) still stands at the start or end side. Qt::AlignLeft is taken as start.
Qt::Alignment visualAlignment(Qt::Alignment logical);

// Deletes every item and widget of a layout (nested layouts included).
void clearLayout(QLayout *layout);

// The theme's error colour as a style sheet rule for a label.
QString errorTextStyle();

} // namespace quillomar::invoice_view
