// The client as its host runs it: libnimbrel_desk.so loaded through its entry point into this
// process (which, like the runner, links only Qt and the scripted plugin), driven through its
// widgets against a private fake cloud, with the plugin answering from its own thread.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "desktop/runner/ScriptedPlugin.h"
#include "desktop/runner/tests/DeskClient.h"
#include "desktop/ui/nimbrel_desk.h"
#include "testbed/cloud/CloudServer.h"

namespace fs = std::filesystem;
using nimbrel::runner::testing::application;
using nimbrel::runner::testing::pumpUntil;
using nlohmann::json;

namespace {

const std::string kUser = "ann@example.com";
// The space and the two-byte UTF-8 letter (C3 BC, "ü") take the password beyond plain ASCII, so
// the keyring lookup, which compares every byte, also shows that nothing re-encoded it.
const std::string kPassword = "correct horse \xC3\xBC";

// Runs the command through the shell and returns its standard output; error text is included only
// where the command itself redirects it with 2>&1. `status` may be null when the caller needs only
// the text.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n;
    // Reading to the end of the pipe comes before pclose, so a command with more output than the
    // pipe holds can still finish. Appending by count keeps zero bytes.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    // pclose waits for the shell and gives a wait status, not an exit code: an exit with 3 becomes
    // 3 below, a death by signal becomes -1.
    const int rc = pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

// A path that cannot be opened gives an empty string, so a search in it finds nothing instead of
// throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every regular file below `dir` that holds `needle`.
std::vector<fs::path> filesHolding(const fs::path& dir, const std::string& needle) {
    std::vector<fs::path> found;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
        if (entry.is_regular_file() && readFile(entry.path()).find(needle) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A loopback port that takes one connection and never answers: a request to it stays under way
// (its TLS handshake waits for the server's first message).
class SilentServer {
  public:
    // The port is left at 0 in the address, so the kernel picks a free one and getsockname reads
    // it back. The calls are chained with ||, so the first failure stops the chain and its errno
    // is the one reported.
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback: " << std::strerror(errno);
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        // -1 marks a descriptor that was never opened: a case that fails before the client
        // connects has only the listener to close.
        for (int fd : {peer_, listener_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // A copy would close the same two descriptors a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The https scheme matters: the client opens a TLS handshake and then waits for an answer that
    // this class never writes.
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

    // Takes the client's connection; false when none came within `timeout`.
    bool accept(std::chrono::milliseconds timeout) {
        // A time-out (0) and a poll error (-1) both count as no connection. The wait blocks this
        // thread without running the Qt event loop, so the client has to connect without its help.
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
            return false;
        }
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }

    // Whether the client ended the connection within `timeout` (what it sent is read away).
    bool endedByClient(std::chrono::milliseconds timeout) {
        // The end is fixed once, so bytes that keep arriving cannot stretch the wait beyond
        // `timeout`.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{peer_, POLLIN, 0};
            // The test of `left` comes first because poll takes a negative time-out as "wait for
            // ever".
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            // A read of 0 bytes is an orderly close and ECONNRESET an abrupt one; either means the
            // client let go. Received bytes, such as its opening handshake message, are dropped
            // and the loop waits again.
            if (n == 0 || (n < 0 && errno == ECONNRESET)) {
                return true;
            }
        }
    }

  private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// Gives each case its own home folder, fake cloud and loaded client library. A case calls
// startClient and then signIn, or starts the client by hand when it needs another server; TearDown
// then stops the client before anything it was started with is destroyed.
class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        // The process id and the case name keep parallel runs and neighbouring cases apart.
        // Process ids are reused, so a folder left by an earlier run is removed first.
        home_ = fs::temp_directory_path() /
                ("nimbrel-runner-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "work");
        // The client's preferences, crash files and downloads stay in this folder.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            ::setenv(name, (home_ / name).c_str(), 1);
        }
        // The work folder becomes the current directory, so a file written under a relative path
        // also lands below home_, where the password search looks. TearDown goes back before it
        // deletes the folder.
        oldDir_ = fs::current_path();
        fs::current_path(home_ / "work");
        cloud_ = std::make_unique<testbed::CloudServer>();
        nimbrel::runner::testing::loadDesk(NIMBREL_DESK_LIBRARY, library_, api_);
    }

    void TearDown() override {
        // False when the case never started the client or already stopped it, so stop is not
        // called a second time.
        if (started_) {
            api_->stop();
        }
        // The client was given the plugin's table, the window and the cloud, so these go only
        // after stop.
        plugin_.reset();
        window_.reset();
        cloud_.reset();
        fs::current_path(oldDir_);
        fs::remove_all(home_);
    }

    // The plugin and the window must exist before the start, since the client receives the
    // plugin's table and its parent widget there. started_ is handed over to be set; no code in
    // this fixture sets it to true itself.
    void startClient(json script = json::object()) {
        plugin_ = std::make_unique<nimbrel::runner::ScriptedPlugin>(script, "");
        window_ = std::make_unique<QWidget>();
        nimbrel::runner::testing::startDesk(api_, window_.get(), plugin_->table(), *cloud_,
                                            started_);
    }

    template <class T>
    T* find(const char* name) const {
        // The search covers all descendants by object name and also needs the type to match. The
        // result is null before the window exists, so callers can poll with it while a screen is
        // still being built.
        return window_ ? window_->findChild<T*>(name) : nullptr;
    }

    void signIn(const std::string& user, const std::string& password, bool remember) {
        nimbrel::runner::testing::signInAs(window_.get(), user, password, remember);
    }

    // The plugin's calls of `method`, as logged.
    std::vector<json> calls(const std::string& method = "") const {
        std::vector<json> out;
        // Entries keep the order of the log, which the teardown check relies on. An empty `method`
        // selects all calls; entries of another kind are left out.
        for (const json& entry : plugin_->log()) {
            if (entry["kind"] == "call" && (method.empty() || entry["method"] == method)) {
                out.push_back(entry);
            }
        }
        return out;
    }

    fs::path home_, oldDir_;
    std::unique_ptr<testbed::CloudServer> cloud_;
    void* library_ = nullptr;
    const NimbrelDeskApi* api_ = nullptr;
    std::unique_ptr<nimbrel::runner::ScriptedPlugin> plugin_;
    std::unique_ptr<QWidget> window_;
    // Decides whether TearDown calls stop; a case that stops the client itself must set it back to
    // false.
    bool started_ = false;
};

TEST_F(RunnerTest, SignInKeepsTheNameInPreferencesAndThePasswordOnlyInTheKeyring) {
    startClient();
    signIn(kUser, kPassword, true);

    const fs::path prefs = home_ / "XDG_CONFIG_HOME" / "nimbrel_desk" / "preferences.json";
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(prefs); }, std::chrono::seconds(5)));
    const json stored = json::parse(readFile(prefs));
    EXPECT_EQ(stored.value("KEY_REMEMBER_USERNAME_Ostrevanlive", ""), kUser);
    // The search starts at home_, so it covers the four XDG folders and the work folder, not just
    // the preferences file.
    EXPECT_TRUE(filesHolding(home_, kPassword).empty()) << "the password was written to a file";

    // The file checks above have already run and still count; only the keyring part is skipped.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        GTEST_SKIP() << "no session bus: the keyring part needs a Secret Service";
    }
    // secret-tool adds a line end only when it writes to a terminal, so through the pipe its
    // output equals the password exactly.
    EXPECT_EQ(run("secret-tool lookup service org.nimbrel.desk.remembered account "
                  "KEY_REMEMBER_PASSWORD_Ostrevanlive"),
              kPassword);
}

TEST_F(RunnerTest, TabChangesReleasePlayersAndSignOutTearsThePluginDownAfterTheRequest) {
    // The sign-out reply comes late, so nothing of the teardown may happen before it.
    cloud_->script("/nimbrel/node/v3/signout", {{"delay", 2}, {"json", {{"code", 0}}}});
    startClient();
    signIn(kUser, kPassword, true);
    ASSERT_TRUE(pumpUntil([&] { return !calls("APP_init").empty(); }, std::chrono::seconds(5)));

    auto* cameraTab = find<QToolButton>("tab0");
    auto* quadTab = find<QToolButton>("tab1");
    auto* alertTab = find<QToolButton>("tab2");
    ASSERT_TRUE(cameraTab && quadTab && alertTab);
    QTest::mouseClick(quadTab, Qt::LeftButton);
    QTest::mouseClick(quadTab, Qt::LeftButton);  // the selected tab: nothing is released
    QTest::mouseClick(alertTab, Qt::LeftButton);
    // The condition is never true, so this just runs the event loop for 200 ms. A surplus release
    // still on its way gets logged and would break the exact count below.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    // Each change releases every player, and the tab left (camera, then quad) releases its own.
    const auto released = calls("destroyPlay");
    // Two calls for camera to quad, none for the second click on quad, two for quad to alert: 2 +
    // 0 + 2 = 4.
    ASSERT_EQ(released.size(), 4u);
    for (const json& call : released) {
        EXPECT_EQ(call["arguments"]["deviceId"], "");
    }

    auto* menu = window_->findChild<QMenu*>("accountMenu");
    ASSERT_NE(menu, nullptr);
    QAction* signout = menu->findChild<QAction*>("menuSignout");
    ASSERT_NE(signout, nullptr);
    // Triggering the action runs its handler without opening the menu, which could otherwise hold
    // the test in the menu's own event loop.
    signout->trigger();
    auto* confirm = find<QPushButton>("confirmButton");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);

    // The request has reached the cloud while the scripted delay still holds back its reply. The
    // two checks that follow look at the plugin in that gap: no APP_uninit, and still the four
    // releases from the tab changes.
    ASSERT_TRUE(pumpUntil([&] { return !cloud_->requests("/nimbrel/node/v3/signout").empty(); },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(calls("APP_uninit").empty()) << "the plugin stopped before the sign-out ended";
    EXPECT_EQ(calls("destroyPlay").size(), 4u);

    ASSERT_TRUE(
        pumpUntil([&] { return find<QWidget>("LoginView") != nullptr; }, std::chrono::seconds(10)));
    // Only the last two calls are compared, as the number of earlier ones is not what this case is
    // about: players must be released before the plugin is shut down, and nothing may follow.
    std::vector<std::string> order;
    for (const json& call : calls()) {
        order.push_back(call["method"]);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], "destroyPlay");
    EXPECT_EQ(order.back(), "APP_uninit");
    // The next visit of the login screen shows the remembered account again.
    EXPECT_EQ(find<QLineEdit>("userNameField")->text().toStdString(), kUser);
    EXPECT_TRUE(find<QCheckBox>("rememberBox")->isChecked());
}

TEST_F(RunnerTest, PicturesThePluginPushesShowInTheCameraTab) {
    // CAM-A reports itself connected when asked to connect; its player draws colour bars.
    const json connected = {
        {"channel", "nimbrel_msg_callback"},
        {"event", {{"pSN", "CAM-A"}, {"nMsgType", 153}, {"pMsg", "10"}, {"nConnMode", "1"}}}};
    // The script ties the plugin's reactions to the client's calls: preparePlay is answered with
    // texture id 31 and followed by 320x180 pictures, and APP_connect is followed by the connected
    // event.
    startClient({{"answers", {{"preparePlay", {{"success", 31}}}}},
                 {"emitAfter", {{"APP_connect", json::array({connected})}}},
                 {"texturesAfter", {{"preparePlay", {{"width", 320}, {"height", 180}}}}}});
    window_->resize(1280, 720);
    signIn(kUser, kPassword, true);
    QWidget* row = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            row = find<QWidget>("cameraRow-CAM-A");
            return row != nullptr && !calls("APP_connect").empty();
        },
        std::chrono::seconds(10)));
    // Gives the connected event time to pass through the event loop before the row is clicked.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QWidget* video = nullptr;
    // Runs again on each pass of the pump and looks the widget up anew, so it copes with a view
    // that is created late or replaced. Until the view is visible and startVideo was called, there
    // is nothing to sample.
    auto barsShown = [&] {
        video = find<QWidget>("textureView");
        if (video == nullptr || !video->isVisible() || calls("startVideo").empty()) {
            return false;
        }
        const QImage shot = window_->grab().toImage();
        // The grab shows the whole window, so the video's corner is mapped to window coordinates
        // first.
        const QRect box(video->mapTo(window_.get(), QPoint(0, 0)), video->size());
        // Eight bars are each 2/16 of the width, so the middle of bar n, counted from 0, lies at
        // (2n + 1)/16: bar 5 at 11/16 and bar 6 at 13/16. In a box 320 wide these are x = 220 and
        // x = 260.
        const QRgb red = shot.pixel(box.left() + box.width() * 11 / 16, box.center().y());
        const QRgb blue = shot.pixel(box.left() + box.width() * 13 / 16, box.center().y());
        // The margins allow for scaling and colour conversion. Swapped red and blue channels fail
        // both halves, and a white picture fails by its green at the first point and its red at
        // the second.
        return qRed(red) > 230 && qGreen(red) < 25 && qBlue(blue) > 230 && qRed(blue) < 25;
    };
    EXPECT_TRUE(pumpUntil(barsShown, std::chrono::seconds(10)))
        << "the pushed picture did not reach the live pane";
    EXPECT_EQ(calls("preparePlay").at(0)["arguments"]["deviceId"], "CAM-A");
}

TEST_F(RunnerTest, PluginRepliesFromItsOwnThreadReachTheClientOnItsMainQueue) {
    // The plugin answers on its worker thread; the failed start is handled by the client's
    // main-queue code, which writes it to the crash log.
    startClient({{"answers",
                  {{"APP_init", {{"error", {{"code", "init"}, {"message", "no device SDK"}}}}}}}});
    // Remembered like the other cases: they share the session's keyring.
    signIn(kUser, kPassword, true);
    const fs::path crash = home_ / "XDG_STATE_HOME" / "nimbrel_desk" / "crash";
    // is_directory is tested first because the recursive iterator throws when the folder does not
    // exist yet.
    ASSERT_TRUE(pumpUntil(
        [&] { return fs::is_directory(crash) && !filesHolding(crash, "no device SDK").empty(); },
        std::chrono::seconds(10)));
    const std::string content = readFile(filesHolding(crash, "no device SDK").front());
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // "error: ".
    EXPECT_EQ(content.rfind("error: ", 0), 0u);
    EXPECT_NE(content.find("\nstack:"), std::string::npos);
    EXPECT_EQ(content.find(kPassword), std::string::npos);
    // This is the other direction: whatever thread the replies come from, the client has to make
    // its own calls on the main thread.
    for (const json& call : calls()) {
        EXPECT_TRUE(call["mainThread"].get<bool>()) << call.dump();
    }
}

TEST_F(RunnerTest, StopEndsTheRequestsStillUnderWay) {
    // The sign-in's first request goes to a server that never answers, and the host stops the
    // client while it waits: a process that ends then must have no transfer left running.
    SilentServer silent;
    // startClient would point the client at the fake cloud, so the same steps are done by hand
    // with the silent server's address. The cloud still supplies the CA file.
    plugin_ = std::make_unique<nimbrel::runner::ScriptedPlugin>(json::object(), "");
    window_ = std::make_unique<QWidget>();
    nimbrel::runner::testing::startDeskAt(api_, window_.get(), plugin_->table(), silent.url(),
                                          cloud_->caFile(), started_);
    // Only submits the form; a sign-in against this server cannot complete.
    nimbrel::runner::testing::submitSignIn(window_.get(), kUser, kPassword, false);
    ASSERT_TRUE(silent.accept(std::chrono::seconds(20))) << "the sign-in sent nothing";
    api_->stop();
    // Tells TearDown that stop has already been called.
    started_ = false;
    // The connection is closed by then, not left to the request's one-minute time-out.
    EXPECT_TRUE(silent.endedByClient(std::chrono::seconds(10)))
        << "the request still runs after the client stopped";
}

TEST(RunnerLinking, TheLibraryExportsOnlyItsEntryPointAndTheRunnerHoldsNoClientState) {
    int status = 0;
    // nm -D lists the dynamic symbols, the ones other modules can link to, and --defined-only
    // drops those the library merely imports.
    const std::string exported =
        run(std::string("nm -D --defined-only '") + NIMBREL_DESK_LIBRARY + "'", &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(exported);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        // The name is what follows the last space of an nm line: "0000000000001139 T
        // nimbrel_desk_entry" gives "nimbrel_desk_entry". A line without a space is kept whole,
        // since npos + 1 wraps to 0.
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    // The whole list is compared, so one additional exported symbol is enough to fail.
    EXPECT_EQ(names, std::vector<std::string>{"nimbrel_desk_entry"});

    // -C demangles the names, so the C++ qualified names below can be searched as plain text. A
    // hit would mean the runner carries its own copy of state that belongs to the library.
    const std::string runner = run(std::string("nm -C '") + NIMBREL_RUNNER + "'", &status);
    ASSERT_EQ(status, 0);
    for (const char* state :
         {"platform::dispatch", "platform::UserDefaults", "nimbrel::ChannelMessenger",
          "nimbrel::NimbrelP2p", "nimbrel::AppSession"}) {
        EXPECT_EQ(runner.find(state), std::string::npos) << state;
    }
}

// SIGTERM (a logout, a shutdown) ends the program in order, as closing its window does: the
// client stops, the plugin goes, and the status is 0, not death by the signal.
TEST(RunnerSignals, SigtermEndsTheProgramInOrder) {
    if (!fs::exists("/usr/bin/xvfb-run") || !fs::exists("/usr/bin/xdotool")) {
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    }
    const fs::path dir =
        fs::temp_directory_path() / ("nimbrel-signal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A Qt platform inherited from the test run, such as offscreen, would keep the program off the
    // xvfb display and xdotool would find no window. The XDG folders keep the user's own settings
    // out of it.
    const std::string env = "env -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" + dir.string() +
                            "/config' XDG_STATE_HOME='" + dir.string() + "/state' ";
    // Once its window shows, the program is sent SIGTERM; the shell reports how it ended.
    {
        std::ofstream script(dir / "end.sh");
        // The loop sleeps up to 1200 times 0.1 s, about two minutes, and ends early once a window
        // is visible. `wait` passes on the program's own exit status; a death by SIGTERM would
        // print status=143 (128 + 15).
        script << "'" << NIMBREL_RUNNER << "' --no-plugin & pid=$!\n"
               << "for i in $(seq 1200); do\n"
               << "  xdotool search --onlyvisible --name . >/dev/null 2>&1 && break\n"
               << "  sleep 0.1\n"
               << "done\n"
               << "kill -TERM $pid\n"
               << "wait $pid\n"
               << "echo status=$?\n";
    }
    // This is the status of the script, whose last command is the echo, so 0 says only that the
    // script ran through. How the program ended is in the printed line.
    int status = 0;
    const std::string out = run("cd '" + dir.string() + "' && " + env +
                                    "xvfb-run -a -s '-screen 0 1600x900x24' sh end.sh 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    fs::remove_all(dir);
}

TEST(RunnerScreenshot, TheLoginScreenUnderXvfbShowsTheLogoTitleAndForm) {
    if (!fs::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    application();
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-shot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path shot = dir / "login.png";
    const std::string env = "env -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" + dir.string() +
                            "/config' XDG_STATE_HOME='" + dir.string() + "/state' ";
    int status = 0;
    run("cd '" + dir.string() + "' && " + env + "xvfb-run -a -s '-screen 0 1600x900x24' '" +
            NIMBREL_RUNNER + "' --no-plugin --screenshot '" + shot.string() + "' 2>&1",
        &status);
    // xvfb-run passes on the status of the program it ran, so this covers the runner itself.
    ASSERT_EQ(status, 0);
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1280);
    EXPECT_GE(image.height(), 720);
    const int x = image.width() / 2;
    // Down the middle: white page, the green logo, dark title text, then the grey disabled
    // sign-in button (nothing typed yet).
    int green = -1, title = -1, button = -1;
    // One pass from top to bottom finds the three bands in order: each is looked for only after
    // the one above it was found, and -1 means not found.
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (green < 0 && c.red() < 30 && c.green() > 150 && c.blue() > 50 && c.blue() < 110) {
            green = y;
        }
        // Starting more than 10 rows below the first green row keeps the logo's upper edge out of
        // the search for the title.
        if (green >= 0 && title < 0 && y > green + 10) {
            // The middle column may fall between two letters, so each row is searched 120 pixels
            // to both sides: in an image 1280 wide, x from 520 to 760.
            for (int dx = -120; dx <= 120 && title < 0; ++dx) {
                if (image.pixelColor(x + dx, y).lightness() < 80) {
                    title = y;
                }
            }
        }
        // The colour is compared exactly, so blended edge pixels of the text do not pass for the
        // button.
        if (title >= 0 && button < 0 && c == QColor(0xBD, 0xBD, 0xBD)) {
            button = y;
        }
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_GE(green, 0) << "no logo";
    // A title that was not found is -1, so this also fails when it is missing; the button check
    // works the same way.
    EXPECT_GT(title, green) << "no title under the logo";
    EXPECT_GT(button, title) << "no sign-in button under the title";
    fs::remove_all(dir);
}

}  // namespace
