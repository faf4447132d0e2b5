#pragma once
// The live player's picture view: NV12 pictures in BT.601 video range, fitted inside the view
// with black bars, converted at the size they are shown, and a word to its owner after each
// paint. Main thread only.
//
// Two surfaces draw the picture:
//  - raster: the view converts the picture with libswscale straight to the fitted size and
//    paints the image with QPainter. A window holding no OpenGL widget is composed by Qt's
//    raster backing store, without a GL context, which on a machine with software GL is far
//    cheaper than composing the whole window through GL on every picture.
//  - gl: a `LiveGLView` child fills the view; its sampling shader draws each shown pixel from
//    the picture's planes.
// `ZQ_LIVE_SURFACE` ("gl" or "raster") chooses; raster when unset. Every live view of a window
// must use the same surface: one OpenGL widget makes Qt compose the whole window through GL.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "macos/live/ui/VideoSurfaceViews.h"

struct SwsContext;
class LiveVideoView;

enum class LiveSurface { Raster, GL };
// `ZQ_LIVE_SURFACE`: "gl" gives GL, anything else raster.
LiveSurface liveSurfaceFromEnvironment();

// The NV12 picture converted (BT.601 video range to full-range RGB, area averaging) to a
// width x height RGB32 image; `context` keeps the converter between calls (free it with
// `freeShownImageContext`). A null image for an invalid picture or size.
QImage nv12ToShownImage(const NV12Frame& frame, int width, int height, SwsContext*& context);
void freeShownImageContext(SwsContext*& context);

// The GL surface of a `LiveVideoView`.
class LiveGLView : public PlayESView {
    Q_OBJECT
  public:
    explicit LiveGLView(LiveVideoView* owner);
    ~LiveGLView() override;
    std::shared_ptr<const NV12Frame> shownFrame() const { return shown_; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    LiveVideoView* owner_;
    std::unique_ptr<NV12QuadRenderer> drawer_;
};

class LiveVideoView : public QWidget {
    Q_OBJECT
  public:
    explicit LiveVideoView(QWidget* parent = nullptr,
                           LiveSurface surface = liveSurfaceFromEnvironment());
    ~LiveVideoView() override;

    LiveSurface surface() const { return surface_; }
    // Shows the picture at the next paint; a newer one replaces one not yet painted. A null
    // frame does nothing.
    void renderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame);
    void setPainted(std::function<void()> painted) { painted_ = std::move(painted); }
    // The picture painted last (none before the first).
    std::shared_ptr<const NV12Frame> shownFrame() const;
    // Distinct pictures painted so far (a repaint of the same one is not counted).
    std::uint64_t picturesPainted() const { return picturesPainted_; }
    // True once the GL surface painted through the CPU conversion.
    bool paintsFallback() const { return gl_ != nullptr && gl_->paintsFallback(); }

  signals:
    // After each paint of the view's picture.
    void pictureShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class LiveGLView;
    void afterPaint(bool fresh);

    const LiveSurface surface_;
    LiveGLView* gl_ = nullptr;
    std::function<void()> painted_;
    std::uint64_t picturesPainted_ = 0;
    // Raster surface.
    std::shared_ptr<const NV12Frame> pending_;
    std::shared_ptr<const NV12Frame> shown_;
    QImage image_;  // `shown_` at the fitted size, in device pixels
    SwsContext* sws_ = nullptr;
};
