// Every datagram reader on arbitrary bytes: none may read past the size it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PPPP_Connect.h"
#include "PPPP_DRW.h"
#include "PPPP_Proto.h"
#include "PPPP_Util.h"

// Feeds one fuzzer input to the datagram check, the CRC decoding and the payload readers in turn.
// Decoded values are not compared with anything: a run fails only by crashing or by a sanitizer
// report. The output variables are shared between the calls and overwritten freely, so no value in
// them carries meaning from one reader to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) {
        return 0;
    }
    // The whole input as a received datagram.
    uint8_t type = 0;
    uint16_t psize = 0;
    std::vector<uint8_t> payload(PPPP_MAX_PACKET_SIZE);
    PPPP_Proto_Check_Datagram(data, static_cast<int>(size), &type, &psize, payload.data(),
                              static_cast<int>(payload.size()));
    // A second pass with a payload area of 0 to 63 bytes taken from the first input byte, so that
    // payloads larger than the area occur too: 0xF1 is 241, and 241 % 64 leaves 49 bytes.
    if (size > 1) {
        PPPP_Proto_Check_Datagram(data, static_cast<int>(size), &type, &psize, payload.data(),
                                  static_cast<int>(data[0] % 64));
    }
    // The whole input as a payload, in an area of exactly its size.
    std::vector<uint8_t> exact(data, data + size);
    const uint8_t* p = exact.data();
    int n = static_cast<int>(size);
    char prefix[8], did[65], text[15];
    uint32_t serial, magic, v1, v2;
    uint8_t b1, b2, b3, ver[3];
    uint16_t port, len;
    int8_t r;
    sockaddr_in a, c, list[99];
    const uint8_t* frag = nullptr;
    PPPP_Proto_Read_DevLgn(p, n, prefix, &serial, did, &b1, ver, &a, &b2);
    PPPP_Proto_Read_P2PReq(p, n, prefix, &serial, did, &b1, &a);
    PPPP_Proto_Read_RSLgn(p, n, prefix, &serial, did, &v1, &v2);
    PPPP_Proto_Read_RlyReq(p, n, prefix, &serial, did, &a, &magic);
    PPPP_Proto_Read_RlyTo(p, n, &a, &magic);
    PPPP_Proto_Read_RlyPortAck(p, n, &magic, &port);
    PPPP_Proto_Read_RlyPkt(p, n, prefix, &serial, did, &b1, &magic, &b2, &b3);
    PPPP_Proto_Read_RlyP2PRdyNotif(p, n, prefix, &serial, did, &magic);
    PPPP_Proto_Read_PunchPkt(p, n, prefix, &serial, did);
    PPPP_Proto_Read_PunchPkt1(p, n, prefix, &serial, did, &b1, &b2, &b3);
    PPPP_Proto_Read_PunchPkt1_dmcast(p, n, prefix, &serial, did, &b1, &b2, &b3);
    PPPP_Proto_Read_P2PRdy(p, n, prefix, &serial, did);
    PPPP_Proto_Read_P2PRdy1(p, n, prefix, &serial, did, &b1, &b2, &b3);
    PPPP_Proto_Read_RlyRdy1(p, n, prefix, &serial, did, &b1, &b2);
    PPPP_Proto_Read_AliveEx(p, n, &b1);
    PPPP_Proto_Read_SDevLgn(p, n, prefix, &serial, did);
    PPPP_Proto_Read_ListReq1(p, n, prefix, &serial, did, &b1);
    PPPP_Proto_Read_MGMDumpLoginDID1(p, n, prefix, &serial, did);
    // On success the reader hands back a pointer and a length. Touching each byte through a
    // volatile keeps the compiler from dropping the reads, so a length beyond the payload shows up
    // here.
    if (PPPP_Proto_Read_MGMRemoteManagement(p, n, &b1, &b2, &b3, &b3, &len, &frag) == 0) {
        volatile uint8_t sink = 0;
        for (uint16_t i = 0; i < len; ++i) {
            sink = sink ^ frag[i];
        }
    }
    PPPP_Proto_Read_Addr(p, n, &a);
    PPPP_Proto_Read_HelloTo(p, n, &a, &c);
    PPPP_Proto_Read_Result(p, n, &r);
    PPPP_Proto_Read_P2PReqAck1(p, n, &r, &a);
    PPPP_Proto_Read_ListReqAck(p, n, &r, list, 99);
    PPPP_Proto_Read_QueryDID(p, n, did);
    PPPP_Proto_Read_LanMReqSerch(p, n, prefix, &serial, &b1, &b2, did);
    PPPP_Proto_Read_BE32(p, n, &magic);
    PPPP_Proto_Read_MGMDumpSupperDevsList(p, n, text, &b1);
    // The super-device's login answer is read through the CRC decoding first.
    {
        uint8_t plain[PPPP_MAX_PACKET_SIZE];
        const int plainSize = CRCDec(p, n, plain, sizeof plain);
        // A negative size means there is no decoded text, and plain has no initial value, so the
        // address is read only after a successful decoding.
        if (plainSize >= 0) {
            PPPP_Proto_Read_Addr(plain, plainSize, &a);
        }
        PPPP_CRCDec(p, n, plain, static_cast<int>(data[0] % 64), "fuzz-key");
    }
    // These header readers take no size, so the caller must make sure that the header is there: 4
    // bytes for the plain forms, 16 for the fast one.
    if (n >= 4) {
        PPPP_DRW_Read_Header(p, &b1, &port);
        PPPP_DRWAck_Read_Header(p, &b1, &port);
    }
    if (n >= 16) {
        uint8_t value[8];
        FAST_DRW_Read_Header(p, &b1, &port, value);
    }
    return 0;
}
