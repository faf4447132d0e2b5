#pragma once
// Drains the main queue of platform/dispatch inside the Qt event loop.
//
// Create one on the main thread once the QApplication exists and keep it for the program's
// life. A post from any thread (or a clock jump) wakes it through a posted Qt event; each wake
// runs what is ready at that moment, so Qt's own events interleave with a busy queue. Pending
// main-queue timers arm a Qt timer for their next deadline.

#include <QObject>
#include <QTimer>
#include <memory>

namespace platform::ui {

class MainQueuePump : public QObject {
    Q_OBJECT
  public:
    explicit MainQueuePump(QObject* parent = nullptr);
    ~MainQueuePump() override;

    MainQueuePump(const MainQueuePump&) = delete;
    MainQueuePump& operator=(const MainQueuePump&) = delete;

  protected:
    bool event(QEvent* event) override;

  private:
    void drain();

    struct Shared;
    std::shared_ptr<Shared> shared_;
    QTimer timer_;
};

}  // namespace platform::ui
