// Audio codecs against ffmpeg's A-law, G.726 and AAC implementations.
#include <gtest/gtest.h>

#include <cmath>

#include "G711.h"
#include "G726.h"
#include "JX_AudioCodec.h"
#include "MediaTestSupport.h"

using namespace mediatest;

namespace {

// Two seconds of a voice-like test signal at 8 kHz: three partials under a
// slow envelope, with a little noise.
std::vector<int16_t> testSignal(size_t n = 16000) {
    std::vector<int16_t> s(n);
    // The noise generator starts from a fixed seed, so a given n yields the same samples on every
    // run. The G.726 digests further down depend on that: a new seed, constant or partial changes
    // their input.
    uint32_t x = 1;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / 8000.0;
        // The envelope swings between 0.10 and 1.00 at 1.5 Hz, so an adaptive coder has to follow
        // both loud and quiet passages.
        double env = 0.55 + 0.45 * std::sin(2 * M_PI * 1.5 * t);
        double v = 5000 * std::sin(2 * M_PI * 310 * t) + 3000 * std::sin(2 * M_PI * 720 * t + 1) +
                   1500 * std::sin(2 * M_PI * 1230 * t + 2);
        // Unsigned arithmetic wraps modulo 2^32, which is well defined. The noise below is taken
        // from bits 16 to 23, since the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        v = v * env + double(int((x >> 16) & 0xFF) - 128) * 4;
        // The partials sum to at most 9500 and the noise adds at most 512, so the magnitude stays
        // under about 10012 and the cast to 16 bits loses nothing.
        s[i] = int16_t(std::lround(v));
    }
    return s;
}

// Writes the low byte first whatever the host's byte order, to match the s16le format given to
// ffmpeg. A sample of -2 (0xFFFE) becomes FE FF.
Bytes toBytes(const std::vector<int16_t>& s) {
    Bytes b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = uint8_t(s[i] & 0xFF);
        b[2 * i + 1] = uint8_t((s[i] >> 8) & 0xFF);
    }
    return b;
}

// Ties a codec handle to a scope, so a failed ASSERT that leaves the test early still destroys it.
// The result of the create call is dropped; a test that depends on it checks h itself. Don't copy
// an object of this type: both copies would hand the same handle to JXAudio_Destroy.
struct AudioHandle {
    AudioManagerTool* h = nullptr;
    AudioHandle(int type, int rate = 8000, int ch = 1) {
        JXAudio_Create(type, rate, uint8_t(ch), &h);
    }
    ~AudioHandle() { JXAudio_Destroy(&h); }
};

// Size of one A-law quantisation step around a sample value.
int alawStep(int v) {
    // The argument is an int, so the magnitude of -32768 is 32768 without overflow.
    int m = std::abs(v);
    if (m < 512)
        return 16;
    int seg = 1;
    // Finds the segment by doubling its upper bound from 512. For 1000, 512 fits but 1024 does
    // not, so seg ends at 2 and the step is 1 << 5 = 32. The cap at 7 matters for 32768 alone:
    // without it seg would reach 8 and the step 2048 instead of 1024.
    while ((256 << seg) <= m && seg < 7)
        ++seg;
    return 1 << (seg + 3);
}

}  // namespace

// An A-law code is one byte, so 256 inputs cover the whole decoder and the comparison can ask for
// equality instead of a tolerance.
TEST(G711, DecodeEqualsFfmpegsAlawDecoderForEveryCode) {
    TempDir dir;
    Bytes codes(256);
    for (int i = 0; i < 256; ++i)
        codes[i] = uint8_t(i);
    writeFile(dir.file("codes.al"), codes);
    ASSERT_TRUE(ffmpegRun("-f alaw -ar 8000 -ac 1 -i " + dir.file("codes.al") + " -f s16le " +
                          dir.file("ref.pcm")));
    std::vector<int16_t> ref = toSamples(readFile(dir.file("ref.pcm")));
    ASSERT_EQ(ref.size(), 256u);

    AudioHandle a(3);
    Bytes out(512);
    // The length argument goes in as the capacity of the output in bytes and comes back as the
    // bytes written. 256 codes need 512, so the buffer fits exactly.
    int outLen = int(out.size());
    // For A-law the success value is a plain 1, not the number of bytes consumed as it is for
    // G.726.
    ASSERT_EQ(JXAudio_Decode(a.h, codes.data(), 256, out.data(), &outLen), 1);
    EXPECT_EQ(outLen, 512);
    EXPECT_EQ(toSamples(out), ref);
}

// Runs all 65536 sample values through the encoder. The value v sits at index v + 32768, which
// lets the loop below find the code of any other value by its index.
TEST(G711, EncodeFollowsTheMagnitudeRuleAndDecodesBackWithinOneStep) {
    TempDir dir;
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i)
        all[i] = int16_t(i - 32768);
    Bytes pcm = toBytes(all);
    AudioHandle a(3);
    Bytes codes(65536);
    // Encoding succeeds with 0 passed in here, so unlike decoding it takes no capacity from this
    // argument. The caller has to make the output large enough, here one byte per sample.
    int outLen = 0;
    ASSERT_EQ(JXAudio_Encode(a.h, pcm.data(), int(pcm.size()), codes.data(), &outLen), 1);
    ASSERT_EQ(outLen, 65536);
    // Decoded by ffmpeg's A-law decoder, every sample comes back within one step.
    writeFile(dir.file("all.al"), codes);
    ASSERT_TRUE(ffmpegRun("-f alaw -ar 8000 -ac 1 -i " + dir.file("all.al") + " -f s16le " +
                          dir.file("back.pcm")));
    std::vector<int16_t> back = toSamples(readFile(dir.file("back.pcm")));
    ASSERT_EQ(back.size(), 65536u);
    for (int i = 0; i < 65536; ++i) {
        int v = all[i];
        ASSERT_LE(std::abs(back[i] - v), alawStep(v)) << v;
        // The code of a negative sample is that of its magnitude with bit 7 clear.
        int mag = v == -32768 ? 32767 : std::abs(v);
        // For v = -5 this reads index 32773, the code of +5, while codes[i] is at index 32763.
        uint8_t positive = codes[32768 + mag];
        ASSERT_EQ(codes[i], v < 0 ? uint8_t(positive & 0x7F) : positive) << v;
    }
}

TEST(G711, SizesAndCapacity) {
    AudioHandle a(3);
    // The output is filled with 0xEE so that a refused decode can be shown to have written
    // nothing.
    Bytes pcm(1280, 0x10), codes(640), back(1280, 0xEE);
    int outLen = 0;
    EXPECT_EQ(JXAudio_Encode(a.h, pcm.data(), 1280, codes.data(), &outLen), 1);
    EXPECT_EQ(outLen, 640);
    outLen = 1279;  // one byte short of twice the input
    EXPECT_EQ(JXAudio_Decode(a.h, codes.data(), 640, back.data(), &outLen), -7);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0xEE; }));
    // A missing length pointer is reported like a short buffer, with -7, because no capacity is
    // known. A null handle or null input gives 0 instead, as the last two checks show.
    EXPECT_EQ(JXAudio_Decode(a.h, codes.data(), 640, back.data(), nullptr), -7);
    outLen = 1280;
    EXPECT_EQ(JXAudio_Decode(a.h, codes.data(), 640, back.data(), &outLen), 1);
    EXPECT_EQ(outLen, 1280);
    EXPECT_EQ(JXAudio_Encode(nullptr, pcm.data(), 1280, codes.data(), &outLen), 0);
    EXPECT_EQ(JXAudio_Decode(a.h, nullptr, 640, back.data(), &outLen), 0);
}

namespace {

// One G.726 rate to compare with ffmpeg. The rate is the library's own index, while codeSize is
// the bits per sample that ffmpeg's raw G.726 reader must be told, since the stream has no header.
// The two must describe the same rate: 16 kbit/s at 8000 samples a second is 2 bits.
struct G726Case {
    const char* name;
    uint8_t rate;  // 0 = 16, 2 = 32 kbit/s
    int codeSize;
    double minSnrVsInput;  // ffmpeg's decode of our codes against the input
};

class G726AgainstFfmpeg : public ::testing::TestWithParam<G726Case> {};

// Decodes a whole stream from a fresh state, so results don't depend on earlier calls. It uses
// EXPECT because the ASSERT macros return without a value and don't compile in a function that
// returns one.
std::vector<int16_t> ourDecode(uint8_t rate, const Bytes& codes) {
    g726_state* st = nullptr;
    EXPECT_EQ(g726_state_create(rate, G726_CODING_LINEAR, &st), 1);
    // g726_decode is given no capacity, so the buffer must cover the worst case. At 2 bits a byte
    // holds four samples, or 8 bytes of PCM; at 4 bits it holds two, or 4 bytes.
    Bytes out(codes.size() * 8 + 64);
    int outLen = 0;
    EXPECT_EQ(g726_decode(st, codes.data(), int(codes.size()), out.data(), &outLen),
              int(codes.size()));
    g726_state_destroy(&st);
    out.resize(outLen);
    return toSamples(out);
}

}  // namespace

// Crosses the two encoders with the two decoders. Our codes through ffmpeg check the encoder,
// ffmpeg's codes through both decoders check the decoder, and our round trip is then held against
// ffmpeg's. A fault that our encoder and decoder share would pass a round trip alone, which is why
// the mixed paths come first.
TEST_P(G726AgainstFfmpeg, AgreesByStreamAndBySnr) {
    const G726Case& c = GetParam();
    TempDir dir;
    std::vector<int16_t> input = testSignal();
    Bytes pcm = toBytes(input);
    writeFile(dir.file("in.pcm"), pcm);
    std::string bitrate = c.rate == 0 ? "16k" : "32k";
    std::string code = std::to_string(c.codeSize);

    // Ours, decoded by ffmpeg.
    g726_state* enc = nullptr;
    ASSERT_EQ(g726_state_create(c.rate, G726_CODING_LINEAR, &enc), 1);
    Bytes codes(pcm.size());
    int codesLen = 0;
    // The return value counts the PCM bytes consumed; the size of the codes comes back through
    // codesLen.
    EXPECT_EQ(g726_encode(enc, pcm.data(), int(pcm.size()), codes.data(), &codesLen),
              int(pcm.size()));
    g726_state_destroy(&enc);
    codes.resize(codesLen);
    // 16000 samples give 4000 bytes at 2 bits and 8000 bytes at 4 bits. The codes are packed
    // without gaps, and ffmpeg's reader relies on that.
    EXPECT_EQ(codesLen, int(input.size()) * c.codeSize / 8);
    writeFile(dir.file("ours.g726"), codes);
    ASSERT_TRUE(ffmpegRun("-f g726 -code_size " + code + " -sample_rate 8000 -i " +
                          dir.file("ours.g726") + " -f s16le " + dir.file("ours_by_ffmpeg.pcm")));
    std::vector<int16_t> oursByFfmpeg = toSamples(readFile(dir.file("ours_by_ffmpeg.pcm")));
    // Comparing only the common length keeps the read inside both buffers if ffmpeg returns a
    // different number of samples than went in.
    double snrOurs =
        snr16(input.data(), oursByFfmpeg.data(), std::min(input.size(), oursByFfmpeg.size()));
    EXPECT_GT(snrOurs, c.minSnrVsInput);

    // ffmpeg's codes, decoded by us and by ffmpeg: the two decoders agree.
    ASSERT_TRUE(ffmpegRun("-f s16le -ar 8000 -ac 1 -i " + dir.file("in.pcm") + " -c:a g726 -b:a " +
                          bitrate + " -f g726 " + dir.file("ref.g726")));
    Bytes refCodes = readFile(dir.file("ref.g726"));
    ASSERT_TRUE(ffmpegRun("-f g726 -code_size " + code + " -sample_rate 8000 -i " +
                          dir.file("ref.g726") + " -f s16le " + dir.file("ref.pcm")));
    std::vector<int16_t> refByFfmpeg = toSamples(readFile(dir.file("ref.pcm")));
    std::vector<int16_t> refByUs = ourDecode(c.rate, refCodes);
    size_t n = std::min(refByFfmpeg.size(), refByUs.size());
    // Without this floor, a decoder that stopped early could still score well on a short overlap.
    ASSERT_GT(n, 15000u);
    double agreement = snr16(refByFfmpeg.data(), refByUs.data(), n);
    // The threshold allows small rounding differences between the decoders. Exact output is pinned
    // by the digest test instead.
    EXPECT_GT(agreement, 30.0);
    // Our own round trip is as good as ffmpeg's.
    std::vector<int16_t> oursByUs = ourDecode(c.rate, codes);
    double snrRoundTrip =
        snr16(input.data(), oursByUs.data(), std::min(input.size(), oursByUs.size()));
    double snrRef =
        snr16(input.data(), refByFfmpeg.data(), std::min(input.size(), refByFfmpeg.size()));
    // Both figures are measured against the same input, so the bound is relative: our pair may
    // lose at most 1 dB to ffmpeg's.
    EXPECT_GT(snrRoundTrip, snrRef - 1.0);
    std::printf(
        "G.726 %s: ours->ffmpeg %.1f dB, ours->ours %.1f dB, ffmpeg->ffmpeg %.1f dB, "
        "decoders agree %.1f dB\n",
        c.name, snrOurs, snrRoundTrip, snrRef, agreement);
}

// The lower rate has a lower floor because 2 bits per sample leave more quantisation noise than 4.
// The name becomes the suffix of the test's name, so it must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rates, G726AgainstFfmpeg,
                         ::testing::Values(G726Case{"kbit16", 0, 2, 12.0},
                                           G726Case{"kbit32", 2, 4, 20.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// At these rates the codes don't fill 32 bits evenly: ten codes of 3 bits or six of 5 bits make
// 30, so a group takes 4 bytes with two bits to spare. The test pins that layout and what happens
// to input that ends inside a group.
TEST(G726, FramingOfTheTwentyFourAndFortyKbitGroups) {
    std::vector<int16_t> input = testSignal(60);
    struct Case {
        uint8_t rate;
        int samplesPerGroup;
    };
    for (Case c : {Case{1, 10}, Case{3, 6}}) {
        g726_state* enc = nullptr;
        ASSERT_EQ(g726_state_create(c.rate, G726_CODING_LINEAR, &enc), 1);
        // Two groups plus three samples: 23 samples (46 bytes) at rate 1 and 15 samples (30 bytes)
        // at rate 3. The encoder should consume 40 and 24 bytes of these, so a caller has to carry
        // the rest over to its next call.
        Bytes pcm =
            toBytes(std::vector<int16_t>(input.begin(), input.begin() + 2 * c.samplesPerGroup + 3));
        Bytes codes(64);
        int len = 0;
        // Whole groups only: the three extra samples are not consumed.
        EXPECT_EQ(g726_encode(enc, pcm.data(), int(pcm.size()), codes.data(), &len),
                  4 * c.samplesPerGroup);
        EXPECT_EQ(len, 8);
        // The spare bits show up in bytes 0 and 4, which means a group is stored with its most
        // significant byte first.
        EXPECT_EQ(codes[0] >> 6, 0);  // the two top bits of each group are zero
        EXPECT_EQ(codes[4] >> 6, 0);
        g726_state_destroy(&enc);
        g726_state* dec = nullptr;
        ASSERT_EQ(g726_state_create(c.rate, G726_CODING_LINEAR, &dec), 1);
        Bytes out(256);
        // Nine bytes are two groups and one stray byte. The decoder reports 8 consumed, and its
        // output is two groups of 16-bit samples: 40 bytes at rate 1, 24 at rate 3.
        EXPECT_EQ(g726_decode(dec, codes.data(), 9, out.data(), &len),
                  8);  // a partial group is left
        EXPECT_EQ(len, 4 * c.samplesPerGroup);
        g726_state_destroy(&dec);
    }
    g726_state* st = nullptr;
    // Each call has one argument just past its range: rates run from 0 to 3 and codings from 0 to
    // 2.
    EXPECT_EQ(g726_state_create(4, 2, &st), 0);
    EXPECT_EQ(g726_state_create(0, 3, &st), 0);
}

namespace {

// A signal that drives the coder through its corners: the voice-like signal,
// full-scale square waves (including -32768), silence after loud input (the
// scale factor falling back) and full-range noise.
std::vector<int16_t> g726Stress() {
    std::vector<int16_t> s = testSignal(12000);
    // The sign flips every 7 samples, a square wave of about 571 Hz at 8 kHz, with the widest
    // jumps that 16 bits allow.
    for (int i = 0; i < 2000; ++i)
        s.push_back((i / 7) % 2 ? int16_t(-32768) : int16_t(32767));
    s.insert(s.end(), 2000, 0);
    // This noise has its own seed and multiplier. Like the lengths above, which add up to 20000
    // samples, they are part of what the digests pin.
    uint32_t x = 7;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1664525u + 1013904223u;
        s.push_back(int16_t(x >> 16));
    }
    return s;
}

// Expected digests for one pair of rate and coding. They fail in different patterns: a change in
// the encoder alone moves codes and usually decoded, which is made from them, but leaves fromNoise
// as it was. A change in the decoder alone leaves codes intact.
struct G726Digest {
    uint8_t rate;
    uint8_t coding;
    const char* codes;      // MD5 of the encoder's output for g726Stress()
    const char* decoded;    // MD5 of those codes decoded
    const char* fromNoise;  // MD5 of random bytes decoded
};

}  // namespace

// The coder is tuned for speed; whatever it does inside, every rate and every
// coding keeps the codes and samples it has always produced.
TEST(G726, CodesAndSamplesStayAsTheyWere) {
    const G726Digest cases[] = {
        {0, 0, "f672231f56e393d90861a57bde1767a7", "c6d2a8e0419b1da0351c6f72ada77723",
         "41ff78937adc14b49c024b6fc61e4bf2"},
        {0, 1, "cc5707b8cb73b476c745a2109774c68b", "80879aeec8f92b681a38e5265dc9f5ed",
         "3d38f1e0be3c57869f28406e2328d7f7"},
        {0, 2, "c09f8cbcd4ba54115dfaa10675aa7456", "0cf703266a096c5ab3cfaa8b36166f50",
         "9f9c94052ae4fb62c8b218cc153532bf"},
        {1, 0, "16361fbc138c6c5bddd75a020ed35b43", "a82f7cb91e93406a914698be32075889",
         "d664e6f77826e1e0eb258946cfdbb9e8"},
        {1, 1, "c72e538a75faf08f14d18f90fe05a0eb", "6ed6563636c560e4d3fd26ab8e020f44",
         "d72be35440b3f1a87b542c036cfcfc6d"},
        {1, 2, "6ef05a279d5c1168f8a5c033aac351ec", "0e343350ec02fc392b9738ba7fbc9443",
         "588496c3b924712397ea20f9119c2bdb"},
        {2, 0, "66dd9a92dd3072b47987820fda7acac7", "8e935d36eb5c4d17082dfc686bf38585",
         "8c8e6d657eb90f74f40b01ef10e0f043"},
        {2, 1, "9cb1e850cef3ba09801370f8cb3ae4e9", "346699b7338ff6c47605b12fd636fd1b",
         "06592d72ec9d6e1de81b4dacf518db31"},
        {2, 2, "adc2703d666511ae0781d84d3606e754", "c97589518feb5807a7e41fb6b862f804",
         "790752bf38c39563e3b10e38847c999a"},
        {3, 0, "1bcf67c80d51532e682327ec4abd97a3", "b5a6df2d8f792fa3d7718a561773001b",
         "5021d394bb8545c3e646378ed490a8d7"},
        {3, 1, "1d3838318d2899531cdf16089b7463fc", "ca57113e1142b3ad74dc3efe3b61b932",
         "d09a7038574f5e97c83f51e70be6d1fc"},
        {3, 2, "8a02c0f69c62ae4385b35d9cba1d02d7", "0e702505c3bbdc48c30d986b98cb148f",
         "8c0d536f1ea5ecf1179df6558af7b4f0"},
    };
    std::vector<int16_t> signal = g726Stress();
    // Random bytes take the decoder to code sequences an encoder need not produce. At rates 1 and
    // 3 they also set the two top bits of a group, which the encoder leaves at zero.
    Bytes noise(6000);
    uint32_t x = 99;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    std::string table;
    for (uint8_t rate = 0; rate < 4; ++rate) {
        for (uint8_t coding = 0; coding < 3; ++coding) {
            Bytes in;
            if (coding == G726_CODING_LINEAR) {
                in = toBytes(signal);
            } else {
                // The companded codings take one byte per sample, made here by the G.711
                // functions. A change in linear2alaw or linear2ulaw therefore moves these digests
                // too, even if G.726 is untouched.
                for (int16_t v : signal)
                    in.push_back(coding == G726_CODING_ALAW ? linear2alaw(v) : linear2ulaw(v));
            }
            // Each run creates its own state, because the coder adapts as it goes and a reused
            // state would make a digest depend on the run before it.
            auto run = [&](bool encode, const Bytes& input) {
                g726_state* st = nullptr;
                EXPECT_EQ(g726_state_create(rate, coding, &st), 1);
                // No capacity is passed to the coder, so the buffer is generous. The largest
                // growth is 2-bit codes to 16-bit samples, 8 bytes for one, and this reserves
                // twice that.
                Bytes out(input.size() * 16 + 64);
                int len = 0;
                if (encode)
                    g726_encode(st, input.data(), int(input.size()), out.data(), &len);
                else
                    g726_decode(st, input.data(), int(input.size()), out.data(), &len);
                g726_state_destroy(&st);
                out.resize(size_t(len));
                return out;
            };
            auto md5 = [](const Bytes& b) { return md5Hex(b.data(), b.size()); };
            Bytes codes = run(true, in);
            std::string c = md5(codes), d = md5(run(false, codes)), n = md5(run(false, noise));
            // Rows are built in the syntax of the table above, so after an intended change the
            // printed text can replace it directly.
            table += "        {" + std::to_string(rate) + ", " + std::to_string(coding) + ", \"" +
                     c + "\", \"" + d + "\", \"" + n + "\"},\n";
            // Without this flag, a pair that has no row in the table would pass with nothing
            // compared.
            bool found = false;
            for (const G726Digest& g : cases) {
                if (g.rate != rate || g.coding != coding)
                    continue;
                found = true;
                EXPECT_EQ(c, g.codes) << "rate " << int(rate) << " coding " << int(coding);
                EXPECT_EQ(d, g.decoded) << "rate " << int(rate) << " coding " << int(coding);
                EXPECT_EQ(n, g.fromNoise) << "rate " << int(rate) << " coding " << int(coding);
            }
            EXPECT_TRUE(found) << "rate " << int(rate) << " coding " << int(coding);
        }
    }
    if (HasFailure())
        std::printf("digests now:\n%s", table.c_str());
}

// Through the handle, encoding returns 1 on success while decoding returns the bytes consumed, 40
// here. Callers can't treat the two results alike.
TEST(G726, HandleReportsInputItCannotCode) {
    AudioHandle a(2);
    Bytes pcm = toBytes(testSignal(160)), codes(64), out(640);
    int len = 0;
    EXPECT_EQ(JXAudio_Encode(a.h, pcm.data(), int(pcm.size()), codes.data(), &len), 1);
    EXPECT_EQ(len, 40);  // 160 samples at 2 bits
    // 30 bytes are 15 samples. The length is also reset to 0, so a caller that looks only at len
    // doesn't send the 40 bytes of the previous call again.
    EXPECT_EQ(JXAudio_Encode(a.h, pcm.data(), 30, codes.data(), &len), -1);  // under one group
    EXPECT_EQ(len, 0);
    int outLen = int(out.size());
    EXPECT_EQ(JXAudio_Decode(a.h, codes.data(), 40, out.data(), &outLen), 40);
    EXPECT_EQ(outLen, 320);  // four 2-bit codes per byte, 16-bit samples
    outLen = 319;
    EXPECT_EQ(JXAudio_Decode(a.h, codes.data(), 40, out.data(), &outLen), -7);
}

// Each 16-bit sample becomes 4 bits, so 16000 bytes of PCM give 4000 bytes of codes. The decoder
// restores the full length.
TEST(Adpcm, RoundTripsAboveTwentyDbAndKeepsNoStateBetweenBuffers) {
    AudioHandle a(1);
    std::vector<int16_t> input = testSignal(8000);
    Bytes pcm = toBytes(input);
    Bytes codes(pcm.size() / 4), back(pcm.size());
    int len = 0;
    ASSERT_EQ(JXAudio_Encode(a.h, pcm.data(), int(pcm.size()), codes.data(), &len), 1);
    EXPECT_EQ(len, int(pcm.size()) / 4);
    int outLen = int(back.size());
    ASSERT_EQ(JXAudio_Decode(a.h, codes.data(), len, back.data(), &outLen), 1);
    EXPECT_EQ(outLen, int(pcm.size()));
    EXPECT_GT(snr16(input.data(), toSamples(back).data(), input.size()), 20.0);

    // Two halves coded separately equal each half coded alone.
    Bytes first(pcm.begin(), pcm.begin() + 640), second(pcm.begin() + 640, pcm.begin() + 1280);
    Bytes c1(160), c2(160), alone(160);
    JXAudio_Encode(a.h, first.data(), 640, c1.data(), &len);
    JXAudio_Encode(a.h, second.data(), 640, c2.data(), &len);
    // c2 comes from a handle that has already coded other audio, alone from one that has coded
    // nothing. Equal bytes mean that a buffer can be decoded even if the one before it was lost.
    AudioHandle fresh(1);
    JXAudio_Encode(fresh.h, second.data(), 640, alone.data(), &len);
    EXPECT_EQ(c2, alone);
}

// Checks the ADTS heads by hand first, then has ffprobe and ffmpeg read the joined frames as a
// file. That also shows that the lengths in the heads lead from one frame to the next.
TEST(Aac, EncodedFramesAreReadByFfprobeAndDecodedByFfmpeg) {
    TempDir dir;
    AudioHandle a(4, 8000, 1);
    ASSERT_NE(a.h, nullptr);
    Bytes pcm = toBytes(testSignal());
    Bytes adts;
    std::vector<uint8_t> out(2048);
    int frames = 0;
    // 2048 bytes are the 1024 mono samples of one AAC frame. The 32000 bytes of input give 15 full
    // blocks, and the last 1280 bytes are not sent.
    for (size_t at = 0; at + 2048 <= pcm.size(); at += 2048) {
        int len = 0;
        int r = JXAudio_Encode(a.h, pcm.data() + at, 2048, out.data(), &len);
        ASSERT_GE(r, 0);
        if (at == 0) {
            EXPECT_EQ(len, 0);  // the first call only stages
        }
        if (len > 0) {
            // These are the fixed ADTS fields: the sync word, then MPEG-2 with no checksum, then
            // 0x6C = 01 1011 00, which is the LC profile and sampling index 11, 8000 Hz.
            EXPECT_EQ(out[0], 0xFF);
            EXPECT_EQ(out[1], 0xF9);
            EXPECT_EQ(out[2], 0x6C);
            // The frame length has 13 bits spread over three bytes (2, 8 and 3 bits) and includes
            // the head itself, so it must equal the bytes returned.
            EXPECT_EQ(((out[3] & 3) << 11) | (out[4] << 3) | (out[5] >> 5), len);
            adts.insert(adts.end(), out.begin(), out.begin() + len);
            ++frames;
        }
    }
    // At most 14 of the 15 calls can yield a frame, since the first returns none. The loose bound
    // leaves room for more encoder delay.
    EXPECT_GE(frames, 5);
    std::string path = dir.file("ours.aac");
    writeFile(path, adts);
    auto probe = ffprobeJson("-show_streams -count_packets " + path);
    ASSERT_TRUE(probe.contains("streams"));
    EXPECT_EQ(probe["streams"][0]["codec_name"], "aac");
    EXPECT_EQ(probe["streams"][0]["sample_rate"], "8000");
    EXPECT_EQ(probe["streams"][0]["channels"], 1);
    EXPECT_EQ(probe["streams"][0]["nb_read_packets"], std::to_string(frames));
    // With -xerror ffmpeg stops and fails on a decoding error, which it would otherwise log and
    // pass over.
    EXPECT_TRUE(ffmpegRun("-xerror -i " + path + " -f null -"));
    Bytes tooLong(2049);
    int len = 0;
    EXPECT_EQ(JXAudio_Encode(a.h, tooLong.data(), 2049, out.data(), &len), -1);
}

// Decodes ffmpeg's stream in slices that ignore frame borders. The handle has to keep the
// unfinished tail of a slice and join it to the next one.
TEST(Aac, DecodeEqualsFfmpegsAndKeepsPartialFramesPending) {
    TempDir dir;
    writeFile(dir.file("in.pcm"), toBytes(testSignal()));
    ASSERT_TRUE(ffmpegRun("-f s16le -ar 8000 -ac 1 -i " + dir.file("in.pcm") +
                          " -c:a aac -b:a 16k -f adts " + dir.file("ref.aac")));
    ASSERT_TRUE(ffmpegRun("-i " + dir.file("ref.aac") + " -f s16le " + dir.file("ref.pcm")));
    Bytes aac = readFile(dir.file("ref.aac"));
    std::vector<int16_t> ref = toSamples(readFile(dir.file("ref.pcm")));

    AudioHandle a(4, 8000, 1);
    Bytes out(16384), decoded;
    size_t at = 0;
    while (at < aac.size()) {  // odd-sized slices of input: frames straddle calls
        int n = int(std::min<size_t>(301, aac.size() - at));
        // Must be set again for each call, since the decoder overwrites it with the bytes
        // produced. At 16 kbit/s a frame averages 256 bytes, so a slice of 301 may complete more
        // than one; 16384 bytes hold eight.
        int outLen = int(out.size());
        int r = JXAudio_Decode(a.h, aac.data() + at, n, out.data(), &outLen);
        ASSERT_GE(r, 0);
        decoded.insert(decoded.end(), out.begin(), out.begin() + outLen);
        // Moves on by the whole slice whatever r says, because the decoder keeps what it could not
        // use yet. Sending those bytes again would duplicate them.
        at += n;
    }
    std::vector<int16_t> ours = toSamples(decoded);
    ASSERT_GT(ours.size(), 15000u);
    size_t n = std::min(ours.size(), ref.size());
    EXPECT_GT(snr16(ref.data(), ours.data(), n), 60.0);
}

TEST(Aac, RefusesOverlongPendingInputAndSmallOutputs) {
    AudioHandle a(4, 8000, 1);
    Bytes big(1089), out(4096);
    int outLen = int(out.size());
    EXPECT_EQ(JXAudio_Decode(a.h, big.data(), 1089, out.data(), &outLen), -2);
    EXPECT_EQ(outLen, 0);

    TempDir dir;
    writeFile(dir.file("in.pcm"), toBytes(testSignal(4096)));
    ASSERT_TRUE(ffmpegRun("-f s16le -ar 8000 -ac 1 -i " + dir.file("in.pcm") +
                          " -c:a aac -f adts " + dir.file("a.aac")));
    Bytes aac = readFile(dir.file("a.aac"));
    // Reads the length of the first frame from its ADTS head, so the call below passes exactly one
    // complete frame. The handle that just refused the long input is used again and gets as far as
    // needing room for the samples.
    int first = ((aac[3] & 3) << 11) | (aac[4] << 3) | (aac[5] >> 5);
    outLen = 100;  // a frame decodes to 2048 bytes
    EXPECT_EQ(JXAudio_Decode(a.h, aac.data(), first, out.data(), &outLen), -7);
}

// The caller must leave 7 writable bytes before the raw frame: the input buffer itself is changed.
// The frame is all zeros and the result of the call is ignored, as only the head matters here.
TEST(Aac, Decode2WritesTheAdtsHeadBeforeARawFrame) {
    AudioHandle a(4, 8000, 1);
    Bytes in(7 + 20, 0), out(4096);
    int outLen = int(out.size());
    JXAudio_Decode2(a.h, 0, 8000, in.data(), 0, 20, out.data(), 0, &outLen);
    EXPECT_EQ(in[0], 0xFF);
    EXPECT_EQ(in[1], 0xF9);
    EXPECT_EQ(in[2], 0x6C);
    // The top two bits hold the low part of the channel count, 01 for mono. The length bits that
    // share this byte are zero for a frame this small.
    EXPECT_EQ(in[3], 0x40);
    // The length covers head and frame, 7 + 20 = 27: byte 4 holds 3 and the top of byte 5 holds 3,
    // so 3 * 8 + 3.
    EXPECT_EQ(((in[3] & 3) << 11) | (in[4] << 3) | (in[5] >> 5), 27);
    AudioHandle b(4, 8000, 1);
    // The head can only name a rate from a fixed table, and 8001 Hz is not in it.
    EXPECT_EQ(JXAudio_Decode2(b.h, 0, 8001, in.data(), 0, 20, out.data(), 0, &outLen), -10);
    char ver[256];
    EXPECT_EQ(JXAudio_GetSdkVer(ver, sizeof ver), 0x01000008);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The text
    // after the last colon is left open.
    EXPECT_EQ(
        std::string(ver).rfind("Audio codec lib.ver:1.0.0.8;bulid:2019-09-07;fingerprint:", 0), 0u);
    AudioManagerTool* none = nullptr;
    EXPECT_EQ(JXAudio_Create(5, 8000, 1, &none), 0);
    EXPECT_EQ(none, nullptr);
}
