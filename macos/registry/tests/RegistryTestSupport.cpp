/*
 * Lists one text field of a request's devices entries in order, with "?" where the key is absent.
 */
#include "RegistryTestSupport.h"

namespace registry_test {

std::vector<std::string> ScriptedCloud::ids(const platform::Json& data, const char* key) {
    std::vector<std::string> out;
    if (data.contains("devices")) {
        for (const auto& entry : data["devices"]) {
            out.push_back(entry.value(key, std::string("?")));
        }
    }
    return out;
}

}  // namespace registry_test
