#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <variant>

namespace quillomar {

// The key of a box entry: a whole number (the device configuration lives under 0) or a text.
// Keys sort with every whole number before every text, numbers ascending, texts by UTF-16
// code unit; that is the order in which a box lists its entries.
class BoxKey {
public:
    BoxKey(std::uint32_t number) : key_(number) {}
    BoxKey(int number);
    BoxKey(QString text) : key_(std::move(text)) {}
    BoxKey(const char *text) : key_(QString::fromUtf8(text)) {}

    bool isNumber() const { return key_.index() == 0; }
    bool isText() const { return key_.index() == 1; }
    std::uint32_t number() const { return std::get<0>(key_); }
    const QString &text() const { return std::get<1>(key_); }

    // The key as a user would read it (numbers in decimal), for logs and messages.
    QString toDisplayString() const;

    bool operator==(const BoxKey &other) const { return key_ == other.key_; }
    std::strong_ordering operator<=>(const BoxKey &other) const;

private:
    std::variant<std::uint32_t, QString> key_;
};

} // namespace quillomar
