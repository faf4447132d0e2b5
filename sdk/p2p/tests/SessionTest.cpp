// The session API: initialisation, handles, the 64-slot table, server lists, write
// cutting, reads with gaps and the index wrap.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BareSession.h"
#include "TestSupport.h"

using namespace p2ptest;

namespace {

// These results need a library that is not initialised, so a test that calls PPPP_Initialize has
// to end with PPPP_DeInitialize, or this one fails when it runs later in the same process.
TEST(SessionApi, EveryCallBeforeInitialiseFails) {
    st_PPPP_SessionCheck info{};
    char buf[4];
    int size = 4;
    EXPECT_EQ(PPPP_Check(0, &info), -1);
    EXPECT_EQ(PPPP_Check_Buffer(0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(PPPP_Write(0, 0, "x", 1), -1);
    EXPECT_EQ(PPPP_Read(0, 0, buf, &size, 0), -1);
    // PPPP_Read sets size to 0 even when it fails, so a caller must set it again before the next
    // call.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(PPPP_ResetBuffer(0, 1), -1);
    EXPECT_EQ(PPPP_Close(0), -1);
    EXPECT_EQ(PPPP_ForceClose(0), -1);
    EXPECT_EQ(PPPP_SetServInfo("ID", "p=a;"), -1);
    EXPECT_EQ(PPPP_DeInitialize(), -1);
    EXPECT_EQ(PPPP_GetAPIVersion(), 0x03001803u);
    EXPECT_EQ(PPPP_Initialize(nullptr), -5);
    EXPECT_EQ(JX_DEBUG_LEVEL, 0x4008847Fu);
    // Initialising twice returns 0 both times, and a single PPPP_DeInitialize follows for the two
    // calls.
    EXPECT_EQ(PPPP_Initialize("1"), 0);
    EXPECT_EQ(PPPP_Initialize("1"), 0);
    EXPECT_EQ(PPPP_QueryDID(), -1);
    EXPECT_EQ(PPPP_ConnectByServer(), -5);
    EXPECT_EQ(PPPP_DeInitialize(), 0);
}

TEST(SessionApi, InvalidHandlesAndArguments) {
    ASSERT_EQ(PPPP_Initialize("1"), 0);
    st_PPPP_SessionCheck info{};
    char buf[4];
    int size = 4;
    // 0 and 63 are the first and last slot, both empty here, and -1 and 64 lie just outside the
    // table; all four give the same -11.
    for (int h : {-1, 0, 63, 64}) {
        EXPECT_EQ(PPPP_Check(h, &info), -11) << h;
        EXPECT_EQ(PPPP_Write(h, 0, "x", 1), -11) << h;
        // Set again for each handle: the failed read before left 0 here, and a size of 0 gives -5
        // instead of -11.
        size = 4;
        EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 0), -11) << h;
        EXPECT_EQ(PPPP_Close(h), -11) << h;
    }
    // Handle 0 has no session, so -5 rather than -11 shows that arguments are checked before the
    // handle. Channel 4 is refused here; the tests below use channels 0 to 3.
    EXPECT_EQ(PPPP_Check(0, nullptr), -5);
    EXPECT_EQ(PPPP_Write(0, 4, "x", 1), -5);
    EXPECT_EQ(PPPP_Write(0, 0, nullptr, 1), -5);
    EXPECT_EQ(PPPP_Write(0, 0, "x", 0), -5);
    size = 0;
    EXPECT_EQ(PPPP_Read(0, 0, buf, &size, 0), -5);
    EXPECT_EQ(PPPP_Check_Buffer(0, 4, nullptr, nullptr), -5);
    // Channel 0 can be written and read but not reset.
    EXPECT_EQ(PPPP_ResetBuffer(0, 0), -5);
    EXPECT_EQ(PPPP_ResetBuffer(0, 4), -5);
    uint8_t flag;
    EXPECT_EQ(PPPP_LoginStatus_Check(nullptr), -5);
    // A login counts as current up to and including 60 seconds after it: 60 sets the flag, 61
    // clears it.
    gLastSuccessLoginTime = static_cast<uint32_t>(time(nullptr)) - 60;
    EXPECT_EQ(PPPP_LoginStatus_Check(&flag), 0);
    EXPECT_EQ(flag, 1);
    gLastSuccessLoginTime = static_cast<uint32_t>(time(nullptr)) - 61;
    EXPECT_EQ(PPPP_LoginStatus_Check(&flag), 0);
    EXPECT_EQ(flag, 0);
    PPPP_DeInitialize();
}

TEST(SessionTable, HoldsSixtyFourSessionsThenRefuses) {
    ASSERT_EQ(PPPP_Initialize("1"), 0);
    sockaddr_in sinkAddr{};
    int sink = loopbackSocket(&sinkAddr);
    std::vector<int> handles;
    for (int i = 0; i < 64; ++i) {
        int skt = loopbackSocket(nullptr);
        // Each session takes over its own socket and closes it when it ends, so the test closes
        // none of these itself. The shared sink is only their remote address and stays with the
        // test.
        int h = PPPP__OpenReadySession(skt, &sinkAddr, 0, 0, 0, 1, 0, "nmy", "TABLE");
        ASSERT_GE(h, 0) << i;
        handles.push_back(h);
    }
    // A sorted copy, since handles must keep the order of opening for handles[10] below. With 64
    // entries, a lowest of 0, a highest of 63 and no duplicate mean that every slot was handed out
    // once.
    std::vector<int> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.front(), 0);
    EXPECT_EQ(sorted.back(), 63);
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int extra = loopbackSocket(nullptr);
    // The full table gives -17, and the same socket is offered again once a slot is free.
    EXPECT_EQ(PPPP__OpenReadySession(extra, &sinkAddr, 0, 0, 0, 1, 0, "nmy", "TABLE"), -17);
    // A freed slot is found again, searching on from the last one handed out.
    EXPECT_EQ(PPPP_ForceClose(handles[10]), 0);
    int again = PPPP__OpenReadySession(extra, &sinkAddr, 0, 0, 0, 1, 0, "nmy", "TABLE");
    // The other 63 slots are still taken, so the freed handle is the one possible answer.
    EXPECT_EQ(again, handles[10]);
    st_PPPP_SessionCheck info{};
    EXPECT_EQ(PPPP_Check(again, &info), 0);
    EXPECT_STREQ(info.DID, "TABLE");
    EXPECT_EQ(info.bCorD, 0);
    EXPECT_EQ(info.bMode, 0);
    EXPECT_EQ(info.RemoteAddr.sin_port, sinkAddr.sin_port);
    // Closing every session frees every slot and its socket.
    EXPECT_EQ(PPPP_DeInitialize(), 0);
    // Without initialising again, PPPP_Check would answer -1 for the library and tell nothing
    // about the slots.
    ASSERT_EQ(PPPP_Initialize("1"), 0);
    for (int h = 0; h < 64; ++h) {
        EXPECT_EQ(PPPP_Check(h, &info), -11);
    }
    PPPP_DeInitialize();
    close(sink);
}

TEST(ServerInfo, ParsesUpToThreeNamesAndRefusesBadTexts) {
    ASSERT_EQ(PPPP_Initialize("1"), 0);
    EXPECT_EQ(PPPP_SetServInfo("DEV-1", nullptr), -5);
    EXPECT_EQ(PPPP_SetServInfo("DEV-1", ""), -5);
    // A list without its closing semicolon gives -2, unlike the -5 for a null or empty text.
    EXPECT_EQ(PPPP_SetServInfo("DEV-1", "p=127.0.0.1"), -2);
    EXPECT_EQ(PPPP_p2pServNumGet(), 0);  // the failed call left no entry behind
    // A fourth name does not make the call fail; the entry is checked up to index 2.
    ASSERT_EQ(PPPP_SetServInfo("DEV-1", "p=127.0.0.1,127.0.0.2,127.0.0.3,127.0.0.4;"), 0);
    EXPECT_EQ(PPPP_p2pServNumGet(), 1);
    any_t v = nullptr;
    ASSERT_EQ(hashmap_get(gMapServer, "DEV-1", &v), MAP_OK);
    // The map hands out the entry itself, not a copy. The second PPPP_SetServInfo for DEV-1 is
    // checked through this same pointer, so an update must change the entry in place.
    auto* e = static_cast<st_PPPP_ServerEntry*>(v);
    EXPECT_STREQ(e->names[0], "127.0.0.1");
    EXPECT_STREQ(e->names[2], "127.0.0.3");
    EXPECT_EQ(e->addrs[1].sin_addr.s_addr, htonl(0x7F000002));
    EXPECT_EQ(e->addrs[2].sin_port, htons(60722));
    // No session is -1, because 0 is a valid handle.
    EXPECT_EQ(e->sessionHandle, -1);
    // A shorter list must also wipe what the longer one left, or the old second server would stay
    // in use.
    ASSERT_EQ(PPPP_SetServInfo("DEV-1", "p=127.0.0.9;"), 0);
    EXPECT_STREQ(e->names[0], "127.0.0.9");
    EXPECT_STREQ(e->names[1], "");
    EXPECT_EQ(e->addrs[1].sin_addr.s_addr, 0u);
    std::string longName = "p=" + std::string(60, 'a') + ";";
    ASSERT_EQ(PPPP_SetServInfo("DEV-2", longName.c_str()), 0);
    ASSERT_EQ(hashmap_get(gMapServer, "DEV-2", &v), MAP_OK);
    // The 60-character name is cut to 39 characters and the call still succeeds.
    EXPECT_EQ(std::strlen(static_cast<st_PPPP_ServerEntry*>(v)->names[0]), 39u);
    PPPP_DeInitialize();
}

TEST(DeviceIds, FormatAndCheck) {
    char out[80] = {0};
    PPPP__DIDFormat("abc123xyz", out);
    // Letters become upper case and a hyphen goes in where letters and digits meet.
    EXPECT_STREQ(out, "ABC-123-XYZ");
    // Cleared so that nothing of the longer result before can follow the shorter one.
    std::memset(out, 0, sizeof out);
    PPPP__DIDFormat("ab-12 cd", out);
    // Formatting stops at the space, so the "cd" after it is dropped.
    EXPECT_STREQ(out, "AB-12");
    // Three groups in upper case pass; lower-case letters, two groups and four groups are refused.
    EXPECT_EQ(PPPP__CheckValidDID("ABC-123456-XYZ"), 0);
    EXPECT_EQ(PPPP__CheckValidDID("abc-123456-XYZ"), -1);
    EXPECT_EQ(PPPP__CheckValidDID("ABC-123456"), -1);
    EXPECT_EQ(PPPP__CheckValidDID("ABC-1-2-3"), -1);
}

using SessionWrite = BareSession;

TEST_F(SessionWrite, CutsBlocksOfTheBlockSizeAndStagesTheRest) {
    std::vector<char> data(3000, 'w');
    s().NextWriteIndex[1] = 65535;  // the two blocks straddle the index wrap
    // 3000 bytes make two blocks of 1400, numbered 65535 and 0, and leave 200 bytes staged; the
    // next block will be 1.
    EXPECT_EQ(PPPP_Write(h, 1, data.data(), 3000), 3000);
    EXPECT_EQ(indices(s().LL_Write[1]), (std::vector<uint32_t>{65535, 0}));
    EXPECT_EQ(s().LL_Write[1].TotalSize, 2800);
    EXPECT_EQ(s().WriteFill[1], 200);
    EXPECT_EQ(s().NextWriteIndex[1], 1);
    // Exactly the free staging space: appended, no block.
    EXPECT_EQ(PPPP_Write(h, 1, data.data(), 1200), 1200);
    EXPECT_EQ(s().LL_Write[1].ListCount, 2);
    // 200 + 1200 fills the staging space to 1400, and it stays staged until more data comes.
    EXPECT_EQ(s().WriteFill[1], 1400);
    // One more byte finds the staging space full: its 1400 bytes become the third block and the
    // new byte starts the next one.
    EXPECT_EQ(PPPP_Write(h, 1, data.data(), 1), 1);
    EXPECT_EQ(s().LL_Write[1].ListCount, 3);
    EXPECT_EQ(s().WriteFill[1], 1);
    uint32_t w = 0, r = 0;
    EXPECT_EQ(PPPP_Check_Buffer(h, 1, &w, &r), 0);
    // Three blocks of 1400 are counted; the one staged byte is not.
    EXPECT_EQ(w, 4200u);
    EXPECT_EQ(r, 0u);
    // A peer without the large MTU class gets 1024-byte blocks.
    s().eProtoMTU_remote = 2;
    EXPECT_EQ(PPPP_Write(h, 2, data.data(), 3000), 3000);
    // 2 x 1024 = 2048 bytes go into blocks, and 3000 - 2048 = 952 stay staged.
    EXPECT_EQ(s().LL_Write[2].TotalSize, 2048);
    EXPECT_EQ(s().WriteFill[2], 952);
}

TEST_F(SessionWrite, OneLargeWriteKeepsEveryBlock) {
    // More blocks than a third of the index space: the write list is a plain queue, so none
    // is refused for being far from the first.
    const int blocks = 30000;
    std::vector<char> data(static_cast<size_t>(blocks) * 1400);
    for (size_t i = 0; i < data.size(); ++i) {
        // Every byte of a block holds the low 8 bits of its number, so block 256 starts again at
        // 0; the index check below tells such blocks apart.
        data[i] = static_cast<char>(i / 1400);
    }
    ASSERT_EQ(PPPP_Write(h, 0, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    // Written with nothing staged, an exact multiple of the block size goes wholly into the list,
    // unlike staging space that was filled by appending.
    EXPECT_EQ(s().LL_Write[0].ListCount, blocks);
    EXPECT_EQ(s().LL_Write[0].TotalSize, blocks * 1400);
    uint16_t expect = 0;
    bool ordered = true;
    for (auto* e = s().LL_Write[0].head; e != nullptr; e = e->next, ++expect) {
        // Gathered into one flag, so a wrong list gives one failure and not thousands.
        ordered = ordered && e->index == expect && e->data[0] == static_cast<uint8_t>(expect);
    }
    EXPECT_TRUE(ordered);
}

TEST_F(SessionWrite, ResetEmptiesBothDirectionsOfTheChannel) {
    std::vector<char> data(3000, 'w');
    ASSERT_EQ(PPPP_Write(h, 3, data.data(), 3000), 3000);
    // Together with the two blocks and 200 staged bytes of the write, this makes each value
    // checked below non-zero before the reset.
    putBlocks(&s().LL_Recv[3], {5, 6});
    s().NextReadIndex[3] = 5;
    s().PendingAckCount[3] = 2;
    EXPECT_EQ(PPPP_ResetBuffer(h, 3), 0);
    EXPECT_EQ(s().LL_Write[3].ListCount, 0);
    EXPECT_EQ(s().LL_Recv[3].ListCount, 0);
    EXPECT_EQ(s().NextReadIndex[3], 0);
    EXPECT_EQ(s().WriteFill[3], 0);
    EXPECT_EQ(s().PendingAckCount[3], 0);
}

using SessionRead = BareSession;

TEST_F(SessionRead, ZeroTimeOutWithNothingReceived) {
    char buf[16];
    int size = 16;
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 0), -3);
    EXPECT_EQ(size, 0);
}

TEST_F(SessionRead, DeliversInOrderAcrossTheIndexWrapAndKeepsTheRestStaged) {
    s().NextReadIndex[0] = 65535;
    putBlocks(&s().LL_Recv[0], {0, 65535});  // stored in order whatever the arrival
    char buf[300];
    int size = 150;
    // Blocks hold 100 bytes of their index's low byte, so 150 bytes are all of block 65535 and
    // half of block 0.
    ASSERT_EQ(PPPP_Read(h, 0, buf, &size, 0), 0);
    EXPECT_EQ(size, 150);
    EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xFF);    // block 65535
    EXPECT_EQ(static_cast<uint8_t>(buf[149]), 0x00);  // block 0
    uint32_t r = 0;
    EXPECT_EQ(PPPP_Check_Buffer(h, 0, nullptr, &r), 0);
    EXPECT_EQ(r, 50u);
    size = 300;
    // Asking for 300 with 50 left waits out the 50 ms and still returns 0 with what there was, so
    // a caller must look at size even on success.
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 50), 0);
    EXPECT_EQ(size, 50);
    EXPECT_EQ(s().NextReadIndex[0], 1);
}

TEST_F(SessionRead, AGapThatLastsSixSecondsEndsTheSession) {
    s().NextReadIndex[0] = 10;
    putBlocks(&s().LL_Recv[0], {11, 12});
    char buf[16];
    int size = 16;
    auto start = std::chrono::steady_clock::now();
    // The time-out of 20 seconds is well beyond the gap limit, so it is the missing block 10 that
    // ends this call. The bounds below are wide for a slow machine but stay under those 20
    // seconds.
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 20000), -13);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(size, 0);
    EXPECT_GE(secs, 5.0);
    EXPECT_LT(secs, 15.0);
    st_PPPP_SessionCheck info{};
    // The failure belongs to the session, not to the one read: later calls get the same code.
    EXPECT_EQ(PPPP_Check(h, &info), -13);
    EXPECT_EQ(PPPP_Write(h, 0, "x", 1), -13);
}

// A reader that waits is woken by the blocks it waits for, in order, also when the later
// one came first; with nothing arriving it still waits its whole time-out.
TEST_F(SessionRead, WaitingReaderTakesBlocksAsTheyArriveAndOtherwiseWaitsItsTimeOut) {
    using Clock = std::chrono::steady_clock;
    char buf[200];
    int size = 200;
    auto start = Clock::now();
    EXPECT_EQ(PPPP_Read(h, 1, buf, &size, 300), -3);
    EXPECT_EQ(size, 0);
    // Slightly under the 300 ms, to leave room for clock rounding.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.29);

    s().NextReadIndex[1] = 7;
    std::thread peer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dispatch(MSG_DRW, drw(1, 8, 100, 0x08));  // ahead of the one the reader waits for
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatch(MSG_DRW, drw(1, 7, 100, 0x07));
    });
    size = 200;
    // The buffer holds exactly the two blocks, so the read ends when both are there and not after
    // 10 seconds. A check that returned early here would skip the join and end the process in the
    // thread's destructor.
    EXPECT_EQ(PPPP_Read(h, 1, buf, &size, 10000), 0);
    peer.join();
    EXPECT_EQ(size, 200);
    EXPECT_EQ(buf[0], 0x07);
    EXPECT_EQ(buf[99], 0x07);
    EXPECT_EQ(buf[100], 0x08);
    EXPECT_EQ(buf[199], 0x08);
    EXPECT_EQ(s().NextReadIndex[1], 9);
}

TEST_F(SessionRead, ClosedLocallyIsReportedFirst) {
    pppp_store(s().bClosedLocally, uint8_t{1});
    pppp_store(s().bTimedOut, uint8_t{1});
    char buf[4];
    int size = 4;
    // With both flags set, the local close decides the result.
    EXPECT_EQ(PPPP_Read(h, 0, buf, &size, 0), -14);
    EXPECT_EQ(size, 0);
    st_PPPP_SessionCheck info{};
    EXPECT_EQ(PPPP_Check(h, &info), -14);
}

}  // namespace
