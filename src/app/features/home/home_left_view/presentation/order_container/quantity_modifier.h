#pragma once

#include "utils/normalized_decimal_formatter.h"

#include <QValidator>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace quillomar {

// The input filter of the quantity field: ASCII, Arabic-Indic and extended Arabic-Indic digits
// become ASCII digits and every other character is dropped.
class QuantityDigitsFormatter {
public:
    static QString normalize(const QString &text);
    // The edit with its text reduced to digits and its selection mapped onto the kept digits.
    static TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue);
    // The digits-only text read as a whole number; nothing when empty or too large to read.
    static std::optional<std::int64_t> readQuantity(const QString &text);
};

// Puts the quantity filter on a line edit: every edit is rewritten to its digits with the
// cursor kept at the same digit.
class QuantityDigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The quantity control of a cart line: minus, a digit field and plus. It keeps its own copy of
// the quantity (1 to 999,999), reports every accepted new quantity and asks for the line's
// removal when minus is pressed at 1. Typed digits are taken on Enter, on leaving the field,
// on a press outside it and before either button acts.
class QuantityModifier : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t kMinQuantity = 1;
    static constexpr std::int64_t kMaxQuantity = 999999;

    QuantityModifier(std::int64_t quantity, std::function<void(std::int64_t)> onQuantityChanged,
                     std::function<void()> onRemove, QWidget *parent = nullptr);
    ~QuantityModifier() override;

    std::int64_t quantity() const { return quantity_; }
    // The owner's quantity on a later draw: a different one replaces the current quantity and
    // the field's text; the same one leaves text being typed alone.
    void setGivenQuantity(std::int64_t quantity);

    QLineEdit *field() const { return field_; }

    void _increase();
    void _decrease();
    void _onSubmitted(const QString &text);
    void _commitPendingText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _commit(std::int64_t quantity);
    void _setText(const QString &text);
    void retranslate();
    void watchOutsidePresses(bool on);

    std::int64_t given_;
    std::int64_t quantity_;
    std::function<void(std::int64_t)> onQuantityChanged_;
    std::function<void()> onRemove_;
    QToolButton *minus_ = nullptr;
    QToolButton *plus_ = nullptr;
    QLineEdit *field_ = nullptr;
    bool watching_ = false;
};

} // namespace quillomar
