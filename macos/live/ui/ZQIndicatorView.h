#pragma once
// The player's status overlay: a looping loading animation, the status text and a round retry
// button, each made when first asked for. Status 1 or 2 shows the animation, status 4 the retry
// button; both show the text. Hiding removes every element. Placed into an area (`fitInto`),
// it takes the width the text needs there and wraps it, in a smaller type when the area is
// low, so every message is read whole.
//
// It lies over the player's picture as an ordinary child widget, raised above its siblings when
// shown, and shows only while it has an element. It is never a native window: on X11 a native
// child makes its ancestors native too, and a window holding a GL surface then draws black.

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class KVRBAnswerButton;
namespace platform::ui {
class AnimationView;
}

class ZQIndicatorView : public QWidget {
    Q_OBJECT
  public:
    explicit ZQIndicatorView(QWidget* parent = nullptr);

    void showStatus(std::int32_t status, const std::string& msg);
    void hideLoadingView();
    void removeAll();

    void setBtnPressed(std::function<void()> callback) { BtnPressed_ = std::move(callback); }
    const std::function<void()>& BtnPressed() const { return BtnPressed_; }
    void retryBtnPressed();

    KVRBAnswerButton* retryBtn();
    QLabel* statusLabel();
    platform::ui::AnimationView* AnimationView();

    // What is shown (for the hosts and tests): the elements that exist.
    bool hasRetryBtn() const { return retryBtn_ != nullptr; }
    bool hasAnimation() const { return animationView_ != nullptr; }
    QString statusText() const { return statusLabel_ ? statusLabel_->text() : QString(); }

    // Centres the overlay in `area` (its parent's coordinates), as wide as the text needs up to
    // the area's width less a margin, and as tall as the wrapped text; again at every change.
    void fitInto(const QRect& area);
    static constexpr int kTopHeight = 70;  // the animation or the retry button above the text
    static constexpr int kLargestTextPx = 18;
    static constexpr int kSmallestTextPx = 11;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutElements();
    void refit();

    QRect area_;

    std::function<void()> BtnPressed_;
    KVRBAnswerButton* retryBtn_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    platform::ui::AnimationView* animationView_ = nullptr;
};
