// The OpenGL picture paths rendered into an offscreen framebuffer and read back against the
// CPU BT.601 conversion; the thread-group count, the vertex tables and the plane layouts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>

#include "macos/live/ui/GLShaders.h"
#include "macos/live/ui/LiveFrameSource.h"
#include "macos/live/ui/LiveVideoView.h"
#include "macos/live/ui/NV12Surfaces.h"
#include "macos/live/ui/OpenGLRenderer.h"
#include "macos/live/ui/VideoSurfaceViews.h"

namespace {

// A picture whose chroma changes only every 16 columns (eight colour bars) over a luma plane of
// noise, so every luma sample and every chroma step matters.
I420Frame barsFrame(int width, int height) {
    static const std::uint8_t kBars[8][2] = {{128, 128}, {16, 146}, {166, 16},  {54, 34},
                                             {202, 222}, {90, 240}, {240, 110}, {128, 128}};
    I420Frame f;
    f.width = width;
    f.height = height;
    f.strideY = width;
    f.strideU = f.strideV = width / 2;
    std::mt19937 random(7);
    f.y.resize(static_cast<std::size_t>(width) * height);
    for (auto& b : f.y)
        b = static_cast<std::uint8_t>(16 + random() % 220);
    f.u.resize(static_cast<std::size_t>(width / 2) * (height / 2));
    f.v.resize(f.u.size());
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            const auto& bar = kBars[(c / 8) % 8];
            f.u[static_cast<std::size_t>(r) * (width / 2) + c] = bar[0];
            f.v[static_cast<std::size_t>(r) * (width / 2) + c] = bar[1];
        }
    return f;
}

class GLFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        QSurfaceFormat format;
        format.setVersion(4, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        surface_.setFormat(format);
        surface_.create();
        context_.setFormat(format);
        ASSERT_TRUE(context_.create());
        ASSERT_TRUE(context_.makeCurrent(&surface_));
        gl_ = glFunctions43();
        ASSERT_NE(gl_, nullptr) << "no OpenGL 4.3 core context";
    }
    void TearDown() override {
        if (gl_) {
            gl_->glDeleteFramebuffers(1, &fbo_);
            gl_->glDeleteTextures(1, &target_);
        }
        context_.doneCurrent();
    }

    // An RGBA8 texture of width x height, bound as the draw and read framebuffer.
    void makeTarget(int width, int height) {
        gl_->glGenTextures(1, &target_);
        gl_->glBindTexture(GL_TEXTURE_2D, target_);
        gl_->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        gl_->glGenFramebuffers(1, &fbo_);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl_->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_,
                                    0);
        ASSERT_EQ(gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        width_ = width;
        height_ = height;
    }

    // The framebuffer's rows in memory order (row 0 first); `flip` turns OpenGL's bottom-up
    // rows into the picture's top-down order.
    QImage readBack(bool flip) {
        QImage image(width_, height_, QImage::Format_RGBA8888);
        gl_->glFinish();
        gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl_->glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return flip ? image.mirrored(false, true) : image;
    }

    // Largest difference of any channel over the pixels whose chroma does not straddle a bar
    // edge (linear chroma filtering blends those with the neighbouring bar).
    static int largestError(const QImage& got, const QImage& want, bool skipBarEdges) {
        int worst = 0;
        for (int r = 0; r < want.height(); ++r)
            for (int c = 0; c < want.width(); ++c) {
                if (skipBarEdges && (c % 16 == 0 || c % 16 == 15))
                    continue;
                const QRgb a = got.pixel(c, r), b = want.pixel(c, r);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        return worst;
    }

    QOffscreenSurface surface_;
    QOpenGLContext context_;
    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    GLuint fbo_ = 0, target_ = 0;
    int width_ = 0, height_ = 0;
};

TEST_F(GLFixture, I420RendererMatchesCpuConversion) {
    const I420Frame frame = barsFrame(128, 48);
    const auto bytes = frame.packed();
    makeTarget(frame.width, frame.height);
    OpenGLRenderer renderer;
    ASSERT_TRUE(renderer.usable());
    renderer.resizeWithWidth(128, 48);
    renderer.presentYUVData(bytes.data(), bytes.size(), 128, 48);
    const QImage want = i420ToImage(bytes.data(), bytes.size(), 128, 48);
    EXPECT_LE(largestError(readBack(true), want, true), 2);
    // Far from uniform: a renderer that ignored the chroma planes would fail above.
    EXPECT_NE(want.pixel(20, 5), want.pixel(40, 5));
}

TEST_F(GLFixture, I420RendererLetterboxesWidePictureInSquareView) {
    const I420Frame frame = barsFrame(128, 72);
    const auto bytes = frame.packed();
    makeTarget(64, 64);
    OpenGLRenderer renderer;
    renderer.resizeWithWidth(64, 64);
    renderer.presentYUVData(bytes.data(), bytes.size(), 128, 72);
    const QImage got = readBack(true);
    // 128 x 72 fitted into 64 x 64 is 64 x 36: black bars of 14 rows above and below.
    for (int row : {0, 12, 51, 63})
        EXPECT_EQ(got.pixel(30, row) & 0xFFFFFF, 0u) << row;
    for (int row : {16, 32, 47})
        EXPECT_NE(got.pixel(30, row) & 0xFFFFFF, 0u) << row;
    // A second picture of another size takes the new size for that draw.
    const I420Frame tall = barsFrame(32, 64);
    const auto tallBytes = tall.packed();
    renderer.presentYUVData(tallBytes.data(), tallBytes.size(), 32, 64);
    EXPECT_EQ(renderer.videoWidth(), 32u);
    const QImage second = readBack(true);
    EXPECT_EQ(second.pixel(4, 32) & 0xFFFFFF, 0u);   // side bar
    EXPECT_NE(second.pixel(32, 32) & 0xFFFFFF, 0u);  // picture
}

TEST_F(GLFixture, I420RendererRefusesShortOrOddFrames) {
    makeTarget(16, 16);
    OpenGLRenderer renderer;
    renderer.resizeWithWidth(16, 16);
    std::vector<std::uint8_t> bytes(16 * 16 * 3 / 2 - 1, 200);
    renderer.presentYUVData(bytes.data(), bytes.size(), 16, 16);
    renderer.presentYUVData(nullptr, 0, 16, 16);
    bytes.resize(15 * 16 * 3 / 2 + 10, 200);
    renderer.presentYUVData(bytes.data(), bytes.size(), 15, 16);
    EXPECT_EQ(renderer.videoWidth(), 0u);
    EXPECT_EQ(readBack(true).pixel(8, 8) & 0xFFFFFF, 0u);
}

TEST_F(GLFixture, NV12ComputeKernelMatchesCpuConversion) {
    const NV12Frame frame = i420ToNv12(barsFrame(120, 40));  // not a multiple of 16 high
    makeTarget(frame.width, frame.height);
    NV12ComputeConverter converter;
    ASSERT_TRUE(converter.usable());
    ASSERT_TRUE(converter.convert(frame, target_));
    EXPECT_EQ(converter.lastDispatch(), (ThreadgroupCount{8, 3, 1}));
    // The kernel writes picture row 0 into texture row 0.
    EXPECT_LE(largestError(readBack(false), nv12ToImage(frame), false), 2);
    EXPECT_FALSE(converter.convert(NV12Frame{}, target_));
}

TEST_F(GLFixture, NV12RenderPathMatchesCpuConversionAndClearsWithoutPicture) {
    const NV12Frame frame = i420ToNv12(barsFrame(96, 32));
    makeTarget(frame.width, frame.height);
    NV12QuadRenderer renderer;
    ASSERT_TRUE(renderer.usable());
    renderer.draw(frame, frame.width, frame.height);
    EXPECT_LE(largestError(readBack(true), nv12ToImage(frame), true), 2);
    renderer.draw(NV12Frame{}, frame.width, frame.height);
    const QRgb clear = readBack(true).pixel(10, 10);
    EXPECT_NEAR(qRed(clear), 128, 1);
    EXPECT_NEAR(qGreen(clear), 128, 1);
    EXPECT_EQ(qBlue(clear), 0);
}

// Raw bytes ffmpeg writes to its standard output for `args`; empty when it fails.
std::vector<std::uint8_t> ffmpegBytes(const std::string& args) {
    const std::string command = std::string(ZQ_FFMPEG) + " -v error -nostdin " + args + " -";
    std::vector<std::uint8_t> out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::uint8_t chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        if (::pclose(pipe) != 0)
            out.clear();
    }
    return out;
}

// A tightly packed NV12 picture from ffmpeg's raw output; invalid when the bytes do not fit.
NV12Frame nv12FromBytes(const std::vector<std::uint8_t>& bytes, int w, int h) {
    NV12Frame frame;
    if (bytes.size() != static_cast<std::size_t>(w) * h * 3 / 2)
        return frame;
    frame.width = w;
    frame.height = h;
    frame.strideY = frame.strideUV = w;
    frame.y.assign(bytes.begin(), bytes.begin() + w * h);
    frame.uv.assign(bytes.begin() + w * h, bytes.end());
    return frame;
}

// ffmpeg's own conversion of `source` to a shownW x shownH RGB24 picture: BT.601 video range
// to full range, area averaging.
std::vector<std::uint8_t> ffmpegShownRgb(const std::string& source, int shownW, int shownH) {
    return ffmpegBytes(
        source + "-vf scale=" + std::to_string(shownW) + ":" + std::to_string(shownH) +
        ":flags=area+accurate_rnd+full_chroma_int:in_range=tv:out_range=pc:in_color_matrix="
        "bt601,format=rgb24 -f rawvideo");
}

// How far the shownW x shownH picture drawn at column `left` of `got` is from `want` (RGB24):
// the mean difference per channel and its 99th percentile. The columns beside the picture are
// expected black.
struct Difference {
    double mean = 0;
    int p99 = 0;
};
Difference compareShown(const QImage& got, int left, const std::vector<std::uint8_t>& want,
                        int shownW, int shownH) {
    std::vector<int> diffs;
    for (int y = 0; y < shownH; ++y)
        for (int x = 0; x < shownW; ++x) {
            const QRgb p = got.pixel(x + left, y);
            const std::uint8_t* q = &want[(static_cast<std::size_t>(y) * shownW + x) * 3];
            for (int k = 0; k < 3; ++k)
                diffs.push_back(std::abs((k == 0   ? qRed(p)
                                          : k == 1 ? qGreen(p)
                                                   : qBlue(p)) -
                                         q[k]));
        }
    Difference d;
    d.mean = std::accumulate(diffs.begin(), diffs.end(), 0.0) / static_cast<double>(diffs.size());
    std::nth_element(diffs.begin(), diffs.begin() + diffs.size() * 99 / 100, diffs.end());
    d.p99 = diffs[diffs.size() * 99 / 100];
    for (int y : {0, shownH / 2, shownH - 1})
        for (int x : {0, left - 1, shownW + left, got.width() - 1})
            EXPECT_EQ(got.pixel(x, y) & 0xFFFFFF, 0u) << "bar at " << x << "," << y;
    return d;
}

// The live view's path draws each shown pixel from the picture's planes: a 1280 x 720 picture
// of ffmpeg's moving test source drawn at the shown size is compared with swscale's own
// conversion to that size (BT.601 video range, area averaging), and the same picture drawn at
// its own size with the CPU conversion. The view's black bars come from fitting a wider view.
TEST_F(GLFixture, ShownSizeDrawingMatchesSwscale) {
    const int w = 1280, h = 720;
    const std::string source = "-f lavfi -i testsrc2=size=1280x720:rate=25 -ss 0.4 -frames:v 1 ";
    const NV12Frame frame = nv12FromBytes(ffmpegBytes(source + "-pix_fmt nv12 -f rawvideo"), w, h);
    ASSERT_TRUE(frame.valid()) << "ffmpeg made no picture";
    NV12QuadRenderer renderer(bt601VideoRangeMatrix());
    ASSERT_TRUE(renderer.usable());

    struct Row {
        int shownW, shownH;
        double meanLimit;  // mean difference per channel
        int p99Limit;      // 99th percentile: sharp edges of the test source differ most
    } rows[] = {{320, 180, 1.0, 8}, {800, 450, 1.0, 8}, {1280, 720, 1.5, 28}};
    for (const Row& r : rows) {
        const auto want = ffmpegShownRgb(source, r.shownW, r.shownH);
        ASSERT_EQ(want.size(), static_cast<std::size_t>(r.shownW) * r.shownH * 3);
        // The view is wider than the picture's shape: bars left and right.
        const int viewW = r.shownW + 40;
        makeTarget(viewW, r.shownH);
        renderer.drawFitted(frame, viewW, r.shownH);
        const Difference d = compareShown(readBack(true), 20, want, r.shownW, r.shownH);
        EXPECT_LE(d.mean, r.meanLimit) << r.shownW << "x" << r.shownH;
        EXPECT_LE(d.p99, r.p99Limit) << r.shownW << "x" << r.shownH;
        std::printf("shown %dx%d: mean difference %.2f, 99th percentile %d\n", r.shownW, r.shownH,
                    d.mean, d.p99);
        gl_->glDeleteFramebuffers(1, &fbo_);
        gl_->glDeleteTextures(1, &target_);
        fbo_ = target_ = 0;
    }
}

TEST(VideoSurfaceTables, LumaTapFollowsTheShrink) {
    struct Row {
        int fw, fh, sw, sh;
        float x, y;
    } rows[] = {{1920, 1080, 1920, 1080, 0, 0},
                {1920, 1080, 3840, 2160, 0, 0},
                {1920, 1080, 800, 450, 0.25f / 800, 0.25f / 450},
                {1920, 1080, 1920, 540, 0, 0.25f / 540},
                {0, 1080, 10, 10, 0, 0}};
    for (const Row& r : rows) {
        const auto tap = lumaTapFor(r.fw, r.fh, r.sw, r.sh);
        EXPECT_FLOAT_EQ(tap[0], r.x) << r.fw << "->" << r.sw;
        EXPECT_FLOAT_EQ(tap[1], r.y) << r.fh << "->" << r.sh;
    }
}

TEST_F(GLFixture, BrokenShaderGivesZeroInsteadOfEndingTheProcess) {
    EXPECT_EQ(buildProgram(gl_, {{GL_FRAGMENT_SHADER, "#version 330 core\nnot glsl"}}), 0u);
    EXPECT_EQ(buildProgram(gl_, {{GL_VERTEX_SHADER,
                                  "#version 330 core\nvoid helper();\n"
                                  "void main() { helper(); }\n"}}),
              0u);  // compiles, fails to link
}

TEST(VideoSurfaceTables, DispatchCounts) {
    const struct {
        int w, h;
        ThreadgroupCount want;
    } rows[] = {{1920, 1080, {120, 68, 1}},
                {1080, 1920, {68, 120, 1}},
                {16, 16, {1, 1, 1}},
                {17, 1, {2, 1, 1}},
                {0, 1080, {0, 0, 0}}};
    for (const auto& row : rows)
        EXPECT_EQ(computeDispatchSize(row.w, row.h), row.want) << row.w << "x" << row.h;
}

TEST(VideoSurfaceTables, AspectFitVertices) {
    const struct {
        unsigned fw, fh, vw, vh;
        float w, h;
    } rows[] = {{1280, 720, 400, 400, 1.0f, 0.5625f},
                {720, 1280, 400, 400, 0.5625f, 1.0f},
                {1280, 720, 1280, 720, 1.0f, 1.0f},
                // A view width of 0 counts as 200 for the fit.
                {200, 100, 0, 400, 1.0f, 0.25f}};
    for (const auto& row : rows) {
        const QuadVertices v = aspectFitVertices(row.fw, row.fh, row.vw, row.vh);
        const QuadVertices want = {-row.w, -row.h, 0, 1, row.w, -row.h, 1, 1,
                                   -row.w, row.h,  0, 0, row.w, row.h,  1, 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(v[i], want[i]) << row.fw << " " << i;
    }
}

TEST(VideoSurfaceTables, RenderPathBuffersHaveTheirByteLayout) {
    const auto vertices = nv12QuadVertices();
    EXPECT_EQ(sizeof(vertices), 192u);
    const float corners[6][4] = {{1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0},
                                 {1, -1, 1, 1}, {-1, 1, 0, 0},  {1, 1, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vertices[i * 8 + 0], corners[i][0]);
        EXPECT_EQ(vertices[i * 8 + 1], corners[i][1]);
        EXPECT_EQ(vertices[i * 8 + 2], 0.0f);
        EXPECT_EQ(vertices[i * 8 + 3], 1.0f);
        EXPECT_EQ(vertices[i * 8 + 4], corners[i][2]);
        EXPECT_EQ(vertices[i * 8 + 5], corners[i][3]);
    }
    const auto m = nv12ConvertMatrix();
    EXPECT_EQ(sizeof(m), 64u);
    // Video black (16, 128, 128) is black within a level (the chroma offset is 0.5, not
    // 128/255); luma 235 keeps 219 levels above black.
    NV12Frame f;
    f.width = f.height = 2;
    f.strideY = f.strideUV = 2;
    f.y = {16, 16, 235, 235};
    f.uv = {128, 128};
    const QImage image = nv12ToImage(f);
    const QRgb black = image.pixel(0, 0), white = image.pixel(0, 1);
    EXPECT_LE(std::max({qRed(black), qGreen(black), qBlue(black)}), 1);
    EXPECT_EQ(qRed(white), 220);
    EXPECT_EQ(qGreen(white), 218);
}

TEST(VideoSurfaceTables, I420ToNV12ByteLayoutAt1080p) {
    I420Frame f;
    f.width = 1920;
    f.height = 1080;
    f.strideY = 1920 + 64;  // padded rows are dropped
    f.strideU = f.strideV = 960 + 32;
    f.y.resize(static_cast<std::size_t>(f.strideY) * 1080);
    f.u.resize(static_cast<std::size_t>(f.strideU) * 540);
    f.v.resize(f.u.size());
    for (int r = 0; r < 540; ++r)
        for (int c = 0; c < 960; ++c) {
            f.u[static_cast<std::size_t>(r) * f.strideU + c] = static_cast<std::uint8_t>(r + c);
            f.v[static_cast<std::size_t>(r) * f.strideV + c] = static_cast<std::uint8_t>(r * 3 + c);
        }
    f.y[static_cast<std::size_t>(1079) * f.strideY + 1919] = 77;
    f.generation = 9;
    const NV12Frame n = i420ToNv12(f);
    ASSERT_TRUE(n.valid());
    EXPECT_EQ(n.y.size(), 1920u * 1080u);
    EXPECT_EQ(n.uv.size(), 1920u * 540u);
    EXPECT_EQ(n.y.back(), 77);
    EXPECT_EQ(n.generation, 9u);
    for (auto [r, c] : {std::pair{0, 0}, {0, 959}, {539, 0}, {539, 959}, {270, 480}}) {
        const std::size_t at = static_cast<std::size_t>(r) * 1920 + 2 * c;
        EXPECT_EQ(n.uv[at], static_cast<std::uint8_t>(r + c));
        EXPECT_EQ(n.uv[at + 1], static_cast<std::uint8_t>(r * 3 + c));
    }
    // The contiguous I420 layout puts U at W x H and V at W x H x 5 / 4.
    const auto packed = f.packed();
    ASSERT_EQ(packed.size(), 1920u * 1080u * 3 / 2);
    EXPECT_EQ(packed[1920u * 1080u + 959], static_cast<std::uint8_t>(959));
    EXPECT_EQ(packed[1920u * 1080u * 5 / 4 + 960 + 1], static_cast<std::uint8_t>(3 + 1));
    I420Frame tooShort = f;
    tooShort.v.resize(10);
    EXPECT_FALSE(i420ToNv12(tooShort).valid());
}

// The widgets on screen: the picture grabbed from each widget's framebuffer, sampled at the
// middle of every colour bar against the CPU conversion.
void waitForPaint(QWidget& view) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    (void)view;
}

void expectBars(const QImage& got, const QImage& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (int bar = 0; bar < 8; ++bar)
        for (int row : {8, want.height() / 2, want.height() - 8}) {
            const int column = bar * 16 + 8;
            const QRgb a = got.pixel(column, row), b = want.pixel(column, row);
            EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))}),
                      2)
                << what << " bar " << bar << " row " << row;
        }
}

TEST(VideoSurfaceViews, ShowBarsOnScreen) {
    // Flat luma so the sampled pixel does not depend on the filtering of its neighbours.
    I420Frame frame = barsFrame(128, 64);
    std::fill(frame.y.begin(), frame.y.end(), 140);
    const auto bytes = frame.packed();
    const auto nv12 = std::make_shared<const NV12Frame>(i420ToNv12(frame));

    VideoGLView glView;
    glView.resize(128, 64);
    glView.show();
    glView.presentYUVData(bytes.data(), bytes.size(), 128, 64);
    waitForPaint(glView);
    EXPECT_FALSE(glView.paintsFallback());
    expectBars(glView.grabFramebuffer().convertToFormat(QImage::Format_RGB32),
               i420ToImage(bytes.data(), bytes.size(), 128, 64), "I420 view");

    MetalPlayview view;
    view.resize(128, 64);
    view.show();
    view.renderWithPixelBuffer(nv12);
    waitForPaint(view);
    EXPECT_FALSE(view.paintsFallback());
    expectBars(view.grabFramebuffer().convertToFormat(QImage::Format_RGB32), nv12ToImage(*nv12),
               "compute path");
    view.NewRenderWithPixelBuffer(nv12);
    waitForPaint(view);
    expectBars(view.grabFramebuffer().convertToFormat(QImage::Format_RGB32), nv12ToImage(*nv12),
               "render path");

    // Both surfaces of the live view show the same picture.
    for (LiveSurface surface : {LiveSurface::GL, LiveSurface::Raster}) {
        const char* what = surface == LiveSurface::GL ? "live view on GL" : "live view on raster";
        LiveVideoView live(nullptr, surface);
        live.resize(128, 64);
        live.show();
        live.renderWithPixelBuffer(nv12);
        waitForPaint(live);
        EXPECT_FALSE(live.paintsFallback()) << what;
        EXPECT_EQ(live.picturesPainted(), 1u) << what;
        const QImage got = surface == LiveSurface::GL
                               ? live.findChild<LiveGLView*>()->grabFramebuffer()
                               : live.grab().toImage();
        expectBars(got.convertToFormat(QImage::Format_RGB32),
                   nv12ToImage(*nv12, bt601VideoRangeMatrix()), what);
    }
}

// The raster live view on screen: ffmpeg's colour bars at 1280 x 720 shown in small views wider
// than the picture's shape, grabbed from the X server, against ffmpeg's own conversion to the
// fitted size; the bars left and right are black. A repaint of the same picture is not counted
// as a picture shown.
TEST(VideoSurfaceViews, RasterLiveViewMatchesFfmpegScaling) {
    const int w = 1280, h = 720;
    const std::string source = "-f lavfi -i smptehdbars=size=1280x720 -frames:v 1 ";
    const auto frame = std::make_shared<const NV12Frame>(
        nv12FromBytes(ffmpegBytes(source + "-pix_fmt nv12 -f rawvideo"), w, h));
    ASSERT_TRUE(frame->valid()) << "ffmpeg made no picture";

    struct Row {
        int shownW, shownH;
    } rows[] = {{320, 180}, {480, 270}, {640, 360}};
    for (const Row& r : rows) {
        const auto want = ffmpegShownRgb(source, r.shownW, r.shownH);
        ASSERT_EQ(want.size(), static_cast<std::size_t>(r.shownW) * r.shownH * 3);
        const int viewW = r.shownW + 40;
        QWidget window;
        window.resize(viewW, r.shownH);
        auto* live = new LiveVideoView(&window, LiveSurface::Raster);
        live->resize(viewW, r.shownH);
        window.show();
        live->renderWithPixelBuffer(frame);
        waitForPaint(*live);
        live->update();
        waitForPaint(*live);
        EXPECT_EQ(live->picturesPainted(), 1u);
        // A raster view keeps the window off OpenGL composition.
        ASSERT_NE(window.windowHandle(), nullptr);
        EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
        const QImage got = live->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), QSize(viewW, r.shownH));
        const Difference d = compareShown(got, 20, want, r.shownW, r.shownH);
        EXPECT_LE(d.mean, 1.5) << r.shownW << "x" << r.shownH;
        // Sharp chroma edges between the bars differ most at the smallest size.
        EXPECT_LE(d.p99, 24) << r.shownW << "x" << r.shownH;
        std::printf("raster shown %dx%d: mean difference %.2f, 99th percentile %d\n", r.shownW,
                    r.shownH, d.mean, d.p99);
    }
}

// A GL live view makes its window composed through OpenGL: the reason every live view of a
// window shares one surface.
TEST(VideoSurfaceViews, GLLiveViewTurnsItsWindowToOpenGL) {
    QWidget window;
    window.resize(200, 100);
    auto* live = new LiveVideoView(&window, LiveSurface::GL);
    live->resize(200, 100);
    window.show();
    waitForPaint(*live);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::OpenGLSurface);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
