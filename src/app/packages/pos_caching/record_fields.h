#pragma once

// Every record's fields, declared once. Only the records' own .cpp files include this header:
// it pulls in the JSON library and the stored-form codec.
//
// A record lists its fields once, in stored-number order, in a generic lambda that calls a
// visitor per field (its stored number, its JSON key, the member); the visitors below then
// read the back-end JSON, write the JSON form, write the stored form and read it back from that
// one list:
//
//     constexpr auto kUnitFields = [](auto &m, auto &v) {
//         v.integer(1, "id", m.id);
//         v.text(2, "business_id", m.businessId, TextRule::AlwaysText);
//         ...
//     };
//
// The visitor method says how a field is kept; the member's type (optional or not) says
// whether it may be absent. The JSON readers are the reader kit's (utils/json_fields.h) with
// its Required and Optional policies: a value that breaks a field's rule raises
// RecordParseError naming the record and the key. A record uses the JSON visitors only where its JSON form is the
// list itself; the stored visitors serve every record.

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "utils/backend_value.h"
#include "utils/json_fields.h"
#include "utils/money.h"
#include "utils/whole_or_real.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillomar::fields {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// How one JSON key becomes a text field (and, in the stored form, whether any stored scalar
// reads back as its text or only a stored text does). A field list that names no rule means
// StringOnly.
enum class TextRule {
    ValueText,      // a string unchanged, other values as their text form; missing or null: absent
    AlwaysText,     // as ValueText, but missing or null gives the four-letter text "null"
    TextOrEmpty,    // as ValueText, but missing or null gives the empty text
    StringOnly,     // a JSON string, or missing/null for absent; any other value fails
    StringRequired, // a JSON string; anything else, missing and null included, fails
    // As ValueText from the back-end, but the stored form holds texts only: any other stored
    // value is damage (the other rules but StringOnly read any stored scalar as its text).
    ValueTextStoredAsText,
};

void requireObject(const Json &value, const char *record);

// presentMember (utils/json_fields.h) from a reader that requires an object.
const Json *presentMember(const Json &object, std::string_view key, const char *record);
// Fails naming the record and the key when value is nested deeper than kMaxValueNesting: a
// value a record keeps as it is gets copied, compared and stored, each walking every level.
void requireShallow(const Json &value, const char *record, std::string_view key);

// The value under the key, null included; nullptr when missing. Requires an object.
const Json *member(const Json &object, std::string_view key, const char *record);

// The readers below require object to be a JSON object and raise RecordParseError naming the
// record and the key when the value breaks the rule.
std::optional<QString> readText(const Json &object, std::string_view key, TextRule rule,
                                const char *record);
// A JSON string that must be there.
QString readRequiredText(const Json &object, std::string_view key, const char *record);
// A JSON integer within the 64-bit range; nothing for any other value (9.0 and "9" included).
std::optional<std::int64_t> jsonInteger(const Json &value);
// A JSON integer or null (missing counts as null); anything else fails.
std::optional<std::int64_t> readWholeNumber(const Json &object, std::string_view key,
                                            const char *record);
// A JSON integer; anything else, missing and null included, fails.
std::int64_t readInteger(const Json &object, std::string_view key, const char *record);
// A JSON number with a whole value within 64 bits (7 and 7.0, never 7.5 or 1e22), or null
// (missing counts as null); anything else fails.
std::optional<std::int64_t> readWholeValue(const Json &object, std::string_view key,
                                           const char *record);

using quillomar::parseWholeNumber;
using quillomar::textOrNull;
using quillomar::wholeOrNull;

// An amount on the wire as the JSON real it always was: the double that spells it (12.5, 3.0).
inline OrderedJson moneyJson(Money amount)
{
    return amount.toDouble();
}

// An amount kept as decimal text (a sale's total): its shortest decimal text, a whole amount
// with one decimal zero ("100.0", "12.5", "0.125"), the one form it is stored and sent in.
inline QString decimalAmountText(Money amount)
{
    return amount.text(1, Money::kPlaces, false);
}

// A stored real read as an amount by the stored-value constructor (quillomar::storedMoney: the
// amount its shortest text spells, rounded at four places, as an older build kept unit prices
// worked out with more). Raises a DecodeError naming the field for a value that is no amount
// (not finite, or beyond the exact range).
Money storedMoney(std::uint8_t number, double stored);
std::optional<Money> storedMoney(std::uint8_t number, const std::optional<double> &stored);

// Sets json[key] to a present value (a text as a JSON string, a list of texts as an array);
// leaves the key out when the value is absent. For upload forms that omit what is not known.
template <typename T>
void putPresent(OrderedJson &json, const char *key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>) {
        json[key] = value->toStdString();
    } else if constexpr (std::is_same_v<T, Money>) {
        json[key] = moneyJson(*value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        OrderedJson list = OrderedJson::array();
        for (const QString &item : *value)
            list.push_back(item.toStdString());
        json[key] = std::move(list);
    } else {
        json[key] = *value;
    }
}

template <typename X>
OrderedJson recordListJson(const std::vector<std::shared_ptr<const X>> &list)
{
    OrderedJson array = OrderedJson::array();
    for (const auto &element : list)
        array.push_back(element ? element->toJson() : OrderedJson());
    return array;
}

// The text form of a stored scalar (a text as it is, a number as the back-end's text form, a
// flag as "true"/"false", a list or map as compact JSON); nothing when absent. A nested
// record is a DecodeError.
std::optional<QString> storedText(const FieldSet &fields, std::uint8_t number);
// A stored value as JSON; null when absent.
Json storedJson(const FieldSet &fields, std::uint8_t number);
// A stored list of texts; nothing when absent. Any element but a text is a DecodeError.
std::optional<QStringList> storedTexts(const FieldSet &fields, std::uint8_t number);

// A stored integer or real as it was stored; nothing when absent. Any other value is a
// DecodeError. With Money, a stored real must be an amount (storedMoney).
std::optional<WholeOrReal<double>> storedWholeOrReal(const FieldSet &fields, std::uint8_t number);
template <typename Real>
std::optional<WholeOrReal<Real>> storedWholeOrReal(const FieldSet &fields, std::uint8_t number)
{
    const std::optional<WholeOrReal<double>> stored = storedWholeOrReal(fields, number);
    if constexpr (std::is_same_v<Real, double>) {
        return stored;
    } else {
        if (!stored)
            return std::nullopt;
        if (const auto whole = stored->whole())
            return WholeOrReal<Real>(*whole);
        return WholeOrReal<Real>(storedMoney(number, *stored->real()));
    }
}
// The JSON form: an integer for a whole number, a real otherwise (an amount as the double that
// spells it); null when absent.
template <typename Real>
OrderedJson wholeOrRealJson(const std::optional<WholeOrReal<Real>> &number)
{
    if (!number)
        return nullptr;
    if (const auto whole = number->whole())
        return *whole;
    return number->toDouble();
}

// Whole and within the range where every integer is exact in a double (2^53).
inline bool isExactWhole(double value)
{
    return std::isfinite(value) && std::trunc(value) == value
        && std::fabs(value) <= 9007199254740992.0;
}

// Records nest inside records of their own kind (sub-categories, base units, modifier sets).
// Readers hold one guard per level, so a hostile reply cannot exhaust the stack, and nothing
// is read that the box database could not store.
class NestingGuard {
public:
    explicit NestingGuard(const char *record);
    ~NestingGuard();
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
};

// ---- visitors -------------------------------------------------------------------------------

class JsonFieldReader {
public:
    JsonFieldReader(const Json &object, const char *record);
    ~JsonFieldReader();
    JsonFieldReader(const JsonFieldReader &) = delete;
    JsonFieldReader &operator=(const JsonFieldReader &) = delete;

    void text(int, const char *key, std::optional<QString> &member,
              TextRule rule = TextRule::StringOnly, const char * = nullptr)
    {
        member = readText(object_, key, rule, record_);
    }
    // Only with the rules that never give an absent value.
    void text(int, const char *key, QString &member, TextRule rule = TextRule::StringOnly,
              const char * = nullptr)
    {
        member = readText(object_, key, rule, record_).value_or(QString());
    }
    void integer(int, const char *key, std::optional<std::int64_t> &member)
    {
        member = readWholeNumber(object_, key, record_);
    }
    void integer(int, const char *key, std::int64_t &member)
    {
        member = readInteger(object_, key, record_);
    }
    void any(int, const char *key, Json &member)
    {
        const Json *value = shallowMember(key);
        member = value ? *value : Json();
    }
    void values(int, const char *key, Json &member)
    {
        const Json *value = shallowMember(key);
        if (value && !value->is_array())
            fail(record_, key, "must be a list");
        member = value ? *value : Json();
    }
    // A list of any values that must be there (null is not a list).
    void requiredValues(int, const char *key, Json &member)
    {
        const Json *value = shallowMember(key);
        if (!value || !value->is_array())
            fail(record_, key, value ? "must be a list" : "is missing");
        member = *value;
    }
    template <typename X>
    void records(int, const char *key,
                 std::optional<std::vector<std::shared_ptr<const X>>> &member)
    {
        const Json *value = presentMember(object_, key);
        if (!value) {
            member.reset();
            return;
        }
        if (!value->is_array())
            fail(record_, key, "must be a list");
        std::vector<std::shared_ptr<const X>> list;
        list.reserve(value->size());
        for (const auto &element : *value) {
            if (!element.is_object())
                fail(record_, key, "must hold objects only");
            list.push_back(X::fromJson(element));
        }
        member = std::move(list);
    }
    template <typename X>
    void record(int, const char *key, std::shared_ptr<const X> &member)
    {
        const Json *value = presentMember(object_, key);
        if (!value) {
            member.reset();
            return;
        }
        if (!value->is_object())
            fail(record_, key, "must be an object");
        member = X::fromJson(*value);
    }

private:
    // A value kept as it is: copying, comparing and storing it all walk it, so it may not be
    // nested deeper than the box database stores it, below the records that hold it.
    const Json *shallowMember(const char *key) const;

    const Json &object_;
    const char *record_;
};

class JsonFieldWriter {
public:
    // With omitAbsentLists, an absent record list leaves its key out instead of writing null.
    explicit JsonFieldWriter(OrderedJson &out, bool omitAbsentLists = false)
        : out_(out), omitAbsentLists_(omitAbsentLists)
    {
    }

    void text(int, const char *key, const std::optional<QString> &member,
              TextRule = TextRule::StringOnly, const char *writeKey = nullptr)
    {
        out_[writeKey ? writeKey : key] = textOrNull(member);
    }
    void text(int, const char *key, const QString &member, TextRule = TextRule::StringOnly,
              const char *writeKey = nullptr)
    {
        out_[writeKey ? writeKey : key] = member.toStdString();
    }
    void integer(int, const char *key, const std::optional<std::int64_t> &member)
    {
        out_[key] = wholeOrNull(member);
    }
    void integer(int, const char *key, std::int64_t member) { out_[key] = member; }
    void any(int, const char *key, const Json &member) { out_[key] = OrderedJson(member); }
    void values(int, const char *key, const Json &member) { out_[key] = OrderedJson(member); }
    void requiredValues(int, const char *key, const Json &member)
    {
        out_[key] = OrderedJson(member);
    }
    template <typename X>
    void records(int, const char *key,
                 const std::optional<std::vector<std::shared_ptr<const X>>> &member)
    {
        if (member)
            out_[key] = recordListJson(*member);
        else if (!omitAbsentLists_)
            out_[key] = nullptr;
    }
    template <typename X>
    void record(int, const char *key, const std::shared_ptr<const X> &member)
    {
        out_[key] = member ? member->toJson() : OrderedJson();
    }

private:
    OrderedJson &out_;
    bool omitAbsentLists_;
};

class StoredFieldWriter {
public:
    explicit StoredFieldWriter(FieldsWriter &fields) : fields_(fields) {}

    void text(int number, const char *, const std::optional<QString> &member,
              TextRule = TextRule::StringOnly, const char * = nullptr)
    {
        fields_.text(std::uint8_t(number), member);
    }
    void text(int number, const char *, const QString &member, TextRule = TextRule::StringOnly,
              const char * = nullptr)
    {
        fields_.text(std::uint8_t(number), member);
    }
    template <typename T>
    void integer(int number, const char *, const T &member)
    {
        fields_.integer(std::uint8_t(number), member);
    }
    template <typename T>
    void flag(int number, const char *, const T &member)
    {
        fields_.flag(std::uint8_t(number), member);
    }
    // A member that is never absent but may be missing from older stored forms: read back
    // as the fallback then.
    void flag(int number, const char *, bool member, bool /*fallback*/)
    {
        fields_.flag(std::uint8_t(number), member);
    }
    void integer(int number, const char *, int member, int /*fallback*/)
    {
        fields_.integer(std::uint8_t(number), member);
    }
    // Written as a real; read back as a real only.
    template <typename T>
    void real(int number, const char *, const T &member)
    {
        fields_.real(std::uint8_t(number), member);
    }
    // Written as a real; read back from a real or an integer.
    template <typename T>
    void realOrInteger(int number, const char *, const T &member)
    {
        fields_.real(std::uint8_t(number), member);
    }
    // A whole value is written as an integer, any other as a real; read back from either.
    void number(int number, const char *, double member)
    {
        if (isExactWhole(member))
            fields_.integer(std::uint8_t(number), std::int64_t(member));
        else
            fields_.real(std::uint8_t(number), member);
    }
    void number(int number, const char *key, const std::optional<double> &member)
    {
        if (member)
            this->number(number, key, *member);
        else
            fields_.absent(std::uint8_t(number));
    }
    // Amounts keep the stored form of the number kind that holds them: the double that spells
    // the amount, as a real (real, realOrInteger) or as a whole number when it has no fraction
    // (number).
    void real(int number, const char *, Money member) { fields_.real(std::uint8_t(number), member.toDouble()); }
    void real(int number, const char *key, const std::optional<Money> &member)
    {
        if (member)
            real(number, key, *member);
        else
            fields_.absent(std::uint8_t(number));
    }
    void realOrInteger(int number, const char *key, Money member) { real(number, key, member); }
    void realOrInteger(int number, const char *key, const std::optional<Money> &member)
    {
        real(number, key, member);
    }
    void number(int number, const char *key, Money member) { this->number(number, key, member.toDouble()); }
    void number(int number, const char *key, const std::optional<Money> &member)
    {
        if (member)
            this->number(number, key, *member);
        else
            fields_.absent(std::uint8_t(number));
    }
    // An amount stored as its decimal text (decimalAmountText).
    void decimalText(int number, const char *, const std::optional<Money> &member)
    {
        fields_.text(std::uint8_t(number),
                     member ? std::optional<QString>(decimalAmountText(*member)) : std::nullopt);
    }
    void texts(int number, const char *, const std::optional<QStringList> &member)
    {
        if (!member) {
            fields_.absent(std::uint8_t(number));
            return;
        }
        BinaryWriter &writer = fields_.field(std::uint8_t(number));
        writer.beginList(std::size_t(member->size()));
        for (const QString &item : *member)
            writer.writeText(item);
    }
    // A whole number as an integer, a real one as a real (an amount as the double that spells
    // it).
    template <typename Real>
    void wholeOrReal(int number, const char *, const WholeOrReal<Real> &member)
    {
        if (const auto whole = member.whole())
            fields_.integer(std::uint8_t(number), *whole);
        else
            fields_.real(std::uint8_t(number), member.toDouble());
    }
    template <typename Real>
    void wholeOrReal(int number, const char *key, const std::optional<WholeOrReal<Real>> &member)
    {
        if (member)
            wholeOrReal(number, key, *member);
        else
            fields_.absent(std::uint8_t(number));
    }
    // A date and time, stored as milliseconds since the Unix epoch.
    void dateTime(int number, const char *, const QDateTime &member)
    {
        fields_.integer(std::uint8_t(number), std::int64_t(member.toMSecsSinceEpoch()));
    }
    // A field that always holds the same whole number (it tells records of one box apart):
    // written, never read back into the record.
    void fixed(int number, const char *, std::int64_t value)
    {
        fields_.integer(std::uint8_t(number), value);
    }
    // A map field this build keeps empty: written absent; a stored one is checked for its kind
    // and left out.
    void unusedMap(int number, const char *) { fields_.absent(std::uint8_t(number)); }
    void any(int number, const char *, const Json &member)
    {
        fields_.json(std::uint8_t(number), member);
    }
    void values(int number, const char *, const Json &member)
    {
        fields_.json(std::uint8_t(number), member);
    }
    void requiredValues(int number, const char *, const Json &member)
    {
        fields_.json(std::uint8_t(number), member);
    }
    template <typename List>
    void records(int number, const char *, const List &member)
    {
        fields_.records(std::uint8_t(number), member);
    }
    template <typename X>
    void record(int number, const char *, const std::shared_ptr<const X> &member)
    {
        fields_.record(std::uint8_t(number), member);
    }
    template <typename X>
    void requiredRecord(int number, const char *, const std::shared_ptr<const X> &member)
    {
        fields_.record(std::uint8_t(number), member);
    }

private:
    FieldsWriter &fields_;
};

// Reads what StoredFieldWriter wrote. Optional texts come back as the text form of whatever
// scalar is stored, except texts whose rule keeps them stored as text; texts that are
// never absent, integers, lists and records are checked strictly.
class StoredFieldReader {
public:
    explicit StoredFieldReader(const FieldSet &fields) : fields_(fields) {}

    void text(int number, const char *, std::optional<QString> &member,
              TextRule rule = TextRule::StringOnly, const char * = nullptr)
    {
        const bool textOnly =
            rule == TextRule::StringOnly || rule == TextRule::ValueTextStoredAsText;
        member = textOnly ? fields_.optText(std::uint8_t(number))
                          : storedText(fields_, std::uint8_t(number));
    }
    void text(int number, const char *, QString &member, TextRule = TextRule::StringOnly,
              const char * = nullptr)
    {
        member = fields_.text(std::uint8_t(number));
    }
    void integer(int number, const char *, std::optional<std::int64_t> &member)
    {
        member = fields_.optInteger(std::uint8_t(number));
    }
    void integer(int number, const char *, std::int64_t &member)
    {
        member = fields_.integer(std::uint8_t(number));
    }
    void flag(int number, const char *, bool &member)
    {
        member = fields_.flag(std::uint8_t(number));
    }
    void flag(int number, const char *, std::optional<bool> &member)
    {
        member = fields_.optFlag(std::uint8_t(number));
    }
    void flag(int number, const char *, bool &member, bool fallback)
    {
        member = fields_.optFlag(std::uint8_t(number)).value_or(fallback);
    }
    void integer(int number, const char *, int &member, int fallback)
    {
        member = int(fields_.optInteger(std::uint8_t(number)).value_or(fallback));
    }
    void real(int number, const char *, double &member)
    {
        member = fields_.real(std::uint8_t(number));
    }
    void real(int number, const char *, std::optional<double> &member)
    {
        member = fields_.optReal(std::uint8_t(number));
    }
    void realOrInteger(int number, const char *, double &member)
    {
        member = fields_.number(std::uint8_t(number));
    }
    void realOrInteger(int number, const char *, std::optional<double> &member)
    {
        member = fields_.optNumber(std::uint8_t(number));
    }
    void number(int number, const char *, double &member)
    {
        member = fields_.number(std::uint8_t(number));
    }
    void number(int number, const char *, std::optional<double> &member)
    {
        member = fields_.optNumber(std::uint8_t(number));
    }
    void real(int number, const char *, Money &member)
    {
        member = storedMoney(std::uint8_t(number), fields_.real(std::uint8_t(number)));
    }
    void real(int number, const char *, std::optional<Money> &member)
    {
        member = storedMoney(std::uint8_t(number), fields_.optReal(std::uint8_t(number)));
    }
    void realOrInteger(int number, const char *key, Money &member) { this->number(number, key, member); }
    void realOrInteger(int number, const char *key, std::optional<Money> &member)
    {
        this->number(number, key, member);
    }
    void number(int number, const char *, Money &member)
    {
        member = storedMoney(std::uint8_t(number), fields_.number(std::uint8_t(number)));
    }
    void number(int number, const char *, std::optional<Money> &member)
    {
        member = storedMoney(std::uint8_t(number), fields_.optNumber(std::uint8_t(number)));
    }
    // The amount a stored decimal text spells; a text that spells none reads as no amount
    // (the record stays readable, as it did when the text was kept as it came).
    void decimalText(int number, const char *, std::optional<Money> &member)
    {
        const std::optional<QString> text = storedText(fields_, std::uint8_t(number));
        member = text ? quillomar::storedMoney(QStringView(*text)) : std::nullopt;
    }
    void texts(int number, const char *, std::optional<QStringList> &member)
    {
        member = storedTexts(fields_, std::uint8_t(number));
    }
    template <typename Real>
    void wholeOrReal(int number, const char *, WholeOrReal<Real> &member)
    {
        const auto value = storedWholeOrReal<Real>(fields_, std::uint8_t(number));
        if (!value)
            FieldSet::fail(std::uint8_t(number), "is required");
        member = *value;
    }
    template <typename Real>
    void wholeOrReal(int number, const char *, std::optional<WholeOrReal<Real>> &member)
    {
        member = storedWholeOrReal<Real>(fields_, std::uint8_t(number));
    }
    void fixed(int, const char *, std::int64_t) {}
    void unusedMap(int number, const char *) { (void)fields_.optMap(std::uint8_t(number)); }
    void dateTime(int number, const char *, QDateTime &member)
    {
        member =
            QDateTime::fromMSecsSinceEpoch(fields_.integer(std::uint8_t(number)), Qt::LocalTime);
    }
    void any(int number, const char *, Json &member)
    {
        member = storedJson(fields_, std::uint8_t(number));
    }
    void values(int number, const char *, Json &member)
    {
        if (fields_.optList(std::uint8_t(number)))
            member = storedJson(fields_, std::uint8_t(number));
        else
            member = Json();
    }
    void requiredValues(int number, const char *, Json &member)
    {
        auto value = fields_.optJson(std::uint8_t(number));
        if (!value || !value->is_array())
            FieldSet::fail(std::uint8_t(number), "must hold a list");
        member = std::move(*value);
    }
    template <typename X>
    void records(int number, const char *,
                 std::optional<std::vector<std::shared_ptr<const X>>> &member)
    {
        member = fields_.optRecordList<X>(std::uint8_t(number));
    }
    template <typename X>
    void records(int number, const char *, std::vector<std::shared_ptr<const X>> &member)
    {
        member = fields_.recordList<X>(std::uint8_t(number));
    }
    template <typename X>
    void record(int number, const char *, std::shared_ptr<const X> &member)
    {
        member = fields_.optRecord<X>(std::uint8_t(number));
    }
    template <typename X>
    void requiredRecord(int number, const char *, std::shared_ptr<const X> &member)
    {
        member = fields_.record<X>(std::uint8_t(number));
    }

private:
    const FieldSet &fields_;
};

// ---- the four uses of a record's field list -------------------------------------------------
// Fields is a generic callable (m, visitor) that visits every field of the record m.

template <typename R, typename Fields>
std::shared_ptr<R> readJsonFields(const Json &json, const char *record, Fields fields)
{
    auto out = std::make_shared<R>();
    JsonFieldReader reader(json, record);
    fields(*out, reader);
    return out;
}

template <typename R, typename Fields>
OrderedJson writeJsonFields(const R &record, Fields fields, bool omitAbsentLists = false)
{
    OrderedJson out = OrderedJson::object();
    JsonFieldWriter writer(out, omitAbsentLists);
    fields(record, writer);
    return out;
}

template <typename R, typename Fields>
void writeStoredFields(BinaryWriter &writer, const R &record, Fields fields)
{
    auto stored = writer.beginFields();
    StoredFieldWriter visitor(stored);
    fields(record, visitor);
}

template <typename R, typename Fields>
std::shared_ptr<R> readStoredFields(const FieldSet &stored, Fields fields)
{
    auto out = std::make_shared<R>();
    StoredFieldReader visitor(stored);
    fields(*out, visitor);
    return out;
}

} // namespace quillomar::fields
