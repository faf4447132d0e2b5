/*
 * Converts NV12 pictures to RGB in three ways: on the CPU, with a compute shader into a texture,
 * and with a fragment shader while drawing a quad. All three take the same 16-float matrix, whose
 * last column is an offset added before the multiplication. The two GL classes share the plane
 * upload, which reuses texture storage while the picture size holds. Their constructors build the
 * GL objects and their destructors delete them, so the context must be current for both as well as
 * for each conversion or draw.
 */
#include "macos/live/ui/NV12Surfaces.h"

#include <QOpenGLFunctions_4_3_Core>
#include <QtDebug>
#include <algorithm>

#include "macos/live/ui/GLShaders.h"

namespace {
// The kernel; its conversion (the converter's matrix and offset) comes in as uniforms.
const char* const kComputeShader = R"(#version 430 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform sampler2D lumaTexture;
layout(binding = 1) uniform sampler2D chromaTexture;
layout(rgba8, binding = 2) writeonly uniform image2D outTexture;
layout(location = 0) uniform mat3 m;
layout(location = 1) uniform vec3 offset;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(lumaTexture, 0);
    if (p.x >= size.x || p.y >= size.y) return;
    vec3 ycc = vec3(texelFetch(lumaTexture, p, 0).r, texelFetch(chromaTexture, p / 2, 0).rg)
             + offset;
    imageStore(outTexture, p, vec4(clamp(m * ycc, 0.0, 1.0), 1.0));
}
)";

// The two input locations must match the attribute indices that `NV12QuadRenderer` sets up. The
// quad is already in clip space, so it passes through unchanged.
const char* const kVertexShader = R"(#version 430 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 textureCoordinate;
out vec2 uv;
void main() {
    gl_Position = position;
    uv = textureCoordinate;
}
)";

// Under std140 each column of a mat3 takes 16 bytes, so `matrix` fills the first 48 bytes and
// `offset` starts at byte 48. This is why the 16-float array, with a spare fourth float per
// column, can be uploaded as it is.
const char* const kSamplingShader = R"(#version 430 core
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D lumaTexture;
layout(binding = 1) uniform sampler2D chromaTexture;
layout(std140, binding = 0) uniform ConvertMatrix {
    mat3 matrix;
    vec3 offset;
};
// A quarter of one drawn pixel's footprint on the luma plane (texture coordinates); zero when
// the picture is drawn at its own size or larger. A smaller picture averages four linear taps
// over the footprint instead of skipping luma samples.
layout(location = 0) uniform vec2 lumaTap;
void main() {
    float luma;
    if (lumaTap == vec2(0.0)) {
        luma = texture(lumaTexture, uv).r;
    } else {
        luma = 0.25 * (texture(lumaTexture, uv + vec2(-lumaTap.x, -lumaTap.y)).r +
                       texture(lumaTexture, uv + vec2(lumaTap.x, -lumaTap.y)).r +
                       texture(lumaTexture, uv + vec2(-lumaTap.x, lumaTap.y)).r +
                       texture(lumaTexture, uv + vec2(lumaTap.x, lumaTap.y)).r);
    }
    vec3 ycc = vec3(luma, texture(chromaTexture, uv).rg);
    fragColor = vec4(clamp(matrix * (ycc + offset), 0.0, 1.0), 1.0);
}
)";

// Adding 0.5 before the cast rounds to nearest: 0.5 becomes 128. Clamping comes before the cast
// because converting an out-of-range float to a byte is undefined; 1.2 gives 255 and a negative
// value 0.
std::uint8_t clampByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
}

// The new texture is left bound. The filter must not be a mipmap one, since only level 0 is ever
// loaded and GL's default minifying filter would make the texture incomplete. Clamping keeps
// linear sampling at an edge from mixing in the opposite edge.
GLuint makePlaneTexture(QOpenGLFunctions_4_3_Core* gl, GLint filter) {
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

// Loads `pixels` into the bound texture: storage is made only when the size changes, later
// pictures of the same size are written into it.
void loadPlane(QOpenGLFunctions_4_3_Core* gl, GLenum internal, GLenum format, int width, int height,
               int rowLength, const std::uint8_t* pixels, PlaneSize& made) {
    // The row length counts texels, not bytes, and lets GL skip the padding at the end of each
    // source row.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    if (made.width != width || made.height != height) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, format,
                         GL_UNSIGNED_BYTE, pixels);
        made = {width, height};
    } else {
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE,
                            pixels);
    }
}

// Loads plane 0 (one 8-bit channel) and plane 1 (two 8-bit channels) into the two textures,
// bound to units 0 and 1.
void uploadPlanes(QOpenGLFunctions_4_3_Core* gl, const NV12Frame& frame, GLuint luma, GLuint chroma,
                  PlaneSize made[2]) {
    // The default alignment of 4 would round row sizes up: a luma stride of 642 bytes would be
    // read as 644, shifting each row further than the one before.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, luma);
    loadPlane(gl, GL_R8, GL_RED, frame.width, frame.height, frame.strideY, frame.lumaData(),
              made[0]);
    gl->glActiveTexture(GL_TEXTURE1);
    gl->glBindTexture(GL_TEXTURE_2D, chroma);
    // One chroma texel is a two-byte Cb, Cr pair, so the byte stride is halved: 640 bytes are 320
    // texels.
    loadPlane(gl, GL_RG8, GL_RG, frame.chromaWidth(), frame.chromaHeight(), frame.strideUV / 2,
              frame.uv.data(), made[1]);
    // The row length is context state; left set, it would skew the next upload by any other code
    // using this context.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glActiveTexture(GL_TEXTURE0);
}
}  // namespace

// Rounds up so that a partial group still covers the right and bottom edges. The group side must
// agree with the shader's local size of 16: 1920 x 1080 then needs 120 x 68 groups, and the shader
// returns early for the 8 rows beyond the picture.
ThreadgroupCount computeDispatchSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    return {(static_cast<unsigned>(width) + kThreadgroupSide - 1) / kThreadgroupSide,
            (static_cast<unsigned>(height) + kThreadgroupSide - 1) / kThreadgroupSide, 1};
}

// Two triangles covering clip space, eight floats per vertex: a four-part position, a texture
// coordinate and two floats that no attribute reads. The bottom edge (y = -1) has v = 1 because
// the picture's first row, its top, is uploaded at v = 0.
std::array<float, 48> nv12QuadVertices() {
    return {1,  -1, 0, 1, 1, 1, 0, 0,  //
            -1, -1, 0, 1, 0, 1, 0, 0,  //
            -1, 1,  0, 1, 0, 0, 0, 0,  //
            1,  -1, 0, 1, 1, 1, 0, 0,  //
            -1, 1,  0, 1, 0, 0, 0, 0,  //
            1,  1,  0, 1, 1, 0, 0, 0};
}

// Stored by columns: the factors of Y, Cb and Cr for red, green and blue, then the offset added to
// the samples before they are multiplied. The fourth float of each column is only padding.
std::array<float, 16> nv12ConvertMatrix() {
    return {1.0f,
            1.0f,
            1.0f,
            0.0f,  //
            0.0f,
            -0.343f,
            1.765f,
            0.0f,  //
            1.4f,
            -0.711f,
            0.0f,
            0.0f,  //
            -16.0f / 255.0f,
            -0.5f,
            -0.5f,
            0.0f};
}

// Same layout as `nv12ConvertMatrix`. The luma factor is 255 / 219, which stretches video range to
// full range: Y = 16 gives 0 and Y = 235 gives (219 / 255) x 1.164384, or 1.
std::array<float, 16> bt601VideoRangeMatrix() {
    return {1.164384f,
            1.164384f,
            1.164384f,
            0.0f,  //
            0.0f,
            -0.391762f,
            2.017232f,
            0.0f,  //
            1.596027f,
            -0.812968f,
            0.0f,
            0.0f,  //
            -16.0f / 255.0f,
            -128.0f / 255.0f,
            -128.0f / 255.0f,
            0.0f};
}

QImage nv12ToImage(const NV12Frame& frame, const std::array<float, 16>& m) {
    if (!frame.valid())
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB888);
    for (int r = 0; r < frame.height; ++r) {
        std::uint8_t* out = image.scanLine(r);
        const std::uint8_t* y = frame.lumaData() + static_cast<std::size_t>(r) * frame.strideY;
        const std::uint8_t* uv = frame.uv.data() + static_cast<std::size_t>(r / 2) * frame.strideUV;
        for (int c = 0; c < frame.width; ++c) {
            // Each chroma pair serves a 2 x 2 block of pixels: row 5, column 7 reads chroma row 2,
            // bytes 6 and 7. The compute shader picks its chroma texel the same way, without
            // interpolation.
            const float ycc[3] = {y[c] / 255.0f + m[12], uv[2 * (c / 2)] / 255.0f + m[13],
                                  uv[2 * (c / 2) + 1] / 255.0f + m[14]};
            for (int k = 0; k < 3; ++k)
                out[3 * c + k] = clampByte(m[k] * ycc[0] + m[4 + k] * ycc[1] + m[8 + k] * ycc[2]);
        }
    }
    return image;
}

NV12ComputeConverter::NV12ComputeConverter(const std::array<float, 16>& matrix)
    : gl_(glFunctions43()), matrix_(matrix) {
    if (!gl_) {
        qWarning("NV12ComputeConverter: no OpenGL 4.3 core context");
        return;
    }
    // If the program cannot be built, the constructor stops before making textures and their names
    // are not generated.
    pipelineState_ = buildProgram(gl_, {{GL_COMPUTE_SHADER, kComputeShader}});
    if (!pipelineState_)
        return;
    // The kernel reads exact texels with `texelFetch`, so no filtering is wanted here.
    luma_ = makePlaneTexture(gl_, GL_NEAREST);
    chroma_ = makePlaneTexture(gl_, GL_NEAREST);
}

NV12ComputeConverter::~NV12ComputeConverter() {
    if (!gl_)
        return;
    // GL ignores the name 0 in these deletions, so a converter whose program failed to build needs
    // no special case.
    const GLuint textures[] = {luma_, chroma_};
    gl_->glDeleteTextures(2, textures);
    if (pipelineState_)
        gl_->glDeleteProgram(pipelineState_);
}

// `output` is bound as an rgba8 image, so the texture needs a compatible format, and it should be
// at least the picture's size because GL discards writes outside it. False means that nothing was
// written.
bool NV12ComputeConverter::convert(const NV12Frame& frame, unsigned output) {
    if (!usable() || !frame.valid() || output == 0)
        return false;
    uploadPlanes(gl_, frame, luma_, chroma_, planeSizes_);
    gl_->glUseProgram(pipelineState_);
    // Drops the padding float of each column (indices 3, 7 and 11), since a mat3 uniform is passed
    // as nine packed floats.
    const float columns[9] = {matrix_[0], matrix_[1], matrix_[2], matrix_[4], matrix_[5],
                              matrix_[6], matrix_[8], matrix_[9], matrix_[10]};
    gl_->glUniformMatrix3fv(0, 1, GL_FALSE, columns);
    gl_->glUniform3f(1, matrix_[12], matrix_[13], matrix_[14]);
    gl_->glBindImageTexture(2, output, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    lastDispatch_ = computeDispatchSize(frame.width, frame.height);
    gl_->glDispatchCompute(lastDispatch_.x, lastDispatch_.y, lastDispatch_.z);
    // Whoever reads the output next (a blit, a read-back, a sampler) sees the writes.
    gl_->glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                         GL_TEXTURE_UPDATE_BARRIER_BIT | GL_PIXEL_BUFFER_BARRIER_BIT);
    gl_->glBindImageTexture(2, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    gl_->glUseProgram(0);
    return true;
}

// Gives the offsets for the sampling shader's four luma taps, a quarter of a shown pixel each way.
// For 1920 x 1080 shown at 640 x 360 the horizontal tap is 0.25 / 640, which is 0.75 of a luma
// texel, so the taps spread over the three texels that one shown pixel covers.
std::array<float, 2> lumaTapFor(int frameW, int frameH, int shownW, int shownH) {
    if (frameW <= 0 || frameH <= 0 || shownW <= 0 || shownH <= 0 ||
        (shownW >= frameW && shownH >= frameH))
        return {0.0f, 0.0f};
    // One shown pixel covers frame / shown texels, i.e. 1 / shown in texture coordinates.
    const auto tap = [](int frame, int shown) {
        // Each axis is decided alone: a picture shrunk only in width gets a zero vertical tap, and
        // its taps then differ only horizontally.
        return shown >= frame ? 0.0f : 0.25f / static_cast<float>(shown);
    };
    return {tap(frameW, shownW), tap(frameH, shownH)};
}

NV12QuadRenderer::NV12QuadRenderer(const std::array<float, 16>& matrix) : gl_(glFunctions43()) {
    if (!gl_) {
        qWarning("NV12QuadRenderer: no OpenGL 4.3 core context");
        return;
    }
    renderPipelineState_ = buildProgram(
        gl_, {{GL_VERTEX_SHADER, kVertexShader}, {GL_FRAGMENT_SHADER, kSamplingShader}});
    if (!renderPipelineState_)
        return;
    const auto vertices = nv12QuadVertices();
    gl_->glGenVertexArrays(1, &vertexArray_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glGenBuffers(1, &vertices_);
    // The buffer has to be bound before the attribute pointers are set, because each pointer
    // records the buffer bound at that moment into the vertex array.
    gl_->glBindBuffer(GL_ARRAY_BUFFER, vertices_);
    gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices.data(), GL_STATIC_DRAW);
    gl_->glEnableVertexAttribArray(0);
    // 32 bytes is one vertex of eight floats; the texture coordinate starts after the four
    // position floats, at byte 16.
    gl_->glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    gl_->glEnableVertexAttribArray(1);
    gl_->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
    gl_->glBindVertexArray(0);
    gl_->glGenBuffers(1, &convertMatrix_);
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, convertMatrix_);
    gl_->glBufferData(GL_UNIFORM_BUFFER, sizeof(matrix), matrix.data(), GL_STATIC_DRAW);
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Linear filtering smooths the half-size chroma and lets each luma tap blend neighbouring
    // texels.
    luma_ = makePlaneTexture(gl_, GL_LINEAR);
    chroma_ = makePlaneTexture(gl_, GL_LINEAR);
}

NV12QuadRenderer::~NV12QuadRenderer() {
    if (!gl_)
        return;
    const GLuint textures[] = {luma_, chroma_};
    gl_->glDeleteTextures(2, textures);
    const GLuint buffers[] = {vertices_, convertMatrix_};
    gl_->glDeleteBuffers(2, buffers);
    gl_->glDeleteVertexArrays(1, &vertexArray_);
    if (renderPipelineState_)
        gl_->glDeleteProgram(renderPipelineState_);
}

// Stretches the picture over the whole view without keeping its shape. The clear colour remains
// visible when the picture is invalid.
void NV12QuadRenderer::draw(const NV12Frame& frame, int viewW, int viewH) {
    if (!gl_)
        return;
    // GL rejects a negative viewport size with an error, hence the lower bound of 0.
    gl_->glViewport(0, 0, std::max(viewW, 0), std::max(viewH, 0));
    gl_->glClearColor(0.5f, 0.5f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    drawPicture(frame, 0, 0, viewW, viewH);
}

void NV12QuadRenderer::drawFitted(const NV12Frame& frame, int viewW, int viewH) {
    if (!gl_)
        return;
    gl_->glViewport(0, 0, std::max(viewW, 0), std::max(viewH, 0));
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    // The check comes after the clear, so an invalid picture leaves a black view rather than old
    // content, and before the divisions by the picture's size.
    if (!frame.valid() || viewW <= 0 || viewH <= 0)
        return;
    // The largest rectangle of the picture's shape inside the view, centred.
    const double scale = std::min(static_cast<double>(viewW) / frame.width,
                                  static_cast<double>(viewH) / frame.height);
    // Rounded to nearest but at least 1, so a very flat picture does not vanish. For 1920 x 1080
    // in a 1280 x 1024 view the scale is 2 / 3, giving 1280 x 720 placed at (0, 152).
    const int w = std::max(1, static_cast<int>(frame.width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(frame.height * scale + 0.5));
    drawPicture(frame, (viewW - w) / 2, (viewH - h) / 2, w, h);
}

// Does not clear; `draw` and `drawFitted` do so first. The quad fills clip space, so the viewport
// alone decides where the picture lands and how large it is.
void NV12QuadRenderer::drawPicture(const NV12Frame& frame, int x, int y, int w, int h) {
    if (!usable() || !frame.valid() || w <= 0 || h <= 0)
        return;
    gl_->glViewport(x, y, w, h);
    uploadPlanes(gl_, frame, luma_, chroma_, planeSizes_);
    gl_->glUseProgram(renderPipelineState_);
    // Uses the drawn size, not the view's, because the bars take no part in the shrinking.
    const auto tap = lumaTapFor(frame.width, frame.height, w, h);
    gl_->glUniform2f(0, tap[0], tap[1]);
    gl_->glBindVertexArray(vertexArray_);
    // Binding point 0 is the one the fragment shader names for its `ConvertMatrix` block.
    gl_->glBindBufferBase(GL_UNIFORM_BUFFER, 0, convertMatrix_);
    gl_->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(numVertices()));
    gl_->glBindVertexArray(0);
    gl_->glUseProgram(0);
}
