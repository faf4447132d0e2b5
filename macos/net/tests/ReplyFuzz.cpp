// Any bytes as a reply or a stored archive: the envelope reader and the archive decoder give an
// outcome and never crash; text helpers hold their contracts on any input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macos/session/OauthModel.h"
#include "macos/session/StartUpModel.h"
#include "macos/support/NumberExtensions.h"
#include "macos/support/ResultModel.h"
#include "macos/support/TextExtensions.h"
#include "macos/support/UrlExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto json = platform::parse(text)) {
        const auto oauth = NetDecodable<OauthModel>::parse(*json);
        if (oauth.record && oauth.error) {
            __builtin_trap();  // exactly one outcome at most
        }
        const auto startUps = NetDecodable<StartUpModel>::parseArr(*json);
        if (startUps.records) {
            for (const auto& s : *startUps.records) {
                (void)s.curMultiSdc();
                (void)s.mallUrlForRegion(std::string("US"));
            }
        }
        OauthModel archived;
        if (decodeArchive(*json, archived)) {
            OauthModel back;
            if (!decodeArchive(encodeArchive(archived), back)) {
                __builtin_trap();
            }
        }
    }
    const std::string decoded = urlDecoded(text);
    if (!decoded.empty() && urlDecoded(urlEncoded(decoded)) != decoded) {
        __builtin_trap();
    }
    (void)toDouble(text);
    (void)toInt(text);
    (void)trimWhiteSpace(text);
    (void)substringFromOffset(text, ":", 3);
    return 0;
}
