#pragma once
// The reply envelope of the cloud service and the base of every reply record.
//
// A reply is one JSON value: {"status": "ok", "result": ...} carries a record, {"ok": 1} is a
// success without one, and anything else is a refusal with "code" and "message". A record type R
// is a plain struct with `void from_json(const platform::Json&, R&)` (found by argument-dependent
// lookup): its members take the JSON members of the same name by the one mapping rule of
// platform/json.

#include <optional>
#include <utility>
#include <vector>

#include "macos/support/ErrorModel.h"
#include "platform/json/Json.h"

// Base of every reply record. It has no fields; JSON keys are the field names of the records.
struct ResultModel {};

template <class R>
struct ParseResult {
    std::optional<R> record;
    std::optional<ErrorModel> error;
};

template <class R>
struct ParseArrResult {
    std::optional<std::vector<R>> records;
    std::optional<ErrorModel> error;
};

namespace envelope {

// The outcome of the parts of the envelope that do not depend on the record type.
enum class Kind { NotObject, Success, OkWithoutRecord, Failure };
struct Reading {
    Kind kind = Kind::NotObject;
    const platform::Json* result = nullptr;  // "result" when the status is "ok" (may be absent)
    std::optional<ErrorModel> error;
};
Reading read(const platform::Json& reply);

// The failure of a success whose "result" gives no record (an array where a record belongs,
// a number, text): the same as a reply that is not a JSON object.
ErrorModel noRecordError();

template <class R>
bool mapRecord(const platform::Json& value, R& out) {
    if (!value.is_object()) {
        return false;
    }
    return platform::assign(value, out);
}

}  // namespace envelope

// The decoding contract of a reply record type R.
template <class R>
struct NetDecodable {
    static ParseResult<R> parse(const platform::Json& reply) {
        ParseResult<R> out;
        envelope::Reading reading = envelope::read(reply);
        if (reading.kind == envelope::Kind::Success) {
            // A success without "result" (or with null, or the empty list the store's service
            // sends) carries no record; any other result that gives no record is a failure, so
            // the completion never gets neither.
            const platform::Json* result = reading.result;
            if (result && !result->is_null() && !(result->is_array() && result->empty())) {
                R record{};
                if (envelope::mapRecord(*result, record)) {
                    out.record = std::move(record);
                } else {
                    out.error = envelope::noRecordError();
                }
            }
        } else if (reading.error) {
            out.error = std::move(reading.error);
        }
        return out;
    }

    static ParseArrResult<R> parseArr(const platform::Json& reply) {
        ParseArrResult<R> out;
        envelope::Reading reading = envelope::read(reply);
        if (reading.kind == envelope::Kind::Success) {
            if (reading.result && !reading.result->is_null()) {
                if (!reading.result->is_array() ||
                    reading.result->size() > platform::maxListItems()) {
                    out.error = envelope::noRecordError();
                    return out;
                }
                std::vector<R> records;
                for (const platform::Json& element : *reading.result) {
                    R record{};
                    // One element without a record spoils the whole list.
                    if (!envelope::mapRecord(element, record)) {
                        out.error = envelope::noRecordError();
                        return out;
                    }
                    records.push_back(std::move(record));
                }
                out.records = std::move(records);
            }
        } else if (reading.error) {
            out.error = std::move(reading.error);
        }
        return out;
    }
};
