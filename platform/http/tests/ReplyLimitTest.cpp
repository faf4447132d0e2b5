// Limits on what a reply may make the client hold: the decoded body size and the content
// encodings it takes. Replies come from the fake cloud as exact bytes.
#include "HttpTestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

using namespace httptest;
using platform::HttpClient;
using platform::HttpRequest;
namespace code = platform::HttpErrorCode;

// gzip of `size` zero bytes, made with zlib (about a thousandth of the size).
std::string gzipZeros(size_t size) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own;
    // 15 is the largest window, 32 KiB.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // One 1 MiB block is fed again and again, so the whole input never sits in memory: 256 MiB
    // takes 256 refills.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && left > 0) {
            const size_t n = std::min(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        // Once the last block is handed over, `left` stays 0 and so every later call passes
        // Z_FINISH, as zlib requires after the first one. A full output buffer means more may be
        // pending, so the loop ends only when a finishing call leaves room in it. A size of 0
        // still gives a complete, empty gzip stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    return out;
}

std::string gzipText(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size for this stream's settings, so a single Z_FINISH call
    // must reach the end; the string is then cut to the bytes written.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Standard Base64, as the fake cloud's scripted replies take their exact bytes.
std::string base64(const std::string& bytes) {
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        // Three bytes form a 24-bit group, missing ones counting as zero, which is read back as
        // four 6-bit indexes. With n bytes present, n + 1 letters carry data and the rest are "=":
        // the single byte "M" (0x4D) gives indexes 19 and 16, so "TQ==".
        std::uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) {
            // Without the unsigned cast, a byte above 0x7F could be sign-extended and overwrite
            // the bits already gathered.
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k) {
            out += k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

// The body travels as Base64 because a JSON string cannot hold arbitrary compressed bytes.
nlohmann::json bytesReply(const std::string& bytes, const std::string& encoding = "") {
    nlohmann::json reply = {
        {"bodyBase64", base64(bytes)},
        {"headers", {{"Content-Type", "application/json"}}},
    };
    if (!encoding.empty()) {
        reply["headers"]["Content-Encoding"] = encoding;
    }
    return reply;
}

class ReplyLimitTest : public ::testing::Test {
  protected:
    testbed::CloudServer cloud;

    std::string api(const std::string& path) { return cloud.url(kApiHost) + path; }
};

// A 260 KB gzip reply that decodes into 256 MiB stops at the default limit.
TEST_F(ReplyLimitTest, CompressedBombFailsWithoutGrowingIntoItsDecodedSize) {
    HttpClient client(cloudConfig(cloud));
    const std::string bomb = gzipZeros(size_t{256} << 20);
    // Keeps the premise honest: the reply is small on the wire, and only decoding makes it large.
    ASSERT_LT(bomb.size(), 400u * 1024);
    cloud.script("/bomb", bytesReply(bomb, "gzip"));
    Outcome out = exchange(client, {"POST", api("/bomb"), {}, "{}"});
    // Must be an ASSERT, since the lines below dereference the error.
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.code(), code::DataLengthExceedsMaximum) << out.error->message;
    EXPECT_FALSE(out.error->message.empty());
}

TEST_F(ReplyLimitTest, BodySizeAndEncodingAreChecked) {
    const std::string json = "{\"data\":\"" + std::string(990, 'a') + "\"}";  // 1001 bytes
    struct Case {
        const char* name;
        // The limit is inclusive and counts decoded bytes: 1001 bytes pass at 1001 and fail at
        // 1000. The gzip form of this repetitive text is far below 1000 bytes, so only its decoded
        // size can trip that row.
        size_t limit;
        // Sent exactly as given. The "br" and "x-hostile" rows carry plain JSON well under their
        // limit, so the declared encoding alone has to cause the error.
        std::string bytes;
        std::string encoding;
        int expected;  // 0: a reply with the decoded JSON
    } cases[] = {
        {"plain, one byte over", 1000, json, "", code::DataLengthExceedsMaximum},
        {"plain, exactly the limit", 1001, json, "", 0},
        {"gzip, decoded over", 1000, gzipText(json), "gzip", code::DataLengthExceedsMaximum},
        {"gzip, decoded within", 1001, gzipText(json), "gzip", 0},
        {"gzip in capitals", 4096, gzipText(json), "GZIP", 0},
        {"brotli is not asked for", 4096, json, "br", code::CannotDecodeContentData},
        {"unknown encoding", 4096, json, "x-hostile", code::CannotDecodeContentData},
        {"stacked gzip", 4096, gzipText(gzipText(json)), "gzip, gzip",
         code::CannotDecodeContentData},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit belongs to the configuration a client is built from, so each row builds its
        // own client.
        platform::HttpConfig config = cloudConfig(cloud);
        config.maxReplyBytes = c.limit;
        HttpClient client(config);
        // A path per row keeps the scripted replies apart; the header check after the loop relies
        // on the first row being "/r0".
        const std::string path = "/r" + std::to_string(n++);
        cloud.script(path, bytesReply(c.bytes, c.encoding));
        Outcome out = exchange(client, {"POST", api(path), {}, "{}"});
        if (c.expected == 0) {
            ASSERT_TRUE(out.response) << out.error->message;
            EXPECT_EQ(out.response->body, json);
        } else {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.code(), c.expected);
        }
    }
    // Only the encodings it takes are asked for.
    const auto recorded = cloud.requests("/r0");
    // Guards the index below and shows that the exchange sent its request just once.
    ASSERT_EQ(recorded.size(), 1u);
    // Without this flag, a request lacking the header would pass the loop unnoticed.
    bool asked = false;
    for (const auto& h : recorded[0]["headers"]) {
        if (h[0] == "Accept-Encoding") {
            EXPECT_EQ(h[1], "gzip, deflate");
            asked = true;
        }
    }
    EXPECT_TRUE(asked);
}

// A file download is not a reply held in memory: its size is the caller's business.
TEST_F(ReplyLimitTest, DownloadsAreNotHeldToTheReplyLimit) {
    platform::HttpConfig config = cloudConfig(cloud);
    config.maxReplyBytes = 1000;
    HttpClient client(config);
    // 65,536 bytes, over 65 times the configured limit, so applying that limit to downloads would
    // fail the test.
    const std::string bytes(64 * 1024, 'v');
    cloud.script("/clip.bin", bytesReply(bytes));
    const auto dir = std::filesystem::path(::testing::TempDir()) / "reply-limit";
    std::filesystem::create_directories(dir);
    // The result arrives through a completion, so the outcome is shared with it and read only
    // after the wait succeeds.
    auto outcome = std::make_shared<Outcome>();
    client.download({"GET", api("/clip.bin")}, dir / "clip.bin", platform::dispatch::mainQueue(),
                    {}, completionInto(outcome));
    ASSERT_TRUE(wait(*outcome));
    ASSERT_TRUE(outcome->response) << outcome->error->message;
    EXPECT_EQ(std::filesystem::file_size(dir / "clip.bin"), bytes.size());
    std::filesystem::remove_all(dir);
}

}  // namespace
