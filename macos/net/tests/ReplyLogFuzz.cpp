// Any reply body the service may send goes through the exchange log's redaction and the
// start-up record's decoding without a crash, and no credential member survives redaction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macos/net/NetRedaction.h"
#include "macos/net/NetRequest.h"
#include "macos/session/StartUpModel.h"

namespace {
bool hasCredential(const platform::Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isCredentialKey(it.key()) || hasCredential(it.value())) {
                return true;
            }
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (hasCredential(element)) {
                return true;
            }
        }
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = platform::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) {
        return 0;
    }
    const platform::Json clean = redacted(*json);
    if (hasCredential(clean)) {
        std::abort();
    }
    (void)platform::dump(clean);
    (void)NetDecodable<StartUpModel>::parse(*json);
    (void)NetDecodable<ResultModel>::parseArr(*json);
    return 0;
}
