#pragma once

// Field lists for the states the program keeps as JSON maps (in the preference file or a box's
// JSON value). A state declares its keys once, in stored order, in a generic lambda that calls
// a visitor per key; StoredMapWriter writes the map from that list and StoredMapReader reads it
// back with the reader kit's lenient policy:
//
//     constexpr auto kStateFields = [](auto &m, auto &v) {
//         v.text("user_id", m.userId);
//         v.dateTime("clock_in_at", m.clockInAt, &storedTimeText);
//         v.flag("register_adopted", m.registerAdopted);
//     };
//
// Reading starts from a default state: a key that is missing or holds a value of no use leaves
// its member as the default state has it (optional members absent), unless the visitor names a
// fallback of its own.

#include "utils/backend_value.h"
#include "utils/json_fields.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillomar::fields {

class StoredMapWriter {
public:
    explicit StoredMapWriter(nlohmann::ordered_json &out) : out_(out) {}

    void text(const char *key, const QString &member) { out_[key] = member.toStdString(); }
    void text(const char *key, const std::optional<QString> &member) { out_[key] = textOrNull(member); }
    // A text whose key is left out when it is absent; read trimmed, a blank text as absent.
    void textIfAny(const char *key, const std::optional<QString> &member)
    {
        if (member)
            out_[key] = member->toStdString();
    }
    void number(const char *key, const std::optional<double> &member)
    {
        out_[key] = member ? nlohmann::ordered_json(*member) : nlohmann::ordered_json();
    }
    void flag(const char *key, bool member) { out_[key] = member; }
    void whole(const char *key, const std::optional<std::int64_t> &member) { out_[key] = wholeOrNull(member); }
    // A calendar date in the text form textOf gives it; the key is left out when it is absent.
    template <typename TextOf>
    void dateIfAny(const char *key, const std::optional<QDate> &member, TextOf textOf)
    {
        if (member)
            out_[key] = textOf(*member).toStdString();
    }
    // A date and time in the text form textOf gives it.
    template <typename TextOf>
    void dateTime(const char *key, const std::optional<QDateTime> &member, TextOf textOf)
    {
        out_[key] = member ? nlohmann::ordered_json(textOf(*member).toStdString()) : nlohmann::ordered_json();
    }
    // An enumeration stored by name: names[value]; a name not listed reads as fallback.
    template <typename E, std::size_t N>
    void named(const char *key, E member, const std::array<const char *, N> &names, E /*fallback*/)
    {
        out_[key] = names[std::size_t(member)];
    }
    // A member with a stored form of its own: write(member) gives it, read(value) reads it back.
    template <typename T, typename Write, typename Read>
    void custom(const char *key, const T &member, Write write, Read /*read*/)
    {
        out_[key] = write(member);
    }

private:
    nlohmann::ordered_json &out_;
};

class StoredMapReader {
public:
    explicit StoredMapReader(const nlohmann::json &map) : map_(map) {}

    void text(const char *key, QString &member)
    {
        if (auto text = textAt(map_, key, Policy::Lenient))
            member = std::move(*text);
    }
    void text(const char *key, std::optional<QString> &member)
    {
        member = textAt(map_, key, Policy::Lenient);
    }
    void textIfAny(const char *key, std::optional<QString> &member)
    {
        member = trimmedTextOf(memberOrNull(map_, key), Policy::Lenient);
    }
    void number(const char *key, std::optional<double> &member)
    {
        member = numberAt(map_, key, Policy::Lenient);
    }
    // A number truncated towards zero (fields::truncatedOf).
    void whole(const char *key, std::optional<std::int64_t> &member)
    {
        member = truncatedOf(memberOrNull(map_, key), Policy::Lenient);
    }
    // Read by fields::dateOf.
    template <typename TextOf>
    void dateIfAny(const char *key, std::optional<QDate> &member, TextOf)
    {
        member = dateOf(memberOrNull(map_, key), Policy::Lenient);
    }
    // Only a JSON flag counts ("true" and 1 do not).
    void flag(const char *key, bool &member)
    {
        const nlohmann::json &value = memberOrNull(map_, key);
        if (value.is_boolean())
            member = value.get<bool>();
    }
    template <typename TextOf>
    void dateTime(const char *key, std::optional<QDateTime> &member, TextOf)
    {
        member = dateTimeAt(map_, key, Policy::Lenient);
    }
    template <typename E, std::size_t N>
    void named(const char *key, E &member, const std::array<const char *, N> &names, E fallback)
    {
        member = fallback;
        const auto text = textAt(map_, key, Policy::Lenient);
        if (!text)
            return;
        for (std::size_t i = 0; i < N; ++i) {
            if (*text == QLatin1String(names[i])) {
                member = E(i);
                return;
            }
        }
    }
    template <typename T, typename Write, typename Read>
    void custom(const char *key, T &member, Write, Read read)
    {
        member = read(memberOrNull(map_, key));
    }

private:
    const nlohmann::json &map_;
};

// Writes state through its field list, keys in the list's order.
template <typename State, typename Fields>
nlohmann::ordered_json writeStoredMap(const State &state, Fields fields)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    StoredMapWriter writer(out);
    fields(state, writer);
    return out;
}

// Reads a stored map into state (which holds the defaults) through its field list.
template <typename State, typename Fields>
void readStoredMap(const nlohmann::json &map, State &state, Fields fields)
{
    StoredMapReader reader(map);
    fields(state, reader);
}

} // namespace quillomar::fields
