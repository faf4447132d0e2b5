// Gaps in a camera's live sound on nimbrel_desk's road: the runner's plugin built on the device
// SDK plays the simulated camera's 440 Hz A-law tone (40 ms a frame) beside its moving
// 1280x720 25 fps picture (a key frame a second), both sent in real time, through the test
// rendezvous servers in a private network; openal-soft's wave-file writer stands for the
// speaker, and the file is read back and every silence within the tone reported. Run it on a
// loaded machine too, for example beside the suite's own build.
//
//   testbed/netns/netns-run -n 1 -- nimbrel_sound_gap_bench [seconds (60)]
//
// Prints the silences longer than 5 ms and longer than 20 ms, the longest, and their total; the
// goal is no silence longer than 20 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "desktop/runner/SdkPlugin.h"
#include "desktop/runner/tests/LabHost.h"
#include "desktop/runner/tests/LabPeer.h"
#include "desktop/runner/tests/ToneGaps.h"

using namespace std::chrono_literals;
using nimbrel::runner::testing::Host;
using nimbrel::runner::testing::json;
using nimbrel::runner::testing::LabPeer;

namespace {

namespace fs = std::filesystem;

const std::string kDid = "CAM-A";
const std::string kKey = "ak-CAM-A";

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (std::getenv("ZQ_NETNS_NODES") == nullptr)
        return fail("run it inside testbed/netns/netns-run -n 1 --");

    mediatest::TempDir dir;
    const std::string wav = dir.file("speaker.wav");
    std::ofstream(dir.file("alsoft.conf"))
        << "[general]\ndrivers=wave\nfrequency=8000\nchannels=mono\nsample-type=int16\n"
           "[wave]\nfile="
        << wav << "\n";
    ::setenv("ALSOFT_CONF", dir.file("alsoft.conf").c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file(".config").c_str(), 1);

    const std::string video = dir.file("v.h264"), tone = dir.file("tone.alaw");
    if (!mediatest::ffmpegRun("-f lavfi -i testsrc2=size=1280x720:rate=25 -t 10 -c:v libx264 "
                              "-preset veryfast -bf 0 -g 25 -sc_threshold 0 -x264-params aud=1 "
                              "-pix_fmt yuv420p -f h264 '" +
                              video + "'") ||
        !mediatest::ffmpegRun("-f lavfi -i sine=f=440:r=8000 -t 10 -ac 1 -c:a pcm_alaw -f alaw '" +
                              tone + "'"))
        return fail("ffmpeg could not make the stream");

    LabPeer servers({ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/p2p/rendezvous.py",
                     "--config", "{}", "--record", dir.file("record.jsonl")});
    if (!servers.waitLine("READY", 10s))
        return fail("the test servers did not start");
    LabPeer camera({ZQ_PYTHON3, std::string(ZQ_SOURCE_DIR) + "/testbed/camera/sim_camera.py",
                    "--did", kDid, "--key", kKey, "--idle", "20", "--clip", "1=" + video, "--audio",
                    tone, "--audio-rate", "8000"});
    if (!camera.waitLine("PORT", 10s))
        return fail("the simulated camera did not start");
    std::this_thread::sleep_for(1500ms);  // logged in to the servers

    Host host;
    nimbrel::runner::SdkPlugin plugin;
    const NimbrelDeskPlugin* table = plugin.table();
    table->attach(table->self, host.table());
    uint64_t token = 0;
    auto call = [&](const std::string& method, const json& args) {
        table->invoke(table->self, "nimbrel_p2p", method.c_str(), args.dump().c_str(), ++token);
        return host.waitReply(token, 20s);
    };
    std::string trouble;
    if (!call("APP_init", {{"bAutoReconnect", true}}).contains("success"))
        trouble = "APP_init failed";
    else if (!call("APP_connect", {{"deviceId", kDid},
                                   {"stunServers", "127.0.0.1,127.0.0.2,127.0.0.3"},
                                   {"accessKey", kKey},
                                   {"localIp", ""}})
                  .contains("success") ||
             host.waitEvent(nimbrel::runner::testing::state(kDid, "10"), 30s).is_null())
        trouble = "the camera was not reached";
    else if (!call("preparePlay", {{"deviceId", kDid}})["success"].is_number_integer() ||
             !call("startVideo", {{"deviceId", kDid}, {"quality", 1}, {"isMute", 0}})
                  .contains("success"))
        trouble = "the camera did not play";
    if (trouble.empty()) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // Sound off: the device closes and the wave file is complete.
        call("stopVideo", {{"deviceId", kDid}});
        call("destroyPlay", {{"deviceId", kDid}});
    }
    table->detach(table->self);
    if (!trouble.empty())
        return fail(trouble);

    const auto heard = nimbrel::runner::testing::toneGaps(wav, 8000, dir.file("speaker.s16"));
    if (!heard)
        return fail("the wave file could not be read");
    const std::vector<double>& gaps = heard->silences;
    const auto over20 = std::count_if(gaps.begin(), gaps.end(), [](double ms) { return ms > 20; });
    std::printf("seconds %d, tone heard %.2f s\n", seconds, heard->seconds);
    std::printf("silences over 5 ms %zu, over 20 ms %ld, longest %.1f ms, total %.1f ms\n",
                gaps.size(), static_cast<long>(over20),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()),
                std::accumulate(gaps.begin(), gaps.end(), 0.0));
    return 0;
}
