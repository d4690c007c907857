#pragma once

// A record's stored form from one field list. The record declares its fields once, in number
// order, as a generic callable (record, visitor) that calls one visitor method per field; the
// two visitors below write the stored form from that list and read it back:
//
//     constexpr auto kLineFields = [](auto &m, auto &v) {
//         v.text(0, m.productId);
//         v.integer(1, m.variationId);
//         v.number(2, m.quantity);
//         ...
//     };
//     void writeRecord(BinaryWriter &w, const Line &r) const { writeStoredFields(w, r, kLineFields); }
//     std::shared_ptr<Line> readRecord(const FieldSet &f) const
//     { return readStoredFields<Line>(f, kLineFields); }
//
// Each method takes the member as the record declares it (optional or not) and reads it back
// with the matching strictness: a member that is never absent is required in the stored form.

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class StoredFieldsWriter {
public:
    explicit StoredFieldsWriter(FieldsWriter &fields) : fields_(fields) {}

    template <typename T>
    void text(int n, const T &member) { fields_.text(std::uint8_t(n), member); }
    template <typename T>
    void integer(int n, const T &member) { fields_.integer(std::uint8_t(n), member); }
    template <typename T>
    void flag(int n, const T &member) { fields_.flag(std::uint8_t(n), member); }
    // Written as a real; read back as a real only.
    template <typename T>
    void real(int n, const T &member) { fields_.real(std::uint8_t(n), member); }
    // Written as a real; read back from a real or an integer.
    template <typename T>
    void realOrInteger(int n, const T &member) { fields_.real(std::uint8_t(n), member); }
    // A whole value is written as an integer, any other as a real; read back from either.
    void number(int n, double member)
    {
        if (isExactWhole(member))
            fields_.integer(std::uint8_t(n), std::int64_t(member));
        else
            fields_.real(std::uint8_t(n), member);
    }
    void number(int n, const std::optional<double> &member)
    {
        if (member)
            number(n, *member);
        else
            fields_.absent(std::uint8_t(n));
    }
    template <typename T>
    void records(int n, const T &member) { fields_.records(std::uint8_t(n), member); }
    void texts(int n, const std::optional<QStringList> &member)
    {
        if (!member) {
            fields_.absent(std::uint8_t(n));
            return;
        }
        BinaryWriter &writer = fields_.field(std::uint8_t(n));
        writer.beginList(std::size_t(member->size()));
        for (const QString &item : *member)
            writer.writeText(item);
    }

    // Whole and within the range where every integer is exact in a double (2^53).
    static bool isExactWhole(double value)
    {
        return std::isfinite(value) && std::trunc(value) == value
            && std::fabs(value) <= 9007199254740992.0;
    }

private:
    FieldsWriter &fields_;
};

class StoredFieldsReader {
public:
    explicit StoredFieldsReader(const FieldSet &fields) : fields_(fields) {}

    void text(int n, QString &member) { member = fields_.text(std::uint8_t(n)); }
    void text(int n, std::optional<QString> &member) { member = fields_.optText(std::uint8_t(n)); }
    void integer(int n, std::int64_t &member) { member = fields_.integer(std::uint8_t(n)); }
    void integer(int n, std::optional<std::int64_t> &member)
    {
        member = fields_.optInteger(std::uint8_t(n));
    }
    void flag(int n, bool &member) { member = fields_.flag(std::uint8_t(n)); }
    void flag(int n, std::optional<bool> &member) { member = fields_.optFlag(std::uint8_t(n)); }
    void real(int n, double &member) { member = fields_.real(std::uint8_t(n)); }
    void real(int n, std::optional<double> &member) { member = fields_.optReal(std::uint8_t(n)); }
    void realOrInteger(int n, double &member) { member = fields_.number(std::uint8_t(n)); }
    void realOrInteger(int n, std::optional<double> &member)
    {
        member = fields_.optNumber(std::uint8_t(n));
    }
    void number(int n, double &member) { member = fields_.number(std::uint8_t(n)); }
    void number(int n, std::optional<double> &member)
    {
        member = fields_.optNumber(std::uint8_t(n));
    }
    template <typename X>
    void records(int n, std::vector<std::shared_ptr<const X>> &member)
    {
        member = fields_.recordList<X>(std::uint8_t(n));
    }
    template <typename X>
    void records(int n, std::optional<std::vector<std::shared_ptr<const X>>> &member)
    {
        member = fields_.optRecordList<X>(std::uint8_t(n));
    }
    void texts(int n, std::optional<QStringList> &member)
    {
        const auto list = fields_.optList(std::uint8_t(n));
        if (!list) {
            member.reset();
            return;
        }
        QStringList out;
        out.reserve(qsizetype(list->size()));
        for (const BoxValue &item : *list) {
            if (item.kind() != BoxValue::Kind::Text)
                FieldSet::fail(std::uint8_t(n), "holds a list element that is not text");
            out.push_back(item.text());
        }
        member = std::move(out);
    }

private:
    const FieldSet &fields_;
};

template <typename R, typename Fields>
void writeStoredFields(BinaryWriter &writer, const R &record, Fields fields)
{
    auto stored = writer.beginFields();
    StoredFieldsWriter visitor(stored);
    fields(record, visitor);
}

template <typename R, typename Fields>
std::shared_ptr<R> readStoredFields(const FieldSet &stored, Fields fields)
{
    auto out = std::make_shared<R>();
    StoredFieldsReader visitor(stored);
    fields(*out, visitor);
    return out;
}

} // namespace quillomar
