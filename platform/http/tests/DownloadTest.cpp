// Downloads into files: whole arrival with progress, and nothing left behind on failure.
#include "HttpTestSupport.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace httptest;
using platform::HttpClient;
namespace fs = std::filesystem;
namespace code = platform::HttpErrorCode;

// A file that cannot be opened reads as an empty string, so the tests also compare the folder
// listing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listFolder(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator gives names in no set order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class DownloadTest : public ::testing::Test {
  protected:
    testbed::CloudServer cloud;
    fs::path dir;

    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder. Removing it first clears what an earlier run with the same id may have
        // left.
        dir = fs::temp_directory_path() /
              ("zq-download-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Progress {
        std::vector<int64_t> received;
        std::vector<int64_t> expected;
        bool afterCompletion = false;
    };

    // Runs one download to its end on a client of its own. The progress callback holds `progress`
    // by reference, so the caller's object must live until the download is over, which the wait
    // below sees to.
    Outcome download(const std::string& path, const fs::path& to, Progress& progress,
                     std::chrono::milliseconds timeout = 60s) {
        HttpClient client(cloudConfig(cloud));
        auto out = std::make_shared<Outcome>();
        platform::HttpRequest request{"GET", cloud.url(kApiHost) + path};
        request.timeout = timeout;
        client.download(
            request, to, platform::dispatch::mainQueue(),
            [&progress, out](int64_t received, int64_t expected) {
                progress.received.push_back(received);
                progress.expected.push_back(expected);
                // Once set the flag stays set, so a single progress call after the completion is
                // enough to fail the test.
                progress.afterCompletion |= out->done;
            },
            completionInto(out));
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // an Outcome.
        EXPECT_TRUE(wait(*out));
        expectOneCompletion(*out);
        return *out;
    }
};

std::string randomBytes(size_t n) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// Base64 through the control API keeps every byte of a binary body.
std::string base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes make 24 bits, written as four characters of 6 bits each; missing bytes become
    // '='. "Ma" gives v = 0x4D6100, whose groups 19, 22 and 4 are "TWE", and the fourth character
    // is '='.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast through uint8_t matters where char is signed: a byte such as 0xFF would
        // otherwise widen to a value with all upper bits set and spoil the group.
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= static_cast<uint8_t>(bytes[i + 2]);
        }
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

TEST_F(DownloadTest, ArrivesWholeWithGrowingProgress) {
    // 307200 bytes in pieces of 32768 make ten pieces. The test asks for only two reports, since
    // pieces may be reported together.
    const std::string content = randomBytes(300 * 1024);
    // Sent in pieces with pauses, so progress has something to report on the way.
    cloud.script("/clip.mp4", {{"bodyBase64", base64(content)},
                               {"chunkSize", 32 * 1024},
                               {"chunkDelay", 0.03},
                               {"headers", {{"Content-Type", "video/mp4"}}}});

    Progress progress;
    const fs::path target = dir / "clip.mp4";
    Outcome out = download("/clip.mp4", target, progress);
    ASSERT_TRUE(out.response) << out.error->message;
    EXPECT_EQ(out.response->status, 200);
    // The bytes went to the file, so the response carries none of them.
    EXPECT_TRUE(out.response->body.empty());
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(listFolder(dir), std::vector<std::string>{"clip.mp4"});  // no temporary left

    ASSERT_GE(progress.received.size(), 2u);  // pieces arrive apart, so it reports more than once
    for (size_t i = 1; i < progress.received.size(); ++i) {
        EXPECT_GT(progress.received[i], progress.received[i - 1]);
    }
    EXPECT_EQ(progress.received.back(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(progress.expected.back(), static_cast<int64_t>(content.size()));
    EXPECT_FALSE(progress.afterCompletion);
}

// A failed download leaves the folder as it was: no partial file, no temporary, and a file
// already at the destination keeps its old content.
TEST_F(DownloadTest, FailedDownloadLeavesNoFile) {
    struct Case {
        const char* name;
        nlohmann::json reply;
        int code;
        std::chrono::milliseconds timeout;
    };
    const std::string half(64 * 1024, 'h');
    // For an HTTP failure the expected code is the status itself. The 404 has a JSON body, which
    // would make it a reply to a plain request; for a download it is still an error, so the JSON
    // does not end up in the file.
    const std::vector<Case> cases = {
        {"connection lost midway",
         {{"body", half}, {"dropAfter", 1000}},
         code::NetworkConnectionLost,
         60s},
        {"error status", {{"status", 404}, {"json", {{"code", 404}}}}, 404, 60s},
        {"server error page", {{"status", 500}, {"body", "<html/>"}}, 500, 60s},
        {"silence", {{"hang", true}}, code::TimedOut, 1500ms},
    };
    // Each failure runs twice: with nothing at the destination, where the folder must stay empty,
    // and over a file that must keep its text.
    for (bool existing : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ""));
            cloud.reset();
            cloud.script("/f", c.reply);
            const fs::path target = dir / "f.bin";
            if (existing) {
                std::ofstream(target) << "old";
            }
            Progress progress;
            Outcome out = download("/f", target, progress, c.timeout);
            EXPECT_EQ(out.code(), c.code);
            if (existing) {
                EXPECT_EQ(listFolder(dir), std::vector<std::string>{"f.bin"});
                EXPECT_EQ(readFile(target), "old");
            } else {
                EXPECT_TRUE(listFolder(dir).empty());
            }
            // Clears the folder for the next case; removing a file that is not there is no error.
            fs::remove(target);
        }
    }
}

// The redirect has a body of its own. If it were written too, the file would begin with "see
// /clip".
TEST_F(DownloadTest, RedirectedDownloadHoldsOnlyTheFinalBody) {
    cloud.script("/moved",
                 {{"status", 302}, {"headers", {{"Location", "/clip"}}}, {"body", "see /clip"}});
    cloud.script("/clip", {{"body", "the clip"}});
    Progress progress;
    Outcome out = download("/moved", dir / "clip", progress);
    ASSERT_TRUE(out.response) << out.error->message;
    EXPECT_EQ(readFile(dir / "clip"), "the clip");
    EXPECT_EQ(listFolder(dir), std::vector<std::string>{"clip"});
}

TEST_F(DownloadTest, DestinationThatCannotBeMadeIsAnError) {
    cloud.script("/f", {{"body", "x"}});
    Progress progress;
    Outcome out = download("/f", dir / "missing-folder" / "f.bin", progress);
    EXPECT_EQ(out.code(), code::CannotCreateFile);
    // No request arrived, so the client finds out that the file cannot be made before it asks the
    // server for anything.
    EXPECT_TRUE(cloud.requests("/f").empty());
}

}  // namespace
