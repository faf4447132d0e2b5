// The ending signals as a logout, a shutdown or a terminal sends them: each of SIGTERM, SIGINT
// and SIGHUP runs the program's orderly end once, on its event loop; a second signal while that
// end runs ends the process at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "QtApp.h"
#include "platform/ui/TerminationSignals.h"

namespace {

TEST(TerminationSignals, EachEndingSignalRunsTheOrderlyEndOnceOnTheEventLoop) {
    qtApp();
    for (int sent : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sent);
        std::vector<int> ended;
        std::thread::id endedOn;
        QEventLoop loop;
        {
            platform::ui::TerminationSignals signalsToEnd([&](int signal) {
                ended.push_back(signal);
                endedOn = std::this_thread::get_id();
                loop.quit();
            });
            ASSERT_EQ(::raise(sent), 0);
            QTimer::singleShot(30000, &loop, [&] { loop.quit(); });
            loop.exec();
        }
        EXPECT_EQ(ended, std::vector<int>{sent});
        EXPECT_EQ(endedOn, std::this_thread::get_id());
    }
}

// In a child of its own: the second signal ends it with the signal's status, even though the
// orderly end (here: nothing) never finishes.
TEST(TerminationSignals, ASecondSignalEndsAtOnce) {
    qtApp();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::ui::TerminationSignals signalsToEnd([](int) {});
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
