#pragma once
// The status badge of a camera (on the home window's rows and the quad tiles' top bars): a small
// coloured box with a word, 1 online, 2 offline, 3 switched off, 4 upgrading, 5 connecting,
// 6 deleted (a share that was withdrawn), 7 connecting. A new badge reads "connecting" in grey
// until its first status. Main thread only.

#include <QLabel>
#include <QWidget>

class CameraStatusView : public QWidget {
    Q_OBJECT
  public:
    explicit CameraStatusView(QWidget* parent = nullptr);

    // 1 to 7 set the box's colour and word; any other value changes nothing.
    void updateStatus(long long status);
    // The last status shown, 0 before the first.
    unsigned status() const { return status_; }

    QWidget* statusBGView() const { return statusBGView_; }
    QLabel* statusLabel() const { return statusLabel_; }
    // The box colour as 0xRRGGBB.
    unsigned boxColor() const { return boxColor_; }

    // The box is at least 64 wide and wide enough for its word; placed narrower, the badge
    // widens to the left.
    QSize sizeHint() const override;
    int boxWidth() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show(unsigned rgb, const char* key);
    void layoutBox();

    QWidget* statusBGView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    unsigned boxColor_ = 0;
    unsigned status_ = 0;
};
