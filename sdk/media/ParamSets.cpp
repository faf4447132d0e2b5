/*
 * Finds parameter sets in H.264 and H.265 Annex B frames and reads picture size, profile and level
 * from an SPS. The H.264 side strips emulation-prevention bytes into a buffer and decodes fields
 * in stream order, with a bitstream error ending the parse through an exception. The H.265 side
 * walks units by start code, copies parameter sets out for the caller, and has its own SPS parser,
 * which expects data from behind the unit header. Several scans take a length limit, and a unit
 * still open at that limit is treated as ending there or as not found, depending on the function.
 */
#include "ParamSets.h"

#include <cstring>
#include <vector>

#include "Bitstream.h"
#include "JX_MP4.h"

namespace {

// Number of leading zero bits of each byte value.
struct LeadingZeros {
    uint8_t v[256];
    constexpr LeadingZeros() : v() {
        for (int i = 0; i < 256; ++i) {
            int n = 0;
            // Counts from the top bit down, so 0x20 gives 2 and 0 gives 8.
            for (int b = 7; b >= 0 && !((i >> b) & 1); --b)
                ++n;
            v[i] = static_cast<uint8_t>(n);
        }
    }
};
constexpr LeadingZeros kLeadingZeros;

}  // namespace

// Reads an unsigned Exp-Golomb value, taking leading zeros a byte at a time and the last few from
// the table. For 00101 two zeros are dropped, the next three bits are 5, and the result is 4.
uint32_t h264_ue(CBitstream* bs) {
    uint32_t zeros = 0;
    while (bs->bits_remain() >= 8 && bs->PeekBits(8) == 0) {
        bs->GetBits(8);
        zeros += 8;
    }
    uint32_t next;
    uint32_t remain = bs->bits_remain();
    if (remain >= 8) {
        next = bs->PeekBits(8);
    } else {
        // Fewer than eight bits are moved to the top of the byte, so the table counts from the
        // first unread bit.
        next = remain ? bs->PeekBits(remain) << (8 - remain) : 0;
    }
    uint32_t lz = kLeadingZeros.v[next];
    bs->GetBits(lz);
    zeros += lz;
    // With 31 zeros the value read next is 32 bits wide, the most that fits; a longer code is
    // reported as a stream error.
    if (zeros > 31)
        throw BitstreamError{0};
    uint64_t v = bs->GetBits(zeros + 1);
    return static_cast<uint32_t>(v - 1);
}

// Maps codes to signed values in alternating order: 1, 2, 3, 4 become 1, -1, 2, -2, and 0 stays 0.
int32_t h264_se(CBitstream* bs) {
    uint32_t k = h264_ue(bs);
    if (k & 1)
        return static_cast<int32_t>((k + 1) / 2);
    return -static_cast<int32_t>(k / 2);
}

// The entries are decoded only to move the stream to the field behind the list; none is kept.
void scaling_list(uint32_t size, CBitstream* bs) {
    int last = 8, next = 8;
    for (uint32_t j = 0; j < size; ++j) {
        if (next != 0) {
            // A hostile delta may be anywhere in the 32-bit range: sum in 64 bits.
            const int64_t delta = h264_se(bs);
            // The remainder of a negative number is negative in C++, so it is taken twice to land
            // in 0 to 255: last 8 with delta -300 gives -36 first, then 220.
            next = static_cast<int>(((last + delta + 256) % 256 + 256) % 256);
        }
        // Once next is 0 the rest of the list repeats the last value and no further deltas are
        // coded, so nothing more may be read.
        last = next == 0 ? last : next;
    }
}

// Expects a start code of three or four bytes at nal, then an SPS. Returns 0, -1 when the bits run
// out or a code is too long, -2 for bad arguments and -3 without a bitstream. Fields the SPS does
// not carry are left as they were, and after -1 those read before the error remain set.
int h264_read_seq_info(const uint8_t* nal, uint32_t len, h264_decode_t* dec) {
    if (!nal || !dec || len < 5)
        return -2;
    uint32_t skip = nal[2] == 1 ? 3 : 4;
    skip += 1;  // NAL header byte
    if (len <= skip)
        return -2;
    uint32_t rest = len - skip;
    if (rest > 2048)
        rest = 2048;
    std::vector<uint8_t> buf;
    buf.reserve(rest);
    int zeros = 0;
    for (uint32_t i = 0; i < rest; ++i) {
        uint8_t b = nal[skip + i];
        // A 03 behind two zeros was inserted by the encoder and is no payload: 00 00 03 01 becomes
        // 00 00 01. The zero count restarts so that a following 03 is judged afresh.
        if (zeros >= 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        buf.push_back(b);
    }
    CBitstream* bs = C_BitstreamCreate(buf.data(), static_cast<uint32_t>(buf.size() * 8));
    if (!bs)
        return -3;
    int result = 0;
    try {
        dec->profile = static_cast<uint8_t>(bs->GetBits(8));
        bs->GetBits(8);
        dec->level = static_cast<uint8_t>(bs->GetBits(8));
        h264_ue(bs);  // seq_parameter_set_id
        uint8_t p = dec->profile;
        // Just these profiles have the chroma and depth fields here. Reading them for another
        // profile, or missing them for one of these, would misplace each later field.
        if (p == 100 || p == 110 || p == 122 || p == 144) {
            dec->chroma_format_idc = h264_ue(bs);
            if (dec->chroma_format_idc == 3)
                dec->separate_colour_plane_flag = bs->GetBits(1);
            dec->bit_depth_luma_minus8 = h264_ue(bs);
            dec->bit_depth_chroma_minus8 = h264_ue(bs);
            dec->qpprime_y_zero_transform_bypass_flag = static_cast<uint8_t>(bs->GetBits(1));
            dec->seq_scaling_matrix_present_flag = static_cast<uint8_t>(bs->GetBits(1));
            if (dec->seq_scaling_matrix_present_flag) {
                for (int i = 0; i < 8; ++i) {
                    if (bs->GetBits(1))
                        scaling_list(i < 6 ? 16 : 64, bs);
                }
            }
        }
        dec->log2_max_frame_num_minus4 = h264_ue(bs);
        dec->pic_order_cnt_type = h264_ue(bs);
        if (dec->pic_order_cnt_type == 0) {
            dec->log2_max_pic_order_cnt_lsb_minus4 = h264_ue(bs);
        } else if (dec->pic_order_cnt_type == 1) {
            dec->delta_pic_order_always_zero_flag = bs->GetBits(1);
            dec->offset_for_non_ref_pic = h264_se(bs);
            dec->offset_for_top_to_bottom_field = h264_se(bs);
            dec->num_ref_frames_in_pic_order_cnt_cycle = h264_ue(bs);
            for (uint32_t i = 0; i < dec->num_ref_frames_in_pic_order_cnt_cycle; ++i) {
                int32_t off = h264_se(bs);
                // Entries past the array's last slot, 255, overwrite that slot; they still have to
                // be read to reach the size fields.
                dec->offset_for_ref_frame[i < 256 ? i : 255] = off;
            }
        }
        h264_ue(bs);     // max_num_ref_frames
        bs->GetBits(1);  // gaps_in_frame_num_value_allowed_flag
        // The size is coded in macroblocks less one: 119 means 1920 pixels.
        dec->pic_width = (h264_ue(bs) + 1) * 16;
        uint32_t mapUnits = h264_ue(bs) + 1;
        dec->frame_mbs_only_flag = bs->GetBits(1);
        // Without the frame-only flag a map unit covers two macroblock rows, so 68 units with the
        // flag and 34 without both give 1088. Cropping is not read, so the size is in whole
        // macroblocks.
        dec->pic_height = mapUnits * 16 * (2 - dec->frame_mbs_only_flag);
    } catch (const BitstreamError&) {
        result = -1;
    }
    C_BitstreamDestroy(bs);
    return result;
}

// The buffer must begin with a start code and its first unit must be an SPS, otherwise the result
// is -2. wh receives width and height only on success and only if count is at least 2; the return
// value is the parser's either way.
int JXMP4_PreGetWHFromIFrame(const uint8_t* buf, int len, int* wh, int count) {
    if (!buf || len <= 4)
        return -2;
    int type;
    if (buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
        type = buf[3] & 0x1F;
    } else if (buf[0] == 0 && buf[1] == 0 && buf[2] == 0 && buf[3] == 1) {
        type = buf[4] & 0x1F;
    } else {
        return -2;
    }
    if (type != 7)
        return -2;
    h264_decode_t dec;
    int r = h264_read_seq_info(buf, static_cast<uint32_t>(len), &dec);
    if (r == 0 && wh && count > 1) {
        wh[0] = static_cast<int>(dec.pic_width);
        wh[1] = static_cast<int>(dec.pic_height);
    }
    return r;
}

const uint8_t* ff_avc_find_startcode(const uint8_t* p, const uint8_t* end) {
    const uint8_t* start = p;
    for (; end - p > 2; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
            // Includes the leading zero of a four-byte code, but never steps back before the
            // position the search began at.
            if (p > start && p[-1] == 0)
                return p - 1;
            return p;
        }
    }
    return end;
}

namespace {

// Length of the leading units whose type passes isParam; typeOf reads the type
// from the header byte.
template <typename IsParam>
int leadingUnits(const uint8_t* frame, int size, IsParam isParam) {
    if (!frame || size <= 0)
        return 0;
    const uint8_t* end = frame + size;
    const uint8_t* sc = ff_avc_find_startcode(frame, end);
    if (sc == end)
        return 0;
    bool first = true;
    while (sc < end) {
        const uint8_t* p = sc;
        while (p < end && *p == 0)
            ++p;
        if (p < end)
            ++p;  // the 01
        if (p >= end)
            return size;
        if (!isParam(*p))
            return first ? 0 : static_cast<int>(sc - frame);
        first = false;
        sc = ff_avc_find_startcode(p, end);
    }
    return size;
}

// The type sits in bits 1 to 6 of the first header byte: 0x40 is 32 (VPS), 0x42 is 33 (SPS) and
// 0x44 is 34 (PPS).
int h265Type(uint8_t header) {
    return (header >> 1) & 0x3F;
}

}  // namespace

// Only units at the very front count, so a frame that opens with, say, an access unit delimiter
// gives 0.
int GetSpsPpsFromH264Frame(const uint8_t* frame, int size) {
    return leadingUnits(frame, size, [](uint8_t h) {
        int t = h & 0x1F;
        return t == 7 || t == 8;
    });
}

int GetVpsSpsPpsFromH265Frame(const uint8_t* frame, int size) {
    return leadingUnits(frame, size, [](uint8_t h) {
        int t = h265Type(h);
        return t >= 32 && t <= 34;
    });
}

// Tests for exactly n zeros followed by 1 at buf. It reads buf[n], so n + 1 bytes must be present.
int h265FindStartCode(const uint8_t* buf, int n) {
    if (!buf || n < 0)
        return 0;
    for (int i = 0; i < n; ++i)
        if (buf[i] != 0)
            return 0;
    return buf[n] == 1 ? 1 : 0;
}

namespace {

int find4(const uint8_t* buf, int from, int scanLen) {
    for (int i = from; i + 3 < scanLen; ++i) {
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 0 && buf[i + 3] == 1)
            return i;
    }
    return -1;
}

struct Unit {
    int start;   // offset of its start code (the leading zero of a 4-byte one)
    int header;  // offset of its NAL unit header
    int end;     // offset just past it
    int type;
};

// Offset of the next 00 00 01 at or after from within scanLen, or -1.
int find3(const uint8_t* buf, int from, int scanLen) {
    for (int i = from; i + 2 < scanLen; ++i) {
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 1)
            return i;
    }
    return -1;
}

// Walks the units within scanLen, whether their start codes have three bytes or four (encoders
// give the slices of a key frame the short form); calls f for each until it returns false.
template <typename F>
void walkUnits(const uint8_t* frame, int scanLen, F f) {
    int code = find3(frame, 0, scanLen);
    while (code >= 0) {
        const int header = code + 3;
        if (header >= scanLen)
            return;
        // The search resumes at the header, behind the current code, so a code is not found twice.
        int next = find3(frame, header, scanLen);
        // The last unit has no code behind it and ends at scanLen, which may be before its real
        // end. Otherwise a zero in front of the next code is taken as part of that code.
        int end = next >= 0 ? next : scanLen;
        if (next > 0 && frame[next - 1] == 0)
            end = next - 1;
        const int start = code > 0 && frame[code - 1] == 0 ? code - 1 : code;
        Unit u{start, header, end, h265Type(frame[header])};
        if (!f(u))
            return;
        code = next;
    }
}

}  // namespace

// Covers BLA (16 to 18), IDR (19 and 20) and CRA (21) pictures.
bool h265IsRandomAccessPicture(int type) {
    return type >= 16 && type <= 21;
}

// Steps through units one call at a time: start with a cursor of 0 and pass it back unchanged. The
// pointer and length leave out the start code. Only four-byte codes divide units, and a unit needs
// another such code behind it, so the last one yields null with len and cursor untouched.
const uint8_t* h265GetNAL(int* len, int* cursor, const uint8_t* buf, int scanLen) {
    if (!len || !cursor || !buf || *cursor < 0)
        return nullptr;
    int at = find4(buf, *cursor, scanLen);
    if (at < 0)
        return nullptr;
    int next = find4(buf, at + 4, scanLen);
    if (next < 0)
        return nullptr;
    *len = next - (at + 4);
    *cursor = next;
    return buf + at + 4;
}

int h265FirstPictureType(const uint8_t* frame, int size) {
    if (!frame || size <= 0)
        return -1;
    // Stops at the first picture's header: the slice data behind it is never scanned.
    for (int code = find3(frame, 0, size); code >= 0; code = find3(frame, code + 3, size)) {
        if (code + 3 >= size)
            return -1;
        const int type = h265Type(frame[code + 3]);
        // Types below 32 are slices of a picture; higher ones, such as parameter sets and SEI, are
        // stepped over.
        if (type < 32)
            return type;
    }
    return -1;
}

int h265GetSps(const uint8_t* frame, int scanLen, int keyFlag, uint8_t* copy, int copyCap) {
    if (!frame || !keyFlag || !copy || scanLen <= 0)
        return 0;
    int copied = 0;
    walkUnits(frame, scanLen, [&](const Unit& u) {
        if (u.type != 33)
            return true;
        // Always with a 4-byte start code: readers skip six bytes to the payload.
        int n = 4 + u.end - u.header;
        // An SPS that does not fit is not cut: the walk ends all the same and the function returns
        // 0.
        if (n <= copyCap) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            std::memcpy(copy, kStart, 4);
            std::memcpy(copy + 4, frame + u.header, n - 4);
            copied = n;
        }
        return false;
    });
    return copied;
}

// Copies the sets as one run, keeping their own start codes. Returns its length, or 0 when the
// first unit is no parameter set or the run exceeds copyCap.
int h265GetVpsSpsPps(const uint8_t* frame, int scanLen, int keyFlag, uint8_t* copy, int copyCap) {
    if (!frame || !keyFlag || !copy || scanLen <= 0)
        return 0;
    // The parameter sets that lead the frame, up to its first other unit: the picture of a
    // random access point (IDR of either kind, CRA or BLA), or an SEI message before it, which
    // may reach past the scan.
    int first = -1, end = -1;
    walkUnits(frame, scanLen, [&](const Unit& u) {
        if (u.type < 32 || u.type > 34)
            return false;
        if (first < 0)
            first = u.start;
        end = u.end;
        return true;
    });
    const int n = end - first;
    if (first < 0 || n <= 0 || n > copyCap)
        return 0;
    std::memcpy(copy, frame + first, n);
    return n;
}

// sps must point behind the start code and the two-byte unit header. A return of 0 does not mean
// out is untouched: it also results from differing luma and chroma depths, found after all fields
// are stored.
int h265ParseSeqParaSet(const uint8_t* sps, int len, vc_params_tag* out) {
    if (!sps || !out || len <= 19)
        return 0;
    NALBitstream bs(sps, static_cast<size_t>(len));
    bs.GetBits(4);  // sps_video_parameter_set_id
    uint32_t maxSubLayersMinus1 = bs.GetBits(3);
    if (maxSubLayersMinus1 > 6)
        maxSubLayersMinus1 = 0;
    bs.GetBits(1);  // temporal_id_nesting
    bs.GetBits(3);  // profile_space, tier
    out->profile = static_cast<int32_t>(bs.GetBits(5));
    // Compatibility and constraint flags, 80 bits in all, lie between profile and level. The level
    // is stored as coded, thirty times its number, so 93 means 3.1.
    bs.GetBits(32);
    bs.GetBits(4);
    bs.GetBits(32);
    bs.GetBits(12);
    out->level = static_cast<int32_t>(bs.GetBits(8));
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = bs.GetBit();
        levelPresent[i] = bs.GetBit();
    }
    if (maxSubLayersMinus1 > 0) {
        // When there are sub-layers their flag pairs are padded to eight: with two of them, six
        // more pairs are skipped.
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i)
            bs.GetBits(2);
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        // A sub-layer's profile part is 88 bits and its level 8, each there only if its flag was
        // set.
        if (profilePresent[i]) {
            bs.GetBits(32);
            bs.GetBits(32);
            bs.GetBits(24);
        }
        if (levelPresent[i])
            bs.GetBits(8);
    }
    bs.GetUE();  // sps_seq_parameter_set_id: its value does not matter here
    uint32_t chroma = bs.GetUE();
    if (chroma > 3)
        chroma = 0;
    if (chroma == 3)
        bs.GetBit();
    out->width = static_cast<int32_t>(bs.GetUE());
    out->height = static_cast<int32_t>(bs.GetUE());
    // The four conformance window offsets are read past but not subtracted, so width and height
    // remain the coded size.
    if (bs.GetBit()) {
        for (int i = 0; i < 4; ++i)
            bs.GetUE();
    }
    uint32_t lumaDepth = bs.GetUE();
    uint32_t chromaDepth = bs.GetUE();
    return lumaDepth == chromaDepth ? 1 : 0;
}
