/*
 * Builds, sends, receives and parses the UDP messages of the protocol. A datagram is a four-byte
 * header (0xF1, type, big-endian payload size) followed by a payload of fixed layout. The Write
 * functions fill a payload and return its length, and the Send functions hand it to sendDatagram,
 * which adds the header and calls SendMessage. On the way in, the Recv functions pass the raw
 * bytes through PPPP_Proto_Check_Datagram, which strips the header, and a Read function then picks
 * the fields out of the payload. Nothing is remembered between calls, so a writer and its reader
 * must agree on offsets by themselves.
 */
#include "PPPP_Proto.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "PPPP_Socket.h"
#include "PPPP_Util.h"

namespace {

// Big-endian by shifting, so the result does not depend on the host's byte order or on the
// alignment of p.
void putBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint32_t getBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
uint16_t getBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Copies at most width - 1 characters, so the field always ends in a zero byte.
void putText(uint8_t* p, const char* text, size_t width) {
    // Clearing the whole field first means that short or null text leaves zero bytes behind it and
    // not old buffer content.
    std::memset(p, 0, width);
    if (text == nullptr) {
        return;
    }
    size_t n = strnlen(text, width - 1);
    std::memcpy(p, text, n);
}
// The inverse of putText. The field need not hold a zero byte: at most width - 1 characters are
// taken and the terminator is added here, so out must have room for width bytes.
void getText(const uint8_t* p, size_t width, char* out) {
    size_t n = strnlen(reinterpret_cast<const char*>(p), width - 1);
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// Fills the 16-byte address form. A null address goes out as 16 zero bytes, which keeps the fields
// behind it at their fixed offsets.
void putAddr(uint8_t* p, const sockaddr_in* a) {
    if (a == nullptr) {
        std::memset(p, 0, 16);
        return;
    }
    htonAddr(a, p);
}
void getAddr(const uint8_t* p, sockaddr_in* a) {
    if (a != nullptr) {
        ntohAddr(p, a);
    }
}

// Identity block: prefix (8), serial (4), device id (didWidth).
void putIdentity(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                 size_t didWidth) {
    // With a 64-byte id the block takes 76 bytes. With a 60-byte id it takes 72, which frees bytes
    // 72 to 75 for the flags that some messages keep there.
    putText(p, prefix, 8);
    putBE32(p + 8, serial);
    putText(p + 12, did, didWidth);
}
// didWidth must equal the width the writer used, or the bytes after a shorter id would be read as
// part of it. Each output may be null when the caller does not need it.
void getIdentity(const uint8_t* p, char prefix[8], uint32_t* serial, char did[64],
                 size_t didWidth) {
    if (prefix != nullptr) {
        getText(p, 8, prefix);
    }
    if (serial != nullptr) {
        *serial = getBE32(p + 8);
    }
    if (did != nullptr) {
        getText(p + 12, didWidth, did);
    }
}

template <typename T>
void set(T* out, T v) {
    // Lets the readers take null for a field that the caller does not want.
    if (out != nullptr) {
        *out = v;
    }
}

int sendDatagram(int skt, sockaddr_in* to, uint8_t type, const uint8_t* payload, int size,
                 bool refuseZeroAddress) {
    if (to == nullptr || (refuseZeroAddress && to->sin_addr.s_addr == 0)) {
        return -1;
    }
    // Leaves room for the four header bytes in dgram, and has to come before the narrowing to
    // uint16_t and the copy below.
    if (size < 0 || size > PPPP_MAX_PACKET_SIZE - 4) {
        return -1;
    }
    uint8_t dgram[PPPP_MAX_PACKET_SIZE];
    std::memset(dgram, 0, sizeof dgram);
    PPPP_Proto_Write_Header(dgram, type, static_cast<uint16_t>(size));
    if (size > 0) {
        std::memcpy(dgram + 4, payload, static_cast<size_t>(size));
    }
    int rc = SendMessage(dgram, size + 4, skt, to);
    if (rc < 0) {
        PPPP_JX_DebugTrace(0x4, "[Failed!!] Send type 0x%02X\n", type);
    } else {
        PPPP_JX_DebugTrace(0x4, "Send type 0x%02X, %d bytes\n", type, rc);
    }
    return rc;
}

// Sends the bare header with a size field of 0, so the datagram is four bytes long and the type
// says it all.
int sendEmpty(int skt, sockaddr_in* to, uint8_t type, bool refuse = false) {
    return sendDatagram(skt, to, type, nullptr, 0, refuse);
}

// The signed result travels as its bit pattern: -1 goes out as 0xFF and PPPP_Proto_Read_Result
// turns it back into -1. size may be at most 8, the length of p, and the bytes after the first are
// zero.
int sendResult(int skt, sockaddr_in* to, uint8_t type, int8_t result, int size = 4) {
    uint8_t p[8] = {0};
    p[0] = static_cast<uint8_t>(result);
    return sendDatagram(skt, to, type, p, size, false);
}

// size may be at most 20, the length of p. Anything beyond the 16 address bytes goes out as zeros.
int sendAddr(int skt, sockaddr_in* to, uint8_t type, const sockaddr_in* addr, bool refuse,
             int size = 16) {
    uint8_t p[20] = {0};
    putAddr(p, addr);
    return sendDatagram(skt, to, type, p, size, refuse);
}

// Sends the identity block with the 64-byte id, 76 bytes in all. A larger size, up to the 80 bytes
// of p, adds zeros behind it.
int sendIdentity(int skt, sockaddr_in* to, uint8_t type, const char* prefix, uint32_t serial,
                 const char* did, bool refuse, int size = 76) {
    uint8_t p[80] = {0};
    putIdentity(p, prefix, serial, did, 64);
    return sendDatagram(skt, to, type, p, size, refuse);
}

}  // namespace

// buf needs four bytes. A size of 96 is written as 00 60 after the start byte and the type.
void PPPP_Proto_Write_Header(uint8_t* buf, uint8_t type, uint16_t size) {
    buf[0] = 0xF1;
    buf[1] = type;
    putBE16(buf + 2, size);
}

// Needs four readable bytes and does not compare the size field with the length received;
// PPPP_Proto_Check_Datagram does that for incoming datagrams.
int PPPP_Proto_Read_Header(const uint8_t* buf, uint8_t* type, uint16_t* size) {
    if (buf[0] != 0xF1) {
        return -1;
    }
    set(type, buf[1]);
    set(size, getBE16(buf + 2));
    return 0;
}

// ---- writers and readers

int PPPP_Proto_Write_DevLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t natType, const uint8_t version[3], const sockaddr_in* lanAddr,
                            uint8_t devType) {
    // p must hold 96 bytes. The id is 60 wide here, so it ends at byte 71; the device type sits at
    // 75, the NAT type at 76, the version at 77 to 79 and the address at 80 to 95. Clearing first
    // keeps the unused bytes 72 to 74 at zero.
    std::memset(p, 0, 96);
    putIdentity(p, prefix, serial, did, 60);
    p[75] = devType;
    p[76] = natType;
    if (version != nullptr) {
        std::memcpy(p + 77, version, 3);
    }
    putAddr(p + 80, lanAddr);
    return 96;
}

int PPPP_Proto_Read_DevLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* natType, uint8_t version[3], sockaddr_in* lanAddr,
                           uint8_t* devType) {
    // The size is a minimum, so a longer payload, such as the 100 bytes of
    // PPPP_Proto_Send_DevLgn_CRC, is read in the same way.
    if (p == nullptr || size < 96) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 60);
    set(devType, p[75]);
    set(natType, p[76]);
    if (version != nullptr) {
        std::memcpy(version, p + 77, 3);
    }
    getAddr(p + 80, lanAddr);
    return 0;
}

// Fills 92 bytes. The 60-byte id leaves byte 72 for the flag, bytes 73 to 75 stay zero, and the
// address starts at 76.
int PPPP_Proto_Write_P2PReq(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t flag, const sockaddr_in* lanAddr) {
    std::memset(p, 0, 92);
    putIdentity(p, prefix, serial, did, 60);
    p[72] = flag;
    putAddr(p + 76, lanAddr);
    return 92;
}

int PPPP_Proto_Read_P2PReq(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* flag, sockaddr_in* lanAddr) {
    if (p == nullptr || size < 92) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 60);
    set(flag, p[72]);
    getAddr(p + 76, lanAddr);
    return 0;
}

// Fills 84 bytes: the 76-byte identity block, then the two values in big-endian order at 76 and
// 80.
int PPPP_Proto_Write_RSLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                           uint32_t value1, uint32_t value2) {
    std::memset(p, 0, 84);
    putIdentity(p, prefix, serial, did, 64);
    putBE32(p + 76, value1);
    putBE32(p + 80, value2);
    return 84;
}

int PPPP_Proto_Read_RSLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                          char did[64], uint32_t* value1, uint32_t* value2) {
    if (p == nullptr || size < 84) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 64);
    set(value1, getBE32(p + 76));
    set(value2, getBE32(p + 80));
    return 0;
}

// Fills 96 bytes, with the relay address at 76 to 91 and magic in the last four. A null rlyAddr
// gives a zero address and leaves magic where it is.
int PPPP_Proto_Write_RlyReq(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            const sockaddr_in* rlyAddr, uint32_t magic) {
    std::memset(p, 0, 96);
    putIdentity(p, prefix, serial, did, 64);
    putAddr(p + 76, rlyAddr);
    putBE32(p + 92, magic);
    return 96;
}

int PPPP_Proto_Read_RlyReq(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], sockaddr_in* rlyAddr, uint32_t* magic) {
    if (p == nullptr || size < 96) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 64);
    getAddr(p + 76, rlyAddr);
    set(magic, getBE32(p + 92));
    return 0;
}

// Fills 20 bytes. No identity is carried, so the address and magic are all that the receiver gets.
int PPPP_Proto_Write_RlyTo(uint8_t* p, const sockaddr_in* addr, uint32_t magic) {
    std::memset(p, 0, 20);
    putAddr(p, addr);
    putBE32(p + 16, magic);
    return 20;
}

int PPPP_Proto_Read_RlyTo(const uint8_t* p, int size, sockaddr_in* addr, uint32_t* magic) {
    if (p == nullptr || size < 20) {
        return -1;
    }
    getAddr(p, addr);
    set(magic, getBE32(p + 16));
    return 0;
}

// Takes port in host order: 8000 is 0x1F40 and goes out as 1F 40 at bytes 4 and 5. The last two of
// the eight bytes stay zero.
int PPPP_Proto_Write_RlyPortAck(uint8_t* p, uint32_t magic, uint16_t port) {
    std::memset(p, 0, 8);
    putBE32(p, magic);
    putBE16(p + 4, port);
    return 8;
}

int PPPP_Proto_Read_RlyPortAck(const uint8_t* p, int size, uint32_t* magic, uint16_t* port) {
    if (p == nullptr || size < 8) {
        return -1;
    }
    set(magic, getBE32(p));
    set(port, getBE16(p + 4));
    return 0;
}

int PPPP_Proto_Write_RlyPkt(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t bCorD, uint32_t magic, uint8_t drwAlgo, uint8_t mtu) {
    // Here magic comes first, which moves the identity block to bytes 4 to 79 and the three
    // single-byte fields to 80, 81 and 82.
    std::memset(p, 0, 84);
    putBE32(p, magic);
    putIdentity(p + 4, prefix, serial, did, 64);
    p[80] = bCorD;
    p[81] = drwAlgo;
    // Only the low two bits are carried, so an mtu of 5 arrives as 1. The reader applies the same
    // mask and ignores whatever else the byte holds.
    p[82] = mtu & 0x03;
    return 84;
}

int PPPP_Proto_Read_RlyPkt(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64], uint8_t* bCorD, uint32_t* magic, uint8_t* drwAlgo,
                           uint8_t* mtu) {
    if (p == nullptr || size < 84) {
        return -1;
    }
    set(magic, getBE32(p));
    getIdentity(p + 4, prefix, serial, did, 64);
    set(bCorD, p[80]);
    set(drwAlgo, p[81]);
    set(mtu, static_cast<uint8_t>(p[82] & 0x03));
    return 0;
}

// Unlike in PPPP_Proto_Write_RlyPkt, the identity starts at byte 8, not 4. Bytes 4 to 7 stay zero
// and the block ends exactly at 84, so the two layouts cannot be swapped although their lengths
// are equal.
int PPPP_Proto_Write_RlyP2PRdyNotif(uint8_t* p, const char* prefix, uint32_t serial,
                                    const char* did, uint32_t magic) {
    std::memset(p, 0, 84);
    putBE32(p, magic);
    putIdentity(p + 8, prefix, serial, did, 64);
    return 84;
}

int PPPP_Proto_Read_RlyP2PRdyNotif(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                   char did[64], uint32_t* magic) {
    if (p == nullptr || size < 84) {
        return -1;
    }
    set(magic, getBE32(p));
    getIdentity(p + 8, prefix, serial, did, 64);
    return 0;
}

// Writes the plain 76-byte identity payload. The P2PRdy, SDevLgn and MGMDumpLoginDID1 writers call
// it too, so a change of layout here changes those messages as well.
int PPPP_Proto_Write_PunchPkt(uint8_t* p, const char* prefix, uint32_t serial, const char* did) {
    std::memset(p, 0, 76);
    putIdentity(p, prefix, serial, did, 64);
    return 76;
}

// The first 76 bytes match PPPP_Proto_Write_PunchPkt, so a reader that knows only the short form
// can still take the identity from it. The three extra fields follow at 76 to 78 and the rest up
// to 88 is zero.
int PPPP_Proto_Write_PunchPkt2(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                               uint8_t drwAlgo, uint8_t role, uint8_t mtu) {
    std::memset(p, 0, 88);
    putIdentity(p, prefix, serial, did, 64);
    p[76] = drwAlgo;
    p[77] = role;
    p[78] = mtu & 0x03;
    return 88;
}

int PPPP_Proto_Read_PunchPkt(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                             char did[64]) {
    if (p == nullptr || size < 76) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 64);
    return 0;
}

// Reads the short and the extended form alike, going by size. At 76 bytes drwAlgo becomes 0 and
// role and mtu are not written; role needs 78 bytes and mtu 79. A caller must therefore give role
// and mtu a starting value.
int PPPP_Proto_Read_PunchPkt1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                              char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu) {
    if (PPPP_Proto_Read_PunchPkt(p, size, prefix, serial, did) != 0) {
        return -1;
    }
    if (size < 77) {
        set(drwAlgo, uint8_t{0});
        return 0;
    }
    set(drwAlgo, p[76]);
    if (size >= 78) {
        set(role, p[77]);
    }
    if (size >= 79) {
        set(mtu, static_cast<uint8_t>(p[78] & 0x03));
    }
    return 0;
}

int PPPP_Proto_Read_PunchPkt1_dmcast(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                     char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu) {
    return PPPP_Proto_Read_PunchPkt1(p, size, prefix, serial, did, drwAlgo, role, mtu);
}

int PPPP_Proto_Write_P2PRdy(uint8_t* p, const char* prefix, uint32_t serial, const char* did) {
    return PPPP_Proto_Write_PunchPkt(p, prefix, serial, did);
}

int PPPP_Proto_Write_P2PRdy2(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                             uint8_t drwAlgo, uint8_t role, uint8_t mtu) {
    return PPPP_Proto_Write_PunchPkt2(p, prefix, serial, did, drwAlgo, role, mtu);
}

int PPPP_Proto_Read_P2PRdy(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                           char did[64]) {
    return PPPP_Proto_Read_PunchPkt(p, size, prefix, serial, did);
}

int PPPP_Proto_Read_P2PRdy1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64], uint8_t* drwAlgo, uint8_t* role, uint8_t* mtu) {
    return PPPP_Proto_Read_PunchPkt1(p, size, prefix, serial, did, drwAlgo, role, mtu);
}

// Has the length of the extended punch payload but fills in drwAlgo only, so bytes 77 to 87 are
// zero.
int PPPP_Proto_Write_RlyRdy(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                            uint8_t drwAlgo) {
    std::memset(p, 0, 88);
    putIdentity(p, prefix, serial, did, 64);
    p[76] = drwAlgo;
    return 88;
}

// The mtu bits are taken from byte 77, where the punch layout keeps the role, so
// PPPP_Proto_Read_PunchPkt1 is no substitute. A payload shorter than 78 bytes leaves mtu
// unwritten, and one of exactly 76 bytes gives a drwAlgo of 0.
int PPPP_Proto_Read_RlyRdy1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64], uint8_t* drwAlgo, uint8_t* mtu) {
    if (PPPP_Proto_Read_PunchPkt(p, size, prefix, serial, did) != 0) {
        return -1;
    }
    set(drwAlgo, size >= 77 ? p[76] : uint8_t{0});
    if (size >= 78) {
        set(mtu, static_cast<uint8_t>(p[77] & 0x03));
    }
    return 0;
}

// One byte is enough, although PPPP_Proto_Send_Alive2 sends four. A payload without any bytes, as
// PPPP_Proto_Send_Alive sends, is refused with -1.
int PPPP_Proto_Read_AliveEx(const uint8_t* p, int size, uint8_t* role) {
    if (p == nullptr || size < 1) {
        return -1;
    }
    set(role, p[0]);
    return 0;
}

int PPPP_Proto_Write_SDevLgn(uint8_t* p, const char* prefix, uint32_t serial, const char* did) {
    return PPPP_Proto_Write_PunchPkt(p, prefix, serial, did);
}

int PPPP_Proto_Read_SDevLgn(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                            char did[64]) {
    return PPPP_Proto_Read_PunchPkt(p, size, prefix, serial, did);
}

int PPPP_Proto_Write_ListReq1(uint8_t* p, const char* prefix, uint32_t serial, const char* did,
                              uint8_t mode) {
    std::memset(p, 0, 76);
    // The id is held to 60 bytes so that the mode fits at byte 75, inside a payload as long as the
    // plain 76-byte identity form.
    putIdentity(p, prefix, serial, did, 60);
    p[75] = mode;
    return 76;
}

int PPPP_Proto_Read_ListReq1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                             char did[64], uint8_t* mode) {
    if (p == nullptr || size < 76) {
        return -1;
    }
    getIdentity(p, prefix, serial, did, 60);
    set(mode, p[75]);
    return 0;
}

int PPPP_Proto_Write_MGMDumpLoginDID1(uint8_t* p, const char* prefix, uint32_t serial,
                                      const char* did) {
    return PPPP_Proto_Write_PunchPkt(p, prefix, serial, did);
}

int PPPP_Proto_Read_MGMDumpLoginDID1(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                     char did[64]) {
    return PPPP_Proto_Read_PunchPkt(p, size, prefix, serial, did);
}

// Writes a second, inner header of eight bytes that also begins with 0xF1. code2 comes before
// code1 on the wire, the reverse of the parameter order. p must have room for 8 + length bytes,
// and that sum is the result.
int PPPP_Proto_Write_MGMRemoteManagement(uint8_t* p, uint8_t code1, uint8_t code2, uint8_t fragment,
                                         uint8_t count, const uint8_t* data, uint16_t length) {
    p[0] = 0xF1;
    p[1] = code2;
    p[2] = code1;
    p[3] = 0;
    p[4] = fragment;
    p[5] = count;
    putBE16(p + 6, length);
    if (length > 0 && data != nullptr) {
        std::memcpy(p + 8, data, length);
    }
    return 8 + length;
}

// Hands back a pointer into p and not a copy, so data stays usable only as long as the caller's
// buffer does and until it is filled again.
int PPPP_Proto_Read_MGMRemoteManagement(const uint8_t* p, int size, uint8_t* code1, uint8_t* code2,
                                        uint8_t* fragment, uint8_t* count, uint16_t* length,
                                        const uint8_t** data) {
    if (p == nullptr || size < 8 || p[0] != 0xF1) {
        return -1;
    }
    uint16_t n = getBE16(p + 6);
    // The inner length may not reach past the payload: with size 20 at most 12 data bytes are
    // accepted. A smaller length passes, and the bytes behind it are ignored.
    if (n > size - 8) {
        return -1;
    }
    set(code2, p[1]);
    set(code1, p[2]);
    set(fragment, p[4]);
    set(count, p[5]);
    set(length, n);
    set(data, p + 8);
    return 0;
}

int PPPP_Proto_Read_Addr(const uint8_t* p, int size, sockaddr_in* addr) {
    if (p == nullptr || size < 16) {
        return -1;
    }
    getAddr(p, addr);
    return 0;
}

// The payload is two 16-byte addresses back to back. A null a1 or a2 skips that address without
// shifting the other.
int PPPP_Proto_Read_HelloTo(const uint8_t* p, int size, sockaddr_in* a1, sockaddr_in* a2) {
    if (p == nullptr || size < 32) {
        return -1;
    }
    getAddr(p, a1);
    getAddr(p + 16, a2);
    return 0;
}

int PPPP_Proto_Read_Result(const uint8_t* p, int size, int8_t* result) {
    if (p == nullptr || size < 1) {
        return -1;
    }
    set(result, static_cast<int8_t>(p[0]));
    return 0;
}

// The address block starts at byte 8, as PPPP_Proto_Send_P2PReqAck1 lays it out. Port and IP are
// copied byte for byte from 10 and 12 without the conversion in getAddr, so the sender must have
// put them there in network order. The family is set to AF_INET whatever bytes 8 and 9 hold.
int PPPP_Proto_Read_P2PReqAck1(const uint8_t* p, int size, int8_t* result, sockaddr_in* raw) {
    if (p == nullptr || size < 24) {
        return -1;
    }
    set(result, static_cast<int8_t>(p[0]));
    if (raw != nullptr) {
        std::memset(raw, 0, sizeof *raw);
        raw->sin_family = AF_INET;
        std::memcpy(&raw->sin_port, p + 10, 2);
        std::memcpy(&raw->sin_addr.s_addr, p + 12, 4);
    }
    return 0;
}

// Checks the announced number against the real size before reading a single entry: 3 addresses
// need 4 + 48 = 52 bytes. A count byte of 128 or more reads as negative and is refused.
int PPPP_Proto_Read_ListReqAck(const uint8_t* p, int size, int8_t* count, sockaddr_in* addrs,
                               int maxAddrs) {
    if (p == nullptr || size < 4) {
        return -1;
    }
    int8_t n = static_cast<int8_t>(p[0]);
    if (n < 0 || 4 + 16 * n > size) {
        return -1;
    }
    set(count, n);
    for (int i = 0; i < n && i < maxAddrs && addrs != nullptr; ++i) {
        getAddr(p + 4 + 16 * i, &addrs[i]);
    }
    return 0;
}

// All 64 bytes may be characters with no zero among them, which is why did needs 65. Unlike the
// other outputs here, did may not be null.
int PPPP_Proto_Read_QueryDID(const uint8_t* p, int size, char did[65]) {
    if (p == nullptr || size < 64) {
        return -1;
    }
    size_t n = strnlen(reinterpret_cast<const char*>(p), 64);
    std::memcpy(did, p, n);
    did[n] = '\0';
    return 0;
}

// The serial is stored lowest byte first, the opposite of the identity block, and the id starts at
// 16 because single-byte fields lie between them. getIdentity therefore cannot read this payload.
// The top byte is widened before its shift so that it does not run into the sign bit of an int.
int PPPP_Proto_Read_LanMReqSerch(const uint8_t* p, int size, char prefix[8], uint32_t* serial,
                                 uint8_t* drwAlgo, uint8_t* extra, char did[64]) {
    if (p == nullptr || size < 80) {
        return -1;
    }
    if (prefix != nullptr) {
        getText(p, 8, prefix);
    }
    set(serial, static_cast<uint32_t>(p[8] | (p[9] << 8) | (p[10] << 16) |
                                      (static_cast<uint32_t>(p[11]) << 24)));
    set(drwAlgo, p[12]);
    set(extra, p[14]);
    if (did != nullptr) {
        getText(p + 16, 64, did);
    }
    return 0;
}

int PPPP_Proto_Read_BE32(const uint8_t* p, int size, uint32_t* value) {
    if (p == nullptr || size < 4) {
        return -1;
    }
    set(value, getBE32(p));
    return 0;
}

// text needs 15 bytes: up to 14 characters and the terminator. The value takes the last byte of
// the 16.
int PPPP_Proto_Read_MGMDumpSupperDevsList(const uint8_t* p, int size, char text[15],
                                          uint8_t* value) {
    if (p == nullptr || size < 16) {
        return -1;
    }
    if (text != nullptr) {
        getText(p, 15, text);
    }
    set(value, p[15]);
    return 0;
}

// ---- senders

int PPPP_Proto_Send_Hello(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_HELLO, true);
}

// The 16-byte address is the whole payload. PPPP__DoNetWorkDetect reads it as the public address
// and drops an acknowledgement of another size.
int PPPP_Proto_Send_HelloAck(int skt, sockaddr_in* to, const sockaddr_in* addr) {
    return sendAddr(skt, to, MSG_HELLO_ACK, addr, true);
}

int PPPP_Proto_Send_HelloTo(int skt, sockaddr_in* to, const sockaddr_in* a1,
                            const sockaddr_in* a2) {
    uint8_t p[32] = {0};
    putAddr(p, a1);
    putAddr(p + 16, a2);
    return sendDatagram(skt, to, MSG_HELLO_TO, p, 32, false);
}

int PPPP_Proto_Send_HelloToAck(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_HELLO_TO_ACK);
}

// Copies up to 64 characters without keeping a byte for the terminator, which putText would do. A
// full-length id thus arrives whole, and the reader adds the zero byte.
int PPPP_Proto_Send_QueryDID(int skt, sockaddr_in* to, const char* did) {
    uint8_t p[64] = {0};
    if (did != nullptr) {
        std::memcpy(p, did, strnlen(did, 64));
    }
    return sendDatagram(skt, to, MSG_QUERY_DID, p, 64, false);
}

int PPPP_Proto_Send_QueryDIDAck(int skt, sockaddr_in* to, const char* did) {
    uint8_t p[64] = {0};
    if (did != nullptr) {
        std::memcpy(p, did, strnlen(did, 64));
    }
    return sendDatagram(skt, to, MSG_QUERY_DID_ACK, p, 64, false);
}

int PPPP_Proto_Send_DevLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t natType, const uint8_t version[3],
                           const sockaddr_in* lanAddr, uint8_t devType) {
    uint8_t p[100] = {0};
    PPPP_Proto_Write_DevLgn(p, prefix, serial, did, natType, version, lanAddr, devType);
    return sendDatagram(skt, to, MSG_DEV_LGN, p, 96, false);
}

int PPPP_Proto_Send_DevLgn_CRC(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                               const char* did, uint8_t natType, const uint8_t version[3],
                               const sockaddr_in* lanAddr, const char*, uint8_t devType) {
    uint8_t p[100] = {0};
    PPPP_Proto_Write_DevLgn(p, prefix, serial, did, natType, version, lanAddr, devType);
    return sendDatagram(skt, to, MSG_DEV_LGN_CRC, p, 100, false);
}

int PPPP_Proto_Send_DevLgnAck(int skt, sockaddr_in* to, int8_t result) {
    return sendResult(skt, to, MSG_DEV_LGN_ACK, result);
}

int PPPP_Proto_Send_DevLgnAck_CRC(int skt, sockaddr_in* to, int8_t result, const char*) {
    return sendResult(skt, to, MSG_DEV_LGN_ACK_CRC, result, 8);
}

int PPPP_Proto_Send_P2PReq(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t flag, const sockaddr_in* lanAddr) {
    uint8_t p[92];
    PPPP_Proto_Write_P2PReq(p, prefix, serial, did, flag, lanAddr);
    return sendDatagram(skt, to, MSG_P2P_REQ, p, 92, true);
}

int PPPP_Proto_Send_P2PReqAck(int skt, sockaddr_in* to, int8_t result) {
    return sendResult(skt, to, MSG_P2P_REQ_ACK, result);
}

// raw must point to 16 bytes or be null, in which case zeros go out. The bytes are sent as given,
// with no change of byte order.
int PPPP_Proto_Send_P2PReqAck1(int skt, sockaddr_in* to, int8_t result, const uint8_t raw[16]) {
    uint8_t p[24] = {0};
    p[0] = static_cast<uint8_t>(result);
    if (raw != nullptr) {
        std::memcpy(p + 8, raw, 16);
    }
    return sendDatagram(skt, to, MSG_P2P_REQ_ACK1, p, 24, false);
}

// Writes the header itself and broadcasts it to port, as there is no single destination for
// sendDatagram. The result is 0 in every case and so tells nothing about the send.
int PPPP_Proto_Send_LanSerch(int skt, uint16_t port) {
    uint8_t dgram[4];
    PPPP_Proto_Write_Header(dgram, MSG_LAN_SEARCH, 0);
    BroadcastMessage(dgram, 4, skt, port);
    return 0;
}

// Sends the same search message as the broadcast, but to one host. ipv4 must be a dotted IPv4
// address; a host name or null gives -1, since nothing is resolved here.
int PPPP_Proto_Send_LanConnect(int skt, uint16_t port, const char* ipv4) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &to.sin_addr) != 1) {
        return -1;
    }
    return sendEmpty(skt, &to, MSG_LAN_SEARCH);
}

int PPPP_Proto_Send_LanDevAddr(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_LAN_SEARCH);
}

// Places the fields by hand because the serial's byte order and the id's offset differ from those
// of putIdentity. Bytes 13 and 15 are left zero.
int PPPP_Proto_Send_LanMReqSerch2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                  const char* did, uint8_t drwAlgo, uint8_t extra) {
    uint8_t p[80] = {0};
    putText(p, prefix, 8);
    // Written in the sender's own little-endian order; no receiver reads it.
    p[8] = static_cast<uint8_t>(serial);
    p[9] = static_cast<uint8_t>(serial >> 8);
    p[10] = static_cast<uint8_t>(serial >> 16);
    p[11] = static_cast<uint8_t>(serial >> 24);
    p[12] = drwAlgo;
    p[14] = extra;
    putText(p + 16, did, 64);
    return sendDatagram(skt, to, MSG_LAN_SEARCH_MULTICAST, p, 80, false);
}

int PPPP_Proto_Send_LanMReqSerch(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                 const char* did, uint8_t drwAlgo) {
    return PPPP_Proto_Send_LanMReqSerch2(skt, to, prefix, serial, did, drwAlgo, 0);
}

int PPPP_Proto_Send_PunchTo(int skt, sockaddr_in* to, const sockaddr_in* addr) {
    return sendAddr(skt, to, MSG_PUNCH_TO, addr, false);
}

// Sends the 76-byte form under the same type as the 88-byte form of PPPP_Proto_Send_PunchPkt2. The
// receiver can tell them apart by size alone, as PPPP_Proto_Read_PunchPkt1 does.
int PPPP_Proto_Send_PunchPkt(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                             const char* did) {
    return sendIdentity(skt, to, MSG_PUNCH_PKT, prefix, serial, did, true);
}

int PPPP_Proto_Send_PunchPkt2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                              const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu) {
    // Needs no initial value, because the writer clears all 88 bytes before it fills them in.
    uint8_t p[88];
    PPPP_Proto_Write_PunchPkt2(p, prefix, serial, did, drwAlgo, role, mtu);
    return sendDatagram(skt, to, MSG_PUNCH_PKT, p, 88, true);
}

// Differs from PPPP_Proto_Send_PunchPkt2 in the message type only; the payload is the same.
int PPPP_Proto_Send_PunchPkt2_dmcast(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                     const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu) {
    uint8_t p[88];
    PPPP_Proto_Write_PunchPkt2(p, prefix, serial, did, drwAlgo, role, mtu);
    return sendDatagram(skt, to, MSG_PUNCH_PKT_DMCAST, p, 88, true);
}

int PPPP_Proto_Send_P2PRdy(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did) {
    return sendIdentity(skt, to, MSG_P2P_RDY, prefix, serial, did, true);
}

// As with the punch messages, one type stands for two lengths: 76 bytes from
// PPPP_Proto_Send_P2PRdy and 88 from here.
int PPPP_Proto_Send_P2PRdy2(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did, uint8_t drwAlgo, uint8_t role, uint8_t mtu) {
    uint8_t p[88];
    PPPP_Proto_Write_P2PRdy2(p, prefix, serial, did, drwAlgo, role, mtu);
    return sendDatagram(skt, to, MSG_P2P_RDY, p, 88, true);
}

int PPPP_Proto_Send_RSLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                          const char* did, uint32_t value1, uint32_t value2) {
    uint8_t p[84];
    PPPP_Proto_Write_RSLgn(p, prefix, serial, did, value1, value2);
    return sendDatagram(skt, to, MSG_RS_LGN, p, 84, false);
}

int PPPP_Proto_Send_RSLgnAck(int skt, sockaddr_in* to, int8_t result) {
    return sendResult(skt, to, MSG_RS_LGN_ACK, result);
}

int PPPP_Proto_Send_ListReq1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                             const char* did, uint8_t mode) {
    uint8_t p[76];
    PPPP_Proto_Write_ListReq1(p, prefix, serial, did, mode);
    return sendDatagram(skt, to, MSG_LIST_REQ1, p, 76, true);
}

int PPPP_Proto_Send_ListReq(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_LIST_REQ);
}

int PPPP_Proto_Send_ListReqAck(int skt, sockaddr_in* to, uint8_t count, const sockaddr_in* addrs) {
    // The size of the whole datagram: 4 header bytes, 4 for the count and 16 for each address.
    // Three addresses make 56, of which 52 are payload.
    int total = 8 + 16 * count;
    if (total > PPPP_MAX_PACKET_SIZE) {
        // Gives -2 when the list does not fit into one datagram and -3 when memory runs out, so
        // both stay distinct from the -1 of sendDatagram. The list is not split.
        return -2;
    }
    uint8_t* p = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
    if (p == nullptr) {
        return -3;
    }
    p[0] = count;
    // Entries start at byte 4, behind the count and three zero bytes. With a null addrs the count
    // still goes out, followed by zero addresses.
    for (int i = 0; i < count && addrs != nullptr; ++i) {
        putAddr(p + 4 + 16 * i, &addrs[i]);
    }
    int rc = sendDatagram(skt, to, MSG_LIST_REQ_ACK, p, 4 + 16 * count, false);
    std::free(p);
    return rc;
}

int PPPP_Proto_Send_RlyHello(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_RLY_HELLO, true);
}

int PPPP_Proto_Send_RlyHelloAck(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_RLY_HELLO_ACK);
}

int PPPP_Proto_Send_RlyPort(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_RLY_PORT);
}

int PPPP_Proto_Send_RlyPortAck(int skt, sockaddr_in* to, uint32_t magic, uint16_t port) {
    uint8_t p[8];
    PPPP_Proto_Write_RlyPortAck(p, magic, port);
    return sendDatagram(skt, to, MSG_RLY_PORT_ACK, p, 8, false);
}

int PPPP_Proto_Send_RlyP2PRdyNotif(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                   const char* did, uint32_t magic) {
    uint8_t p[84];
    PPPP_Proto_Write_RlyP2PRdyNotif(p, prefix, serial, did, magic);
    return sendDatagram(skt, to, MSG_RLY_P2P_RDY_NOTIF, p, 84, true);
}

int PPPP_Proto_Send_ByteCount(int skt, sockaddr_in* to, uint32_t count) {
    uint8_t p[4];
    putBE32(p, count);
    return sendDatagram(skt, to, MSG_RLY_BYTE_COUNT, p, 4, false);
}

int PPPP_Proto_Send_RlyReq(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, const sockaddr_in* rlyAddr, uint32_t magic) {
    uint8_t p[96];
    PPPP_Proto_Write_RlyReq(p, prefix, serial, did, rlyAddr, magic);
    return sendDatagram(skt, to, MSG_RLY_REQ, p, 96, true);
}

int PPPP_Proto_Send_RlyReqAck(int skt, sockaddr_in* to, int8_t result) {
    return sendResult(skt, to, MSG_RLY_REQ_ACK, result);
}

int PPPP_Proto_Send_RlyTo(int skt, sockaddr_in* to, const sockaddr_in* addr, uint32_t magic) {
    uint8_t p[20];
    PPPP_Proto_Write_RlyTo(p, addr, magic);
    return sendDatagram(skt, to, MSG_RLY_TO, p, 20, false);
}

int PPPP_Proto_Send_RlyPkt(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                           const char* did, uint8_t bCorD, uint32_t magic, uint8_t drwAlgo,
                           uint8_t mtu) {
    uint8_t p[84];
    PPPP_Proto_Write_RlyPkt(p, prefix, serial, did, bCorD, magic, drwAlgo, mtu);
    return sendDatagram(skt, to, MSG_RLY_PKT, p, 84, true);
}

int PPPP_Proto_Send_RlyRdy1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did, uint8_t drwAlgo) {
    uint8_t p[88];
    PPPP_Proto_Write_RlyRdy(p, prefix, serial, did, drwAlgo);
    return sendDatagram(skt, to, MSG_RLY_RDY, p, 88, false);
}

int PPPP_Proto_Send_SDevRun(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_SDEV_RUN);
}

int PPPP_Proto_Send_SDevLgn(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                            const char* did) {
    return sendIdentity(skt, to, MSG_SDEV_LGN, prefix, serial, did, false);
}

int PPPP_Proto_Send_SDevLgn_CRC(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                const char* did, const char*) {
    return sendIdentity(skt, to, MSG_SDEV_LGN_CRC, prefix, serial, did, false, 80);
}

int PPPP_Proto_Send_SDevLgnAck(int skt, sockaddr_in* to, const sockaddr_in* addr) {
    return sendAddr(skt, to, MSG_SDEV_LGN_ACK, addr, false);
}

int PPPP_Proto_Send_SDevLgnAck_CRC(int skt, sockaddr_in* to, const sockaddr_in* addr, const char*) {
    return sendAddr(skt, to, MSG_SDEV_LGN_ACK_CRC, addr, false, 20);
}

int PPPP_Proto_Send_Alive(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_ALIVE);
}

int PPPP_Proto_Send_AliveAck(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_ALIVE_ACK);
}

// The role goes in the first of four bytes, the only one that PPPP_Proto_Read_AliveEx looks at.
int PPPP_Proto_Send_Alive2(int skt, sockaddr_in* to, uint8_t role) {
    uint8_t p[4] = {role, 0, 0, 0};
    return sendDatagram(skt, to, MSG_ALIVE_EX, p, 4, false);
}

int PPPP_Proto_Send_AliveAck2(int skt, sockaddr_in* to, uint8_t role) {
    // The role-carrying acknowledgement goes out as MSG_ALIVE_ACK with a 4-byte payload.
    uint8_t p[4] = {role, 0, 0, 0};
    return sendDatagram(skt, to, MSG_ALIVE_ACK, p, 4, false);
}

int PPPP_Proto_Send_Close(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_CLOSE);
}

int PPPP_Proto_Send_MGMDumpLoginDID(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_MGM_DUMP_LOGIN_DID);
}

int PPPP_Proto_Send_MGMDumpLoginDIDDetail(int skt, sockaddr_in* to) {
    return sendEmpty(skt, to, MSG_MGM_DUMP_LOGIN_DID_DETAIL);
}

int PPPP_Proto_Send_MGMDumpLoginDID1(int skt, sockaddr_in* to, const char* prefix, uint32_t serial,
                                     const char* did) {
    return sendIdentity(skt, to, MSG_MGM_DUMP_LOGIN_DID_1, prefix, serial, did, false);
}

int PPPP_Proto_Send_MGMLogControl(int skt, sockaddr_in* to, uint8_t control) {
    uint8_t p[4] = {control, 0, 0, 0};
    return sendDatagram(skt, to, MSG_MGM_LOG_CONTROL, p, 4, false);
}

int PPPP_Proto_Send_MGMDumpSupperDevsList(int skt, sockaddr_in* to, const char* text,
                                          uint8_t value) {
    uint8_t p[16] = {0};
    // Limits the text to 14 characters and a zero byte, so byte 15 is free for value.
    putText(p, text, 15);
    p[15] = value;
    return sendDatagram(skt, to, MSG_MGM_DUMP_SDEV_LIST, p, 16, false);
}

// Splits data over as many datagrams as it takes and sends them one after another without waiting
// for an answer. The receiver needs the fragment index and count to put them together. The result
// is that of the last send.
int PPPP_Proto_Send_MGMRemoteManagement(int skt, sockaddr_in* to, uint8_t code1, uint8_t code2,
                                        const uint8_t* data, uint16_t length) {
    // A full fragment makes a datagram of 4 + 8 + 1588 = 1600 bytes. A larger value must still fit
    // PPPP_MAX_PACKET_SIZE, or sendDatagram returns -1.
    constexpr int kFragment = 1588;
    // Rounds up: 4000 bytes give (4000 + 1587) / 1588 = 3 fragments of 1588, 1588 and 824 bytes.
    // No data still sends one fragment, just the inner header. The largest length, 65535, gives
    // 42, which fits the one-byte index and count.
    int count = length == 0 ? 1 : (length + kFragment - 1) / kFragment;
    int rc = -1;
    uint8_t p[8 + kFragment];
    for (int i = 0; i < count; ++i) {
        int off = i * kFragment;
        int n = length - off < kFragment ? length - off : kFragment;
        int size = PPPP_Proto_Write_MGMRemoteManagement(
            p, code1, code2, static_cast<uint8_t>(i), static_cast<uint8_t>(count),
            data != nullptr ? data + off : nullptr, static_cast<uint16_t>(n));
        rc = sendDatagram(skt, to, MSG_MGM_REMOTE_MANAGEMENT, p, size, false);
    }
    return rc;
}

// ---- receive routines

int PPPP_Proto_Check_Datagram(const uint8_t* dgram, int length, uint8_t* type, uint16_t* size,
                              uint8_t* buf, int bufSize) {
    // Here -3 means empty or without the start byte, -4 a length that does not add up, and -5 a
    // payload larger than buf. The length is tested first, so an empty datagram is never read.
    if (length < 1 || dgram[0] != 0xF1) {
        return -3;
    }
    if (length < 4 || length > PPPP_MAX_PACKET_SIZE) {
        return -4;
    }
    uint16_t declared = getBE16(dgram + 2);
    // The size field must match exactly, not just fit: a datagram of 20 bytes has to declare 16.
    // Both cut-off messages and trailing bytes are refused.
    if (declared != length - 4) {
        PPPP_JX_DebugTrace(0x4, "==> Size error, %d bytes received, size field %u\n", length,
                           declared);
        return -4;
    }
    set(type, dgram[1]);
    set(size, declared);
    // type and size are already set here, so after -5 the caller knows the full payload size and
    // has the first bufSize bytes of it.
    if (declared > bufSize) {
        if (buf != nullptr && bufSize > 0) {
            std::memcpy(buf, dgram + 4, static_cast<size_t>(bufSize));
        }
        return -5;
    }
    // A null buf is allowed when only type and size are wanted, provided that bufSize is still
    // large enough to avoid the -5 above.
    if (buf != nullptr && declared > 0) {
        std::memcpy(buf, dgram + 4, declared);
    }
    return 0;
}

// The one-socket form; -1 stands for the two sockets not used, and the note of which one was read
// is dropped.
int PPPP_Proto_Recv_ALL(int skt, sockaddr_in* from, int timeout_ms, uint8_t* type, uint16_t* size,
                        uint8_t* buf, int bufSize) {
    int read = -1;
    return PPPP_Proto_Recv_ALL_FromSkts(skt, -1, -1, &read, from, timeout_ms, type, size, buf,
                                        bufSize);
}

int PPPP_Proto_Recv_ALL_FromSkts(int skt1, int skt2, int skt3, int* sktRead, sockaddr_in* from,
                                 int timeout_ms, uint8_t* type, uint16_t* size, uint8_t* buf,
                                 int bufSize) {
    // One byte more than the largest message, so an over-long datagram shows as such.
    uint8_t area[PPPP_RECV_AREA_SIZE + 1];
    int n = over_time_receive_skts(skt1, skt2, skt3, sktRead, area, sizeof area, from, timeout_ms);
    // Nothing received becomes -1 and a failed receive -2, clear of the -3 to -5 of the datagram
    // check. PPPP__DoNetWorkDetect relies on this: it sends its hellos again on -1, gives up on -2
    // and passes over the rest.
    if (n == 0) {
        return -1;
    }
    if (n < 0) {
        return -2;
    }
    return PPPP_Proto_Check_Datagram(area, n, type, size, buf, bufSize);
}
