#pragma once
// The small rounded badge that names a camera's state: 1 online, 2 offline, 3 switched off,
// 4 upgrading, 5 connecting, 6 deleted (a share that was withdrawn), 7 connecting. Each state
// has its own colour; any other value leaves the badge as it was. Main thread only.

#include <QColor>
#include <QLabel>
#include <cstdint>

class CameraStatusView : public QLabel {
    Q_OBJECT
  public:
    explicit CameraStatusView(QWidget* parent = nullptr);

    void updateStatus(std::int64_t status);
    // The last state shown (0 before the first).
    std::int64_t status() const { return status_; }
    const QColor& fillColor() const { return fill_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::int64_t status_ = 0;
    QColor fill_ = Qt::transparent;
};
