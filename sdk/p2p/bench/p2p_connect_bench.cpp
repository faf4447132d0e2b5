// Benchmark of the connect procedure: time from PPPP_Connect to a ready session by path (LAN,
// punched, relayed through the relay list, fast relay), median of repeated runs, on a
// private test network with the test servers and device of testbed/p2p. Not run in CI.
//
//   p2p_connect_bench [runs per path (9)]
//
// It needs network namespaces (root): run outside one, it starts itself again inside
// testbed/netns/netns-run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PPPP_Connect.h"
#include "TestSupport.h"
#include "sdk_p2p.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Registered for every device id of the benchmark, LAN ids included, so each connect finds a
// server entry.
const char* kServers = "p=127.0.0.1,127.0.0.2,127.0.0.3;";

std::string testbed(const char* file) {
    return std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/" + file;
}

// Lines that don't start with the text are read and dropped. The prefix test is rfind from
// position 0, which can match only at the start. Each read waits at most 200 ms, so the deadline
// may be overrun by about one read.
bool expectLine(p2ptest::Child& c, const std::string& start, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (c.readLine(200).rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Polls for up to about 10 s (200 rounds of 50 ms) and reopens the file each round to see lines
// added since. The id is matched as a substring: "PUN-1-BENCH" can't match "PUN-10-BENCH", because
// the dash follows the number.
bool loggedIn(const std::string& record, const std::string& did) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(record);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("\"dev_lgn_crc\"") != std::string::npos &&
                line.find(did) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The prefix also selects the servers' behaviour, as main scripts answers by id; lan decides where
// the device process runs and whether a login is awaited.
struct Path {
    const char* name;
    const char* didPrefix;
    uint32_t flags;
    bool lan;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number gives 0 from atoi and is raised to 1, so there is at least one run
    // per path.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    if (std::getenv("ZQ_NETNS_NODES") == nullptr) {
        std::string self = fs::canonical("/proc/self/exe").string();
        std::string runner = std::string(ZQ_SOURCE_DIR) + "/testbed/netns/netns-run";
        std::string count = std::to_string(runs);
        // On success execl replaces this process, so the lines after it run only when the start
        // failed. The run count is passed on already clamped.
        execl(runner.c_str(), runner.c_str(), "-n", "2", "--", self.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
        std::perror("netns-run");
        return 1;
    }
    fs::path dir = fs::temp_directory_path() / ("p2p-connect-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string record = (dir / "record.jsonl").string();

    // The LAN path's device is unknown to the servers; punching and relaying use their
    // scripted answers.
    std::string config = R"({"list": "relay", "devices": {)";
    // Two runs list LAN-0, RLY-0, LAN-1 and RLY-1; the PUN and FRL ids get no entry and so the
    // servers' default answers. The comma goes before each entry but the first, since JSON allows
    // no trailing one.
    for (int i = 0; i < runs; ++i) {
        config += (i ? "," : "") + std::string("\"LAN-") + std::to_string(i) +
                  "-BENCH\": {\"p2p\": null}, \"RLY-" + std::to_string(i) +
                  "-BENCH\": {\"punch\": false}";
    }
    config += "}}";
    p2ptest::Child servers(
        {ZQ_PYTHON3, testbed("rendezvous.py"), "--config", config, "--record", record});
    if (!expectLine(servers, "READY", 10000)) {
        std::fprintf(stderr, "the test servers did not start\n");
        return 1;
    }
    PPPP_Initialize("bench");
    // One detection up front, so that no run pays for it.
    PPPP_SetServInfo("DETECT-0-BENCH", kServers);
    st_SmartP2P_NetInfo info{};
    // The id needs its server text set beforehand, because detection fails for an id without an
    // entry.
    PPPP_NetworkDetect(&info, 0, "DETECT-0-BENCH");

    const Path paths[] = {
        {"LAN (flags 7, device on the bridge)", "LAN", 7, true},
        {"punched (flags 7)", "PUN", 7, false},
        {"relayed after an unanswered punch (flags 7)", "RLY", 7, false},
        {"fast relay (flags 0x1000004)", "FRL", 0x1000004, false},
    };
    std::printf("%-46s %8s %8s %8s %5s\n", "path", "median", "min", "max", "ok");
    for (const Path& path : paths) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            // A new id for each run keeps loggedIn from accepting the login record of an earlier
            // run.
            std::string did = std::string(path.didPrefix) + "-" + std::to_string(i) + "-BENCH";
            std::vector<std::string> argv;
            if (path.lan) {
                // The device runs in another namespace and gets an empty server list, which leaves
                // the LAN search as the way to find it.
                argv = {"/usr/sbin/ip", "netns",
                        "exec",         "node2",
                        ZQ_PYTHON3,     testbed("p2p_device.py"),
                        "--did",        did,
                        "--servers",    "",
                        "--lan"};
            } else {
                argv = {ZQ_PYTHON3, testbed("p2p_device.py"), "--did", did};
            }
            p2ptest::Child device(argv);
            // A device that didn't start or log in counts as a failed run, since the total printed
            // stays at runs. Waiting for the login here also keeps it out of the measured time. A
            // LAN device has no servers to log in to.
            if (!expectLine(device, "PORT", 10000) || (!path.lan && !loggedIn(record, did))) {
                continue;
            }
            PPPP_SetServInfo(did.c_str(), kServers);
            auto start = Clock::now();
            int h = PPPP_Connect(did.c_str(), 0, 15, path.flags, nullptr);
            double elapsed =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Failed connects add no sample, so the median, minimum and maximum describe
            // successful ones only.
            if (h >= 0) {
                ms.push_back(elapsed);
                PPPP_ForceClose(h);
            }
        }
        std::sort(ms.begin(), ms.end());
        // Without samples, front, back and the median index would read an empty vector.
        if (ms.empty()) {
            std::printf("%-46s %8s %8s %8s %2d/%d\n", path.name, "-", "-", "-", 0, runs);
            continue;
        }
        // After sorting, the middle index is the median: 9 samples give index 4, the fifth; 8
        // samples also give index 4, the higher of the two middle values.
        std::printf("%-46s %6.0fms %6.0fms %6.0fms %2zu/%d\n", path.name, ms[ms.size() / 2],
                    ms.front(), ms.back(), ms.size(), runs);
        std::fflush(stdout);
    }
    PPPP_DeInitialize();
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing at the end of the run.
    fs::remove_all(dir, ec);
    return 0;
}
