// The set-up engine takes the servers' messages from the session's servers only: the same
// well-formed message from any other host changes nothing, and a peer or relay it names is
// not one the session may become ready with.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <tuple>
#include <vector>

#include "PPPP_Connect.h"
#include "PPPP_Proto.h"
#include "PPPP_RecvEngine.h"
#include "PPPP_Session.h"
#include "TestSupport.h"

namespace {

constexpr char kPrefix[] = "nmy";
constexpr uint32_t kSerial = 77;
constexpr char kDid[] = "ENGN-000077-SRVRS";

using p2ptest::v4;

const sockaddr_in kServers[3] = {v4("127.0.0.2", 60722), v4("127.0.0.3", 60722),
                                 v4("127.0.0.4", 60722)};
// The stranger uses the same port 60722 as the servers and differs in its address alone, so a
// check of the port would not be enough to turn it away.
const sockaddr_in kStranger = v4("127.0.0.9", 60722);
// The peer and the relay the messages name.
const sockaddr_in kPeer = v4("127.0.0.7", 5007);
const sockaddr_in kRelay = v4("127.0.0.8", 5008);

using Bytes = std::vector<uint8_t>;

Bytes address(const sockaddr_in& a) {
    uint8_t p[20];
    PPPP_Proto_Write_RlyTo(p, &a, 0);  // an address record, then the magic word
    // The writer fills 20 bytes; keeping the first 16 drops the four-byte magic word, so that only
    // the address record is left.
    return Bytes(p, p + 16);
}
Bytes result(int8_t r) {
    return Bytes{static_cast<uint8_t>(r), 0, 0, 0};
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes p2pReqAck1() {
    // Result, then the device's LAN address as a raw socket address at offset 8.
    Bytes p(24, 0);
    sockaddr_in lan = v4("127.0.0.7", 32108);
    // The socket address starts at offset 8 with its two-byte family, which stays zero, so the
    // port lands at 8 + 2 = 10 and the IP at 8 + 4 = 12. Both fields are already in network byte
    // order and are copied as they are.
    std::memcpy(p.data() + 10, &lan.sin_port, 2);
    std::memcpy(p.data() + 12, &lan.sin_addr, 4);
    return p;
}
Bytes relayTo() {
    uint8_t p[20];
    return Bytes(p, p + PPPP_Proto_Write_RlyTo(p, &kRelay, 0x1234));
}
Bytes peerReady() {
    uint8_t p[PPPP_MAX_PACKET_SIZE];
    return Bytes(p, p + PPPP_Proto_Write_P2PRdy2(p, kPrefix, kSerial, kDid, 1, 1, 1));
}
Bytes relayReady() {
    uint8_t p[PPPP_MAX_PACKET_SIZE];
    return Bytes(p, p + PPPP_Proto_Write_RlyRdy(p, kPrefix, kSerial, kDid, 1));
}

struct ServerMessage {
    const char* name;
    uint8_t type;
    Bytes (*payload)();
    // Each row starts from the relay state its message is meant to move on: the list takes -5 to
    // -4, the relay request ack takes -2 to -1.
    int8_t relayState;  // RLYReqResult before the message
    // Judges the session after the last datagram of the row. It has to be false on the state SetUp
    // leaves, or the stranger's half of the row would fail.
    bool (*taken)(const st_PPPP_SessionInfo&);
    // A ready that follows from the peer or relay the message named (0: none).
    uint8_t thenType = 0;
    Bytes (*then)() = nullptr;
    const sockaddr_in* thenFrom = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const ServerMessage& m, std::ostream* os) {
    *os << m.name;
}

// A named function and not a lambda, because the test compares a row's predicate with its address
// to tell which rows must end in a ready session.
bool ready(const st_PPPP_SessionInfo& s) {
    return s.bSessionReady != 0;
}

const ServerMessage kMessages[] = {
    {"hello ack", MSG_HELLO_ACK, [] { return address(v4("198.51.100.4", 4444)); }, -5,
     [](const st_PPPP_SessionInfo& s) { return s.bHelloAck != 0; }},
    {"device login ack", MSG_DEV_LGN_ACK, [] { return result(0); }, -5,
     [](const st_PPPP_SessionInfo& s) { return s.LoginResult == 0; }},
    {"device login ack (crc)", MSG_DEV_LGN_ACK_CRC, [] { return result(0); }, -5,
     [](const st_PPPP_SessionInfo& s) { return s.LoginResult == 0; }},
    {"p2p request ack", MSG_P2P_REQ_ACK, [] { return result(0); }, -5,
     [](const st_PPPP_SessionInfo& s) {
         return s.P2PReqResult == 0 && (s.AnswerBits & PPPP_ANS_P2P) != 0;
     }},
    {"p2p request ack with the device's LAN address", MSG_P2P_REQ_ACK1, p2pReqAck1, -5,
     [](const st_PPPP_SessionInfo& s) {
         return s.P2PReqResult == 0 && s.DevLanAddr.sin_addr.s_addr != 0;
     }},
    {"relay list", MSG_LIST_REQ_ACK,
     [] {
         // Four leading bytes and one 16-byte address record, 20 bytes for a list of one relay.
         return cat(Bytes{1, 0, 0, 0}, address(kRelay));
     },
     -5,
     [](const st_PPPP_SessionInfo& s) {
         return s.RLYReqResult == -4 && (s.AnswerBits & PPPP_ANS_LIST) != 0;
     }},
    {"relay request ack", MSG_RLY_REQ_ACK, [] { return result(0); }, -2,
     [](const st_PPPP_SessionInfo& s) {
         return s.RLYReqResult == -1 && (s.AnswerBits & PPPP_ANS_RELAY_MODE) != 0;
     }},
    {"punch to, then the peer's ready", MSG_PUNCH_TO, [] { return address(kPeer); }, -5, ready,
     MSG_P2P_RDY, peerReady, &kPeer},
    {"relay to, then the relay's ready", MSG_RLY_TO, relayTo, -5, ready, MSG_RLY_RDY, relayReady,
     &kRelay},
};

class EngineServerMessages
    : public ::testing::TestWithParam<std::tuple<ServerMessage, bool /* from a server */>> {
  protected:
    void SetUp() override {
        ASSERT_EQ(PPPP_Initialize("test"), 0);
        sockaddr_in own{};
        skt = p2ptest::loopbackSocket(&own);
        h = PPPP__ReserveSlot(kPrefix, kDid);
        ASSERT_GE(h, 0);
        st_PPPP_SessionInfo& s = gSession[h];
        s.skt = skt;
        s.serial = kSerial;
        s.bCorD = 0;
        s.P2PAddr1 = kServers[0];
        s.P2PAddr2 = kServers[1];
        s.P2PAddr3 = kServers[2];
        // Both results start at 1 because the acks carry 0: a 0 seen afterwards can only have come
        // from the message.
        s.P2PReqResult = 1;
        s.LoginResult = 1;
        s.AskBits = PPPP_ASK_SERVERS;
        engine = PPPP__RecvEngine_New();
    }
    void TearDown() override {
        PPPP__RecvEngine_Free(engine);
        PPPP_ForceClose(h);
        PPPP_DeInitialize();
    }
    // The sender is taken by value, so the engine gets a pointer to a private copy and the
    // constant address tables stay out of its reach.
    bool feed(uint8_t type, const Bytes& payload, sockaddr_in from) {
        return PPPP__RecvEngine_Handle(engine, h, type, payload.data(),
                                       static_cast<uint16_t>(payload.size()), &from);
    }

    int skt = -1;
    int h = -1;
    PPPP_RecvEngine* engine = nullptr;
};

TEST_P(EngineServerMessages, TakenFromAServerOnly) {
    const auto& [m, fromServer] = GetParam();
    SCOPED_TRACE(m.name);
    st_PPPP_SessionInfo& s = gSession[h];
    s.RLYReqResult = m.relayState;
    const Bytes payload = m.payload();
    // The second server sends, not the first, so an engine that knew only P2PAddr1 would fail
    // here.
    bool becameReady = feed(m.type, payload, fromServer ? kServers[1] : kStranger);
    if (m.then != nullptr) {
        // The follow-up comes from the named peer or relay in both halves of the test. After a
        // stranger's message the same ready must be refused, since the session never learnt that
        // address. Its result replaces the first one, as only the last datagram may complete the
        // set-up.
        becameReady = feed(m.thenType, m.then(), *m.thenFrom);
    }
    EXPECT_EQ(m.taken(s), fromServer);
    // Plain acks must not report a ready session even when a server sent them; only the two rows
    // that use the ready predicate may.
    EXPECT_EQ(becameReady, fromServer && m.taken == ready);
}

// Nine messages, each once from the stranger and once from a server, give 18 cases.
INSTANTIATE_TEST_SUITE_P(EveryKind, EngineServerMessages,
                         ::testing::Combine(::testing::ValuesIn(kMessages), ::testing::Bool()));

}  // namespace
