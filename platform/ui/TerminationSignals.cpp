/*
 * Installs one handler for three signals and carries the signal number from it to the Qt thread
 * through a non-blocking pipe. The constructor opens the pipe and watches its read end before it
 * installs the handler, and the destructor restores default handling before it closes the pipe, so
 * the handler is not installed while the pipe is closed. The pipe and the received flag are global
 * because a plain signal handler gets no object pointer.
 */
#include "platform/ui/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform::ui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_received{false};

void onSignal(int signal) {
    // exchange returns the old value, so only the first signal goes on to the pipe; a SIGINT that
    // comes second exits with 128 + 2 = 130.
    if (g_received.exchange(true)) {
        // Asked again while the orderly end runs: the user means it.
        ::_exit(128 + signal);
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> orderlyEnd, QObject* parent)
    : QObject(parent), orderlyEnd_(std::move(orderlyEnd)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("termination signals: pipe");
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    delete notifier_;
    for (int& fd : g_pipe) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
    g_received = false;
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1 || ended_) {
        return;
    }
    ended_ = true;
    if (orderlyEnd_) {
        orderlyEnd_(byte);
    }
}

}  // namespace platform::ui
