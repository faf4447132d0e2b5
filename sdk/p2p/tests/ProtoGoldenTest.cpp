// Every message of the datagram formats against the independent Python codec
// (testbed/p2p/p2p_codec.py): our senders must produce its bytes exactly, our readers must
// decode its bytes to its fields, and it must decode what we send.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include <array>
#include <set>
#include "PPPP_DRW.h"
#include "PPPP_Proto.h"
#include "PPPP_Socket.h"
#include "TestSupport.h"

using json = nlohmann::json;
using namespace p2ptest;

namespace {

// Checks the C++ senders and readers against test vectors that a Python child process prints as
// JSON. A vector holds a message name, its type code, the input fields, the expected datagrams in
// hex and the decoded form of each datagram. One function maps a name and its fields to a sender
// call, another maps a name and a payload to a reader call and back to JSON. The sending test goes
// through real loopback sockets, then gives the captured bytes back to the codec; the reading test
// works from the codec's bytes in memory.
std::string codecPath() {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/p2p_codec.py";
}

// Runs the codec script with the given arguments and parses everything it prints as one JSON
// value. Output that is not valid JSON makes json::parse throw, so a codec that fails without
// printing ends the test with an exception instead of an empty result.
json runCodec(const std::vector<std::string>& args, const std::string& stdinPath = {}) {
    std::vector<std::string> argv{ZQ_PYTHON3, codecPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, stdinPath);
    std::string out;
    child.finish(&out, 30000);
    return json::parse(out);
}

sockaddr_in addrOf(const json& j) {
    // The zeroing also covers the padding at the end of sockaddr_in. The p2p_req_ack1 message
    // sends the structure's raw bytes, so unset padding would end up in the datagram and break the
    // comparison.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(j["port"].get<uint16_t>());
    inet_pton(AF_INET, j["ip"].get<std::string>().c_str(), &a.sin_addr);
    return a;
}

// The reverse of addrOf: the port goes back to host order, so the bytes 1F 90 in memory become
// 8080 in the JSON, as the codec writes it.
json addrJson(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return {{"ip", ip}, {"port", ntohs(a.sin_port)}};
}

// Two lower-case digits for each byte, high half first: 0xF1 gives d[15] and d[1], "f1". Datagrams
// are compared as strings, so the letter case must stay the same as the codec's.
std::string hexOf(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The reverse of hexOf, taking two digits at a time: "f1d0" becomes 0xF1, 0xD0. The condition i +
// 1 < size leaves out a single digit at the end, and an empty string gives an empty vector.
std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A missing key gives an empty string, because sendVector asks for prefix and did before it knows
// whether the message has them.
std::string str(const json& f, const char* k) {
    return f.contains(k) ? f[k].get<std::string>() : "";
}
// Unlike str, this needs the key to be present: operator[] on a const json must not be used with a
// key that does not exist. That is why sendVector tests for serial before it calls this.
uint32_t u32(const json& f, const char* k) {
    return f[k].get<uint32_t>();
}
uint8_t u8(const json& f, const char* k) {
    return static_cast<uint8_t>(f[k].get<int>());
}

// Sends one vector's message with our sender.
int sendVector(const std::string& n, const json& f, int s, sockaddr_in* to) {
    auto prefix = str(f, "prefix"), did = str(f, "did");
    // P and D point into the two local strings above, which must therefore live until the sender
    // has returned.
    const char* P = prefix.c_str();
    const char* D = did.c_str();
    uint32_t serial = f.contains("serial") ? u32(f, "serial") : 0;
    // These helpers read their fields only when called. Evaluating them up front would ask for
    // keys that most messages do not have.
    auto addr = [&](const char* k) { return addrOf(f[k]); };
    auto result = [&] { return static_cast<int8_t>(f["result"].get<int>()); };
    auto version = [&] {
        std::array<uint8_t, 3> v{};
        for (int i = 0; i < 3; ++i) {
            v[i] = static_cast<uint8_t>(f["version"][i].get<int>());
        }
        return v;
    };
    if (n == "hello")
        return PPPP_Proto_Send_Hello(s, to);
    if (n == "hello_ack") {
        auto a = addr("addr");
        return PPPP_Proto_Send_HelloAck(s, to, &a);
    }
    if (n == "hello_to") {
        auto a1 = addr("a1"), a2 = addr("a2");
        return PPPP_Proto_Send_HelloTo(s, to, &a1, &a2);
    }
    if (n == "hello_to_ack")
        return PPPP_Proto_Send_HelloToAck(s, to);
    if (n == "query_did")
        return PPPP_Proto_Send_QueryDID(s, to, D);
    if (n == "query_did_ack")
        return PPPP_Proto_Send_QueryDIDAck(s, to, D);
    if (n == "dev_lgn" || n == "dev_lgn_crc") {
        // Senders take addresses and versions by pointer, so the values are kept in named locals
        // for the length of the call.
        auto v = version();
        auto lan = addr("lan");
        if (n == "dev_lgn") {
            return PPPP_Proto_Send_DevLgn(s, to, P, serial, D, u8(f, "nat"), v.data(), &lan,
                                          u8(f, "dev_type"));
        }
        // The CRC senders in this function all get the same "k". The codec has to build its CRC
        // vectors with the same key for the bytes to agree.
        return PPPP_Proto_Send_DevLgn_CRC(s, to, P, serial, D, u8(f, "nat"), v.data(), &lan, "k",
                                          u8(f, "dev_type"));
    }
    if (n == "dev_lgn_ack")
        return PPPP_Proto_Send_DevLgnAck(s, to, result());
    if (n == "dev_lgn_ack_crc")
        return PPPP_Proto_Send_DevLgnAck_CRC(s, to, result(), "k");
    if (n == "p2p_req") {
        auto lan = addr("lan");
        return PPPP_Proto_Send_P2PReq(s, to, P, serial, D, u8(f, "flag"), &lan);
    }
    if (n == "p2p_req_ack")
        return PPPP_Proto_Send_P2PReqAck(s, to, result());
    if (n == "p2p_req_ack1") {
        sockaddr_in raw = addr("raw");
        // A sockaddr_in is 16 bytes, so the copy takes family, port, address and padding as they
        // lie in memory. The port and address are already in network order there, while the family
        // is in host order.
        uint8_t bytes[16];
        std::memcpy(bytes, &raw, 16);  // the address as kept in memory
        return PPPP_Proto_Send_P2PReqAck1(s, to, result(), bytes);
    }
    if (n == "lan_search")
        return PPPP_Proto_Send_LanDevAddr(s, to);
    if (n == "lan_search_multicast") {
        return PPPP_Proto_Send_LanMReqSerch(s, to, P, serial, D, u8(f, "algo"));
    }
    if (n == "punch_to") {
        auto a = addr("addr");
        return PPPP_Proto_Send_PunchTo(s, to, &a);
    }
    if (n == "punch_pkt")
        return PPPP_Proto_Send_PunchPkt(s, to, P, serial, D);
    if (n == "punch_pkt2") {
        return PPPP_Proto_Send_PunchPkt2(s, to, P, serial, D, u8(f, "algo"), u8(f, "role"),
                                         u8(f, "mtu"));
    }
    if (n == "p2p_rdy")
        return PPPP_Proto_Send_P2PRdy(s, to, P, serial, D);
    if (n == "p2p_rdy2") {
        return PPPP_Proto_Send_P2PRdy2(s, to, P, serial, D, u8(f, "algo"), u8(f, "role"),
                                       u8(f, "mtu"));
    }
    if (n == "punch_pkt_dmcast") {
        return PPPP_Proto_Send_PunchPkt2_dmcast(s, to, P, serial, D, u8(f, "algo"), u8(f, "role"),
                                                u8(f, "mtu"));
    }
    if (n == "rs_lgn")
        return PPPP_Proto_Send_RSLgn(s, to, P, serial, D, u32(f, "v1"), u32(f, "v2"));
    if (n == "rs_lgn_ack")
        return PPPP_Proto_Send_RSLgnAck(s, to, result());
    if (n == "list_req1")
        return PPPP_Proto_Send_ListReq1(s, to, P, serial, D, u8(f, "mode"));
    if (n == "list_req")
        return PPPP_Proto_Send_ListReq(s, to);
    if (n == "list_req_ack") {
        std::vector<sockaddr_in> addrs;
        for (const auto& a : f["addrs"]) {
            addrs.push_back(addrOf(a));
        }
        // The sender takes 99 addresses at most; with 100 it returns -2 and sends nothing, as
        // ProtoTest checks, so a vector must not list more.
        return PPPP_Proto_Send_ListReqAck(s, to, static_cast<uint8_t>(addrs.size()), addrs.data());
    }
    if (n == "rly_hello")
        return PPPP_Proto_Send_RlyHello(s, to);
    if (n == "rly_hello_ack")
        return PPPP_Proto_Send_RlyHelloAck(s, to);
    if (n == "rly_port")
        return PPPP_Proto_Send_RlyPort(s, to);
    if (n == "rly_port_ack") {
        return PPPP_Proto_Send_RlyPortAck(s, to, u32(f, "magic"),
                                          static_cast<uint16_t>(u32(f, "port")));
    }
    if (n == "rly_p2p_rdy_notif") {
        return PPPP_Proto_Send_RlyP2PRdyNotif(s, to, P, serial, D, u32(f, "magic"));
    }
    if (n == "byte_count")
        return PPPP_Proto_Send_ByteCount(s, to, u32(f, "count"));
    if (n == "rly_req") {
        auto r = addr("rly");
        return PPPP_Proto_Send_RlyReq(s, to, P, serial, D, &r, u32(f, "magic"));
    }
    if (n == "rly_req_ack")
        return PPPP_Proto_Send_RlyReqAck(s, to, result());
    if (n == "rly_to") {
        auto a = addr("addr");
        return PPPP_Proto_Send_RlyTo(s, to, &a, u32(f, "magic"));
    }
    if (n == "rly_pkt") {
        return PPPP_Proto_Send_RlyPkt(s, to, P, serial, D, u8(f, "bcord"), u32(f, "magic"),
                                      u8(f, "algo"), u8(f, "mtu"));
    }
    if (n == "rly_rdy")
        return PPPP_Proto_Send_RlyRdy1(s, to, P, serial, D, u8(f, "algo"));
    if (n == "sdev_run")
        return PPPP_Proto_Send_SDevRun(s, to);
    if (n == "sdev_lgn")
        return PPPP_Proto_Send_SDevLgn(s, to, P, serial, D);
    if (n == "sdev_lgn_crc")
        return PPPP_Proto_Send_SDevLgn_CRC(s, to, P, serial, D, "k");
    if (n == "sdev_lgn_ack") {
        auto a = addr("addr");
        return PPPP_Proto_Send_SDevLgnAck(s, to, &a);
    }
    if (n == "sdev_lgn_ack_crc") {
        auto a = addr("addr");
        return PPPP_Proto_Send_SDevLgnAck_CRC(s, to, &a, "k");
    }
    if (n == "alive")
        return PPPP_Proto_Send_Alive(s, to);
    if (n == "alive_ack")
        return PPPP_Proto_Send_AliveAck(s, to);
    if (n == "alive2")
        return PPPP_Proto_Send_Alive2(s, to, u8(f, "role"));
    if (n == "alive_ack2")
        return PPPP_Proto_Send_AliveAck2(s, to, u8(f, "role"));
    if (n == "close")
        return PPPP_Proto_Send_Close(s, to);
    if (n == "mgm_dump_login_did")
        return PPPP_Proto_Send_MGMDumpLoginDID(s, to);
    if (n == "mgm_dump_login_did_detail")
        return PPPP_Proto_Send_MGMDumpLoginDIDDetail(s, to);
    if (n == "mgm_dump_login_did_1")
        return PPPP_Proto_Send_MGMDumpLoginDID1(s, to, P, serial, D);
    if (n == "mgm_log_control")
        return PPPP_Proto_Send_MGMLogControl(s, to, u8(f, "control"));
    if (n == "mgm_dump_sdev_list") {
        return PPPP_Proto_Send_MGMDumpSupperDevsList(s, to, str(f, "text").c_str(), u8(f, "value"));
    }
    if (n == "mgm_remote_management") {
        // Only the two codes and the whole data are passed in. The fragment number and count that
        // readVector reports are filled in by the sender, and one vector may expect several
        // datagrams.
        auto data = bytesOf(str(f, "data"));
        return PPPP_Proto_Send_MGMRemoteManagement(s, to, u8(f, "code1"), u8(f, "code2"),
                                                   data.data(), static_cast<uint16_t>(data.size()));
    }
    if (n == "drw") {
        auto data = bytesOf(str(f, "data"));
        return PPPP_DRW_Send(s, to, u8(f, "channel"), static_cast<uint16_t>(u32(f, "index")),
                             data.data(), static_cast<int>(data.size()));
    }
    if (n == "drw_ack" || n == "fast_drw_ack") {
        // The indices are passed as plain numbers together with how many there are, not their size
        // in bytes. On the wire each is two bytes, high byte first, which is how readVector puts
        // them together again.
        std::vector<uint16_t> idx;
        for (const auto& i : f["indices"]) {
            idx.push_back(i.get<uint16_t>());
        }
        if (n == "drw_ack") {
            return PPPP_DRWAck_Send(s, to, u8(f, "channel"), idx.data(),
                                    static_cast<int>(idx.size()));
        }
        // value8 is passed without a length, and the fast header has room for 8 bytes, so the
        // vector must supply 16 hex digits.
        auto v = bytesOf(str(f, "value8"));
        return FAST_DRWAck_Send(s, to, u8(f, "channel"), idx.data(), static_cast<int>(idx.size()),
                                v.data());
    }
    if (n == "fast_drw") {
        auto data = bytesOf(str(f, "data"));
        auto v = bytesOf(str(f, "value8"));
        return FAST_DRW_Send(s, to, u8(f, "channel"), static_cast<uint16_t>(u32(f, "index")),
                             v.data(), data.data(), static_cast<int>(data.size()));
    }
    // A name without a branch is recorded as a failure, and the -1 also fails the caller's check
    // for a positive result. A message added to the codec therefore needs a branch here and one in
    // readVector.
    ADD_FAILURE() << "no sender for " << n;
    return -1;
}

// Builds the three fields shared by many messages. The two buffers are taken as C strings, so they
// must be terminated; bytes after the first zero do not reach the JSON.
json identityJson(const char* prefix, uint32_t serial, const char* did) {
    return {{"prefix", prefix}, {"serial", serial}, {"did", did}};
}

// Decodes one payload with our reader into the codec's field names.
json readVector(const std::string& n, const uint8_t* p, int size) {
    // The output variables start at zero so that a field its reader does not write has a fixed
    // value in the comparison instead of whatever was on the stack.
    char prefix[8] = {0}, did[65] = {0};
    uint32_t serial = 0, magic = 0;
    uint8_t algo = 0, role = 0, mtu = 0;
    sockaddr_in a{}, b{};
    int8_t result = 0;
    // An empty object and not the default null: nlohmann treats the two as different, and messages
    // without a payload are returned as this value.
    json j = json::object();
    // EXPECT lets the function go on after a refused read, so the caller still compares the JSON
    // and names the vector in its own failure message.
    auto ok = [](int rc) { EXPECT_EQ(rc, 0); };
    static const std::set<std::string> empty = {"hello",
                                                "hello_to_ack",
                                                "lan_search",
                                                "list_req",
                                                "rly_hello",
                                                "rly_hello_ack",
                                                "rly_port",
                                                "sdev_run",
                                                "alive",
                                                "alive_ack",
                                                "close",
                                                "mgm_dump_login_did",
                                                "mgm_dump_login_did_detail"};
    // These messages have nothing after the datagram header, so there is no reader to call and
    // only the size is checked.
    if (empty.count(n) != 0) {
        EXPECT_EQ(size, 0);
        return j;
    }
    // Four messages whose payload is a single address share one reader. The CRC form is handled
    // like the plain one, and no key is passed at this point.
    if (n == "hello_ack" || n == "punch_to" || n == "sdev_lgn_ack" || n == "sdev_lgn_ack_crc") {
        ok(PPPP_Proto_Read_Addr(p, size, &a));
        // nlohmann turns a braced list into an object when each element is a pair that starts with
        // a string; otherwise it becomes an array, as with the version numbers of dev_lgn below.
        return {{"addr", addrJson(a)}};
    }
    if (n == "hello_to") {
        ok(PPPP_Proto_Read_HelloTo(p, size, &a, &b));
        return {{"a1", addrJson(a)}, {"a2", addrJson(b)}};
    }
    if (n == "query_did" || n == "query_did_ack") {
        ok(PPPP_Proto_Read_QueryDID(p, size, did));
        return {{"did", did}};
    }
    if (n == "dev_lgn" || n == "dev_lgn_crc") {
        uint8_t nat = 0, ver[3] = {0}, type = 0;
        ok(PPPP_Proto_Read_DevLgn(p, size, prefix, &serial, did, &nat, ver, &a, &type));
        j = identityJson(prefix, serial, did);
        j["nat"] = nat;
        j["version"] = {ver[0], ver[1], ver[2]};
        j["lan"] = addrJson(a);
        j["dev_type"] = type;
        return j;
    }
    if (n == "dev_lgn_ack" || n == "dev_lgn_ack_crc" || n == "p2p_req_ack" || n == "rs_lgn_ack" ||
        n == "rly_req_ack") {
        ok(PPPP_Proto_Read_Result(p, size, &result));
        return {{"result", result}};
    }
    if (n == "p2p_req") {
        uint8_t flag = 0;
        ok(PPPP_Proto_Read_P2PReq(p, size, prefix, &serial, did, &flag, &a));
        j = identityJson(prefix, serial, did);
        j["flag"] = flag;
        j["lan"] = addrJson(a);
        return j;
    }
    if (n == "p2p_req_ack1") {
        ok(PPPP_Proto_Read_P2PReqAck1(p, size, &result, &a));
        return {{"result", result}, {"raw", addrJson(a)}};
    }
    if (n == "lan_search_multicast") {
        // The reader needs somewhere to put this byte, but it is not one of the compared fields.
        // Adding it to the JSON would make the comparison fail.
        uint8_t extra = 0;
        ok(PPPP_Proto_Read_LanMReqSerch(p, size, prefix, &serial, &algo, &extra, did));
        j = identityJson(prefix, serial, did);
        j["algo"] = algo;
        return j;
    }
    // The payload of these five messages is just the identity, so the PunchPkt reader serves for
    // all of them.
    if (n == "punch_pkt" || n == "p2p_rdy" || n == "sdev_lgn" || n == "sdev_lgn_crc" ||
        n == "mgm_dump_login_did_1") {
        ok(PPPP_Proto_Read_PunchPkt(p, size, prefix, &serial, did));
        return identityJson(prefix, serial, did);
    }
    // The same layout with three more values after the identity. The reader also accepts a payload
    // without them, a case that ProtoTest covers.
    if (n == "punch_pkt2" || n == "p2p_rdy2" || n == "punch_pkt_dmcast") {
        ok(PPPP_Proto_Read_PunchPkt1(p, size, prefix, &serial, did, &algo, &role, &mtu));
        j = identityJson(prefix, serial, did);
        j["algo"] = algo;
        j["role"] = role;
        j["mtu"] = mtu;
        return j;
    }
    if (n == "rs_lgn") {
        uint32_t v1 = 0, v2 = 0;
        ok(PPPP_Proto_Read_RSLgn(p, size, prefix, &serial, did, &v1, &v2));
        j = identityJson(prefix, serial, did);
        j["v1"] = v1;
        j["v2"] = v2;
        return j;
    }
    if (n == "list_req1") {
        uint8_t mode = 0;
        ok(PPPP_Proto_Read_ListReq1(p, size, prefix, &serial, did, &mode));
        j = identityJson(prefix, serial, did);
        j["mode"] = mode;
        return j;
    }
    if (n == "list_req_ack") {
        int8_t count = 0;
        sockaddr_in addrs[99];
        ok(PPPP_Proto_Read_ListReqAck(p, size, &count, addrs, 99));
        // Set to an array before the loop so that a list without relay servers compares as [] and
        // not as a missing key. The capacity of 99 given to the reader is the size of addrs, which
        // bounds the loop too.
        j["addrs"] = json::array();
        for (int i = 0; i < count; ++i) {
            j["addrs"].push_back(addrJson(addrs[i]));
        }
        return j;
    }
    if (n == "rly_port_ack") {
        uint16_t port = 0;
        ok(PPPP_Proto_Read_RlyPortAck(p, size, &magic, &port));
        return {{"magic", magic}, {"port", port}};
    }
    if (n == "rly_p2p_rdy_notif") {
        ok(PPPP_Proto_Read_RlyP2PRdyNotif(p, size, prefix, &serial, did, &magic));
        j = identityJson(prefix, serial, did);
        j["magic"] = magic;
        return j;
    }
    if (n == "byte_count") {
        // There is no reader of its own for this message; the payload is a single big-endian
        // number, and magic only serves as the variable to hold it.
        ok(PPPP_Proto_Read_BE32(p, size, &magic));
        return {{"count", magic}};
    }
    if (n == "rly_req") {
        ok(PPPP_Proto_Read_RlyReq(p, size, prefix, &serial, did, &a, &magic));
        j = identityJson(prefix, serial, did);
        j["rly"] = addrJson(a);
        j["magic"] = magic;
        return j;
    }
    if (n == "rly_to") {
        ok(PPPP_Proto_Read_RlyTo(p, size, &a, &magic));
        return {{"addr", addrJson(a)}, {"magic", magic}};
    }
    if (n == "rly_pkt") {
        uint8_t bcord = 0;
        ok(PPPP_Proto_Read_RlyPkt(p, size, prefix, &serial, did, &bcord, &magic, &algo, &mtu));
        j = identityJson(prefix, serial, did);
        j["magic"] = magic;
        j["bcord"] = bcord;
        j["algo"] = algo;
        j["mtu"] = mtu;
        return j;
    }
    if (n == "rly_rdy") {
        // The reader also returns an mtu value, which is left out because sendVector passes only
        // algo for this message and the expected fields have no mtu.
        ok(PPPP_Proto_Read_RlyRdy1(p, size, prefix, &serial, did, &algo, &mtu));
        j = identityJson(prefix, serial, did);
        j["algo"] = algo;
        return j;
    }
    if (n == "alive2" || n == "alive_ack2") {
        ok(PPPP_Proto_Read_AliveEx(p, size, &role));
        return {{"role", role}};
    }
    if (n == "mgm_log_control") {
        // No reader is called here. The payload must be 4 bytes long, and its first byte is the
        // control value; the other three are not compared.
        EXPECT_EQ(size, 4);
        return {{"control", p[0]}};
    }
    if (n == "mgm_dump_sdev_list") {
        char text[15];
        uint8_t value = 0;
        ok(PPPP_Proto_Read_MGMDumpSupperDevsList(p, size, text, &value));
        return {{"text", text}, {"value", value}};
    }
    if (n == "mgm_remote_management") {
        uint8_t c1 = 0, c2 = 0, frag = 0, count = 0;
        uint16_t len = 0;
        const uint8_t* data = nullptr;
        // data starts as null and len as 0. If a refused read leaves them so, hexOf does not enter
        // its loop and the pointer is not used.
        ok(PPPP_Proto_Read_MGMRemoteManagement(p, size, &c1, &c2, &frag, &count, &len, &data));
        return {{"code1", c1},
                {"code2", c2},
                {"fragment", frag},
                {"count", count},
                {"data", hexOf(data, len)}};
    }
    if (n == "drw") {
        uint8_t ch = 0;
        uint16_t idx = 0;
        ok(PPPP_DRW_Read_Header(p, &ch, &idx));
        // The data is whatever follows the 4-byte header, so a payload of 10 bytes holds 6 bytes
        // of data. The header reader is given no size; size must be at least 4 here.
        return {
            {"channel", ch}, {"index", idx}, {"data", hexOf(p + 4, static_cast<size_t>(size - 4))}};
    }
    if (n == "drw_ack") {
        uint8_t ch = 0;
        uint16_t count = 0;
        ok(PPPP_DRWAck_Read_Header(p, &ch, &count));
        json idx = json::array();
        for (int i = 0; i < count; ++i) {
            // The list begins after the 4-byte header with two bytes for each index, high byte
            // first. For i = 1 it reads p[6] and p[7], and 0x01, 0x02 gives 258.
            idx.push_back((p[4 + 2 * i] << 8) | p[5 + 2 * i]);
        }
        return {{"channel", ch}, {"indices", idx}};
    }
    if (n == "fast_drw" || n == "fast_drw_ack") {
        uint8_t ch = 0, v[8];
        // Both fast messages have the same 16-byte header, but this number means different things:
        // the packet's index in fast_drw, and the count of indices that follow in fast_drw_ack.
        uint16_t idx = 0;
        ok(FAST_DRW_Read_Header(p, &ch, &idx, v));
        j = {{"channel", ch}, {"value8", hexOf(v, 8)}};
        if (n == "fast_drw") {
            j["index"] = idx;
            j["data"] = hexOf(p + 16, static_cast<size_t>(size - 16));
        } else {
            json list = json::array();
            for (int i = 0; i < idx; ++i) {
                // As in drw_ack, but the list starts behind the longer header: entry 0 is at p[16]
                // and p[17], entry 1 at p[18] and p[19].
                list.push_back((p[16 + 2 * i] << 8) | p[17 + 2 * i]);
            }
            j["indices"] = list;
        }
        return j;
    }
    ADD_FAILURE() << "no reader for " << n;
    return j;
}

// Loads the vectors once for the whole suite, so Python is not started again for each test. The
// tests share one JSON value through the static pointer and must only read it, or the result would
// depend on their order.
class GoldenVectors : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { vectors_ = new json(runCodec({"vectors"})); }
    static void TearDownTestSuite() { delete vectors_; }
    static json* vectors_;
};
json* GoldenVectors::vectors_ = nullptr;

// Fails when a listed type code has no vector, since the other two tests can only check what the
// codec supplies. Several vectors may share a code, because the set keeps each code once. The
// check goes one way: a new message type has to be added to this list by hand.
TEST_F(GoldenVectors, CoverEveryMessageType) {
    std::set<int> types;
    for (const auto& v : *vectors_) {
        types.insert(v["type"].get<int>());
    }
    for (int t : {0x00, 0x01, 0x02, 0x03, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x25,
                  0x30, 0x32, 0x40, 0x41, 0x42, 0x43, 0x60, 0x61, 0x67, 0x68, 0x69, 0x70, 0x71,
                  0x72, 0x73, 0x74, 0x78, 0x80, 0x81, 0x82, 0x83, 0x84, 0x90, 0x91, 0x92, 0xD0,
                  0xD1, 0xE0, 0xE1, 0xE2, 0xF0, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9}) {
        EXPECT_EQ(types.count(t), 1u) << "no vector for type " << t;
    }
}

TEST_F(GoldenVectors, OurSendersProduceTheCodecBytesAndItDecodesThem) {
    sockaddr_in sinkAddr{};
    int sink = loopbackSocket(&sinkAddr);
    int out = loopbackSocket(nullptr);
    json ours = json::array();
    for (const auto& v : *vectors_) {
        const std::string name = v["name"];
        int rc = sendVector(name, v["fields"], out, &sinkAddr);
        EXPECT_GT(rc, 0) << name;
        json dgrams = json::array();
        // The vector decides how many datagrams are awaited. If too few arrive, the ASSERT ends
        // the test; a surplus one would be taken as the first datagram of the next vector and fail
        // there.
        for (size_t i = 0; i < v["datagrams"].size(); ++i) {
            uint8_t buf[2048];
            sockaddr_in from{};
            int n = over_time_receive(sink, buf, sizeof buf, &from, 2000);
            ASSERT_GT(n, 0) << name;
            dgrams.push_back(hexOf(buf, static_cast<size_t>(n)));
        }
        // Comparing the arrays checks the number of datagrams, their order and each byte in one
        // step.
        EXPECT_EQ(dgrams, v["datagrams"]) << name;
        ours.push_back({{"name", name}, {"datagrams", dgrams}});
    }
    // mkstemp replaces the six X characters in place, so the path has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/zq-p2p-golden-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text = ours.dump();
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    json decoded = runCodec({"decode"}, path);
    // The file is removed only after runCodec has returned, because the child opens it by name for
    // its standard input.
    unlink(path);
    // Results are matched to vectors by position, so the codec must return one for each entry and
    // in the same order. A different count stops the test before the loop could index past either
    // array.
    ASSERT_EQ(decoded.size(), vectors_->size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_FALSE(decoded[i].contains("error")) << decoded[i].dump();
        // The expected side is the codec's decoding of its own datagrams, so equality shows that
        // it understands our bytes as it does its own.
        EXPECT_EQ(decoded[i]["decoded"], (*vectors_)[i]["decoded"]) << decoded[i]["name"];
    }
    close(sink);
    close(out);
}

TEST_F(GoldenVectors, OurReadersDecodeTheCodecBytes) {
    for (const auto& v : *vectors_) {
        const std::string name = v["name"];
        for (size_t i = 0; i < v["datagrams"].size(); ++i) {
            auto dgram = bytesOf(v["datagrams"][i]);
            uint8_t type = 0;
            uint16_t size = 0;
            uint8_t payload[PPPP_MAX_PACKET_SIZE];
            // The check removes the 4-byte datagram header and fills in type, size and payload. It
            // is an ASSERT because payload has no initial value and must not be read after a
            // refusal.
            ASSERT_EQ(PPPP_Proto_Check_Datagram(dgram.data(), static_cast<int>(dgram.size()), &type,
                                                &size, payload, sizeof payload),
                      0)
                << name;
            EXPECT_EQ(type, v["type"].get<int>()) << name;
            // Each datagram has its own decoded entry at the same position, so a message split
            // into fragments is compared one fragment at a time.
            EXPECT_EQ(readVector(name, payload, size), v["decoded"][i]) << name;
        }
    }
}

}  // namespace
