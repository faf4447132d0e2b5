#pragma once
// A widget that plays a JSON (Lottie) vector animation, rendered by librlottie into QImage
// frames. Frames follow real time at the animation's frame rate times `speed`; when not
// looping, playback stops on the last frame and `finished` is emitted.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace rlottie {
class Animation;
}

namespace platform::ui {

class AnimationView : public QWidget {
    Q_OBJECT
  public:
    enum class ContentMode { AspectFit, AspectFill, ScaleToFill };

    explicit AnimationView(QWidget* parent = nullptr);
    ~AnimationView() override;

    // Each returns false and leaves the view empty when the animation cannot be read.
    bool loadJson(const std::string& json, const std::string& resourceDir = {});
    bool loadFile(const std::filesystem::path& file);
    // "<name>.json" from the resources folder: its "animations" folder, then its root.
    bool loadNamed(std::string_view name);
    bool isLoaded() const { return animation_ != nullptr; }

    void play();
    void pause();  // keeps the current frame
    void stop();   // back to the first frame
    bool isPlaying() const { return ticker_.isActive(); }

    void setLoop(bool loop) { loop_ = loop; }
    bool loop() const { return loop_; }
    // A positive factor on the animation's own frame rate; anything else is ignored.
    void setSpeed(double speed);
    double speed() const { return speed_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }

    size_t frameCount() const;
    double frameRate() const;
    QSize animationSize() const;
    size_t currentFrame() const { return frame_; }
    void setCurrentFrame(size_t frame);

    // One frame at exactly `size` (ARGB32, premultiplied); null when nothing is loaded.
    QImage renderFrame(size_t frame, QSize size, bool keepAspectRatio = true) const;

    QSize sizeHint() const override;

  signals:
    void finished();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void tick();
    void restartClock();
    double effectiveRate() const;
    int tickInterval() const;

    std::unique_ptr<rlottie::Animation> animation_;
    QTimer ticker_;
    QElapsedTimer elapsed_;
    size_t startFrame_ = 0;
    size_t frame_ = 0;
    bool loop_ = false;
    double speed_ = 1.0;
    ContentMode mode_ = ContentMode::AspectFit;
    // The last frame drawn, reused while neither frame nor size changes.
    mutable QImage cached_;
    mutable size_t cachedFrame_ = static_cast<size_t>(-1);
};

}  // namespace platform::ui
