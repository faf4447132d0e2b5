#pragma once
// The picture of a libVLC player, drawn as the widget's own content: black until the first
// picture, then the newest one scaled to fit with its shape kept, on black bars. It is no
// native window, so it sits beside OpenGL surfaces in one top-level window like any widget.
// Hand sink() to the player (VLCMediaPlayer::setPictureSink) before it plays.

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/ui/VLCPictureSink.h"

class VLCVideoView : public QWidget {
    Q_OBJECT
  public:
    explicit VLCVideoView(QWidget* parent = nullptr);
    ~VLCVideoView() override;

    const std::shared_ptr<VLCPictureSink>& sink() const { return sink_; }
    // Whether a picture is shown, and that picture.
    bool hasPicture() const { return !sink_->picture().isNull(); }
    QImage picture() const { return sink_->picture(); }
    // Forgets the picture shown (black until the next one).
    void clear() { sink_->clear(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::shared_ptr<VLCPictureSink> sink_;
};
