#pragma once
// Draws I420 pictures with OpenGL: three single-channel textures (Y, U, V), converted to RGB in
// the fragment shader (BT.601, video range) and drawn aspect-fitted, centred, with black bars.
// Every call needs a current OpenGL 3.3 (or later) core context; the renderer draws into the
// framebuffer bound at the time.
//
// A shader that does not compile or a program that does not link is logged with its info log;
// the renderer then reports `usable()` false and its owner paints CPU-converted pictures.

#include <QImage>
#include <array>
#include <cstdint>
#include <mutex>

class QOpenGLFunctions_4_3_Core;

// The vertex data of the drawn quad: four vertices x, y, u, v (a triangle strip).
using QuadVertices = std::array<float, 16>;

// The quad covering the whole viewport; the texture's first row at the top.
QuadVertices fullViewportVertices();
// The aspect-fitted quad of a W x H picture in a Vw x Vh view (a view size of 0 counts as 200).
QuadVertices aspectFitVertices(unsigned frameW, unsigned frameH, unsigned viewW, unsigned viewH);

// The CPU conversion the fallback paints and the GPU paths are measured against: BT.601 video
// range, one chroma sample per 2 x 2 block. Invalid sizes or too few bytes give a null image.
QImage i420ToImage(const std::uint8_t* bytes, std::size_t size, int width, int height);

class OpenGLRenderer {
  public:
    // Needs a current context; logs the renderer and version strings and clears the target.
    OpenGLRenderer();
    ~OpenGLRenderer();
    OpenGLRenderer(const OpenGLRenderer&) = delete;
    OpenGLRenderer& operator=(const OpenGLRenderer&) = delete;

    bool usable() const { return m_program != 0; }

    // Sets the viewport to width x height and the view size to the same, each 0 replaced by
    // 200 for the view size (the viewport keeps 0); then clears.
    void resizeWithWidth(unsigned width, unsigned height);
    void clearRenderBuffer();
    // Draws nothing: drawing happens when a picture is presented.
    void render() {}
    // Draws the contiguous I420 frame `bytes` (W x H x 3 / 2 bytes) at once, under the
    // renderer's own lock. Too few bytes or an odd or zero size draws nothing.
    void presentYUVData(const std::uint8_t* bytes, std::size_t size, unsigned width,
                        unsigned height);

    unsigned viewWidth() const { return m_nViewW; }
    unsigned viewHeight() const { return m_nViewH; }
    unsigned videoWidth() const { return m_nVideoW; }
    unsigned videoHeight() const { return m_nVideoH; }
    // The vertex data of the last draw.
    const QuadVertices& vertices() const { return vertices_; }

    unsigned defaultFBOName() const { return defaultFBOName_; }
    void setDefaultFBOName(unsigned name) { defaultFBOName_ = name; }

  private:
    bool prepareShaderProgram();
    void initializeGL();
    void rendeYUVData(const std::uint8_t* bytes);

    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    std::mutex lock_;
    unsigned m_program = 0;
    unsigned m_vertexBuffer = 0;  // vertex array object
    unsigned vertexBuffer = 0;    // buffer object
    int vertextAttribute = -1, textureAttribute = -1;
    int textureUniformY = -1, textureUniformU = -1, textureUniformV = -1;
    unsigned id_y = 0, id_u = 0, id_v = 0;
    unsigned m_nVideoW = 0, m_nVideoH = 0;
    unsigned m_nViewW = 200, m_nViewH = 200;
    const std::uint8_t* m_pBufYuv420p = nullptr;
    unsigned defaultFBOName_ = 0;
    QuadVertices vertices_{};
};
