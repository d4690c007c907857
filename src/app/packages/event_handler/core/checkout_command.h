#pragma once

#include <QString>

#include <memory>

namespace quillomar {

class SellsRequest; // a stored sale record
using SellsRequestPtr = std::shared_ptr<const SellsRequest>;

class CheckoutCommand;
using CheckoutCommandPtr = std::shared_ptr<const CheckoutCommand>;
template <typename T>
class BusView;
using CheckoutCommandStream = BusView<CheckoutCommandPtr>;

// A checkout command. Commands travel on the event bus next to the application events but
// only reach listeners of the command view. They are objects compared by identity: every
// command is created shared (through create) and posts itself.
class CheckoutCommand : public std::enable_shared_from_this<CheckoutCommand> {
public:
    CheckoutCommand(const CheckoutCommand &) = delete;
    CheckoutCommand &operator=(const CheckoutCommand &) = delete;
    virtual ~CheckoutCommand();

    // Posts this command on the bus and returns at once.
    void fire() const;

    // The command view of the bus, created once and shared by all listeners.
    static CheckoutCommandStream &stream();

protected:
    // Only the kinds below create commands, and only through their create functions.
    struct PassKey {
        explicit PassKey() = default;
    };
    CheckoutCommand() = default;
};

// Sell the open invoice on credit to the selected customer.
class CreditSaleCommand final : public CheckoutCommand {
public:
    static std::shared_ptr<const CreditSaleCommand> create(QString note);
    CreditSaleCommand(PassKey, QString note) : note_(std::move(note)) {}
    // As entered in the credit-sale note dialog.
    const QString &note() const { return note_; }

private:
    QString note_;
};

// Suspend the open invoice.
class SuspendSaleCommand final : public CheckoutCommand {
public:
    static std::shared_ptr<const SuspendSaleCommand> create(QString note);
    SuspendSaleCommand(PassKey, QString note) : note_(std::move(note)) {}
    // As entered in the suspend dialog.
    const QString &note() const { return note_; }

private:
    QString note_;
};

// Save the open invoice as a quotation. There is one constant instance.
class QuotationCommand final : public CheckoutCommand {
public:
    static const std::shared_ptr<const QuotationCommand> &instance();
    explicit QuotationCommand(PassKey) {}
};

// Reopen this suspended sale in the invoice.
class ResumeSuspendedSaleCommand final : public CheckoutCommand {
public:
    // The sale must be present (std::invalid_argument otherwise).
    static std::shared_ptr<const ResumeSuspendedSaleCommand> create(SellsRequestPtr sale);
    ResumeSuspendedSaleCommand(PassKey, SellsRequestPtr sale) : sale_(std::move(sale)) {}
    const SellsRequestPtr &sale() const { return sale_; }

private:
    SellsRequestPtr sale_;
};

} // namespace quillomar
