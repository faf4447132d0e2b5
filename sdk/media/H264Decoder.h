// One libavcodec video decoder (H.264 or H.265) with the YUV and RGB565 copy-outs.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVCodec;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CH264Decoder {
  public:
    // hevc: H.265 instead of H.264.
    explicit CH264Decoder(bool hevc);
    ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    bool ready() const { return m_ready; }

    // Decodes one frame; copies each picture into output (capacity bytes) when
    // given. Returns the pictures decoded, 0 for none, -1 when not ready, -2
    // when a picture would not fit the capacity.
    int DecoderFrame2(const uint8_t* frame, int len, int* width, int* height, uint8_t* output,
                      long capacity);
    // Decodes once for the RGB565 path: the bytes consumed when a picture came
    // out, else 0.
    int DecoderFrame(const uint8_t* frame, int len, int* width, int* height);
    void GetYUVBuffer(uint8_t* output);
    // Decodes one frame like DecoderFrame2 but copies nothing: a new reference to the last
    // picture (8-bit 4:2:0) that came out, which stays valid after later decodes until the
    // caller frees it with av_frame_free. Returns the pictures decoded, 0 for none (*picture
    // null), -1 when not ready.
    int DecoderFrameRef(const uint8_t* frame, int len, AVFrame** picture);
    void GetRGB565(uint8_t* output);
    void YUV4202RGB565(const uint8_t* in, uint8_t* out, int width, int height);
    // Decodes through send and receive; 1 when a frame came out.
    int AddData(const uint8_t* frame, int len);

  private:
    void CreateYUVTab_16();
    void DeleteYUVTab();
    void DisplayYUV_16(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                       int width, int height, int yStride, int uvStride);
    // Makes m_pic an 8-bit 4:2:0 view of the last decoded frame.
    bool preparePicture();
    // Hands one packet to the decoder; false when it refused it.
    bool sendPacket(const uint8_t* frame, int len);
    // The next picture out of the decoder into m_frame / m_pic; false when none is left.
    bool receivePicture();

    bool m_ready = false;
    AVPacket* m_packet = nullptr;
    AVCodecContext* m_ctx = nullptr;
    const AVCodec* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_spare = nullptr;
    AVFrame* m_converted = nullptr;
    SwsContext* m_sws = nullptr;
    const AVFrame* m_pic = nullptr;
    int32_t* m_colorTab = nullptr;  // 4 x 256 chroma terms
    int32_t* m_clipTab = nullptr;   // 3 x 768 RGB565 clipping tables
};
