#pragma once
// The signals that ask a program to end (SIGTERM from a logout or shutdown, SIGINT from a
// terminal, SIGHUP from a closed terminal) turned into the program's own orderly end, run on the
// Qt event loop: a signal handler may do next to nothing, so it only writes a byte into a pipe
// that the loop watches. A second signal, while the orderly end still runs, ends the process at
// once.
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace platform::ui {

class TerminationSignals : public QObject {
  public:
    // One object per process, made on the thread of the event loop that runs `orderlyEnd`
    // (given the signal's number, called once).
    explicit TerminationSignals(std::function<void(int signal)> orderlyEnd,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void readSignal();

    std::function<void(int)> orderlyEnd_;
    QSocketNotifier* notifier_ = nullptr;
    bool ended_ = false;
};

}  // namespace platform::ui
