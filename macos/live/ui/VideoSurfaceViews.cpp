/*
 * Draws decoded I420 and NV12 pictures in OpenGL widgets and falls back to a QPainter drawing of a
 * CPU conversion. A present call only stores the frame as pending and asks for an update; the next
 * paint moves it into the kept picture, which later paints draw again. The two NV12 views share
 * the pending and shown frames, and a flag set by the latest present call picks the compute path
 * or the textured quad. GL objects are made in initializeGL and released in the destructors with
 * the context made current.
 */
#include "macos/live/ui/VideoSurfaceViews.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QPainter>

#include "macos/live/ui/GLShaders.h"
#include "macos/live/ui/NV12Surfaces.h"
#include "macos/live/ui/OpenGLRenderer.h"

QSurfaceFormat videoSurfaceFormat() {
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(24);
    format.setSwapInterval(1);
    return format;
}

namespace {
// The black fill comes first, so it forms the bars and is all that shows for a null image. With
// keepAspect, a 1920x1080 image in an 800x800 widget becomes 800x450 at y 175.
void paintFitted(QOpenGLWidget* widget, const QImage& image, bool keepAspect) {
    QPainter painter(widget);
    painter.fillRect(widget->rect(), Qt::black);
    if (image.isNull())
        return;
    QSize size = widget->size();
    if (keepAspect)
        size = image.size().scaled(size, Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(widget->rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
}  // namespace

VideoGLView::VideoGLView(QWidget* parent) : QOpenGLWidget(parent) {
    // Qt takes the format when it creates the context, so it has to be set before the widget is
    // first shown.
    setFormat(videoSurfaceFormat());
}

VideoGLView::~VideoGLView() {
    // The renderer is destroyed here by hand because its GL objects need the context current;
    // member destruction would come after doneCurrent.
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

void VideoGLView::initializeGL() {
    renderer_ = std::make_unique<OpenGLRenderer>();
    fallback_ = !renderer_->usable();
}

void VideoGLView::resizeGL(int w, int h) {
    if (renderer_) {
        // Qt passes logical sizes here while the renderer gets device pixels: 400x300 at a ratio
        // of 2 becomes 800x600.
        const qreal ratio = devicePixelRatioF();
        renderer_->resizeWithWidth(static_cast<unsigned>(w * ratio),
                                   static_cast<unsigned>(h * ratio));
    }
}

void VideoGLView::presentYUVData(const std::uint8_t* bytes, std::size_t size, double width,
                                 double height) {
    if (!bytes || width <= 0 || height <= 0)
        return;
    // The copy lets the caller reuse its buffer as soon as this returns. Rejected input leaves the
    // picture already shown in place.
    pending_.assign(bytes, bytes + size);
    pendingW_ = static_cast<unsigned>(width);
    pendingH_ = static_cast<unsigned>(height);
    update();
}

void VideoGLView::paintGL() {
    // Every paint draws the current picture again: the widget's framebuffer is not kept
    // between paints (a resize or a grab starts it afresh).
    if (!pending_.empty()) {
        // Swapping avoids a second copy of the frame, and the old buffer becomes the next pending
        // one. Empty pending_ means no new picture has come.
        current_.swap(pending_);
        pending_.clear();
        currentW_ = pendingW_;
        currentH_ = pendingH_;
        // Drops the cached conversion so the fallback below converts the new picture once and
        // reuses it for repaints.
        lastImage_ = QImage();
    }
    if (!fallback_) {
        if (current_.empty())
            renderer_->clearRenderBuffer();
        else
            renderer_->presentYUVData(current_.data(), current_.size(), currentW_, currentH_);
        return;
    }
    if (lastImage_.isNull() && !current_.empty())
        lastImage_ = i420ToImage(current_.data(), current_.size(), static_cast<int>(currentW_),
                                 static_cast<int>(currentH_));
    paintFitted(this, lastImage_, true);
}

PlayESView::PlayESView(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(videoSurfaceFormat());
}

PlayESView::~PlayESView() {
    makeCurrent();
    releaseGL();
    doneCurrent();
}

void PlayESView::releaseGL() {
    // Needs a current context. GL ignores the name 0, so this also works when no frame was ever
    // converted.
    if (QOpenGLFunctions_4_3_Core* gl = glFunctions43()) {
        gl->glDeleteFramebuffers(1, &outputFbo_);
        gl->glDeleteTextures(1, &output_);
    }
    output_ = outputFbo_ = 0;
    converter_.reset();
}

void PlayESView::initializeGL() {
    // The matrix is fixed here, so videoRange_ has to be set before the context is initialised.
    converter_ = std::make_unique<NV12ComputeConverter>(videoRange_ ? bt601VideoRangeMatrix()
                                                                    : nv12ConvertMatrix());
    fallback_ = !converter_->usable();
}

void PlayESView::renderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame) {
    if (!frame)
        return;
    pending_ = std::move(frame);
    // Sends the subclass's next paint back to the compute path, whichever path it used before.
    renderPath_ = false;
    update();
}

void PlayESView::paintFallback(const NV12Frame& frame) {
    paintFitted(this,
                nv12ToImage(frame, videoRange_ ? bt601VideoRangeMatrix() : nv12ConvertMatrix()),
                keepAspect_);
}

void PlayESView::paintGL() {
    // The move leaves pending_ null, and shown_ keeps the frame alive for repaints that bring no
    // new one.
    if (pending_)
        shown_ = std::move(pending_);
    if (!shown_ || !shown_->valid())
        return;
    const NV12Frame& frame = *shown_;
    QOpenGLFunctions_4_3_Core* gl = glFunctions43();
    if (fallback_ || !gl) {
        paintFallback(frame);
        return;
    }
    // Storage from glTexStorage2D cannot be resized, so a new frame size needs a new texture and
    // framebuffer. The kept size starts at 0x0, which makes the first sized frame allocate them.
    if (frame.width != outputW_ || frame.height != outputH_) {
        gl->glDeleteFramebuffers(1, &outputFbo_);
        gl->glDeleteTextures(1, &output_);
        gl->glGenTextures(1, &output_);
        gl->glBindTexture(GL_TEXTURE_2D, output_);
        gl->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, frame.width, frame.height);
        gl->glGenFramebuffers(1, &outputFbo_);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, outputFbo_);
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   output_, 0);
        outputW_ = frame.width;
        outputH_ = frame.height;
    }
    converter_->convert(frame, output_);
    // The kernel wrote row 0 at the texture's bottom; the blit turns it to the top.
    const qreal ratio = devicePixelRatioF();
    QRect target(0, 0, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    // A QOpenGLWidget draws into its own framebuffer object, so binding 0 would miss the widget.
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    if (keepAspect_) {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        QRect fitted(QPoint(0, 0),
                     QSize(outputW_, outputH_).scaled(target.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(target.center());
        target = fitted;
    }
    // Bound again because the binding above happens only when the size changes.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, outputFbo_);
    // The destination's y edges are given in reverse, which flips the picture. With keepAspect_, a
    // 640x480 frame in a 1280x720 target spans x 160 to 1120 and y from 720 down to 0.
    gl->glBlitFramebuffer(0, 0, outputW_, outputH_, target.left(), target.top() + target.height(),
                          target.left() + target.width(), target.top(), GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

MetalPlayview::MetalPlayview(QWidget* parent) : PlayESView(parent) {}

MetalPlayview::~MetalPlayview() {
    // This body runs before the base destructor, which makes the context current again for its own
    // objects.
    makeCurrent();
    quad_.reset();
    doneCurrent();
}

void MetalPlayview::initializeGL() {
    // Both paths are prepared because either present call may switch the path at any time.
    PlayESView::initializeGL();
    quad_ = std::make_unique<NV12QuadRenderer>();
}

void MetalPlayview::NewRenderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame) {
    // A null frame turns into an empty frame object, so pending_ is set and the next paint
    // replaces the old picture.
    pending_ = frame ? std::move(frame) : std::make_shared<const NV12Frame>();
    renderPath_ = true;
    update();
}

void MetalPlayview::paintGL() {
    if (!renderPath_) {
        PlayESView::paintGL();
        return;
    }
    if (pending_)
        shown_ = std::move(pending_);
    if (!shown_)
        return;
    if (!quad_ || !quad_->usable()) {
        // The flag is shared with the base class, so later compute-path paints use the CPU
        // conversion too.
        fallback_ = true;
        paintFallback(*shown_);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    quad_->draw(*shown_, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}
