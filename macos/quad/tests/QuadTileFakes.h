#pragma once
// Stand-ins for what a quad tile uses below it: a player that plays when the test says its
// first frame came, and cameras whose records, states and connections the test sets. Both
// record what the tile asked of them. Plus the test program's environment: the offscreen
// application, the program's resources and a manual clock for the main queue.

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/quad/QuadTileLinks.h"
#include "platform/dispatch/Clock.h"

class FakeTilePlayer : public QuadTilePlayer {
  public:
    FakeTilePlayer() : view_(new QWidget) {}
    ~FakeTilePlayer() override {
        if (view_ && !view_->parent())
            delete view_.data();
    }

    QWidget* view() override { return view_; }
    void setDelegate(VideoPlayerDelegate* delegate) override { delegate_ = delegate; }
    bool isPlaying() const override { return playing; }
    void PlayerStop() override {
        calls.push_back("PlayerStop");
        stopLive();
    }
    void reSetPlayParam() override {
        calls.push_back("reSetPlayParam");
        stopLive();
    }
    void playVideoWithCameraId(const std::string& id) override {
        calls.push_back("play " + id);
        liveCamera = id;
    }
    void playAudio() override {
        calls.push_back("playAudio");
        if (playing)
            audio = true;
    }
    void stopAudio() override {
        calls.push_back("stopAudio");
        audio = false;
    }
    void updateTrackingArea(QRect rect) override { tracking = rect; }
    void resizeVideoViewHeight(int width, int height) override { resized = {width, height}; }
    void videoShouldStopRender(bool stop) override { renderStops.push_back(stop); }
    void showStatus(std::int32_t status, const std::string& msg) override {
        this->status = status;
        statusText = msg;
    }
    void setStatusRetry(std::function<void()> retry) override { this->retry = std::move(retry); }

    // The stream's first frame (the real player reports it from its render thread).
    void firstFrame() {
        playing = true;
        status = 0;
        statusText.clear();
        if (delegate_)
            delegate_->VideoPlayerEventVideoStart();
    }
    VideoPlayerDelegate* delegate() const { return delegate_; }
    // The calls since the last look, then forgets them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    bool playing = false;
    bool audio = false;
    std::string liveCamera;
    std::int32_t status = 0;
    std::string statusText;
    std::function<void()> retry;
    QRect tracking;
    std::pair<int, int> resized{0, 0};
    std::vector<bool> renderStops;
    std::vector<std::string> calls;

  private:
    void stopLive() {
        playing = false;
        audio = false;
    }
    QPointer<QWidget> view_;
    VideoPlayerDelegate* delegate_ = nullptr;
};

struct FakeCamera {
    std::string name;
    bool loaded = true;
    std::int64_t onlineState = 2;  // CameraIsOnline
    std::int64_t cloudStatus = 2;  // cameraIsOnline
    bool shareWithdrawn = false;
    bool battery = false;
    std::optional<std::string> ptz;
    std::optional<std::string> defaultQuality = std::string("2");
    std::optional<std::string> savedQuality;
    std::optional<int> connection = 2;  // the record's status; none: no record
    bool relay = false;
};

class FakeTileCameras : public QuadTileCameras {
  public:
    std::map<std::string, FakeCamera> cameras;
    std::vector<std::string> requests;  // "connect A", "wake A", "disConnect A", "quality A 1"
    std::vector<std::string> huds;

    FakeCamera& operator[](const std::string& id) { return cameras[id]; }

    std::string displayName(const std::string& did) override { return cam(did).name; }
    bool shareWithdrawn(const std::string& did) override { return cam(did).shareWithdrawn; }
    std::int64_t cameraStatusIsOK(const std::string& did) override { return cam(did).loaded; }
    std::int64_t CameraIsOnline(const std::string& did) override { return cam(did).onlineState; }
    std::int64_t cameraIsOnline(const std::string& did) override { return cam(did).cloudStatus; }
    std::optional<std::string> getDefaultCameraReslutionNum(const std::string& did) override {
        return cam(did).defaultQuality;
    }
    std::optional<std::string> cameraIsSupportPtz(const std::string& did) override {
        return cam(did).ptz;
    }
    bool isBatteryCamera(const std::string& did) override { return cam(did).battery; }
    std::optional<std::string> readResolutionWithDid(const std::string& did) override {
        return cam(did).savedQuality;
    }
    void updateResolution(const std::string& quality, const std::string& did) override {
        cam(did).savedQuality = quality;
    }
    std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& did) override {
        const FakeCamera& c = cam(did);
        if (!c.connection)
            return std::nullopt;
        CameraConnectionModel record;
        record.cameraID = did;
        record.status = *c.connection;
        record.isRelayType = c.relay;
        return record;
    }
    void disConnect(const std::string& did) override {
        requests.push_back("disConnect " + did);
        if (cam(did).connection)
            cam(did).connection = 5;
    }
    void connect(const std::string& did) override { requests.push_back("connect " + did); }
    void wakeAndConnect(const std::string& did) override { requests.push_back("wake " + did); }
    void changeResolution(const std::string& did, const std::string& quality) override {
        requests.push_back("quality " + did + " " + quality);
    }
    void showHud(QWidget*, const std::string& message) override { huds.push_back(message); }

  private:
    FakeCamera& cam(const std::string& did) { return cameras[did]; }
};

// The manual clock of the test program; the main queue's delays follow it.
platform::ManualClock& quadClock();
// A click of the user on `button`: the pointer enters it, presses and releases; then the
// main queue runs (a button sends its action one turn later).
void clickButton(QWidget* button);
// Runs the main queue until it is empty.
void drainAll();
// Moves the clock on by `total` in steps of `step`, running what falls due after each.
void advance(std::chrono::milliseconds total,
             std::chrono::milliseconds step = std::chrono::milliseconds(100));
