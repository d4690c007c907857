#include "features/splash/data/list_page_text.h"

#include "utils/json_nesting.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quillomar {

namespace {

using Json = nlohmann::json;
namespace dom = simdjson::dom;

// Whether the text holds the integer -0 outside a text, as far as bytes can tell: the compact
// reader reads it as the integer 0, the whole-document parse as a signed zero, and the two
// differ in type. A "-0" followed by a digit is never a number (a date's "-05" in a text), and
// "-0.5" or "-0e1" read alike both ways. Texts that merely hold "-0 " send the page the slower way.
bool mayHoldSignedIntegerZero(std::string_view text)
{
    for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        if (at + 2 >= text.size())
            return true;
        const char next = text[at + 2];
        if (!(next >= '0' && next <= '9') && next != '.' && next != 'e' && next != 'E')
            return true;
    }
    return false;
}

// The JSON value of an element, as the whole-document parse gives it: a whole number without
// a sign is unsigned, a negative one signed, any other number a real; of a key given twice the
// last value stays.
Json toJson(dom::element element)
{
    switch (element.type()) {
    case dom::element_type::ARRAY: {
        const dom::array array = element.get_array().value_unsafe();
        Json::array_t out;
        out.reserve(array.size());
        for (auto item = array.begin(); item != array.end(); ++item)
            out.push_back(toJson(*item));
        return Json(std::move(out));
    }
    case dom::element_type::OBJECT: {
        Json out(Json::value_t::object);
        auto &members = out.get_ref<Json::object_t &>();
        // Explicit iterators: this version's key-value pairs come out wrong from a range-for
        // built with optimisation by this compiler.
        const dom::object object = element.get_object().value_unsafe();
        for (auto member = object.begin(); member != object.end(); ++member)
            members.insert_or_assign(std::string(member.key()), toJson(member.value()));
        return out;
    }
    case dom::element_type::INT64: {
        const std::int64_t value = element.get_int64().value_unsafe();
        return value >= 0 ? Json(std::uint64_t(value)) : Json(value);
    }
    case dom::element_type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case dom::element_type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case dom::element_type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE:
        break;
    }
    return Json();
}

} // namespace

struct ListPageText::Compact {
    dom::parser parser;
    dom::array rows;
};

ListPageText::ListPageText(QByteArray text)
{
    const std::string_view view(text.constData(), std::size_t(text.size()));
    if (jsonTextNestingExceeds(view) || mayHoldSignedIntegerZero(view)) {
        readWhole(text);
        return;
    }
    auto compact = std::make_unique<Compact>();
    dom::element page;
    // The reader reads a little past the end of the text: read where it lies when its buffer
    // has that room (the client leaves it after a body of announced length), else from a copy.
    const bool roomPastEnd = text.capacity() - text.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (compact->parser.parse(text.constData(), std::size_t(text.size()), !roomPastEnd).get(page)
        != simdjson::SUCCESS) {
        // Whatever the compact reader refuses, the whole-document parse decides on, as before.
        compact.reset();
        readWhole(text);
        return;
    }
    text = QByteArray();
    dom::object object;
    if (page.get(object) != simdjson::SUCCESS) {
        outcome_ = Outcome::NotObject;
        return;
    }
    std::optional<dom::element> meta;
    std::optional<dom::element> data;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (member.key() == "meta")
            meta = member.value();
        else if (member.key() == "data")
            data = member.value();
    }
    if (meta) {
        if (!meta->is_object()) {
            outcome_ = Outcome::MetaNotObject;
            return;
        }
        meta_ = toJson(*meta);
    }
    if (!data || data->get(compact->rows) != simdjson::SUCCESS) {
        outcome_ = Outcome::DataNotList;
        return;
    }
    compact_ = std::move(compact);
    outcome_ = Outcome::Read;
}

ListPageText::~ListPageText() = default;

ListPageText::ListPageText(nlohmann::json body, std::size_t deepValuesCut) : cut_(deepValuesCut)
{
    take(std::move(body));
}

void ListPageText::readWhole(const QByteArray &text)
{
    const std::string_view view(text.constData(), std::size_t(text.size()));
    take(jsonTextNestingExceeds(view) ? parseJsonCuttingDeepValues(view, kMaxValueNesting, &cut_)
                                      : Json::parse(view.begin(), view.end(), nullptr, false));
}

void ListPageText::take(nlohmann::json body)
{
    if (body.is_discarded()) {
        outcome_ = Outcome::NotJson;
        return;
    }
    if (!body.is_object()) {
        outcome_ = Outcome::NotObject;
        return;
    }
    if (const auto meta = body.find("meta"); meta != body.end()) {
        if (!meta->is_object()) {
            outcome_ = Outcome::MetaNotObject;
            return;
        }
        meta_ = std::move(*meta);
    }
    const auto data = body.find("data");
    if (data == body.end() || !data->is_array()) {
        outcome_ = Outcome::DataNotList;
        return;
    }
    wholeRows_ = std::make_unique<Json>(std::move(*data));
    outcome_ = Outcome::Read;
}

std::size_t ListPageText::rowCount() const
{
    if (compact_)
        return compact_->rows.size();
    return wholeRows_ ? wholeRows_->size() : 0;
}

void ListPageText::forEachRow(const std::function<void(const nlohmann::json &row)> &each)
{
    if (compact_) {
        for (auto row = compact_->rows.begin(); row != compact_->rows.end(); ++row)
            each(toJson(*row));
        return;
    }
    if (!wholeRows_)
        return;
    for (auto &row : *wholeRows_) {
        each(row);
        // Each row goes once it is read: what the page holds shrinks as it is built.
        row = Json();
    }
}

} // namespace quillomar
