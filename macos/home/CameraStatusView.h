#pragma once
// The status badge on a camera row's picture: a small coloured box with a word. A new badge
// reads "connecting" in grey until its first status.

#include <QLabel>
#include <QWidget>

class CameraStatusView : public QWidget {
    Q_OBJECT
  public:
    explicit CameraStatusView(QWidget* parent = nullptr);

    // 1 to 7 set the box's colour and word; any other value changes nothing.
    void updateStatus(unsigned status);

    QWidget* statusBGView() const { return statusBGView_; }
    QLabel* statusLabel() const { return statusLabel_; }
    // The box colour as 0xRRGGBB.
    unsigned boxColor() const { return boxColor_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show(unsigned rgb, const char* key);

    QWidget* statusBGView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    unsigned boxColor_ = 0;
};
