#pragma once
// Decoded pictures as the player's widgets take them, and the small source interface the live
// player reads them from. The media pipeline implements `LiveFrameSource`; the widgets only
// read frames and never decode.
//
// I420: a full-size luma plane and two quarter-size chroma planes (U then V).
// NV12: a full-size luma plane and one half-height plane of interleaved U, V pairs.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One decoded I420 picture. Each plane has its own row stride (bytes per row, at least the
// plane's width); odd sizes round the chroma planes up.
struct I420Frame {
    int width = 0;
    int height = 0;
    // Changes when the source restarts (a new stream, a new camera): frames of an older
    // generation are stale.
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> y, u, v;
    int strideY = 0, strideU = 0, strideV = 0;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    bool valid() const;

    // Packs the three planes as the contiguous I420 layout: W x H luma, then U from byte
    // W x H, then V from byte W x H x 5 / 4 (even sizes).
    std::vector<std::uint8_t> packed() const;
    // A tightly packed frame from the contiguous layout above; none (invalid) when the bytes
    // are too few or a size is not a positive even number.
    static I420Frame fromPacked(const std::uint8_t* bytes, std::size_t size, int width, int height);
};

// One two-plane picture (NV12), the layout the player's buffer pool holds.
struct NV12Frame {
    int width = 0;
    int height = 0;
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> y;   // strideY x height
    std::vector<std::uint8_t> uv;  // strideUV x ceil(height / 2), U and V interleaved
    int strideY = 0, strideUV = 0;
    // The luma plane lent by the decoder instead of `y` (strideY x height bytes), kept valid by
    // its owner for as long as this frame holds it.
    const std::uint8_t* lumaRef = nullptr;
    std::shared_ptr<const void> lumaOwner;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    const std::uint8_t* lumaData() const { return lumaRef ? lumaRef : y.data(); }
    bool valid() const;
};

// Interleaves the chroma planes: row r of the NV12 chroma plane is U0 V0 U1 V1 ... of row r of
// the I420 planes. The luma plane is copied row by row. An invalid input gives an invalid
// (0 x 0) frame.
NV12Frame i420ToNv12(const I420Frame& in);

// Where the live player reads decoded pictures. `latestFrame` returns the newest picture not
// yet taken (none when nothing new arrived); `setFrameReady` installs the callback the source
// calls, on any thread, when a new picture is waiting.
class LiveFrameSource {
  public:
    virtual ~LiveFrameSource() = default;
    virtual std::shared_ptr<const I420Frame> latestFrame() = 0;
    virtual void setFrameReady(std::function<void()> ready) = 0;
};
