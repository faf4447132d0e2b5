/*
 * Turns stored or shipped text into the quad group and region records, and quad groups back into
 * text. Reading takes two steps, text to JSON and then JSON to record through `fromJson`; a
 * failure in either gives nothing and fills `error` if the caller passed one.
 */
#include "desktop/core/QuadRecords.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"

namespace nimbrel {

std::optional<QuadModel> QuadModel::fromStoredText(const std::optional<std::string>& text,
                                                   std::string* error) {
    if (!text) {
        return fromJson(Json::object(), error);
    }
    // Kept in the preferences file, so read with its bounds, not a reply's.
    const platform::JsonBounds bounds = platform::UserDefaults::bounds();
    platform::ParseFailure why = platform::ParseFailure::None;
    const auto value = platform::parse(*text, &why, bounds);
    if (!value) {
        if (error != nullptr) {
            *error = "the stored quad groups cannot be read: " + platform::describe(why, bounds);
        }
        return std::nullopt;
    }
    return fromJson(*value, error);
}

std::string QuadModel::toStoredText() const {
    // `replace` writes U+FFFD for bytes that are not valid UTF-8; the default handler would throw,
    // and one damaged name would stop all groups from being stored.
    return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RegionsModel> RegionsModel::parse(std::string_view text, std::string* error) {
    // A file the program ships.
    const auto value = platform::parse(text, nullptr, platform::ownFileBounds());
    if (!value) {
        if (error != nullptr) {
            *error = "the region catalogue is not JSON";
        }
        return std::nullopt;
    }
    return fromJson(*value, error);
}

}  // namespace nimbrel
