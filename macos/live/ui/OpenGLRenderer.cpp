/*
 * Uploads the Y, U and V planes of a picture as three textures and draws them through a converting
 * fragment shader. The constructor builds the program, vertex array and textures once. After that,
 * presentYUVData() checks a picture and records its size, and rendeYUVData() clears, refits the
 * quad to the view, uploads the planes and draws. resizeWithWidth() only stores the view size and
 * clears, so a new fit shows with the next picture. Without a program, drawing ends at the clear;
 * i420ToImage() does the same conversion on the CPU and needs no context.
 */
#include "macos/live/ui/OpenGLRenderer.h"

#include <QOpenGLFunctions_4_3_Core>
#include <QtDebug>
#include <algorithm>

#include "macos/live/ui/GLShaders.h"

namespace {
// The inputs carry no layout locations, so initializeGL() looks them up by these names; renaming
// one here means renaming it there.
const char* const kVertexShader = R"(#version 330 core
in vec2 vertexIn;
in vec2 textureIn;
out vec2 textureOut;
void main() {
    gl_Position = vec4(vertexIn, 0.0, 1.0);
    textureOut = textureIn;
}
)";

// BT.601, video range (luma 16-235, chroma 16-240).
const char* const kFragmentShader = R"(#version 330 core
in vec2 textureOut;
out vec4 fragColor;
uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
void main() {
    float y = 1.164384 * (texture(tex_y, textureOut).r - 16.0 / 255.0);
    float u = texture(tex_u, textureOut).r - 128.0 / 255.0;
    float v = texture(tex_v, textureOut).r - 128.0 / 255.0;
    vec3 rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// Adding 0.5 turns the cast's truncation into rounding: 99.6 becomes 100.1 and then 100. The clamp
// must come before the cast, because converting an out-of-range float to an integer is undefined.
std::uint8_t clampByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}
}  // namespace

// Strip order is bottom left, bottom right, top left, top right. The v coordinate is 1 at the
// bottom because the first uploaded row lies at v = 0 and has to appear at the top.
QuadVertices fullViewportVertices() {
    return {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
}

// Takes the smaller of the two scales so that both sides fit, then expresses the result as a
// fraction of the view. A 1920 x 1080 picture in an 800 x 600 view gets s = 0.4167, w = 1 and h =
// 450 / 600 = 0.75, leaving bars of 75 pixels above and below. An empty picture would divide by
// zero, hence the full quad.
QuadVertices aspectFitVertices(unsigned frameW, unsigned frameH, unsigned viewW, unsigned viewH) {
    if (frameW == 0 || frameH == 0)
        return fullViewportVertices();
    const float vw = viewW ? static_cast<float>(viewW) : 200.0f;
    const float vh = viewH ? static_cast<float>(viewH) : 200.0f;
    const float s = std::min(vw / static_cast<float>(frameW), vh / static_cast<float>(frameH));
    const float w = static_cast<float>(frameW) * s / vw;
    const float h = static_cast<float>(frameH) * s / vh;
    return {-w, -h, 0, 1, w, -h, 1, 1, -w, h, 0, 0, w, h, 1, 0};
}

// Even sides are required because each chroma plane is exactly half as wide and half as high as
// the luma. A 4 x 2 picture has 8 luma bytes, then U at 8 and V at 10, 12 bytes in all.
QImage i420ToImage(const std::uint8_t* bytes, std::size_t size, int width, int height) {
    if (!bytes || width <= 0 || height <= 0 || width % 2 || height % 2)
        return {};
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    if (size < luma + luma / 2)
        return {};
    const std::uint8_t* u = bytes + luma;
    const std::uint8_t* v = bytes + luma * 5 / 4;
    QImage image(width, height, QImage::Format_RGB888);
    for (int r = 0; r < height; ++r) {
        // Rows are fetched one by one because QImage pads each scan line to a multiple of 4 bytes,
        // so rows of 3 x width bytes need not be contiguous.
        std::uint8_t* out = image.scanLine(r);
        for (int c = 0; c < width; ++c) {
            // Integer division gives the four pixels of a 2 x 2 block the same sample: at width 8,
            // row 3 and column 5 read index 1 * 4 + 2 = 6.
            const std::size_t ci = static_cast<std::size_t>(r / 2) * (width / 2) + c / 2;
            const float y = 1.164384f * (bytes[static_cast<std::size_t>(r) * width + c] - 16.0f);
            const float cb = u[ci] - 128.0f, cr = v[ci] - 128.0f;
            out[3 * c] = clampByte(y + 1.596027f * cr);
            out[3 * c + 1] = clampByte(y - 0.391762f * cb - 0.812968f * cr);
            out[3 * c + 2] = clampByte(y + 2.017232f * cb);
        }
    }
    return image;
}

// Without the 4.3 functions gl_ stays null and the program stays 0; the other methods test for
// this before they touch OpenGL.
OpenGLRenderer::OpenGLRenderer() : gl_(glFunctions43()) {
    if (!gl_) {
        qWarning("OpenGLRenderer: no OpenGL 4.3 core context");
        return;
    }
    qInfo("Render: %s; Version:%s", reinterpret_cast<const char*>(gl_->glGetString(GL_RENDERER)),
          reinterpret_cast<const char*>(gl_->glGetString(GL_VERSION)));
    initializeGL();
    clearRenderBuffer();
}

// The context has to be current here too. Names still 0 after a failed build are ignored by the
// glDelete calls for textures, buffers and vertex arrays.
OpenGLRenderer::~OpenGLRenderer() {
    if (!gl_)
        return;
    const GLuint textures[] = {id_y, id_u, id_v};
    gl_->glDeleteTextures(3, textures);
    gl_->glDeleteBuffers(1, &vertexBuffer);
    gl_->glDeleteVertexArrays(1, &m_vertexBuffer);
    if (m_program)
        gl_->glDeleteProgram(m_program);
}

bool OpenGLRenderer::prepareShaderProgram() {
    m_program = buildProgram(
        gl_, {{GL_VERTEX_SHADER, kVertexShader}, {GL_FRAGMENT_SHADER, kFragmentShader}},
        {{"fragColor", 0}});
    if (!m_program)
        return false;
    gl_->glUseProgram(m_program);
    return true;
}

// A failed build returns before any object is made, leaving the locations at -1 and the names at
// 0; usable() is then false and keeps rendeYUVData() from using them.
void OpenGLRenderer::initializeGL() {
    if (!prepareShaderProgram())
        return;
    textureUniformY = gl_->glGetUniformLocation(m_program, "tex_y");
    textureUniformU = gl_->glGetUniformLocation(m_program, "tex_u");
    textureUniformV = gl_->glGetUniformLocation(m_program, "tex_v");

    vertices_ = fullViewportVertices();
    gl_->glGenVertexArrays(1, &m_vertexBuffer);
    // The vertex array must be bound before the attribute setup, since it records the pointers
    // together with the buffer bound at that time. One vertex is 16 bytes: position at 0, texture
    // coordinates at 8.
    gl_->glBindVertexArray(m_vertexBuffer);
    gl_->glGenBuffers(1, &vertexBuffer);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(vertices_), vertices_.data(), GL_STATIC_DRAW);
    vertextAttribute = gl_->glGetAttribLocation(m_program, "vertexIn");
    textureAttribute = gl_->glGetAttribLocation(m_program, "textureIn");
    gl_->glEnableVertexAttribArray(vertextAttribute);
    gl_->glVertexAttribPointer(vertextAttribute, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl_->glEnableVertexAttribArray(textureAttribute);
    gl_->glVertexAttribPointer(textureAttribute, 2, GL_FLOAT, GL_FALSE, 16,
                               reinterpret_cast<const void*>(8));
    gl_->glBindVertexArray(0);

    for (GLuint* id : {&id_y, &id_u, &id_v}) {
        gl_->glGenTextures(1, id);
        gl_->glBindTexture(GL_TEXTURE_2D, *id);
        // The textures have no mipmaps, so the default minifying filter would leave them
        // incomplete and unsampleable.
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void OpenGLRenderer::resizeWithWidth(unsigned width, unsigned height) {
    if (gl_)
        gl_->glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    m_nViewW = width ? width : 200;
    m_nViewH = height ? height : 200;
    clearRenderBuffer();
}

void OpenGLRenderer::clearRenderBuffer() {
    if (!gl_)
        return;
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void OpenGLRenderer::presentYUVData(const std::uint8_t* bytes, std::size_t size, unsigned width,
                                    unsigned height) {
    std::lock_guard<std::mutex> guard(lock_);
    // Widening to size_t before multiplying keeps large sizes from wrapping in 32 bits. A refused
    // picture leaves the recorded size and the framebuffer as they were.
    const std::size_t needed = static_cast<std::size_t>(width) * height * 3 / 2;
    if (!bytes || width == 0 || height == 0 || width % 2 || height % 2 || size < needed) {
        qWarning("OpenGLRenderer: frame %ux%u with %zu bytes refused", width, height, size);
        return;
    }
    m_nVideoW = width;
    m_nVideoH = height;
    m_pBufYuv420p = bytes;
    // glTexImage2D has copied the bytes by the time it returns, so the caller's buffer is needed
    // only during this call.
    rendeYUVData(bytes);
    m_pBufYuv420p = nullptr;
}

void OpenGLRenderer::rendeYUVData(const std::uint8_t* bytes) {
    // The bars are simply what the quad leaves uncovered, so the clear has to precede the draw.
    clearRenderBuffer();
    if (!usable())
        return;
    const GLsizei w = static_cast<GLsizei>(m_nVideoW), h = static_cast<GLsizei>(m_nVideoH);
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    vertices_ = aspectFitVertices(m_nVideoW, m_nVideoH, m_nViewW, m_nViewH);

    gl_->glUseProgram(m_program);
    gl_->glBindVertexArray(m_vertexBuffer);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(vertices_), vertices_.data(), GL_STATIC_DRAW);

    // Rows are tightly packed. With the default alignment of 4, a 161-byte chroma row of a
    // 322-pixel-wide picture would be read as 164 bytes and the plane would shear.
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const struct {
        GLuint id;
        int uniform;
        GLsizei width, height;
        std::size_t offset;
    } planes[] = {{id_y, textureUniformY, w, h, 0},
                  {id_u, textureUniformU, w / 2, h / 2, luma},
                  {id_v, textureUniformV, w / 2, h / 2, luma * 5 / 4}};
    for (int unit = 0; unit < 3; ++unit) {
        gl_->glActiveTexture(GL_TEXTURE0 + unit);
        gl_->glBindTexture(GL_TEXTURE_2D, planes[unit].id);
        // Storage is specified anew for each picture, so a change of size needs no separate
        // handling.
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, planes[unit].width, planes[unit].height, 0,
                          GL_RED, GL_UNSIGNED_BYTE, bytes + planes[unit].offset);
        gl_->glUniform1i(planes[unit].uniform, unit);
    }
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glActiveTexture(GL_TEXTURE0);
}
