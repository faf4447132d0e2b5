// The runner's plugin stand-in converts a downloaded alert clip for real: an ffmpeg-made
// transport stream becomes an MP4 that ffprobe reads; a missing input is answered with a
// failure and leaves no output.

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "desktop/runner/ScriptedPlugin.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Stands in for the plugin's host and keeps the latest reply. The mutex guards `last`, since a
// reply may come from another thread than the one waiting for it.
struct Replies {
    std::mutex mutex;
    std::condition_variable arrived;
    // Null means that no reply has come yet; the test resets it before each call.
    json last;
    // Static because the host table takes plain function pointers; `context` brings back the
    // object. The text is parsed into `last` before the call returns, so the pointer is not kept.
    static void reply(void* context, uint64_t, const char* text) {
        auto* self = static_cast<Replies*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->last = json::parse(text);
        self->arrived.notify_all();
    }
    // The conversion is judged by its reply alone, so events are dropped.
    static void emit(void*, const char*, const char*) {}
};

// Returns ffprobe's key=value lines. Its error output is merged in, so a failed expectation prints
// the reason.
std::string probe(const fs::path& file) {
    const std::string command = std::string(ZQ_FFPROBE) +
                                " -v error -show_entries format=format_name:stream=codec_name"
                                " -of default=nw=1 '" +
                                file.string() + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    if (pipe) {
        ::pclose(pipe);
    }
    return out;
}

TEST(ScriptedPluginConversion, TransportStreamBecomesAnMp4ThatFfprobeReads) {
    const fs::path dir =
        fs::temp_directory_path() / ("runner-ts2mp4-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ts = dir / "alert-1.ts";
    // Two seconds at 25 pictures a second, already H.264 inside the transport stream: the MP4 is
    // later expected to hold h264 as well.
    const std::string make =
        std::string(ZQ_FFMPEG) +
        " -nostdin -loglevel error -y -f lavfi -i smptebars=size=320x240:rate=25"
        " -t 2 -c:v libx264 -pix_fmt yuv420p -g 25 -f mpegts '" +
        ts.string() + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);

    // Declared before the plugin, and therefore destroyed after it, also when an ASSERT leaves the
    // test early: the plugin holds pointers to both `host` and `replies`.
    Replies replies;
    NimbrelDeskChannelHost host{};
    host.context = &replies;
    host.reply = &Replies::reply;
    host.emit_event = &Replies::emit;
    nimbrel::runner::ScriptedPlugin plugin(nullptr, "");
    plugin.table()->attach(plugin.table()->self, &host);

    struct Case {
        fs::path in, out;
        bool converts;
    };
    const Case cases[] = {{ts, dir / "alert-1.mp4", true},
                          {dir / "missing.ts", dir / "missing.mp4", false}};
    for (const Case& c : cases) {
        {
            // The inner block frees the mutex before invoke; reply() takes the same one, so
            // holding it during the call could block the answer.
            std::lock_guard<std::mutex> lock(replies.mutex);
            replies.last = nullptr;
        }
        const json args = {{"inFile", c.in.string()}, {"outFile", c.out.string()}};
        plugin.table()->invoke(plugin.table()->self, "nimbrel_p2p", "ts2Mp4", args.dump().c_str(),
                               1);
        // The reply may arrive before this lock is taken. wait_for checks the condition before it
        // sleeps, so an early reply is not missed.
        std::unique_lock<std::mutex> lock(replies.mutex);
        ASSERT_TRUE(replies.arrived.wait_for(lock, std::chrono::seconds(30),
                                             [&] { return !replies.last.is_null(); }));
        const int64_t answer = replies.last["success"].get<int64_t>();
        if (c.converts) {
            EXPECT_EQ(answer, 0);
            const std::string probed = probe(c.out);
            EXPECT_NE(probed.find("format_name=mov,mp4"), std::string::npos) << probed;
            EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
        } else {
            EXPECT_LT(answer, 0);
            // An empty file counts as no output, just like an absent one.
            EXPECT_FALSE(fs::exists(c.out) && fs::file_size(c.out) > 0);
        }
    }
    plugin.table()->detach(plugin.table()->self);
    fs::remove_all(dir);
}

}  // namespace
