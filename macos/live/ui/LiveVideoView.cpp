/*
 * Shows the latest NV12 picture fitted inside a Qt widget, either converted by libswscale and
 * painted with QPainter or drawn by an OpenGL child widget. A picture handed in waits as pending
 * until the next paint, which moves it to shown; later repaints draw the shown one again. Both
 * paths end their paint in `afterPaint`, which counts new pictures and informs the owner. The
 * raster path keeps its converter and its last converted image between paints.
 */
#include "macos/live/ui/LiveVideoView.h"

#include <QPainter>
#include <QResizeEvent>
#include <cstdlib>
#include <cstring>

#include "macos/live/ui/NV12Surfaces.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// The comparison is exact and case-sensitive, so "GL" in capitals gives raster.
LiveSurface liveSurfaceFromEnvironment() {
    const char* value = std::getenv("ZQ_LIVE_SURFACE");
    return value != nullptr && std::strcmp(value, "gl") == 0 ? LiveSurface::GL
                                                             : LiveSurface::Raster;
}

QImage nv12ToShownImage(const NV12Frame& frame, int width, int height, SwsContext*& context) {
    if (!frame.valid() || width <= 0 || height <= 0)
        return {};
    // RGB32 is 0xffRRGGBB in native order: B, G, R, A bytes on a little-endian machine.
    const AVPixelFormat out = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    SwsContext* const previous = context;
    // The converter is kept while the sizes stay the same; when one changes, swscale frees the old
    // context and returns one for the new sizes, so the caller's pointer must be replaced by the
    // result.
    context = sws_getCachedContext(context, frame.width, frame.height, AV_PIX_FMT_NV12, width,
                                   height, out, SWS_AREA, nullptr, nullptr, nullptr);
    if (context == nullptr)
        return {};
    if (context != previous) {
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // Video range in, full range out, brightness, contrast and saturation untouched.
        sws_setColorspaceDetails(context, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::uint8_t* source[4] = {frame.lumaData(), frame.uv.data(), nullptr, nullptr};
    const int sourceStride[4] = {frame.strideY, frame.strideUV, 0, 0};
    std::uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // swscale returns the number of rows it wrote; anything short of the full height would leave
    // part of the image unset, so it counts as a failure.
    if (sws_scale(context, source, sourceStride, 0, frame.height, target, targetStride) != height)
        return {};
    return image;
}

// Freeing a null context does nothing, so a view that never converted a picture can call this too.
// The reset to null lets a later conversion start afresh.
void freeShownImageContext(SwsContext*& context) {
    sws_freeContext(context);
    context = nullptr;
}

LiveGLView::LiveGLView(LiveVideoView* owner) : PlayESView(owner), owner_(owner) {
    keepAspect_ = true;
    videoRange_ = true;
    // The owner takes the pointer: its event filters see the view's mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LiveGLView::~LiveGLView() {
    // The renderer deletes its GL objects in its destructor, which needs this widget's context
    // current. Left to the member's own destruction, that would happen after `doneCurrent`.
    makeCurrent();
    drawer_.reset();
    doneCurrent();
}

void LiveGLView::initializeGL() {
    drawer_ = std::make_unique<NV12QuadRenderer>(bt601VideoRangeMatrix());
    fallback_ = !drawer_->usable();
}

void LiveGLView::paintGL() {
    // Moving `pending_` out leaves it null, so a repaint without a new picture draws `shown_`
    // again and is not counted as fresh.
    const bool fresh = pending_ != nullptr;
    if (fresh)
        shown_ = std::move(pending_);
    const bool drawn = shown_ && shown_->valid();
    if (drawn) {
        if (fallback_) {
            paintFallback(*shown_);
        } else {
            // The widget's size is in logical pixels but GL draws in device pixels: 640 x 360 at a
            // ratio of 2 is drawn at 1280 x 720.
            const qreal ratio = devicePixelRatioF();
            drawer_->drawFitted(*shown_, static_cast<int>(width() * ratio),
                                static_cast<int>(height() * ratio));
        }
    }
    owner_->afterPaint(fresh && drawn);
}

LiveVideoView::LiveVideoView(QWidget* parent, LiveSurface surface)
    : QWidget(parent), surface_(surface) {
    // `gl_` stays null on the raster surface; the other methods test that pointer, not `surface_`,
    // to choose their path.
    if (surface_ == LiveSurface::GL) {
        gl_ = new LiveGLView(this);
        gl_->setMouseTracking(true);
    } else {
        // Every pixel is painted (picture and bars): nothing behind needs painting first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

LiveVideoView::~LiveVideoView() {
    freeShownImageContext(sws_);
}

void LiveVideoView::renderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame) {
    if (!frame)
        return;
    if (gl_ != nullptr) {
        gl_->renderWithPixelBuffer(std::move(frame));
        return;
    }
    // `update` only schedules a paint, so several pictures arriving before it cost a single
    // conversion, that of the last one.
    pending_ = std::move(frame);
    update();
}

std::shared_ptr<const NV12Frame> LiveVideoView::shownFrame() const {
    return gl_ != nullptr ? gl_->shownFrame() : shown_;
}

// The count is raised before the callback and the signal, so both see the new value. They also run
// after a paint that had no picture to draw.
void LiveVideoView::afterPaint(bool fresh) {
    if (fresh)
        ++picturesPainted_;
    if (painted_)
        painted_();
    emit pictureShown();
}

void LiveVideoView::resizeEvent(QResizeEvent* event) {
    if (gl_ != nullptr)
        gl_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void LiveVideoView::paintEvent(QPaintEvent*) {
    // On the GL surface the child draws the picture and calls `afterPaint` itself; going on here
    // would report the paint twice.
    if (gl_ != nullptr)
        return;
    const bool fresh = pending_ != nullptr;
    if (fresh)
        shown_ = std::move(pending_);
    QPainter painter(this);
    const bool drawn = shown_ && shown_->valid();
    QRect fitted;
    if (drawn) {
        // A 1920 x 1080 picture in an 800 x 600 view is fitted to 800 x 450, with 75 rows of bar
        // above and below.
        fitted = QRect(QPoint(0, 0),
                       QSize(shown_->width, shown_->height).scaled(size(), Qt::KeepAspectRatio));
        fitted.moveCenter(rect().center());
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(static_cast<int>(fitted.width() * ratio),
                           static_cast<int>(fitted.height() * ratio));
        // Conversion is the costly step, so a plain repaint reuses `image_`. A failed conversion
        // leaves a null image, whose size differs from the wanted one, so the next paint tries
        // again.
        if (fresh || image_.size() != pixels) {
            image_ = nv12ToShownImage(*shown_, pixels.width(), pixels.height(), sws_);
            image_.setDevicePixelRatio(ratio);
        }
    }
    // Black bars around the picture (the whole view without one).
    const QRegion bars =
        drawn && !image_.isNull() ? QRegion(rect()).subtracted(fitted) : QRegion(rect());
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    if (drawn && !image_.isNull())
        painter.drawImage(fitted.topLeft(), image_);
    afterPaint(fresh && drawn);
}
