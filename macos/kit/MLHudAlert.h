#pragma once
// The message window: one short line in a small, dark, half-transparent rounded box drawn
// over the bottom of a window, centred, 5 pt above its bottom edge. It fades in to opacity
// 0.5 and fades out 3.0 s after the newest message, at a click anywhere else in the program,
// or at a click on it; a lasting message (type 4) goes only by `dismisWindow`. A new message
// replaces the one on show in place. One message box exists per process. Main thread only.
//
// Types: 0 information, 1 warning, 2 error, 3 success, 4 lasting, 5 fitted (width of the text
// plus 20). Types 0 to 3 look alike.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace platform::dispatch {
class Timer;
}

// The box itself: a borderless, rounded, black view whose corner radius can be set.
class MLHudAlertWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MLHudAlertWindow(QWidget* parent = nullptr);
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius);

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    float cornerRadius_ = 20;
};

class MLHudAlert : public QObject {
    Q_OBJECT
  public:
    static void alertWithWindow(QWidget* window, std::int32_t type,
                                const std::optional<std::string>& message);
    static void dismisWindow();
    // The shared message box, or null before the first message.
    static MLHudAlert* shared();

    void showWindow(QWidget* sender);
    void updateWindowPosition();
    void dismiss();
    void mouseDown();

    std::int32_t alertType() const { return alertType_; }
    void setAlertType(std::int32_t type) { alertType_ = type; }
    QLabel* messageField() const { return messageField_; }
    MLHudAlertWindow* window() const { return window_; }
    // The opacity the box is heading for (0.5 on show, 0 when faded) and the running fade.
    double targetOpacity() const { return targetOpacity_; }
    QPropertyAnimation* fadeAnimation() const { return fade_; }
    bool hasPendingDismissal() const;
    bool hasClickWatcher() const { return clickEvent_; }

    // The platform's default animation duration.
    static constexpr int kFadeMilliseconds = 250;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MLHudAlert();
    ~MLHudAlert() override;
    void buildWindow();
    void awakeFromNib();
    void fadeTo(double opacity);
    void removeClickWatcher();
    // Keeps the box over its parent window when the window changes size.
    void followParent(QWidget* parent);

    std::int32_t alertType_ = 0;
    QPointer<MLHudAlertWindow> window_;
    QPointer<QLabel> messageField_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    std::shared_ptr<platform::dispatch::Timer> dismissTimer_;
    bool clickEvent_ = false;
    QPointer<QWidget> parent_;
    double targetOpacity_ = 0;
};

// The loading overlay: covers its parent with a dimmed layer (0x263238 at 0.35) and a white
// 80 x 80 card at the centre that plays the looping animation "OVN_quor_loading" (40 x 40).
// A window adds it over its content, keeps it while the work runs and removes it after.
namespace platform::ui {
class AnimationView;
}

class ZQLoadingView : public QWidget {
    Q_OBJECT
  public:
    explicit ZQLoadingView(QWidget* parent = nullptr);
    void initUI();

    QWidget* bgView();
    platform::ui::AnimationView* AnimationView();
    void setBgView(QWidget* view) { bgView_ = view; }
    void setAnimationView(platform::ui::AnimationView* view) { animationView_ = view; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutChildren();

    QWidget* bgView_ = nullptr;
    platform::ui::AnimationView* animationView_ = nullptr;
};
