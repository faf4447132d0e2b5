// ZQCameraDemo: starts signed out with the login window; the tray item (where the desktop has
// one) and a second launch bring the program's window forward.
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <memory>

#include <unistd.h>

#include "macos/app/AppConfig.h"
#include "macos/app/AppDelegate.h"
#include "macos/app/SingleInstance.h"
#include "macos/app/ViewController.h"
#include "macos/app/WindowClasses.h"
#include "macos/net/AFNetClient.h"
#include "macos/net/TokenHolder.h"
#include "macos/registry/DevicesManager.h"
#include "macos/support/CameraUtils.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"

namespace {

void installNetSettings() {
    NetClientSettings settings = NetClientSettings::fromBuild();
    for (std::string_view entry : zqapp::config::kResolve) {
        if (!entry.empty()) {
            settings.resolve.emplace_back(entry);
        }
    }
    NetClientSettings::setCurrent(settings);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZQCameraDemo"));

    // One instance per user: the socket's name carries the user id.
    SingleInstance instance(QStringLiteral("%1-%2")
                                .arg(QString::fromLatin1(zqapp::config::kSingleInstanceName))
                                .arg(getuid()));
    if (instance.forwardToRunningInstance()) {
        return 0;
    }

    platform::ui::MainQueuePump pump;
    platform::ui::Resources::setRoot(zqapp::config::kResourcesDir);
    loadLocalizedStringsTable((platform::ui::Resources::root() / "strings" / "en.json").string());
    installNetSettings();
    // The token set is read from the keychain here, once; requests read the held set.
    TokenHolder::shared().load();
    // The device registry; it installs itself as the lower layers' device-kind and record
    // lookups, which answer with stand-ins until then.
    DevicesManager::sharedInstance();

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    instance.listen([&delegate] { delegate.applicationShouldHandleReopen(true); });

    // The login scene: the login window's controller under a window controller.
    auto window = std::make_unique<CustomWindow>(360, 500);
    auto* login = new ViewController();
    window->setContentViewController(login);
    auto controller = std::make_shared<WindowController>(std::move(window));
    login->setWindowController(controller);
    login->viewDidLoad();
    controller->window()->setWindowTitle(QStringLiteral("Ostrevanlive"));

    // The application menu's about item.
    QMenuBar menuBar(controller->window());
    QMenu* appMenu = menuBar.addMenu(QStringLiteral("Ostrevanlive"));
    appMenu->addAction(QStringLiteral("About Ostrevanlive"), &delegate,
                       [&delegate] { delegate.ShowAboutView(); });
    controller->window()->layout()->setMenuBar(&menuBar);

    controller->window()->center();
    controller->window()->makeKeyAndOrderFront();

    const int status = app.exec();
    delegate.applicationWillTerminate();
    return status;
}
