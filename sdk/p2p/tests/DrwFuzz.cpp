// The data phase's receive path: a sequence of datagrams from the session's peer, mixed with
// send passes, writes and reads, on one session slot without threads.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PPPP_DataChannel.h"
#include "PPPP_Proto.h"
#include "PPPP_Session.h"
#include "PPPP_Util.h"

namespace {

// Builds the one session that every input reuses. skt belongs to the session; sink only owns a
// loopback port whose address becomes RemoteAddr, so datagrams for the peer stay on this host.
int setUp() {
    PPPP_Initialize("fuzz");
    int skt = socket(AF_INET, SOCK_DGRAM, 0);
    int sink = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(skt, reinterpret_cast<sockaddr*>(&a), sizeof a);
    bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // sin_port was left 0 and the kernel chose the port, so it is known only after bind.
    getsockname(sink, reinterpret_cast<sockaddr*>(&peer), &len);
    int h = PPPP__ReserveSlot("nmy", "FUZZ");
    st_PPPP_SessionInfo& s = gSession[h];
    s.skt = skt;
    s.RemoteAddr = peer;
    return h;
}

// Empties the lists, clears the counters and takes the settings from the bits of mode: bit 0 the
// algorithm, bits 1 and 2 the role, bits 3 and 4 the MTU setting, bit 5 bCorD. Mode 0x23 gives 1,
// 1, 0 and 1.
void reset(int h, uint8_t mode) {
    st_PPPP_SessionInfo& s = gSession[h];
    for (int ch = 0; ch < 4; ++ch) {
        sll_Reset(&s.LL_Write[ch], PPPP_DRW_MODULUS);
        sll_Reset(&s.LL_ToSend[ch], PPPP_DRW_MODULUS);
        sll_Reset(&s.LL_Sent[ch], PPPP_DRW_MODULUS);
        sll_Reset(&s.LL_Recv[ch], PPPP_DRW_MODULUS);
        s.NextReadIndex[ch] = static_cast<uint16_t>(mode * 4099);
        // Mode 0 starts writing six blocks before the index wraps and mode 6 exactly at 0, so low
        // modes cross the wrap after few writes; mode 255 starts at 249.
        s.NextWriteIndex[ch] = static_cast<uint16_t>(65530 + mode);
        s.ReadFill[ch] = s.ReadPos[ch] = s.WriteFill[ch] = 0;
        s.PendingAckCount[ch] = 0;
        s.SlidWindowSizeOffSet[ch] = 0;
        s.GapTime[ch] = 0;
    }
    s.nDRWAlgoRemote = mode & 1;
    s.ePacketRole = (mode >> 1) & 3;
    s.eProtoMTU_remote = (mode >> 3) & 3;
    s.bCorD = (mode >> 5) & 1;
    s.nSendInterval_ms = 8;
    // An earlier input may have ended the session, and these flags would carry over into this one.
    s.bStop = s.bTimedOut = s.bClosedByPeer = s.bOutOfMemory = s.bClosedLocally = 0;
    s.IdleCounter = s.AliveCounter = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int h = setUp();
    if (size < 1) {
        return 0;
    }
    reset(h, data[0]);
    size_t pos = 1;
    std::vector<uint8_t> payload(PPPP_DRW_RECV_BUF);
    while (pos + 2 <= size) {
        uint8_t op = data[pos];
        size_t n = data[pos + 1];
        // The low three bits of op serve twice: here as the low bits of a long length, further
        // down in choosing the type or the channel.
        if (op & 0x80) {
            n = (n << 3) | (op & 7);  // up to 2047 bytes
        }
        pos += 2;
        if (n > size - pos) {
            n = size - pos;
        }
        // A separate copy, so a handler that reads past the end leaves the vector's data instead
        // of landing unnoticed in the next step's bytes.
        std::vector<uint8_t> chunk(data + pos, data + pos + n);
        pos += n;
        switch (op & 0x70) {
            case 0x00: {
                // Raw bytes, checked as the receive routine checks a datagram.
                uint8_t type = 0;
                uint16_t psize = 0;
                if (PPPP_Proto_Check_Datagram(chunk.data(), static_cast<int>(chunk.size()), &type,
                                              &psize, payload.data(),
                                              static_cast<int>(payload.size())) == 0) {
                    pthread_mutex_lock(&TheLock);
                    PPPP__DRW_Dispatch(h, type, payload.data(), psize);
                    pthread_mutex_unlock(&TheLock);
                }
                break;
            }
            case 0x10:
            case 0x20: {
                // A well-formed header around fuzzed payload bytes, so the handlers see deep
                // input; the type comes from the data phase's own set.
                static const uint8_t kTypes[] = {MSG_DRW,       MSG_DRW_ACK,  MSG_ALIVE,
                                                 MSG_ALIVE_ACK, MSG_ALIVE_EX, MSG_ALIVE_EX_ACK,
                                                 MSG_CLOSE,     MSG_P2P_RDY,  MSG_DRW,
                                                 MSG_DRW_ACK,   MSG_DRW,      MSG_DRW_ACK};
                // Values 12 to 15 wrap round to the first four entries, so with the repeats
                // MSG_DRW and MSG_DRW_ACK each get 4 of the 16 values.
                uint8_t type = kTypes[(op & 0x0F) % sizeof kTypes];
                // Only 0x20 steps deliver a close; in a 0x10 step it becomes a data block, which
                // lets more sequences run on.
                if (type == MSG_CLOSE && (op & 0x20) == 0) {
                    type = MSG_DRW;
                }
                pthread_mutex_lock(&TheLock);
                PPPP__DRW_Dispatch(h, type, chunk.data(), static_cast<uint16_t>(chunk.size()));
                pthread_mutex_unlock(&TheLock);
                break;
            }
            case 0x30:
                pthread_mutex_lock(&TheLock);
                if (gSession[h].nDRWAlgoRemote == 0) {
                    sendDRWbyOriginAlgorithmPass(h);
                } else {
                    sendingDRW(h);
                }
                PPPP__DRW_TimerStep(h, -1);
                pthread_mutex_unlock(&TheLock);
                break;
            case 0x40:
                // chunk[0] is both the channel selector and the first byte written, so an empty
                // chunk has to be skipped.
                if (!chunk.empty()) {
                    PPPP_Write(h, chunk[0] & 3, reinterpret_cast<const char*>(chunk.data()),
                               static_cast<int>(chunk.size()));
                }
                break;
            default: {
                char buf[4096];
                // n is at most 2047, which keeps want between 1 and 2048: never zero and within
                // buf. The timeout of 0 matters because no second thread could feed a waiting
                // read.
                int want = 1 + static_cast<int>(n % sizeof buf);
                PPPP_Read(h, op & 3, buf, &want, 0);
                break;
            }
        }
    }
    return 0;
}
