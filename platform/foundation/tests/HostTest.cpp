/*
 * Checks the order in which hostName picks a name: the pretty name from a machine-info file, then
 * the kernel's host name, then the caller's fallback. The table covers the file's quoting forms
 * with temporary files; the other tests compare with the hostname tool and empty the kernel's name
 * in a child process.
 */
#include "platform/foundation/Host.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"

namespace platform {
namespace {

std::string kernelHostName() {
    // One byte larger than the longest name, zeroed and kept out of the call, so the text is
    // terminated even if the name is cut.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

struct MachineInfoCase {
    const char* name;
    std::optional<std::string> file;      // none: no machine-info file
    std::optional<std::string> expected;  // none: the kernel's host name
};

void PrintTo(const MachineInfoCase& c, std::ostream* os) {
    *os << c.name;
}

class HostName : public ::testing::TestWithParam<MachineInfoCase> {};

TEST_P(HostName, PrefersThePrettyName) {
    const auto& c = GetParam();
    testsupport::TempDir dir;
    const auto file = dir.path() / "machine-info";
    if (c.file) {
        testsupport::writeFile(file, *c.file);
    }
    EXPECT_EQ(hostName("Mac", file), c.expected.value_or(kernelHostName()));
}

// An empty PRETTY_HOSTNAME counts as no name, so that row expects the kernel's name just like a
// missing file.
INSTANTIATE_TEST_SUITE_P(
    Table, HostName,
    ::testing::Values(
        MachineInfoCase{"NoFile", std::nullopt, std::nullopt},
        MachineInfoCase{"DoubleQuoted", "PRETTY_HOSTNAME=\"Anna's Laptop\"\n", "Anna's Laptop"},
        MachineInfoCase{"SingleQuoted", "CHASSIS=laptop\nPRETTY_HOSTNAME='Büro PC'\n", "Büro PC"},
        MachineInfoCase{"Unquoted", "PRETTY_HOSTNAME=Workshop\n", "Workshop"},
        MachineInfoCase{"Escaped", "PRETTY_HOSTNAME=\"The \\\"Big\\\" One\"\n", "The \"Big\" One"},
        MachineInfoCase{"Empty", "PRETTY_HOSTNAME=\n", std::nullopt},
        MachineInfoCase{"OtherKeysOnly", "ICON_NAME=computer-laptop\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostNameSystem, KernelNameMatchesTheHostnameTool) {
    std::string out;
    ASSERT_EQ(testsupport::run({"hostname"}, &out), 0);
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    testsupport::TempDir dir;
    EXPECT_EQ(hostName("Mac", dir.path() / "none"), out);
}

// With no pretty name and an empty kernel host name (set in a private UTS
// namespace of a child process), the caller's fallback is used.
TEST(HostNameSystem, FallbackWhenTheSystemHasNoName) {
    testsupport::TempDir dir;
    const auto missing = (dir.path() / "none").string();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code: 2 for no namespace, 3 for a failed write, 0 for a
    // name sent. It leaves by _exit, so it never returns into the test runner it inherited.
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("", 0) != 0) {
            ::_exit(2);
        }
        const std::string name = hostName("Mac", missing);
        ::_exit(::write(pipeFds[1], name.data(), name.size()) >= 0 ? 0 : 3);
    }
    ::close(pipeFds[1]);
    char buffer[256];
    // The parent's write end is closed by now, so a child that exits without writing gives end of
    // file here instead of a wait without end.
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "cannot make a private UTS namespace here (needs root)";
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "Mac");
}

}  // namespace
}  // namespace platform
