// nimbrel_runner: the test bed's host of the desktop client. It opens a window, loads
// libnimbrel_desk.so through its one entry point, hands it the plugin, and runs the Qt loop. It
// links only Qt and the plugins: the client's queues, channels and services all live in the
// library.
//
// The plugin is the one built on the device SDK, unless a script is given (--plugin-script,
// --call-log) or the scripted stand-in is asked for (--scripted-plugin); --no-plugin hands over
// none.
//
//   nimbrel_runner [--library FILE] [--scripted-plugin] [--plugin-script FILE]
//                  [--call-log FILE] [--no-plugin]
//                  [--uac-portal URL --sdc-portal URL] [--ca-file PEM]... [--resolve H:P:A]...
//                  [--resources DIR] [--screenshot PNG [--screenshot-delay MS]]

#include <dlfcn.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/runner/ScriptedPlugin.h"
#include "desktop/runner/SdkPlugin.h"
#include "desktop/ui/nimbrel_desk.h"
#include "platform/ui/TerminationSignals.h"

namespace {

struct Options {
    std::string library = NIMBREL_DESK_LIBRARY;
    std::string pluginScript;
    std::string callLog;
    bool noPlugin = false;
    bool scripted = false;
    std::string uacPortal, sdcPortal, resources, screenshot;
    int screenshotDelayMs = 1500;
    std::vector<std::string> caFiles, resolve;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "nimbrel_runner: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--library") {
            if (!value(o.library))
                return false;
        } else if (arg == "--plugin-script") {
            if (!value(o.pluginScript))
                return false;
        } else if (arg == "--call-log") {
            if (!value(o.callLog))
                return false;
        } else if (arg == "--scripted-plugin") {
            o.scripted = true;
        } else if (arg == "--no-plugin") {
            o.noPlugin = true;
        } else if (arg == "--uac-portal") {
            if (!value(o.uacPortal))
                return false;
        } else if (arg == "--sdc-portal") {
            if (!value(o.sdcPortal))
                return false;
        } else if (arg == "--resources") {
            if (!value(o.resources))
                return false;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot))
                return false;
        } else if (arg == "--screenshot-delay") {
            if (!value(v))
                return false;
            o.screenshotDelayMs = std::stoi(v);
        } else if (arg == "--ca-file") {
            if (!value(v))
                return false;
            o.caFiles.push_back(v);
        } else if (arg == "--resolve") {
            if (!value(v))
                return false;
            o.resolve.push_back(v);
        } else {
            std::fprintf(stderr, "nimbrel_runner: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

std::vector<const char*> cList(const std::vector<std::string>& texts) {
    std::vector<const char*> list;
    for (const auto& t : texts) {
        list.push_back(t.c_str());
    }
    list.push_back(nullptr);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A logout, a shutdown or Ctrl+C in a terminal ends the loop as closing the window does: the
    // client stops and the plugin finishes the recordings under way.
    platform::ui::TerminationSignals endingSignals([](int) { QApplication::exit(0); });
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    void* library = dlopen(options.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "nimbrel_runner: cannot load %s: %s\n", options.library.c_str(),
                     dlerror());
        return 1;
    }
    using Entry = const NimbrelDeskApi* (*)(uint32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "nimbrel_desk_entry"));
    const NimbrelDeskApi* api = entry ? entry(NIMBREL_DESK_ABI_VERSION) : nullptr;
    if (api == nullptr) {
        std::fprintf(stderr, "nimbrel_runner: %s has no usable entry point\n",
                     options.library.c_str());
        return 1;
    }

    nlohmann::json script;
    if (!options.pluginScript.empty()) {
        std::ifstream in(options.pluginScript);
        script = nlohmann::json::parse(in, nullptr, false);
        if (!script.is_object()) {
            std::fprintf(stderr, "nimbrel_runner: the plugin script is not a JSON object\n");
            return 2;
        }
    }
    std::unique_ptr<nimbrel::runner::ScriptedPlugin> scripted;
    std::unique_ptr<nimbrel::runner::SdkPlugin> sdkPlugin;
    const NimbrelDeskPlugin* plugin = nullptr;
    if (options.noPlugin) {
        // The client runs without a plugin: every call fails.
    } else if (options.scripted || !options.pluginScript.empty() || !options.callLog.empty()) {
        scripted = std::make_unique<nimbrel::runner::ScriptedPlugin>(script, options.callLog);
        plugin = scripted->table();
    } else {
        sdkPlugin = std::make_unique<nimbrel::runner::SdkPlugin>();
        plugin = sdkPlugin->table();
    }

    QWidget window;
    const auto caFiles = cList(options.caFiles);
    const auto resolve = cList(options.resolve);
    NimbrelDeskStart start{};
    start.abi_version = NIMBREL_DESK_ABI_VERSION;
    start.window = &window;
    start.plugin = plugin;
    start.uac_portal = options.uacPortal.empty() ? nullptr : options.uacPortal.c_str();
    start.sdc_portal = options.sdcPortal.empty() ? nullptr : options.sdcPortal.c_str();
    start.extra_ca_files = caFiles.data();
    start.resolve = resolve.data();
    start.resources_dir = options.resources.empty() ? nullptr : options.resources.c_str();
    if (api->start(&start) != 0) {
        std::fprintf(stderr, "nimbrel_runner: the client did not start\n");
        return 1;
    }
    if (!options.screenshot.empty()) {
        QTimer::singleShot(options.screenshotDelayMs, &window, [&] {
            const bool saved = window.grab().save(QString::fromStdString(options.screenshot));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    const int code = app.exec();
    api->stop();
    scripted.reset();
    sdkPlugin.reset();
    // The library stays loaded: Qt may still hold its meta-objects until the application goes.
    return code;
}
