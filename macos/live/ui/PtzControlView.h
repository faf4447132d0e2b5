#pragma once
// The round, translucent pad with four arrows over the video of a pan-tilt camera. A click on an
// arrow turns the camera one step that way; holding it repeats the step on the arrow's 0.7 s
// ticks. Each step is device message 272 with a 16-byte payload (byte 0 the direction: 1 up,
// 2 down, 3 left, 4 right; byte 1 the parameter, 0 = one step) sent straight through the
// device connection layer to the pad's camera. Answers are not read; failures are logged only.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class DeviceSdk;
class TouchDownBtn;

class PtzControlView : public QWidget {
    Q_OBJECT
  public:
    // An empty id takes the app's current camera at this moment. `sdk` is the connection layer
    // (the program's own when none is given).
    PtzControlView(const QRect& frame, const std::string& cameraID, QWidget* parent = nullptr,
                   std::shared_ptr<DeviceSdk> sdk = nullptr);
    ~PtzControlView() override;

    const std::string& cameraID() const { return cameraID_; }
    void setCameraID(const std::string& cameraID) { cameraID_ = cameraID; }

    // One step for the arrow with that tag (0 up, 1 left, 2 down, 3 right); others send nothing.
    void touchDownAction(std::int64_t tag);
    // The arrows' click.
    void directAction(std::int64_t tag) { touchDownAction(tag); }
    // Builds the payload and sends it; the connection layer's result unchanged.
    int turnPTZCommon(std::int32_t command, std::uint8_t param, const std::string& did);

    TouchDownBtn* arrow(int tag) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A hidden pad steps no more: a held arrow's repeat ends with it.
    void hideEvent(QHideEvent* event) override;

  private:
    void layoutArrows();

    std::string cameraID_;
    std::shared_ptr<DeviceSdk> sdk_;
    double radius_ = 0;
    std::array<TouchDownBtn*, 4> arrows_{};
};
