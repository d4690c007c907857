/*
 * Turns back-end JSON and stored box fields into the typed values that records are made of,
 * raising an error that names the field when a value breaks its rule. The JSON readers look a
 * member up, then apply a text or integer rule to it; the stored readers choose the result by the
 * kind of value found. Two per-thread counters limit depth: one stops records nesting too far, the
 * other shrinks the room left for raw JSON kept inside them. Both are raised in constructors and
 * lowered in destructors, so guards and readers must be scoped objects that end in reverse order.
 */
#include "packages/pos_caching/record_fields.h"

#include "packages/pos_caching/box_error.h"
#include "utils/backend_value.h"

#include <limits>

namespace quillomar::fields {

namespace {

// A record nested in a record costs the box database up to two levels (the record and the list
// holding it), so half the value limit keeps every record read also storable; deep enough for
// any real catalogue (a category tree, a chain of base units, modifier sets).
constexpr int kMaxNesting = kMaxValueNesting / 2;
// Counts the guards alive on this thread, so records being read on another thread do not use up
// this one's limit.
thread_local int nestingDepth = 0;
// The records being read from JSON, one inside the other. A value kept in the innermost one is
// stored below each of them and, for every one but the outermost, below the list that may hold
// it: what the box database's one limit leaves for the value itself is counted from there.
thread_local int recordsOpen = 0;

int levelsLeftForAValue()
{
    // Three open records take 2 * 3 - 1 = 5 levels: the records themselves and the two lists
    // between them. At least one reader must be open, since with none the formula would give one
    // level more than the limit.
    return kMaxValueNesting - (2 * recordsOpen - 1);
}

// The phrases carry their own article because callers put them straight after "not" in an error
// message.
const char *typeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a flag";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a real number";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    // Covers the library's remaining kinds, binary and discarded values.
    default:
        return "an unknown value";
    }
}

} // namespace

void requireObject(const Json &value, const char *record)
{
    if (!value.is_object())
        throw RecordParseError(std::string(record) + " must be a JSON object, not "
                               + typeName(value));
}

const Json *presentMember(const Json &object, std::string_view key, const char *record)
{
    requireObject(object, record);
    return presentMember(object, key);
}

const Json *member(const Json &object, std::string_view key, const char *record)
{
    requireObject(object, record);
    const auto it = object.find(key);
    // The pointer refers into the object itself, so it is valid only while that object lives and
    // the member is not removed.
    return it == object.end() ? nullptr : &*it;
}

void requireShallow(const Json &value, const char *record, std::string_view key)
{
    // Measures the value alone against the full limit; unlike shallowMember, it does not subtract
    // the records open around it.
    if (!nestingWithin(value))
        fail(record, key,
             "is nested more than " + std::to_string(kMaxValueNesting) + " levels deep");
}

// Keeps a reference to the object, not a copy, so the JSON must outlive the reader.
JsonFieldReader::JsonFieldReader(const Json &object, const char *record) : object_(object), record_(record)
{
    requireObject(object, record);
    // Counted only after the check has passed: when a constructor throws, its destructor does not
    // run, and an earlier increment would never be undone.
    ++recordsOpen;
}

JsonFieldReader::~JsonFieldReader()
{
    --recordsOpen;
}

const Json *JsonFieldReader::shallowMember(const char *key) const
{
    // The two-argument lookup is enough here, as the constructor has already required an object.
    const Json *value = presentMember(object_, key);
    if (!value)
        return nullptr;
    // Read here, the value must also be storable where it is kept.
    const int left = levelsLeftForAValue();
    if (!nestingWithin(*value, left))
        fail(record_, key, "is nested more than " + std::to_string(left) + " levels deep");
    return value;
}

std::optional<QString> readText(const Json &object, std::string_view key, TextRule rule,
                                const char *record)
{
    // Missing and null both arrive as a null pointer, so each rule below decides only what stands
    // in for absence.
    const Json *value = presentMember(object, key, record);
    switch (rule) {
    case TextRule::ValueText:
    case TextRule::ValueTextStoredAsText:
        return value ? backendText(*value) : std::nullopt;
    case TextRule::AlwaysText:
        return value ? backendText(*value) : QStringLiteral("null");
    case TextRule::TextOrEmpty:
        return value ? backendText(*value) : QString();
    case TextRule::StringOnly:
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(record, key, std::string("must be a text or null, not ") + typeName(*value));
        return backendText(*value);
    case TextRule::StringRequired:
        if (!value || !value->is_string())
            fail(record, key,
                 std::string("must be a text, not ") + (value ? typeName(*value) : "missing"));
        return backendText(*value);
    }
    return std::nullopt;
}

QString readRequiredText(const Json &object, std::string_view key, const char *record)
{
    // The dereference relies on StringRequired either failing or giving a text.
    return *readText(object, key, TextRule::StringRequired, record);
}

std::optional<std::int64_t> jsonInteger(const Json &value)
{
    // A real, even a whole one, is not a JSON integer here; the range rule is the one of every
    // whole number.
    return value.is_number_float() ? std::nullopt : wholeNumberOf(value);
}

std::optional<std::int64_t> readWholeNumber(const Json &object, std::string_view key,
                                            const char *record)
{
    const Json *value = presentMember(object, key, record);
    if (!value)
        return std::nullopt;
    const auto number = jsonInteger(*value);
    if (!number)
        fail(record, key,
             std::string("must be a whole number (JSON integer) or null, not ") + typeName(*value)
                 + (value->is_number_float() ? " " + value->dump() : std::string()));
    return number;
}

std::int64_t readInteger(const Json &object, std::string_view key, const char *record)
{
    const Json *value = presentMember(object, key, record);
    // Absence and a wrong kind both end as an empty number, leaving one failure check for the two.
    const auto number = value ? jsonInteger(*value) : std::nullopt;
    if (!number)
        fail(record, key,
             std::string("must be a JSON integer, not ") + (value ? typeName(*value) : "missing"));
    return *number;
}

std::optional<std::int64_t> readWholeValue(const Json &object, std::string_view key,
                                           const char *record)
{
    const Json *value = presentMember(object, key, record);
    if (!value)
        return std::nullopt;
    // Skips jsonInteger's refusal of reals, so 7.0 is accepted here as 7 while readWholeNumber
    // rejects it.
    const auto number = wholeNumberOf(*value);
    if (!number)
        fail(record, key, "must be a whole number within 64 bits");
    return number;
}

std::optional<QString> storedText(const FieldSet &fields, std::uint8_t number)
{
    // Texts and absent values are nearly all there is: read them without the general value.
    if (fields.holdsText(number))
        return fields.text(number);
    if (fields.isAbsent(number))
        return std::nullopt;
    const BoxValue &value = fields.value(number);
    switch (value.kind()) {
    case BoxValue::Kind::Absent:
        return std::nullopt;
    case BoxValue::Kind::Text:
        return value.text();
    case BoxValue::Kind::Integer:
        return numberText(value.integer());
    case BoxValue::Kind::Real:
        return numberText(value.real());
    case BoxValue::Kind::Boolean:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case BoxValue::Kind::List:
    case BoxValue::Kind::Map:
        // Lists and maps go through JSON first, so they get the same text form as such a value
        // read from the back-end.
        return backendText(storedJson(fields, number));
    case BoxValue::Kind::Record:
        break;
    }
    // Nothing is returned after this call, so the function depends on fail never coming back.
    FieldSet::fail(number, "expected a text, found a record");
}

Json storedJson(const FieldSet &fields, std::uint8_t number)
{
    return fields.optJson(number).value_or(Json());
}

std::optional<QStringList> storedTexts(const FieldSet &fields, std::uint8_t number)
{
    const auto list = fields.optList(number);
    // An absent field gives no list, whereas a stored empty list gives a present, empty one.
    if (!list)
        return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(list->size()));
    for (const BoxValue &item : *list) {
        // One wrong element fails the whole field; skipping it would silently shorten the list and
        // shift the later texts.
        if (item.kind() != BoxValue::Kind::Text)
            FieldSet::fail(number, "holds a list element that is not text");
        out.push_back(item.text());
    }
    return out;
}

std::optional<WholeOrReal<double>> storedWholeOrReal(const FieldSet &fields, std::uint8_t number)
{
    // The stored kind is kept: an integer 3 comes back as whole and a real 3.0 as real, so writing
    // the value again does not change its form.
    const BoxValue value = fields.value(number);
    switch (value.kind()) {
    case BoxValue::Kind::Absent:
        return std::nullopt;
    case BoxValue::Kind::Integer:
        return WholeOrReal<double>(value.integer());
    case BoxValue::Kind::Real:
        return WholeOrReal<double>(value.real());
    default:
        FieldSet::fail(number, "must hold a number");
    }
}

Money storedMoney(std::uint8_t number, double stored)
{
    // The qualification is needed: the overloads in this namespace hide the outer function of the
    // same name.
    const std::optional<Money> amount = quillomar::storedMoney(stored);
    if (!amount)
        FieldSet::fail(number, "is no amount");
    return *amount;
}

std::optional<Money> storedMoney(std::uint8_t number, const std::optional<double> &stored)
{
    if (!stored)
        return std::nullopt;
    // Passing the plain double selects the overload above, which does the check and names the
    // field.
    return storedMoney(number, *stored);
}

NestingGuard::NestingGuard(const char *record)
{
    // Tested before counting, so exactly kMaxNesting guards can be alive at once and a refused one
    // leaves the count unchanged.
    if (nestingDepth >= kMaxNesting)
        throw RecordParseError(std::string(record) + " is nested more than "
                                  + std::to_string(kMaxNesting) + " levels deep");
    ++nestingDepth;
}

NestingGuard::~NestingGuard()
{
    // Also runs while an exception unwinds, so a failed read leaves the depth right for the next
    // one on this thread.
    --nestingDepth;
}

} // namespace quillomar::fields
