#pragma once
// Presets of the push button for corners, borders and colours. A corner preset turns the
// border on and clicks into plain clicks at once; the corners themselves show at the next
// look, at the latest when the button is put into a view.

#include "macos/kit/KVRBAnswerButton.h"

class ZQButton : public KVRBAnswerButton {
    Q_OBJECT
  public:
    using KVRBAnswerButton::KVRBAnswerButton;

    void setCorRadis(double radius);
    void setCorRadisWithBord(double radius);
    void setCorRadisWithBord(double radius, std::int64_t width);
    void setBgColor(const QColor& color);
    void setTitleColor(const QColor& color);

    double corRadis() const { return corRadis_; }
    double corRadisWithBord() const { return corRadisWithBord_; }
    const QColor& bgColor() const { return bgColor_; }
    const QColor& titleColor() const { return titleColorPreset_; }

  private:
    void applyCorners(double radius, double width);

    double corRadis_ = 0;
    double corRadisWithBord_ = 0;
    QColor bgColor_;
    QColor titleColorPreset_;
};

// Repeats `touchDown` with its tag every 0.7 s while it is held: the first call at the next
// tick of its loop (0 to 0.7 s after the press), none after release or after the pointer
// leaves. The loop starts, paused, at the first drawing; a press before that repeats nothing.
class XTimer;

class TouchDownBtn : public KVRBAnswerButton {
    Q_OBJECT
  public:
    using KVRBAnswerButton::KVRBAnswerButton;
    ~TouchDownBtn() override;

    void mouseDown() override;
    void mouseUp() override;
    void mouseExited() override;
    void TimerSelector();

    const std::function<void(std::int64_t)>& touchDown() const { return touchDown_; }
    void setTouchDown(std::function<void(std::int64_t)> block) { touchDown_ = std::move(block); }
    const std::shared_ptr<XTimer>& timer() const { return timer_; }
    void setTimer(std::shared_ptr<XTimer> timer) { timer_ = std::move(timer); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void(std::int64_t)> touchDown_;
    std::shared_ptr<XTimer> timer_;
    // What the timer holds weakly: it lives exactly as long as the button.
    std::shared_ptr<TouchDownBtn*> anchor_ = std::make_shared<TouchDownBtn*>(this);
};
