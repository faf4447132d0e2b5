// Bit readers and parameter-set parsers, checked against what FFmpeg's
// trace_headers filter reads from the same streams.
#include <gtest/gtest.h>

#include <map>

#include "Bitstream.h"
#include "JX_MP4.h"
#include "MediaTestSupport.h"
#include "ParamSets.h"

using namespace mediatest;

// Walks five bytes with reads that start and end inside a byte. After 3 and 9 bits, 28 of the 40
// remain: the low half of 0x3C, then FF 00 81, hence 0x0CFF0081.
TEST(CBitstream, ReadsAcrossBytesMostSignificantFirstAndRefusesOverrun) {
    const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81};
    CBitstream bs(data, 40u);
    EXPECT_EQ(bs.GetBits(0), 0u);
    EXPECT_EQ(bs.GetBits(3), 0x5u);     // 101
    EXPECT_EQ(bs.PeekBits(9), 0x053u);  // 0 0101 0011 -> does not move
    EXPECT_EQ(bs.GetBits(9), 0x053u);
    EXPECT_EQ(bs.bits_remain(), 28u);
    EXPECT_EQ(bs.GetBits(28), 0x0CFF0081u);
    // A refused getbits must leave its output alone, which the preset 7 shows. GetBits has no
    // status to return, so it throws for the same overrun.
    uint32_t v = 7;
    EXPECT_EQ(bs.getbits(1, &v), -1);
    EXPECT_EQ(v, 7u);
    EXPECT_THROW(bs.GetBits(1), BitstreamError);

    CBitstream whole(data, 40u);
    // A full 32-bit read is the edge case for shift and mask code, because shifting a 32-bit value
    // by 32 is undefined in C++.
    EXPECT_EQ(whole.GetBits(32), 0xA53CFF00u);
    EXPECT_EQ(whole.getbits(33, &v), -1);  // more than 32 bits at once
}

// Calling byte_align twice is not the same as calling it once: on a position that is already
// aligned, it may still swallow a whole byte. Callers should align once, where the syntax asks for
// it.
TEST(CBitstream, ByteAlignDropsTheRestOfTheByteOrASkippableByte) {
    const uint8_t data[] = {0xFF, 0x7F, 0x12};
    CBitstream bs(data, 24u);
    bs.GetBits(3);
    bs.byte_align();
    EXPECT_EQ(bs.bits_remain(), 16u);
    bs.byte_align();  // aligned and the next byte is 0x7F: skipped
    EXPECT_EQ(bs.GetBits(8), 0x12u);
}

// These wrappers let no exception out and return 0 on failure, which looks the same as a genuine
// zero. A caller that needs to tell them apart has to ask for the remaining bits first.
TEST(CBitstream, FlatFunctionsToleratesNullAndErrors) {
    EXPECT_EQ(C_Bitstream_GetBits(nullptr, 3), 0u);
    EXPECT_EQ(C_Bitstream_PeekBits(nullptr, 3), 0u);
    EXPECT_EQ(C_Bitstream_bits_remain(nullptr), 0u);
    const uint8_t data[] = {0xF0};
    CBitstream* bs = C_BitstreamCreate(data, 8);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(C_Bitstream_PeekBits(bs, 4), 0xFu);
    EXPECT_EQ(C_Bitstream_GetBits(bs, 9), 0u);  // overrun gives 0
    // The 9-bit read that failed did not move the position, so all 8 bits are still there.
    EXPECT_EQ(C_Bitstream_GetBits(bs, 8), 0xF0u);
    C_BitstreamDestroy(bs);
}

TEST(ExpGolomb, DecodesUnsignedAndSignedCodes) {
    // 1 | 010 | 011 | 00100 | 00101 | 0000000011111111 1 (ue = 510) then se codes
    // Codes: ue 0,1,2,3,4; then se of k = 1 (-> 1), 2 (-> -1), 3 (-> 2)
    std::string bits =
        "1"
        "010"
        "011"
        "00100"
        "00101"
        "000000001"
        "11111111"
        "010"
        "011"
        "00100";
    // Packs the text into bytes from the top bit down. The 45 bits round up to 6 bytes, and the
    // reader below is given the bit count, so the 3 padding bits are not part of the stream.
    std::vector<uint8_t> data((bits.size() + 7) / 8);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            data[i / 8] |= uint8_t(0x80 >> (i % 8));
    CBitstream bs(data.data(), static_cast<uint32_t>(bits.size()));
    EXPECT_EQ(h264_ue(&bs), 0u);
    EXPECT_EQ(h264_ue(&bs), 1u);
    EXPECT_EQ(h264_ue(&bs), 2u);
    EXPECT_EQ(h264_ue(&bs), 3u);
    EXPECT_EQ(h264_ue(&bs), 4u);
    // Eight leading zeros, a one and eight more bits: the value is 2^8 - 1 plus 255, which is 510.
    EXPECT_EQ(h264_ue(&bs), 510u);
    // Signed codes alternate around zero: an odd k gives (k + 1) / 2 and an even k gives -k / 2,
    // so 1, 2 and 3 become 1, -1 and 2.
    EXPECT_EQ(h264_se(&bs), 1);
    EXPECT_EQ(h264_se(&bs), -1);
    EXPECT_EQ(h264_se(&bs), 2);
    EXPECT_THROW(h264_ue(&bs), BitstreamError);
}

namespace {

struct SpsCase {
    const char* name;
    bool hevc;
    int width, height;
    bool interlaced;
};

class SpsAgainstTraceHeaders : public ::testing::TestWithParam<SpsCase> {};

// emplace ignores a key that is already there, so the first value of a repeated field wins. That
// matches the test, which parses the first SPS of the stream.
std::map<std::string, long> firstValues(const std::vector<std::pair<std::string, long>>& f) {
    std::map<std::string, long> m;
    for (auto& [k, v] : f)
        m.emplace(k, v);
    return m;
}

}  // namespace

// Encodes one frame, lets ffmpeg print the fields of its SPS and compares them with what our
// parsers read from the same bytes. The expected values come from the stream, so they hold for
// whatever settings the installed encoder picks.
TEST_P(SpsAgainstTraceHeaders, FieldsEqualFfmpegs) {
    const SpsCase& c = GetParam();
    TempDir dir;
    std::string in = dir.file(c.hevc ? "in.hevc" : "in.h264");
    std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::string enc = c.hevc ? "-c:v libx265 -preset ultrafast -x265-params info=0:log-level=error"
                             : "-c:v libx264 -preset veryfast";
    if (c.interlaced)
        enc += c.hevc ? ":interlace=tff" : " -flags +ildct+ilme -x264-params interlaced=1";
    ASSERT_TRUE(ffmpegRun("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v 1 " + enc +
                          " -pix_fmt yuv420p " + in));
    Bytes stream = readFile(in);
    // Looking up a field that is missing from this map yields 0 instead of an error, so a misspelt
    // name would be compared with 0.
    auto trace = firstValues(traceHeaders(in, "Sequence Parameter Set"));
    ASSERT_FALSE(trace.empty());

    std::vector<Nal> nals = splitNals(stream);
    const Nal* sps = nullptr;
    for (const Nal& n : nals) {
        // HEVC keeps the type in six bits after the top bit, so 0x42 gives 33. H.264 uses the low
        // five bits, so 0x67 gives 7.
        int t = c.hevc ? (stream[n.payload] >> 1) & 0x3F : stream[n.payload] & 0x1F;
        if (t == (c.hevc ? 33 : 7)) {
            // Points into nals, so that vector must not change while sps is in use.
            sps = &n;
            break;
        }
    }
    ASSERT_NE(sps, nullptr);

    if (c.hevc) {
        vc_params_tag info;
        // This parser starts after the two-byte HEVC unit header and returns 1 on success. The
        // H.264 one below wants the start code included and returns 0.
        EXPECT_EQ(h265ParseSeqParaSet(stream.data() + sps->payload + 2,
                                      int(sps->end - sps->payload - 2), &info),
                  1);
        EXPECT_EQ(info.profile, trace["general_profile_idc"]);
        EXPECT_EQ(info.level, trace["general_level_idc"]);
        EXPECT_EQ(info.width, trace["pic_width_in_luma_samples"]);
        EXPECT_EQ(info.height, trace["pic_height_in_luma_samples"]);
    } else {
        h264_decode_t dec;
        ASSERT_EQ(
            h264_read_seq_info(stream.data() + sps->start, uint32_t(sps->end - sps->start), &dec),
            0);
        EXPECT_EQ(dec.profile, trace["profile_idc"]);
        EXPECT_EQ(dec.level, trace["level_idc"]);
        EXPECT_EQ(long(dec.chroma_format_idc), trace["chroma_format_idc"]);
        EXPECT_EQ(long(dec.bit_depth_luma_minus8), trace["bit_depth_luma_minus8"]);
        EXPECT_EQ(long(dec.bit_depth_chroma_minus8), trace["bit_depth_chroma_minus8"]);
        EXPECT_EQ(long(dec.log2_max_frame_num_minus4), trace["log2_max_frame_num_minus4"]);
        EXPECT_EQ(long(dec.pic_order_cnt_type), trace["pic_order_cnt_type"]);
        // The SPS carries this field only for order count type 0; for other types there is nothing
        // to compare.
        if (dec.pic_order_cnt_type == 0) {
            EXPECT_EQ(long(dec.log2_max_pic_order_cnt_lsb_minus4),
                      trace["log2_max_pic_order_cnt_lsb_minus4"]);
        }
        EXPECT_EQ(long(dec.frame_mbs_only_flag), trace["frame_mbs_only_flag"]);
        // Sizes are whole macroblocks, before cropping: a width of 1000 is reported as 63 * 16 =
        // 1008, and 1080 lines as 1088.
        EXPECT_EQ(long(dec.pic_width), (trace["pic_width_in_mbs_minus1"] + 1) * 16);
        EXPECT_EQ(long(dec.pic_height), (trace["pic_height_in_map_units_minus1"] + 1) * 16 *
                                            (2 - trace["frame_mbs_only_flag"]));
        if (c.interlaced) {
            EXPECT_EQ(dec.frame_mbs_only_flag, 0u);
            EXPECT_EQ(dec.pic_height, 1088u);  // 34 map units of 32 lines
        }
        // The quick size lookup must agree with the full parser on the same unit.
        int wh[2] = {0, 0};
        EXPECT_EQ(
            JXMP4_PreGetWHFromIFrame(stream.data() + sps->start, int(sps->end - sps->start), wh, 2),
            0);
        EXPECT_EQ(wh[0], int(dec.pic_width));
        EXPECT_EQ(wh[1], int(dec.pic_height));
    }
}

// 1000x562 is there because neither side is a multiple of 16, so the coded size differs from the
// picture in both directions. In the interlaced H.264 case the map units cover two fields.
INSTANTIATE_TEST_SUITE_P(Streams, SpsAgainstTraceHeaders,
                         ::testing::Values(SpsCase{"h264_1080p", false, 1920, 1080, false},
                                           SpsCase{"h264_1000x562", false, 1000, 562, false},
                                           SpsCase{"h264_1080i", false, 1920, 1080, true},
                                           SpsCase{"h265_1080p", true, 1920, 1080, false},
                                           SpsCase{"h265_1000x562", true, 1000, 562, false},
                                           SpsCase{"h265_1080i", true, 1920, 1080, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Separates two failures: -2 when the data does not begin with a start code and an SPS, -1 when an
// SPS is there but ends too soon. Neither writes to wh.
TEST(PreGetWH, RefusesWhatIsNotAnSps) {
    const uint8_t pps[] = {0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80};
    int wh[2] = {-1, -1};
    EXPECT_EQ(JXMP4_PreGetWHFromIFrame(pps, sizeof pps, wh, 2), -2);
    EXPECT_EQ(JXMP4_PreGetWHFromIFrame(pps, 4, wh, 2), -2);
    // 00 00 01 67 does occur here, one byte in. It is still refused, so the start code has to be
    // at the very beginning.
    const uint8_t noStart[] = {1, 0, 0, 1, 0x67, 0x42};
    EXPECT_EQ(JXMP4_PreGetWHFromIFrame(noStart, sizeof noStart, wh, 2), -2);
    const uint8_t truncated[] = {0, 0, 1, 0x67, 0x64, 0x00};
    EXPECT_EQ(JXMP4_PreGetWHFromIFrame(truncated, sizeof truncated, wh, 2), -1);
    EXPECT_EQ(wh[0], -1);
}

// A scaling list whose delta is the largest signed Exp-Golomb value (31 leading zeros): the
// running scale must not overflow. The bits then run out, which is the SPS's only fault.
TEST(PreGetWH, ScalingListDeltaAtTheEdgeOfTheRange) {
    // Profile 0x64 (High) is what brings in the scaling lists. 0xAD then sets the matrix flag with
    // its last bit, and the top bit of 0x80 announces the first list. The 31 zeros and FF FF FF FE
    // that follow give k = 2^32 - 3, an odd code, so the delta is 2^31 - 1.
    const uint8_t sps[] = {0,    0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAD,
                           0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE};
    int wh[2] = {-1, -1};
    EXPECT_EQ(JXMP4_PreGetWHFromIFrame(sps, sizeof sps, wh, 2), -1);
    EXPECT_EQ(wh[0], -1);
}

namespace {

// Puts a four-byte start code before the payload, so a unit is 4 bytes longer than its list. The
// length checks below count those bytes.
Bytes unit(std::initializer_list<uint8_t> payload) {
    Bytes b = {0, 0, 0, 1};
    for (uint8_t v : payload)
        b.push_back(v);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The sets are copied with their start codes, 8 + 9 + 8 = 25 bytes, and the copy ends where the
// picture begins. With the fourth argument at 0, or without a destination, the result is 0.
TEST(H265Units, CopiesTheParameterSetsThatLeadAnIdrFrame) {
    Bytes vps = unit({0x40, 0x01, 0x0C, 0x01});
    Bytes sps = unit({0x42, 0x01, 0x01, 0x60, 0x22});
    Bytes pps = unit({0x44, 0x01, 0xC1, 0x72});
    Bytes idr = unit({0x26, 0x01, 0xAF, 0x11, 0x22, 0x33});  // type 19
    Bytes frame = cat({vps, sps, pps, idr});
    uint8_t copy[64];
    int n = h265GetVpsSpsPps(frame.data(), int(frame.size()), 1, copy, sizeof copy);
    ASSERT_EQ(n, int(vps.size() + sps.size() + pps.size()));
    EXPECT_TRUE(std::equal(copy, copy + n, frame.begin()));
    EXPECT_EQ(GetVpsSpsPpsFromH265Frame(frame.data(), int(frame.size())), n);

    int s = h265GetSps(frame.data(), int(frame.size()), 1, copy, sizeof copy);
    ASSERT_EQ(s, int(sps.size()));
    EXPECT_TRUE(std::equal(copy, copy + s, sps.begin()));

    EXPECT_EQ(h265GetVpsSpsPps(frame.data(), int(frame.size()), 0, copy, sizeof copy), 0);
    EXPECT_EQ(h265GetVpsSpsPps(frame.data(), int(frame.size()), 1, nullptr, 64), 0);
    // A copy that cannot hold them gets nothing, not a partial write.
    uint8_t small[8] = {};
    EXPECT_EQ(h265GetVpsSpsPps(frame.data(), int(frame.size()), 1, small, sizeof small), 0);
    EXPECT_EQ(small[0], 0);

    int len = 0, cursor = 0;
    // The returned pointer and length leave out the start code, while the cursor moves on to the
    // start code of the next unit. It has to begin at 0 and be passed back unchanged to walk the
    // frame.
    const uint8_t* p = h265GetNAL(&len, &cursor, frame.data(), int(frame.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, frame.data() + 4);
    EXPECT_EQ(len, int(vps.size()) - 4);
    EXPECT_EQ(cursor, int(vps.size()));
    EXPECT_EQ(h265FindStartCode(frame.data(), 3), 1);
    EXPECT_EQ(h265FindStartCode(frame.data() + 4, 3), 0);
}

// A file may start at any random access picture: IDR_W_RADL, IDR_N_LP (x265's default) and CRA
// (open GOPs) give their parameter sets alike, whether the picture's start code has four bytes
// or three (as encoders write slices); a predicted picture without them gives nothing.
TEST(H265Units, KeyFramesOfEveryRandomAccessKindYieldTheirParameterSets) {
    const Bytes params =
        cat({unit({0x40, 0x01, 0x0C}), unit({0x42, 0x01, 0x01}), unit({0x44, 0x01, 0xC1})});
    for (int type : {19, 20, 21}) {
        for (bool shortCode : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (shortCode ? " after 00 00 01" : ""));
            // The type sits one bit up in the first header byte, so 19, 20 and 21 become 0x26,
            // 0x28 and 0x2A.
            Bytes picture = {0, 0, 0, 1, uint8_t(type << 1), 0x01, 0xAF, 0x11};
            if (shortCode)
                picture.erase(picture.begin());
            const Bytes frame = cat({params, picture});
            uint8_t copy[64] = {};
            // The length must be 21 in both forms. A search for four-byte start codes alone would
            // miss the short one and run the last set on into the picture.
            ASSERT_EQ(h265GetVpsSpsPps(frame.data(), int(frame.size()), 1, copy, sizeof copy),
                      int(params.size()));
            EXPECT_TRUE(std::equal(params.begin(), params.end(), copy));
            EXPECT_EQ(h265FirstPictureType(frame.data(), int(frame.size())), type);
            EXPECT_TRUE(h265IsRandomAccessPicture(type));
        }
    }
    const Bytes predicted = unit({0x02, 0x01, 0xD0, 0x11});  // TRAIL_R
    uint8_t copy[64];
    EXPECT_EQ(h265GetVpsSpsPps(predicted.data(), int(predicted.size()), 1, copy, sizeof copy), 0);
    EXPECT_EQ(h265FirstPictureType(predicted.data(), int(predicted.size())), 1);
    // Parameter sets without a picture give -1, which can't be mistaken for a type, as those start
    // at 0.
    EXPECT_EQ(h265FirstPictureType(params.data(), int(params.size())), -1);
    EXPECT_FALSE(h265IsRandomAccessPicture(1));
    // 32 is the type of a VPS, so the test for random access needs an upper bound as well.
    EXPECT_FALSE(h265IsRandomAccessPicture(32));
}

// Start codes of both lengths are mixed here. The count is 8 + 6 = 14 bytes and stops at the SEI
// unit, though the picture comes later.
TEST(H264Units, LeadingParameterSetLength) {
    Bytes sps = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1E};
    Bytes pps = {0, 0, 1, 0x68, 0xEE, 0x3C};
    Bytes sei = {0, 0, 1, 0x06, 0x05, 0x01};
    Bytes idr = {0, 0, 1, 0x65, 0x88, 0x84};
    // Both temporaries live until the end of the full expression, so the pointer stays valid
    // during the call.
    EXPECT_EQ(GetSpsPpsFromH264Frame(cat({sps, pps, sei, idr}).data(),
                                     int(cat({sps, pps, sei, idr}).size())),
              int(sps.size() + pps.size()));
    EXPECT_EQ(GetSpsPpsFromH264Frame(idr.data(), int(idr.size())), 0);
    // With no other unit to end them, the sets run to the end of the buffer, and all 14 bytes
    // count.
    Bytes onlyParams = cat({sps, pps});
    EXPECT_EQ(GetSpsPpsFromH264Frame(onlyParams.data(), int(onlyParams.size())),
              int(onlyParams.size()));
    Bytes none = {1, 2, 3, 4};
    EXPECT_EQ(GetSpsPpsFromH264Frame(none.data(), int(none.size())), 0);
}
