#pragma once
// The overlay over the live player while a local recording runs: a blinking red dot and the
// elapsed time "hh:mm:ss". showRecordView() arms a one-second timer that does not tick yet;
// beginSecondsAdd() makes it tick at once and then every second; disMissRecordView() stops it
// and drops the dot and the text, so the next recording starts from "00:00:00". The first two
// ticks leave the text at "00:00:00": the count shows the ticks after them.

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/dispatch/Timer.h"

class RecordTimeView : public QWidget {
    Q_OBJECT
  public:
    explicit RecordTimeView(QWidget* parent = nullptr);
    ~RecordTimeView() override;

    void showRecordView();
    void beginSecondsAdd();
    void timerAction();
    void updateTimelabel();
    void indicatorViewAnimationHide(bool hide);
    void disMissRecordView();

    std::int32_t seconds() const { return seconds_; }
    bool indicatorFlag() const { return indicatorFlag_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    void setTimer(std::shared_ptr<platform::Timer> timer) { timer_ = std::move(timer); }
    // Made on first access.
    QLabel* timeLabel();
    QWidget* recordIndicator();
    // Without making them.
    bool hasElements() const { return timeLabel_ != nullptr || recordIndicator_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void initUI();
    void layoutElements();

    std::int32_t seconds_ = 0;
    bool indicatorFlag_ = false;
    std::shared_ptr<platform::Timer> timer_;
    QLabel* timeLabel_ = nullptr;
    QWidget* recordIndicator_ = nullptr;
};
