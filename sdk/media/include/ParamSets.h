// NAL-unit scanners and sequence-parameter-set parsers for H.264 and H.265.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitstream;

struct h264_decode_t {
    uint8_t profile = 0;
    uint8_t level = 0;
    uint32_t chroma_format_idc = 1;
    uint32_t separate_colour_plane_flag = 0;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint8_t qpprime_y_zero_transform_bypass_flag = 0;
    uint8_t seq_scaling_matrix_present_flag = 0;
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t frame_mbs_only_flag = 0;
    uint32_t delta_pic_order_always_zero_flag = 0;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    int32_t offset_for_ref_frame[256] = {};
    uint32_t pic_width = 0;
    uint32_t pic_height = 0;
};

struct vc_params_tag {
    int32_t width = 0;
    int32_t height = 0;
    int32_t profile = 0;
    int32_t level = 0;
};

// Exp-Golomb codes (throw BitstreamError on overrun).
uint32_t h264_ue(CBitstream* bs);
int32_t h264_se(CBitstream* bs);
void scaling_list(uint32_t size, CBitstream* bs);

// nal: an SPS NAL unit with its start code. 0, -1 for a truncated SPS, -2 for a
// unit too short to hold one, -3 when no reader could be had.
int h264_read_seq_info(const uint8_t* nal, uint32_t len, h264_decode_t* dec);

// Start of the next 00 00 01 at or after p (moved back one byte over a
// preceding zero), or end when there is none.
const uint8_t* ff_avc_find_startcode(const uint8_t* p, const uint8_t* end);

// Length of the SPS/PPS units (start codes included) that lead an H.264 frame;
// 0 when the first unit is not a parameter set.
int GetSpsPpsFromH264Frame(const uint8_t* frame, int size);
// Length of the VPS/SPS/PPS units that lead an H.265 frame.
int GetVpsSpsPpsFromH265Frame(const uint8_t* frame, int size);

int h265FindStartCode(const uint8_t* buf, int n);
const uint8_t* h265GetNAL(int* len, int* cursor, const uint8_t* buf, int scanLen);
// Copies at most copyCap bytes; 0 when nothing was found, the flag is 0, the
// copy is null or the units would not fit.
int h265GetSps(const uint8_t* frame, int scanLen, int keyFlag, uint8_t* copy, int copyCap);
int h265GetVpsSpsPps(const uint8_t* frame, int scanLen, int keyFlag, uint8_t* copy, int copyCap);
// True for the NAL types of a random access picture (BLA 16-18, IDR_W_RADL 19, IDR_N_LP 20, CRA
// 21): a decoder, and so a file, may start there.
bool h265IsRandomAccessPicture(int type);
// The NAL type of the first picture (slice) unit of an H.265 access unit, -1 when it has none.
int h265FirstPictureType(const uint8_t* frame, int size);
// sps: the SPS payload after the 2-byte NAL unit header. 1 when read and the
// luma and chroma bit depths agree, else 0.
int h265ParseSeqParaSet(const uint8_t* sps, int len, vc_params_tag* out);
