// ZQCameraDemo: starts signed out with the login window; the tray item (where the desktop has
// one) and a second launch bring the program's window forward.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "macos/app/AppConfig.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/CameraDataWiring.h"
#include "macos/app/SingleInstance.h"
#include "macos/app/ViewController.h"
#include "macos/app/WindowClasses.h"
#include "macos/home/MultiScreenPage.h"
#include "macos/home/ZQHomeVC.h"
#include "macos/kit/CalenderUtil.h"
#include "macos/live/DeviceSdk.h"
#include "macos/live/ZQConnectionManager.h"
#include "macos/live/ui/VideoPlayerVC.h"
#include "macos/net/AFNetClient.h"
#include "macos/registry/DevicesManager.h"
#include "macos/session/TokenHolder.h"
#include "macos/store/ActivityRecords.h"
#include "macos/support/CameraUtils.h"
#include "platform/foundation/SecretServiceKeychain.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TerminationSignals.h"

namespace {

bool inBuildTrees(const std::string& path) {
    const auto under = [&path](std::string_view tree) {
        return !tree.empty() && path.size() > tree.size() &&
               path.compare(0, tree.size(), tree) == 0 && path[tree.size()] == '/';
    };
    return under(zqapp::config::kSourceDir) || under(zqapp::config::kBuildDir);
}

// The build's trust settings name the test bed's certificates in the build tree (for tests and
// the demo). An installed program stands alone: it trusts the system's store and whatever
// settings point outside the trees it was built from.
void installNetSettings(bool installed) {
    NetClientSettings settings = NetClientSettings::fromBuild(
        [installed](const std::string& path) { return !installed || !inBuildTrees(path); });
    for (std::string_view entry : zqapp::config::kResolve) {
        if (!entry.empty()) {
            settings.resolve.emplace_back(entry);
        }
    }
    NetClientSettings::setCurrent(settings);
}

// An installed program finds its resources beside it (<prefix>/share/ZQCameraDemo); a program
// run from its build tree keeps the build's folder.
// True when the program runs installed.
bool installResourcesRoot() {
    const std::filesystem::path installed =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." /
        "share" / "ZQCameraDemo";
    std::error_code ec;
    if (std::filesystem::is_regular_file(installed / "strings" / "en.json", ec)) {
        platform::ui::Resources::setRoot(std::filesystem::weakly_canonical(installed, ec));
        return true;
    }
    return false;
}

// A folder of extra certificate authorities for libVLC's https clips, given only by the demo
// (ZQ_MEDIA_CA_DIR): its test cloud's CA. Without it libVLC trusts the system's CAs alone.
void installClipPlayerTrust() {
    const char* folder = std::getenv("ZQ_MEDIA_CA_DIR");
    if (folder && *folder) {
        VideoPlayerVC::setExtraInstanceOptions({std::string("--gnutls-dir-trust=") + folder});
    }
}

// The program's diagnostic traces (the service layer's records, the device SDK's and the
// session's lines, all on standard output) go to its log file, a fresh one each start with
// the last run's kept beside it: $XDG_STATE_HOME/ZQCameraDemo/ZQCameraDemo.log. With --trace
// or ZQ_TRACE=1 they stay on the terminal. Errors (standard error) always do.
void routeTracesToLog(int argc, char** argv) {
    bool trace = false;
    for (int i = 1; i < argc; ++i)
        trace = trace || std::string_view(argv[i]) == "--trace";
    if (const char* env = std::getenv("ZQ_TRACE"); env && *env && std::string_view(env) != "0")
        trace = true;
    if (trace)
        return;
    namespace fs = std::filesystem;
    fs::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        state = fs::path(home) / ".local" / "state";
    } else {
        return;
    }
    const fs::path folder = state / "ZQCameraDemo";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path log = folder / "ZQCameraDemo.log";
    fs::rename(log, folder / "ZQCameraDemo.log.1", ec);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "ZQCameraDemo: cannot write the log %s; traces stay here.\n",
                     log.c_str());
        return;
    }
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

// Without a session bus (as over ssh) nothing may start one: D-Bus would launch a bus and a
// keyring daemon that outlive the program. The program goes on without remembered passwords.
void stayOffAMissingSessionBus() {
    if (platform::SecretServiceKeychain::sessionBusReachable()) {
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::fprintf(stderr,
                 "ZQCameraDemo: no session bus, so no keyring can be reached; passwords and the "
                 "session are not remembered in this run.\n");
}

}  // namespace

int main(int argc, char** argv) {
    stayOffAMissingSessionBus();  // before Qt, which would reach for the bus too
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZQCameraDemo"));
    // Dialogs without a title of their own, and the desktop's task list, show the product.
    QApplication::setApplicationDisplayName(QString::fromLatin1(kProductName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(zqapp::config::kDesktopId));

    // One instance per user session: the socket lies in the session's runtime folder.
    SingleInstance instance(SingleInstance::sessionPath(
        QStringLiteral("%1-%2")
            .arg(QString::fromLatin1(zqapp::config::kSingleInstanceName))
            .arg(getuid())));
    if (instance.forwardToRunningInstance()) {
        std::fprintf(stderr,
                     "ZQCameraDemo: another copy already runs in this session (%s); its window "
                     "was brought forward and this one stops.\n",
                     qPrintable(instance.name()));
        return 1;
    }
    // The running copy's log is its own: only the copy that goes on writes one.
    routeTracesToLog(argc, argv);

    platform::ui::MainQueuePump pump;
    platform::ui::Resources::setRoot(zqapp::config::kResourcesDir);
    const bool installed = installResourcesRoot();
    loadLocalizedStringsTable((platform::ui::Resources::root() / "strings" / "en.json").string());
    installNetSettings(installed);
    installClipPlayerTrust();
    // The token set is read from the keychain here, once; requests read the held set.
    TokenHolder::shared().load();
    // The device registry; it installs itself as the lower layers' device-kind and record
    // lookups, which answer with stand-ins until then.
    DevicesManager::sharedInstance();
    // The store's promotion records name their days with the kit's calendar texts.
    installMonthAndDayText(
        [](std::string_view day) { return CalenderUtil::dateDescMonAndDay(day); });

    // The camera data facade over the registry with the settings and event services, reached by
    // the kit, the recording client, the registry, the session layer, the alert screens and the
    // settings service.
    installCameraDataFacade();

    // The live layer's connection manager (which starts the device SDK).
    ZQConnectionManager::install(ZQConnectionManager::make(makeDeviceSdk()));

    // The main window after sign-in holds the home window, above the shell.
    AppDelegate delegate([] { return new ZQHomeVC(); });
    // Its quad tab shows the quad view's page.
    ZQHomeVC::setMultiScreenFactory(makeQuadScreenPage);
    delegate.applicationDidFinishLaunching();
    instance.listen([&delegate] { delegate.applicationShouldHandleReopen(true); });
    // A logout, a shutdown or Ctrl+C in a terminal ends the program as Quit does: recordings
    // under way are finished first.
    platform::ui::TerminationSignals endingSignals([&delegate](int) { delegate.terminate(); });

    // The login scene: the login window's controller under a window controller.
    auto window = std::make_unique<CustomWindow>(360, 500);
    auto* login = new ViewController();
    window->setContentViewController(login);
    auto controller = std::make_shared<WindowController>(std::move(window));
    login->setWindowController(controller);
    login->viewDidLoad();
    controller->window()->setWindowTitle(QString::fromLatin1(kProductName));
    delegate.addApplicationMenu(controller->window());

    controller->window()->center();
    controller->window()->makeKeyAndOrderFront();

    const int status = app.exec();
    delegate.applicationWillTerminate();
    instance.close();
    // Requests may still be under way on their own threads (a sign-in's start-up fetch, for
    // one); the TLS and HTTP libraries must not be torn down under them by the exit handlers.
    // Settings and keychain items are written as they change, so nothing is left to save: the
    // program ends here, at once.
    std::fflush(nullptr);
    std::_Exit(status);
}
