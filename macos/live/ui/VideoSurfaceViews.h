#pragma once
// Widgets showing decoded pictures through the OpenGL paths (OpenGL 4.3 core):
//  - `VideoGLView`: I420 through `OpenGLRenderer`, aspect-fitted with black bars.
//  - `PlayESView`: NV12 through the compute kernel, scaled to fill the widget.
//  - `MetalPlayview`: `PlayESView` plus the render path (`NewRenderWithPixelBuffer`).
// A picture handed in waits in a one-slot mailbox until the next paint; a newer one replaces
// it. When the context or a shader cannot be had, the widgets paint the CPU conversion instead.
// Main thread only.

#include <QImage>
#include <QOpenGLWidget>
#include <memory>
#include <vector>

#include "macos/live/ui/LiveFrameSource.h"

class NV12ComputeConverter;
class NV12QuadRenderer;
class OpenGLRenderer;

// OpenGL 4.3 core, double buffered, 24-bit depth.
QSurfaceFormat videoSurfaceFormat();

class VideoGLView : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit VideoGLView(QWidget* parent = nullptr);
    ~VideoGLView() override;

    // Shows the contiguous I420 frame (W x H x 3 / 2 bytes) at the next paint.
    void presentYUVData(const std::uint8_t* bytes, std::size_t size, double width, double height);
    // True once painting went through the CPU conversion.
    bool paintsFallback() const { return fallback_; }

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

  private:
    std::unique_ptr<OpenGLRenderer> renderer_;
    std::vector<std::uint8_t> pending_;
    unsigned pendingW_ = 0, pendingH_ = 0;
    std::vector<std::uint8_t> current_;
    unsigned currentW_ = 0, currentH_ = 0;
    QImage lastImage_;
    bool fallback_ = false;
};

class PlayESView : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit PlayESView(QWidget* parent = nullptr);
    ~PlayESView() override;

    // Compute path. A null frame does nothing.
    void renderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame);
    bool paintsFallback() const { return fallback_; }

  protected:
    void initializeGL() override;
    void paintGL() override;
    void paintFallback(const NV12Frame& frame);

    std::shared_ptr<const NV12Frame> pending_;
    std::shared_ptr<const NV12Frame> shown_;
    // Fit the picture inside the widget with black bars instead of filling it.
    bool keepAspect_ = false;
    // Show the picture in BT.601 video range (the live player) instead of the render path's
    // conversion.
    bool videoRange_ = false;
    bool renderPath_ = false;
    bool fallback_ = false;

  private:
    void releaseGL();
    std::unique_ptr<NV12ComputeConverter> converter_;
    unsigned output_ = 0, outputFbo_ = 0;
    int outputW_ = 0, outputH_ = 0;

    friend class MetalPlayview;
};

class MetalPlayview : public PlayESView {
    Q_OBJECT
  public:
    explicit MetalPlayview(QWidget* parent = nullptr);
    ~MetalPlayview() override;

    // Render path: the textured quad with the conversion buffer. A null frame clears to the
    // render path's clear colour.
    void NewRenderWithPixelBuffer(std::shared_ptr<const NV12Frame> frame);

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    std::unique_ptr<NV12QuadRenderer> quad_;
};
