// The reply envelope of every cloud request. Local and transport failures arrive as a
// ResponseBean too, with status "error" and a message, so callers never see an exception.
#pragma once

#include <optional>
#include <string>

#include "desktop/core/RecordIo.h"

namespace nimbrel {

struct ResponseBean {
    std::optional<std::string> status;
    std::optional<std::string> message;
    std::optional<Json> result;  // a JSON object when present
    // Made by the client itself (no reply, or one it could not read): `message` describes the
    // failure for the log, not for a window.
    bool local = false;

    // The envelope of a reply object: "status" and "message" must be texts, "result" an
    // object and "code" an integer when present (null counts as absent). Nothing, with `error`
    // set, otherwise.
    static std::optional<ResponseBean> fromJson(const Json& reply, std::string* error = nullptr);
    // The same, taking "result" out of `reply` instead of copying it.
    static std::optional<ResponseBean> fromJson(Json&& reply, std::string* error = nullptr);
    // A failure made by the client itself.
    static ResponseBean failure(std::string message);

    // "ok" in any letter case.
    bool isSuccess() const;
};

}  // namespace nimbrel
