// The super-device relay's reading of its login acknowledgement (MSG_SDEV_LGN_ACK_CRC): any
// payload, and the same bytes scrambled with the key so the decoding passes and the address
// reading sees every decoded length.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PPPP_MAX_PACKET_SIZE - 4) {
        return 0;
    }
    sockaddr_in out{};
    const int raw = PPPP__ReadSDevLgnAckCRC(data, static_cast<uint16_t>(size), &out);
    if (raw == 0 && size < 20) {
        __builtin_trap();  // an address from fewer than its 16 decoded bytes
    }
    uint8_t scrambled[PPPP_MAX_PACKET_SIZE];
    const char* key = gCRCKey != nullptr ? gCRCKey : "";
    const int n = PPPP_CRCEnc(data, static_cast<int>(size), scrambled, sizeof scrambled, key);
    if (n < 0) {
        return 0;
    }
    sockaddr_in decoded{};
    const int rc = PPPP__ReadSDevLgnAckCRC(scrambled, static_cast<uint16_t>(n), &decoded);
    if ((rc == 0) != (size >= 16)) {
        __builtin_trap();
    }
    if (rc == 0) {
        sockaddr_in direct{};
        PPPP_Proto_Read_Addr(data, static_cast<int>(size), &direct);
        if (direct.sin_port != decoded.sin_port ||
            direct.sin_addr.s_addr != decoded.sin_addr.s_addr) {
            __builtin_trap();
        }
    }
    return 0;
}
