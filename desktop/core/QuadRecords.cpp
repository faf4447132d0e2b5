#include "desktop/core/QuadRecords.h"

#include "platform/json/Json.h"

namespace nimbrel {

std::optional<QuadModel> QuadModel::fromStoredText(const std::optional<std::string>& text,
                                                   std::string* error) {
    if (!text) {
        return fromJson(Json::object(), error);
    }
    const auto value = platform::parse(*text);
    if (!value) {
        if (error != nullptr) {
            *error = "the stored quad groups are not JSON";
        }
        return std::nullopt;
    }
    return fromJson(*value, error);
}

std::string QuadModel::toStoredText() const {
    return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RegionsModel> RegionsModel::parse(std::string_view text, std::string* error) {
    const auto value = platform::parse(text);
    if (!value) {
        if (error != nullptr) {
            *error = "the region catalogue is not JSON";
        }
        return std::nullopt;
    }
    return fromJson(*value, error);
}

}  // namespace nimbrel
