#include "desktop/core/QuadRecords.h"

namespace nimbrel {

std::optional<RegionsModel> RegionsModel::parse(std::string_view text, std::string* error) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        if (error != nullptr) {
            *error = "the region catalogue is not JSON";
        }
        return std::nullopt;
    }
    return fromJson(value, error);
}

}  // namespace nimbrel
