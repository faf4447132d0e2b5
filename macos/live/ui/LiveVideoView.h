#pragma once
// The live player's picture view: NV12 pictures in BT.601 video range, fitted inside the view
// with black bars, converted at the size they are shown (the sampling shader draws each shown
// pixel from the picture's planes; nothing is converted at the decoded size), and a word to its
// owner after each paint. Main thread only.

#include <functional>

#include "macos/live/ui/VideoSurfaceViews.h"

class LiveVideoView : public PlayESView {
    Q_OBJECT
  public:
    explicit LiveVideoView(QWidget* parent = nullptr);
    ~LiveVideoView() override;
    void setPainted(std::function<void()> painted) { painted_ = std::move(painted); }
    // The picture painted last (none before the first).
    std::shared_ptr<const NV12Frame> shownFrame() const { return shown_; }
    // Distinct pictures painted so far (a repaint of the same one is not counted).
    std::uint64_t picturesPainted() const { return picturesPainted_; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    std::function<void()> painted_;
    std::unique_ptr<NV12QuadRenderer> drawer_;
    std::uint64_t picturesPainted_ = 0;
};
