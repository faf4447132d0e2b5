// Any text: strict decoding never reads out of bounds, and whatever it accepts is the one
// canonical spelling (encoding the bytes again gives the same text).
#include "platform/crypto/Crypto.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (platform::Base64Form form :
         {platform::Base64Form::Standard, platform::Base64Form::UrlSafePadded,
          platform::Base64Form::UrlSafeUnpadded}) {
        if (const auto bytes = platform::base64Decode(text, form)) {
            if (platform::base64Encode(*bytes, form) != text) {
                std::abort();
            }
        }
        const std::string encoded = platform::base64Encode(text, form);
        if (platform::base64Decode(encoded, form) != text) {
            std::abort();
        }
    }
    return 0;
}
