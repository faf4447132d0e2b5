// How the client's reply and stored records read and write JSON.
//
// Every record lists its members once, in one `fields(self, io)` function, and the same list
// drives reading (`JsonReader`) and writing (`JsonWriter`), so the key order of a written
// object is the order in which the record reads its members. Each member is read by one kind:
//
//   text         text form: always present; absent or null reads as the text "null", a number
//                as its decimal text, a boolean as "true"/"false", a string unchanged
//   optText      optional text form: as text, but absent or null stays absent
//   strictText   a string or absent; any other JSON type fails the whole decoding
//   strictInt    an integer or absent; a string numeral or a number with a decimal point fails
//   requiredText a string; absent, null or another type fails
//   textList     an array of strings; absent, null or anything else fails
//   records      an array of objects read by the element record, or absent (null too)
//   record       an object read by the nested record, or absent (null too)
//
// A failing member fails the whole record: the decoding yields no record and a description
// of the first failure, so a partly read record never reaches a caller.
//
// Why not platform/json's rule: that one serves the macOS program, whose records keep their
// defaults and take each member by itself (a bad member is skipped, a Boolean read as text gives
// "1"/"0"). This client's records are read as its own service and stored files expect: an absent
// text is "null", a Boolean text is "true"/"false", and one bad member rejects the record. The
// two rules differ on purpose and neither client reads with the other's.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbrel {

// The same type as platform::Json: members keep their insertion order.
using Json = nlohmann::ordered_json;

// Raised inside a decoding only; `decodeRecord` turns it into an error text.
class JsonTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text form of any JSON value: what a text member reads from it.
std::string jsonTextForm(const Json& value);

// Name of a JSON value's type for error texts.
std::string jsonTypeName(const Json& value);

// A decimal integer with an optional sign; blanks around it are ignored. Nothing for any
// other text.
std::optional<int64_t> parseDecimal(std::string_view text);

// The most elements a list member may hold (platform::maxListItems(): a busy camera's day of
// alarms, with room).
std::size_t maxListItems() noexcept;

// A record that derives members from what it read (`afterRead`) gets the call once all its
// members are read.
template <class R>
void finishRead(R& record) {
    if constexpr (requires { record.afterRead(); }) {
        record.afterRead();
    }
}

class JsonReader {
  public:
    JsonReader(const Json& object, std::string_view recordName);

    void text(std::string_view key, std::string& out);
    void optText(std::string_view key, std::optional<std::string>& out);
    void strictText(std::string_view key, std::optional<std::string>& out);
    void strictInt(std::string_view key, std::optional<int64_t>& out);
    void requiredText(std::string_view key, std::string& out);
    void textList(std::string_view key, std::vector<std::string>& out);

    template <class R>
    void records(std::string_view key, std::optional<std::vector<R>>& out) {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) {
            out.reset();
            return;
        }
        if (!value->is_array()) {
            fail(key, "an array", *value);
        }
        // Checked before any record is built: a reply of tiny elements must not become a list
        // of whole records many times its size.
        if (value->size() > maxListItems()) {
            failTooMany(key, value->size());
        }
        std::vector<R> list;
        for (const Json& element : *value) {
            if (!element.is_object()) {
                fail(key, "an array of objects", element);
            }
            R record;
            JsonReader inner(element, R::kRecordName);
            R::fields(record, inner);
            finishRead(record);
            list.push_back(std::move(record));
        }
        out = std::move(list);
    }

    template <class R>
    void record(std::string_view key, std::optional<R>& out) {
        const Json* value = member(key);
        if (value == nullptr || value->is_null()) {
            out.reset();
            return;
        }
        if (!value->is_object()) {
            fail(key, "an object", *value);
        }
        R nested;
        JsonReader inner(*value, R::kRecordName);
        R::fields(nested, inner);
        finishRead(nested);
        out = std::move(nested);
    }

  private:
    const Json* member(std::string_view key) const;
    [[noreturn]] void fail(std::string_view key, std::string_view expected, const Json& got) const;
    [[noreturn]] void failTooMany(std::string_view key, std::size_t count) const;

    const Json& object_;
    std::string_view recordName_;
};

class JsonWriter {
  public:
    explicit JsonWriter(Json& object) : object_(object) {}

    void text(std::string_view key, const std::string& value);
    void optText(std::string_view key, const std::optional<std::string>& value);
    void strictText(std::string_view key, const std::optional<std::string>& value);
    void strictInt(std::string_view key, const std::optional<int64_t>& value);
    void requiredText(std::string_view key, const std::string& value);
    void textList(std::string_view key, const std::vector<std::string>& value);

    template <class R>
    void records(std::string_view key, const std::optional<std::vector<R>>& value) {
        if (!value) {
            return;
        }
        Json array = Json::array();
        for (const R& element : *value) {
            array.push_back(element.toJson());
        }
        object_[std::string(key)] = std::move(array);
    }

    template <class R>
    void record(std::string_view key, const std::optional<R>& value) {
        if (value) {
            object_[std::string(key)] = value->toJson();
        }
    }

  private:
    Json& object_;
};

// Reads a record from one JSON value, which must be an object. On failure returns nothing
// and, when `error` is given, the description of the failure.
template <class R>
std::optional<R> decodeRecord(const Json& value, std::string* error = nullptr) {
    try {
        if (!value.is_object()) {
            throw JsonTypeError(std::string("type error: ") + R::kRecordName +
                                " expects an object, got " + jsonTypeName(value));
        }
        R record;
        JsonReader reader(value, R::kRecordName);
        R::fields(record, reader);
        finishRead(record);
        return record;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

template <class R>
Json encodeRecord(const R& record) {
    Json object = Json::object();
    JsonWriter writer(object);
    R::fields(record, writer);
    return object;
}

}  // namespace nimbrel

// Declares a record's name, `fromJson` and `toJson`; the record defines `fields`.
#define NIMBREL_RECORD(R)                                            \
    static constexpr const char* kRecordName = #R;                   \
    static std::optional<R> fromJson(const ::nimbrel::Json& object,  \
                                     std::string* error = nullptr) { \
        return ::nimbrel::decodeRecord<R>(object, error);            \
    }                                                                \
    ::nimbrel::Json toJson() const {                                 \
        return ::nimbrel::encodeRecord(*this);                       \
    }
