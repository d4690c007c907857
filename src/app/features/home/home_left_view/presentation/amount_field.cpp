/*
 * Builds a labelled input as a column of label, edit row and help line, and picks the input filter
 * from the requested kind during construction. The text lives in the line edit alone, and the
 * accessors read and write it there. Suffix and help start hidden and show once they are given
 * non-empty text. The limit of decimals can be replaced later without rewriting the text.
 */
#include "features/home/home_left_view/presentation/amount_field.h"

#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "utils/decimal_input_filter.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Whole numbers: every unit that is not a digit is dropped.
const NormalizedDecimalFormatter &wholeNumberFilter()
{
    static const NormalizedDecimalFormatter formatter(0, true);
    return formatter;
}

// One formatter serves the amount fields as they are built; setMaxDecimals gives a field a
// formatter of its own instead of changing this one.
const NormalizedDecimalFormatter &amountFilter()
{
    static const NormalizedDecimalFormatter formatter;
    return formatter;
}

} // namespace

AmountField::AmountField(const QString &key, const QString &labelKey, Kind kind, QWidget *parent)
    : QWidget(parent)
{
    // Object names derive from the key: "price" names the edit itself "price" and its label
    // "price_label".
    setObjectName(key + QStringLiteral("_field"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_ = new QLabel(this);
    label_->setObjectName(key + QStringLiteral("_label"));
    WidgetStyle::setFont(label_, widget_metrics::kLabel, 500);
    column->addWidget(label_);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(key);
    edit_->setMinimumHeight(48);
    // Kind::text matches neither branch, so such an edit gets no filter and no input hint.
    if (kind == Kind::amount) {
        installDecimalInputFilter(edit_, amountFilter());
        edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    } else if (kind == Kind::wholeNumber) {
        installDecimalInputFilter(edit_, wholeNumberFilter());
        edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    row->addWidget(edit_, 1);
    suffix_ = new QLabel(this);
    suffix_->setObjectName(key + QStringLiteral("_suffix"));
    suffix_->hide();
    row->addWidget(suffix_);
    column->addLayout(row);

    helper_ = new QLabel(this);
    helper_->setObjectName(key + QStringLiteral("_helper"));
    helper_->setWordWrap(true);
    WidgetStyle::setFont(helper_, widget_metrics::kBodySmall);
    followTheme(helper_, [helper = helper_] {
        WidgetStyle::setTextColour(helper, WidgetStyle::colors().onSurfaceVariant);
    });
    helper_->hide();
    column->addWidget(helper_);
    setLabelKey(labelKey);
}

QString AmountField::text() const
{
    return edit_->text();
}

void AmountField::setText(const QString &text)
{
    edit_->setText(text);
}

void AmountField::setLabelKey(const QString &labelKey)
{
    label_->setText(translate(labelKey));
    edit_->setAccessibleName(label_->text());
}

void AmountField::setSuffix(const QString &suffix)
{
    suffix_->setText(suffix);
    suffix_->setVisible(!suffix.isEmpty());
}

void AmountField::setMaxDecimals(std::optional<int> places)
{
    if (places == maxDecimals_)
        return;
    maxDecimals_ = places;
    // Fetched before the new filter goes in, because QLineEdit does not delete a validator it
    // replaces; the old one is deleted only after the swap.
    const QValidator *old = edit_->validator();
    installDecimalInputFilter(edit_, NormalizedDecimalFormatter(places));
    delete old;
}

void AmountField::setHelper(const QString &helper)
{
    // At most three lines of help.
    const QStringList lines = helper.split(QLatin1Char('\n'));
    // Four lines "a", "b", "c", "d" show as "a", "b", "c"; the rest is dropped, also from what
    // helper() returns.
    helper_->setText(lines.mid(0, 3).join(QLatin1Char('\n')));
    helper_->setVisible(!helper.isEmpty());
}

QString AmountField::helper() const
{
    // isHidden() reports only an explicit hide, so the text is returned even before the
    // surrounding dialog is on screen.
    return helper_->isHidden() ? QString() : helper_->text();
}

} // namespace quillomar
