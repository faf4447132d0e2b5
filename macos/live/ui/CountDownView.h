#pragma once
// The overlay through which a time-limited live view shows its end: a line saying after how many
// seconds the view stops (or that it has stopped), a continue button that runs the host's
// callback, and an info button that opens a pop-over explaining the limit. The host feeds the
// remaining seconds as text; the view keeps no time itself.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class KVRBAnswerButton;
class WhyStopVC;

class CountDownView : public QWidget {
    Q_OBJECT
  public:
    explicit CountDownView(QWidget* parent = nullptr);
    ~CountDownView() override;

    // The remaining seconds as text; 0, a negative count or no number at all mean stopped.
    void setCountMsg(const std::string& text);
    const std::string& countMsg() const { return countMsg_; }

    void setBtnPressed(std::function<void()> block) { btnPressed_ = std::move(block); }
    const std::function<void()>& btnPressed() const { return btnPressed_; }
    // The continue button's action.
    void btnAction();
    // The info button's action: the pop-over below the sender.
    void infoAction(QWidget* sender);
    // Made on first access, then the same one; it closes when the user clicks elsewhere.
    QWidget* popOver();
    WhyStopVC* popOverContent() const { return popOverContent_; }

    QLabel* stopLabel() const { return stopLabel_; }
    QLabel* timeLabel() const { return timeLabel_; }
    KVRBAnswerButton* infoButton() const { return infoButton_; }
    KVRBAnswerButton* continueButton() const { return continueButton_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void initUI();
    void layoutElements();

    std::function<void()> btnPressed_;
    std::string countMsg_;
    QPointer<QWidget> popOver_;
    WhyStopVC* popOverContent_ = nullptr;
    QLabel* stopLabel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    KVRBAnswerButton* infoButton_ = nullptr;
    KVRBAnswerButton* continueButton_ = nullptr;
};
