/*
 * Builds an authentication record: an MD5 digest at the start, both numbers in host byte order at
 * 16 and 20, two flags at 24 and 25, zeros elsewhere.
 */
#include "sdk_records.h"

#include <cstdio>
#include <cstring>
#include <string>

int APP_makeAuthRecord(const char* accessKey, uint32_t t1, uint32_t t2, uint8_t sendAuth,
                       uint8_t encryptAV, uint8_t out[APP_AUTH_SIZE]) {
    if (accessKey == nullptr || out == nullptr) {
        return ERR_APP_INVALID_ARG;
    }
    std::memset(out, 0, APP_AUTH_SIZE);
    // With 5, 9 and "k" the hashed text is "5:9:k".
    const std::string text = std::to_string(t1) + ":" + std::to_string(t2) + ":" + accessKey;
    UTI_md5(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), out);
    std::memcpy(out + 16, &t1, 4);
    std::memcpy(out + 20, &t2, 4);
    out[24] = sendAuth;
    out[25] = encryptAV;
    return 0;
}
