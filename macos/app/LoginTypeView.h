#pragma once
// The two-button strip at the top of the login window that switches between signing in by
// e-mail address and by phone number. A click on the button already selected does nothing;
// otherwise the strip runs that button's callback, then selects it and moves the bar under it.

#include <QWidget>
#include <functional>

class KVRBAnswerButton;

class LoginTypeView : public QWidget {
    Q_OBJECT
  public:
    explicit LoginTypeView(QWidget* parent = nullptr);

    void loadNib();
    void makeBtns();
    void EmailBtnPress(KVRBAnswerButton* sender);
    void PhoneBtnPress(KVRBAnswerButton* sender);
    void phoneType();

    const std::function<void()>& email() const { return email_; }
    void setEmail(std::function<void()> block) { email_ = std::move(block); }
    const std::function<void()>& phoneNum() const { return phoneNum_; }
    void setPhoneNum(std::function<void()> block) { phoneNum_ = std::move(block); }
    KVRBAnswerButton* emailBtn() const { return emailBtn_; }
    KVRBAnswerButton* phoneBtn() const { return phoneBtn_; }
    QWidget* indicatorView() const { return indicatorView_; }
    QWidget* indicatorView_right() const { return indicatorViewRight_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void select(KVRBAnswerButton* chosen, KVRBAnswerButton* other, QWidget* bar, QWidget* otherBar);
    void layoutChildren();

    std::function<void()> email_;
    std::function<void()> phoneNum_;
    KVRBAnswerButton* emailBtn_ = nullptr;
    KVRBAnswerButton* phoneBtn_ = nullptr;
    QWidget* indicatorView_ = nullptr;
    QWidget* indicatorViewRight_ = nullptr;
};
