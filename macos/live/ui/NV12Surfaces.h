#pragma once
// Two GPU paths that turn an NV12 picture into RGB (OpenGL 4.3 core):
//  - `NV12ComputeConverter`: a compute kernel ("yuvToRGB") in 16 x 16 thread groups reads luma
//    from texture unit 0 and chroma from unit 1 and writes RGB into the image at unit 2.
//  - `NV12QuadRenderer`: a vertex and a sampling shader draw a textured quad of 6 vertices, the
//    colour conversion coming from a 64-byte buffer at uniform binding 0.
// Both use the conversion of `nv12ConvertMatrix()`: RGB = M x (YCbCr + offset), unless given
// another one. The live player's view draws through the sampling shader with
// `bt601VideoRangeMatrix()`, converting only the pixels it shows (`drawFitted`).
// Every call needs a current 4.3 core context. A shader that fails to build leaves the object
// unusable (logged); its owner then paints `nv12ToImage`.

#include <QImage>
#include <array>
#include <cstdint>

#include "macos/live/ui/LiveFrameSource.h"

class QOpenGLFunctions_4_3_Core;

// The size a plane texture's storage was made with (0 x 0 before the first picture).
struct PlaneSize {
    int width = 0, height = 0;
};

struct ThreadgroupCount {
    unsigned x = 0, y = 0, z = 0;
    bool operator==(const ThreadgroupCount&) const = default;
};
constexpr unsigned kThreadgroupSide = 16;
// ceil(width / 16) x ceil(height / 16) x 1 groups of 16 x 16 x 1 threads.
ThreadgroupCount computeDispatchSize(int width, int height);

// 6 vertices of 8 floats: position x, y, z, w; texture u, v; two unused. Two triangles
// covering the view, the picture's first row at the top.
std::array<float, 48> nv12QuadVertices();
// Three columns of four floats (the fourth unused), then the offset of four floats.
std::array<float, 16> nv12ConvertMatrix();

// BT.601 video range in the same layout: Y 16..235 and chroma 16..240 span the whole 0..255,
// as the platform's own display of a "420v" picture does.
std::array<float, 16> bt601VideoRangeMatrix();

// The sampling shader's luma tap offset when a frameW x frameH picture is drawn shownW x shownH:
// a quarter of one drawn pixel in texture coordinates along each axis that shrinks, 0 along an
// axis drawn at the picture's size or larger.
std::array<float, 2> lumaTapFor(int frameW, int frameH, int shownW, int shownH);

// The same conversion on the CPU (chroma of the pixel's 2 x 2 block). Invalid frame: null image.
QImage nv12ToImage(const NV12Frame& frame,
                   const std::array<float, 16>& matrix = nv12ConvertMatrix());

class NV12ComputeConverter {
  public:
    // Needs a current context.
    explicit NV12ComputeConverter(const std::array<float, 16>& matrix = nv12ConvertMatrix());
    ~NV12ComputeConverter();
    NV12ComputeConverter(const NV12ComputeConverter&) = delete;
    NV12ComputeConverter& operator=(const NV12ComputeConverter&) = delete;

    bool usable() const { return pipelineState_ != 0; }
    // Converts `frame` into the RGBA8 texture `output` (at least the frame's size). Returns
    // false (and does nothing) for an invalid frame or an unusable converter.
    bool convert(const NV12Frame& frame, unsigned output);
    ThreadgroupCount lastDispatch() const { return lastDispatch_; }

  private:
    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    unsigned pipelineState_ = 0;
    unsigned luma_ = 0, chroma_ = 0;
    PlaneSize planeSizes_[2];
    std::array<float, 16> matrix_;
    ThreadgroupCount lastDispatch_;
};

class NV12QuadRenderer {
  public:
    // Needs a current context.
    explicit NV12QuadRenderer(const std::array<float, 16>& matrix = nv12ConvertMatrix());
    ~NV12QuadRenderer();
    NV12QuadRenderer(const NV12QuadRenderer&) = delete;
    NV12QuadRenderer& operator=(const NV12QuadRenderer&) = delete;

    bool usable() const { return renderPipelineState_ != 0; }
    unsigned numVertices() const { return 6; }
    // Clears the bound framebuffer to (0.5, 0.5, 0, 1) and draws the picture over the viewport
    // (0, 0, viewW, viewH). An invalid frame leaves the clear colour.
    void draw(const NV12Frame& frame, int viewW, int viewH);
    // Clears the bound framebuffer to black and draws the picture at the size it is shown:
    // fitted inside the viewW x viewH view, centred, every drawn pixel converted once from the
    // picture's planes (a smaller picture averages the luma under each drawn pixel).
    void drawFitted(const NV12Frame& frame, int viewW, int viewH);

  private:
    void drawPicture(const NV12Frame& frame, int x, int y, int w, int h);
    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    unsigned renderPipelineState_ = 0;
    unsigned vertexArray_ = 0, vertices_ = 0, convertMatrix_ = 0;
    unsigned luma_ = 0, chroma_ = 0;
    PlaneSize planeSizes_[2];
};
