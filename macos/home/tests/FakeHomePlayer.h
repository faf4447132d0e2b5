/*
 * Lets tests drive the home window without a stream. Commands are appended to one list in the
 * order they come, so a test can check their sequence as well as their presence, while queries are
 * answered from public fields. The delegate is stored but gets no events from here; a test calls
 * the window's event methods itself.
 */
#pragma once
// A home player that records what the window asks of it: playing, recording and sound are
// flags the test sets; every call is logged by name.

#include <string>
#include <vector>

#include "macos/home/HomePlayer.h"
#include "macos/live/ui/ZQIndicatorView.h"

// The player's view: its status overlay covers it, as the program's player's does.
class FakePlayerView : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Direct children only, so the overlay's own parts keep the places it gives them.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->setGeometry(rect());
        }
    }
};

class FakeHomePlayer : public HomePlayer {
  public:
    // status_ takes view_ as its parent, so view_ has to stay declared first: members are
    // initialised in declaration order.
    explicit FakeHomePlayer(QWidget* parent)
        : view_(new FakePlayerView(parent)), status_(new ZQIndicatorView(view_)) {}

    QWidget* view() override { return view_; }
    void setDelegate(VideoPlayerDelegate* delegate) override { delegate_ = delegate; }
    ZQIndicatorView* StatusView() override { return status_; }
    bool isPlaying() const override { return playing; }
    void reSetPlayParam() override { log("reSetPlayParam"); }
    // Only logs; playing stays false until the test sets it.
    void playVideoWithCameraId(const std::string& id) override { log("play " + id); }
    void addNeededUI() override {}
    // Ends a recording without logging stopVideoRecording, so a test can tell whether the window
    // ended it properly beforehand.
    void PlayerStop() override {
        log("PlayerStop");
        playing = false;
        recording = false;
    }
    void clearPicture() override { log("clearPicture"); }
    void PlayerPause() override {
        log("PlayerPause");
        playing = false;
    }
    void Disable() override { log("Disable"); }
    void resetPlayerStatus() override { log("resetPlayerStatus"); }
    bool isPlayerAudioPlaying() const override { return audio; }
    void playAudio() override { audio = true; }
    void stopAudio() override { audio = false; }
    // The path is kept even when recordWorks is false and the start is refused.
    bool beginRecord(const std::string& path) override {
        log("beginRecord");
        recordPath = path;
        recording = recordWorks;
        return recordWorks;
    }
    // The recording is over whatever is answered; false stands for one that kept no file.
    bool stopVideoRecording() override {
        log("stopVideoRecording");
        recording = false;
        return recordKept;
    }
    bool isVideoRecording() const override { return recording; }
    void saveSnnapShotPath(const std::string& path, unsigned, unsigned) override {
        log("snapshot " + path);
    }
    // The arguments come height first, but the pair is stored width first.
    void resizeVideoViewHeight(int height, int width) override { fitted = {width, height}; }
    void videoShouldStopRender(bool stop) override { log(stop ? "render off" : "render on"); }
    void updateTrackingArea(QRect rect) override { tracking = rect; }

    void log(const std::string& call) { calls.push_back(call); }
    // Matches whole entries: "play" does not find "play c1".
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }

    bool playing = false;
    bool recording = false;
    bool recordKept = true;  // what stopping a recording answers
    bool recordWorks = true;
    bool audio = false;
    std::string recordPath;
    std::pair<int, int> fitted{0, 0};
    QRect tracking;
    std::vector<std::string> calls;
    VideoPlayerDelegate* delegate_ = nullptr;

  private:
    QWidget* view_;
    ZQIndicatorView* status_;
};
