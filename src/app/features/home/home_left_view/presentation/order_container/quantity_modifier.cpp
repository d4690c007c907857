/*
 * Draws a cart line's quantity stepper and turns typing and button presses into accepted
 * quantities. Text passes through a validator that keeps ASCII digits as it is edited, but the
 * number is checked only when it is submitted. Enter, loss of focus, an outside press and both
 * buttons lead to the same submit step, which either commits a number or puts the current one
 * back. The callback runs only when a commit changes the stored quantity, so submitting the same
 * text twice reports once.
 */
#include "features/home/home_left_view/presentation/order_container/quantity_modifier.h"

#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace quillomar {

namespace {

// Gives the ASCII digit for a character of three digit ranges, by its distance from the range's
// zero: U+0665 is 5 past U+0660 and becomes '5'. Other characters, digits of further scripts
// included, give nothing.
std::optional<QChar> asciiDigitOf(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return ch;
    if (u >= 0x0660 && u <= 0x0669)
        return QChar(u'0' + (u - 0x0660));
    if (u >= 0x06F0 && u <= 0x06F9)
        return QChar(u'0' + (u - 0x06F0));
    return std::nullopt;
}

// Finds where a cursor lands once non-digits are gone by counting the digits kept before it:
// position 3 in "1a2" becomes 2. The clamp keeps a position outside the text within its ends.
int mappedPosition(const QString &raw, int position)
{
    const int cut = std::clamp(position, 0, static_cast<int>(raw.size()));
    return static_cast<int>(QuantityDigitsFormatter::normalize(raw.left(cut)).size());
}

// The bordered, rounded box of the stepper, painted in the theme's outline colour as it draws.
class QuantityBox : public QWidget {
public:
    explicit QuantityBox(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("quantity_box")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(WidgetStyle::colors().outline, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the widget instead of cutting off its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

QString QuantityDigitsFormatter::normalize(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar ch : text) {
        if (const auto digit = asciiDigitOf(ch))
            digits.append(*digit);
    }
    return digits;
}

TextEditingValue QuantityDigitsFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    const QString digits = normalize(newValue.text);
    if (digits == newValue.text)
        return newValue;
    TextEditingValue out;
    out.text = digits;
    // A negative offset means there is no selection to map, so the cursor goes to the end of the
    // digits.
    if (newValue.selection.baseOffset < 0 || newValue.selection.extentOffset < 0) {
        out.selection = TextSelection::collapsed(static_cast<int>(digits.size()));
        return out;
    }
    // Both ends are mapped against the unfiltered text: with 2 to 4 selected in "1a2b3" they
    // become 1 and 2, which still selects the "2". A backward selection comes out in ascending
    // order.
    const int base = mappedPosition(newValue.text, newValue.selection.baseOffset);
    const int extent = mappedPosition(newValue.text, newValue.selection.extentOffset);
    out.selection = {std::min(base, extent), std::max(base, extent)};
    return out;
}

std::optional<std::int64_t> QuantityDigitsFormatter::readQuantity(const QString &text)
{
    // Leading zeros are accepted, so "007" reads as 7; no quantity limits are applied here.
    const QString digits = normalize(text);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

QValidator::State QuantityDigitsValidator::validate(QString &input, int &pos) const
{
    TextEditingValue edited{input, TextSelection::collapsed(pos), TextRange::empty()};
    const TextEditingValue out = QuantityDigitsFormatter::formatEditUpdate({}, edited);
    input = out.text;
    pos = out.selection.extentOffset;
    // Empty text and "0" are acceptable too, because QLineEdit emits returnPressed only for
    // acceptable input and _onSubmitted has to run to restore the quantity.
    return Acceptable;
}

QuantityModifier::QuantityModifier(std::int64_t quantity, std::function<void(std::int64_t)> onQuantityChanged,
                                   std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , given_(quantity)
    , quantity_(quantity)
    , onQuantityChanged_(std::move(onQuantityChanged))
    , onRemove_(std::move(onRemove))
{
    setObjectName(QStringLiteral("quantity_modifier"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QuantityBox(this);
    box->setMinimumHeight(48);
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    minus_ = new QToolButton(box);
    minus_->setObjectName(QStringLiteral("quantity_decrease"));
    minus_->setText(QStringLiteral("\u2212"));
    minus_->setFixedSize(48, 48);
    minus_->setAutoRaise(true);
    plus_ = new QToolButton(box);
    plus_->setObjectName(QStringLiteral("quantity_increase"));
    plus_->setText(QStringLiteral("+"));
    plus_->setFixedSize(48, 48);
    plus_->setAutoRaise(true);
    WidgetStyle::setFont(minus_, 20, 600);
    WidgetStyle::setFont(plus_, 20, 600);

    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("quantity_input"));
    field_->setAlignment(Qt::AlignCenter);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->setValidator(new QuantityDigitsValidator(field_));
    field_->setMinimumWidth(40);
    field_->setText(QString::number(quantity_));
    field_->installEventFilter(this);

    row->addWidget(minus_);
    row->addWidget(field_, 1);
    row->addWidget(plus_);

    connect(minus_, &QToolButton::clicked, this, [this] { _decrease(); });
    connect(plus_, &QToolButton::clicked, this, [this] { _increase(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { _onSubmitted(field_->text()); });
    // Comes last because it writes to both buttons and the field, which must exist by now.
    retranslate();
}

QuantityModifier::~QuantityModifier()
{
    watchOutsidePresses(false);
}

void QuantityModifier::retranslate()
{
    const QString label = invoice_view::tr("quantity");
    minus_->setToolTip(label + QStringLiteral(" \u2212"));
    plus_->setToolTip(label + QStringLiteral(" +"));
    field_->setAccessibleName(label);
}

void QuantityModifier::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Compares with the last value given by the owner, not with the current quantity: if 3 was given
// and the user has gone to 4, a redraw still passing 3 leaves the 4 in place. The callback is not
// run, so an owner passing back a reported value starts no loop.
void QuantityModifier::setGivenQuantity(std::int64_t quantity)
{
    if (quantity == given_)
        return;
    given_ = quantity;
    quantity_ = quantity;
    _setText(QString::number(quantity));
}

void QuantityModifier::_setText(const QString &text)
{
    if (field_->text() == text)
        return;
    field_->setText(text);
    field_->setCursorPosition(static_cast<int>(text.size()));
}

// The text is rewritten even when the number is unchanged, which turns "007" into "7" without a
// report. The new quantity is stored before the callback, so code called from there already reads
// it.
void QuantityModifier::_commit(std::int64_t quantity)
{
    _setText(QString::number(quantity));
    if (quantity != quantity_) {
        quantity_ = quantity;
        if (onQuantityChanged_)
            onQuantityChanged_(quantity);
    }
}

// Large but readable numbers are capped, so 1000000 becomes 999999; zero, empty text and numbers
// beyond 64 bits restore the current quantity.
void QuantityModifier::_onSubmitted(const QString &text)
{
    const auto value = QuantityDigitsFormatter::readQuantity(text);
    if (value && *value >= kMinQuantity)
        _commit(std::min(*value, kMaxQuantity));
    else
        _setText(QString::number(quantity_));
}

void QuantityModifier::_commitPendingText()
{
    if (field_->text() != QString::number(quantity_))
        _onSubmitted(field_->text());
}

void QuantityModifier::_increase()
{
    // Pressing a tool button does not take the focus from the field, so typed digits may still be
    // pending: with "25" typed over 3, plus reports 25 and then 26.
    _commitPendingText();
    if (quantity_ < kMaxQuantity)
        _commit(quantity_ + 1);
}

void QuantityModifier::_decrease()
{
    // The typed number decides between lowering and removal: with "1" typed over 5, minus first
    // reports 1 and then asks for removal.
    _commitPendingText();
    if (quantity_ > kMinQuantity)
        _commit(quantity_ - 1);
    else if (onRemove_)
        onRemove_();
}

// The application-wide filter sees every event of the GUI thread, so it is installed only while
// the field has the focus. The flag makes repeated calls harmless.
void QuantityModifier::watchOutsidePresses(bool on)
{
    if (on == watching_)
        return;
    watching_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool QuantityModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) {
            watchOutsidePresses(true);
        } else if (event->type() == QEvent::FocusOut) {
            watchOutsidePresses(false);
            // While the application filter is on, this event can arrive twice, once through each
            // filter; the second pass finds the text already settled.
            _commitPendingText();
        }
        return false;
    }
    // A press outside the field while it has the focus takes the typed digits and the focus.
    if (event->type() == QEvent::MouseButtonPress && field_->hasFocus()) {
        // The application filter also receives events for objects that are not widgets, such as
        // windows; the cast leaves those out.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != field_ && !field_->isAncestorOf(widget)) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!field_->rect().contains(field_->mapFromGlobal(global))) {
                // The buttons take the pending text themselves before they act.
                if (widget != minus_ && widget != plus_) {
                    _commitPendingText();
                    field_->clearFocus();
                }
            }
        }
    }
    // Nothing is swallowed, so the outside press still reaches the widget it was meant for.
    return false;
}

} // namespace quillomar
