#pragma once
// The live player's picture view: NV12 pictures through the compute path, fitted inside the view
// with black bars, and a word to its owner after each paint (the player's mailbox lets the next
// picture in then). Main thread only.

#include <functional>

#include "macos/live/ui/VideoSurfaceViews.h"

class LiveVideoView : public PlayESView {
    Q_OBJECT
  public:
    explicit LiveVideoView(QWidget* parent = nullptr);
    void setPainted(std::function<void()> painted) { painted_ = std::move(painted); }
    // The picture painted last (none before the first).
    std::shared_ptr<const NV12Frame> shownFrame() const { return shown_; }

  protected:
    void paintGL() override;

  private:
    std::function<void()> painted_;
};
