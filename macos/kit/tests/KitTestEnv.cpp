/*
 * Gives the kit's tests a fixed surrounding. Static initialisers set the zone, locale and resource
 * root and register an environment that installs one manual clock for the whole run. Tests move
 * that clock with advance(), which drains the main queue after each step. TempHomeTest then gives
 * a test its own home, defaults and keychain, and puts the old environment variables back
 * afterwards. The profile manager is reset at both ends, so none carries over to the next test.
 */
#include "KitTestEnv.h"

#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "macos/kit/UserProfileManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"
#include "platform/ui/Resources.h"

namespace {

// Pinned before anything reads the zone or the locale.
const bool pinned = [] {
    setenv("TZ", "America/New_York", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    tzset();
    // The program's own texts, images and animations, as main.cpp sets them.
    platform::ui::Resources::setRoot(std::filesystem::path(ZQ_SOURCE_DIR) / "macos" / "resources");
    return true;
}();

// Empty until the environment's SetUp() has run and again after its TearDown(), so kitClock() may
// be called just between the two.
std::unique_ptr<platform::ManualClock> g_clock;

class ClockEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        g_clock = std::make_unique<platform::ManualClock>();
        platform::Clock::setCurrent(g_clock.get());
    }
    void TearDown() override {
        // The current clock is cleared before its object is destroyed, so the platform is not left
        // with a dangling pointer.
        platform::Clock::setCurrent(nullptr);
        g_clock.reset();
    }
};

// GoogleTest takes ownership of the environment and deletes it. Registering from a static
// initialiser puts it in place before the tests are run.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new ClockEnvironment);

}  // namespace

platform::ManualClock& kitClock() {
    return *g_clock;
}

void drainAll() {
    // One pass may post further work, hence the loop until a pass runs nothing. A task that always
    // posts itself again would keep it from ending.
    while (platform::dispatch::drainMainQueue() > 0) {
    }
}

void advance(std::chrono::milliseconds total, std::chrono::milliseconds step) {
    drainAll();
    for (auto done = std::chrono::milliseconds::zero(); done < total; done += step) {
        // The last step is shortened so that the clock moves by exactly `total`: 25 ms in steps of
        // 10 goes 10, 10, 5. The step must be above zero or the loop would not end.
        kitClock().advance(std::min(step, total - done));
        drainAll();
    }
}

void TempHomeTest::SetUp() {
    (void)pinned;
    std::string tmpl = (std::filesystem::temp_directory_path() / "zq_kit_XXXXXX").string();
    // mkdtemp() replaces the X characters in place, so the path is taken from `tmpl` after the
    // call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const char* old = std::getenv(name);
        // The marker tells a variable that was not set from one set to an empty string, so
        // TearDown() can restore either state.
        savedEnv_.emplace_back(name, old ? old : std::string("\x01unset"));
    }
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    // The new defaults go in before setLanguage(), which writes to whichever defaults are standard
    // at that moment.
    platform::UserDefaults::setStandard(
        std::make_shared<platform::UserDefaults>(home_ / "defaults.json"));
    platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
    UserProfileManager::resetInstance();
    setLanguage("en");
}

void TempHomeTest::TearDown() {
    // Work still queued runs while the temporary home and defaults exist.
    drainAll();
    UserProfileManager::resetInstance();
    platform::Keychain::setShared(std::make_shared<platform::MemoryKeychain>());
    platform::UserDefaults::setStandard(nullptr);
    for (const auto& [name, value] : savedEnv_) {
        if (value == "\x01unset") {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::error_code ec;
    // With an error code given, a failed removal does not throw out of TearDown().
    std::filesystem::remove_all(home_, ec);
}

void TempHomeTest::setLanguage(const std::string& language) {
    platform::UserDefaults::standard().set("AppleLanguages", platform::Json::array({language}));
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system() returns a wait status, not the exit code. A shell that did not end normally
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
