/*
 * Does the reading and writing of single members for the records' `fields` functions. Each reader
 * method looks its key up with `member`, then sets the output or throws `JsonTypeError`, which
 * unwinds through any nested records to `decodeRecord`. The writer methods mirror them under the
 * same names, so that one `fields` list serves both directions. The text helpers at the top have
 * no state and also supply the type names for error texts.
 */
#include "desktop/core/RecordIo.h"

#include <cctype>
#include <charconv>

#include "platform/json/Json.h"

namespace nimbrel {

std::string jsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean";
        // The library keeps negative and non-negative numerals as different types; both are
        // integers in an error text.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::string:
            return "string";
        case Json::value_t::array:
            return "array";
        case Json::value_t::object:
            return "object";
        default:
            return "value";
    }
}

// `from_chars` accepts a minus but no plus, so the plus is stripped by hand. " +42 " gives 42 and
// "-7" gives -7, while "+-5", "4.0" and blank text give nothing.
std::optional<int64_t> parseDecimal(std::string_view text) {
    // The cast is needed because `isspace` is undefined for negative values, which a plain `char`
    // above 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ptr != end` refuses leftovers such as the ".0" of "4.0", and `ec` refuses values outside 64
    // bits, such as 9223372036854775808.
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string jsonTextForm(const Json& value) {
    if (value.is_null()) {
        return "null";
    }
    // Strings must leave before the `dump` below, which would add quotes and escapes to them.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    // Numbers print as the service's own JSON would: integers without a fraction, other
    // numbers in their shortest form ("2.5", "4.0"); arrays and objects as compact JSON.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Keeps a reference and a view, not copies: the JSON object and the name must outlive the reader.
JsonReader::JsonReader(const Json& object, std::string_view recordName)
    : object_(object), recordName_(recordName) {}

// Gives a null pointer only for an absent key. A JSON null gives a pointer to a null value, so
// callers that treat both alike test for both.
const Json* JsonReader::member(std::string_view key) const {
    auto it = object_.find(std::string(key));
    return it == object_.end() ? nullptr : &*it;
}

void JsonReader::fail(std::string_view key, std::string_view expected, const Json& got) const {
    throw JsonTypeError("type error: member \"" + std::string(key) + "\" of " +
                        std::string(recordName_) + " must be " + std::string(expected) + ", got " +
                        jsonTypeName(got));
}

// The message holds only the count and the limit, never the elements, so it stays short however
// long the list is.
void JsonReader::failTooMany(std::string_view key, std::size_t count) const {
    throw JsonTypeError("list error: member \"" + std::string(key) + "\" of " +
                        std::string(recordName_) + " holds " + std::to_string(count) +
                        " elements, more than " + std::to_string(maxListItems()));
}

std::size_t maxListItems() noexcept {
    return platform::maxListItems();
}

void JsonReader::text(std::string_view key, std::string& out) {
    const Json* value = member(key);
    out = value == nullptr ? "null" : jsonTextForm(*value);
}

void JsonReader::optText(std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(key);
    if (value == nullptr || value->is_null()) {
        out.reset();
    } else {
        out = jsonTextForm(*value);
    }
}

void JsonReader::strictText(std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return;
    }
    if (!value->is_string()) {
        fail(key, "a string", *value);
    }
    out = value->get<std::string>();
}

void JsonReader::strictInt(std::string_view key, std::optional<int64_t>& out) {
    const Json* value = member(key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return;
    }
    // `is_number_integer` is true for unsigned values too, so the second test leaves just the
    // signed ones, which always fit.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        out = value->get<int64_t>();
        return;
    }
    // Compared as unsigned before the cast: 9223372036854775807 is accepted, while one more would
    // turn negative and goes to `fail` instead.
    if (value->is_number_unsigned() && value->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
        out = static_cast<int64_t>(value->get<uint64_t>());
        return;
    }
    fail(key, "an integer", *value);
}

void JsonReader::requiredText(std::string_view key, std::string& out) {
    const Json* value = member(key);
    if (value == nullptr || !value->is_string()) {
        // An absent member is handed over as a null value, so the error text ends in "got null"
        // for both cases.
        fail(key, "a string", value == nullptr ? Json() : *value);
    }
    out = value->get<std::string>();
}

void JsonReader::textList(std::string_view key, std::vector<std::string>& out) {
    const Json* value = member(key);
    if (value == nullptr || !value->is_array()) {
        fail(key, "an array of strings", value == nullptr ? Json() : *value);
    }
    // The length is checked before any string is copied, so an oversized list costs no further
    // memory.
    if (value->size() > maxListItems()) {
        failTooMany(key, value->size());
    }
    std::vector<std::string> list;
    for (const Json& element : *value) {
        if (!element.is_string()) {
            fail(key, "an array of strings", element);
        }
        list.push_back(element.get<std::string>());
    }
    // Assigned only once every element has passed; a failure midway leaves `out` as it was.
    out = std::move(list);
}

void JsonWriter::text(std::string_view key, const std::string& value) {
    object_[std::string(key)] = value;
}

// An empty optional is written as null under its key, which the reader takes back as absent.
// `records` and `record` differ: they leave the key out.
void JsonWriter::optText(std::string_view key, const std::optional<std::string>& value) {
    object_[std::string(key)] = value ? Json(*value) : Json();
}

void JsonWriter::strictText(std::string_view key, const std::optional<std::string>& value) {
    object_[std::string(key)] = value ? Json(*value) : Json();
}

void JsonWriter::strictInt(std::string_view key, const std::optional<int64_t>& value) {
    object_[std::string(key)] = value ? Json(*value) : Json();
}

void JsonWriter::requiredText(std::string_view key, const std::string& value) {
    object_[std::string(key)] = value;
}

void JsonWriter::textList(std::string_view key, const std::vector<std::string>& value) {
    // Starts as an explicit array because a default `Json` is null: an empty list would be written
    // as null, which `textList` refuses to read.
    Json array = Json::array();
    for (const auto& element : value) {
        array.push_back(element);
    }
    object_[std::string(key)] = std::move(array);
}

}  // namespace nimbrel
