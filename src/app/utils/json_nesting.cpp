/*
 * Measures and limits how deeply JSON arrays and objects nest, in text and in memory. The text
 * scan counts brackets without parsing, while the walks over values recurse but stop at the given
 * limit, which bounds their use of the stack. parseJsonCuttingDeepValues feeds nlohmann's parser
 * events to CuttingBuilder, which tracks open containers in a vector and puts a discarded value in
 * place of each one opened too deep. holdsDiscardedValue can find those places afterwards.
 */
#include "utils/json_nesting.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace quillomar {

bool jsonTextNestingExceeds(std::string_view text, int limit)
{
    int depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i; // the escaped character, whatever it is, cannot end the text
            else if (c == '"')
                inText = false;
            continue;
        }
        switch (c) {
        case '"':
            inText = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // A stray closing bracket in malformed text must not take the depth below zero, or
            // later openings would be undercounted.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

bool deeperThan(const nlohmann::json &value, int remaining)
{
    if (!value.is_structured())
        return false;
    // A container met with no levels left is itself one too many, even when empty: with limit 1,
    // [1] passes and [[1]] does not.
    if (remaining <= 0)
        return true;
    for (const auto &item : value)
        if (deeperThan(item, remaining - 1))
            return true;
    return false;
}

} // namespace

bool jsonNestingExceeds(const nlohmann::json &value, int limit)
{
    return deeperThan(value, limit);
}

namespace {

// Builds the document as nlohmann's own parser would, except that a container opened beyond
// the limit is passed over (its content is only counted) and a discarded value is put in its
// place. The parser itself does not recurse, so any depth costs no stack.
class CuttingBuilder {
public:
    using Json = nlohmann::json;

    // A negative limit would turn into a huge unsigned one, so it counts as 0, which cuts even the
    // outermost container.
    explicit CuttingBuilder(int limit) : limit_(std::size_t(std::max(limit, 0))) {}

    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(Json(value)); }
    bool string(Json::string_t &value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(Json::string_t &value)
    {
        // Keys inside a skipped container are ignored, because key_ must still name the member
        // under which the discarded value is placed when skipping ends.
        if (skipping_ == 0)
            key_ = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Returning false stops the parser and makes sax_parse report failure.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    Json take() { return std::move(root_); }
    std::size_t cut() const { return cut_; }

private:
    bool open(Json container)
    {
        // skipping_ counts the open containers within the cut one, and only the outermost raises
        // cut_. With limit 1, [[[2]],3] takes skipping_ to 2 and back to 0, and gives a list of a
        // discarded value and 3, with cut_ at 1.
        if (skipping_ > 0 || open_.size() >= limit_) {
            if (skipping_++ == 0)
                ++cut_;
            return true;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        if (skipping_ > 0) {
            if (--skipping_ == 0)
                place(Json(Json::value_t::discarded));
            return true;
        }
        open_.pop_back();
        return true;
    }
    bool add(Json value)
    {
        if (skipping_ == 0)
            place(std::move(value));
        return true;
    }
    // Puts a value where the parser stands; its address stays valid while it is open, since
    // only its own content changes until it closes.
    Json *place(Json value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json &parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A repeated key reuses its slot, so the last value wins.
        Json &slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    std::size_t limit_;
    Json root_;
    std::vector<Json *> open_;
    Json::string_t key_;
    std::size_t skipping_ = 0;
    std::size_t cut_ = 0;
};

bool holdsDiscarded(const nlohmann::json &value, int remaining)
{
    // Tested before the depth, because a cut value stands one level past the limit, where
    // remaining is already 0.
    if (value.is_discarded())
        return true;
    if (!value.is_structured() || remaining <= 0)
        return false;
    for (const auto &item : value)
        if (holdsDiscarded(item, remaining - 1))
            return true;
    return false;
}

} // namespace

nlohmann::json parseJsonCuttingDeepValues(std::string_view text, int limit, std::size_t *cut)
{
    CuttingBuilder builder(limit);
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    // Written on failure too, so the caller never reads a stale count.
    if (cut)
        *cut = parsed ? builder.cut() : 0;
    if (!parsed)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return builder.take();
}

bool holdsDiscardedValue(const nlohmann::json &value, int limit)
{
    return holdsDiscarded(value, limit);
}

} // namespace quillomar
