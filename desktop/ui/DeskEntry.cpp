// The library's one entry point: the program start of the client inside its host's window.
// The host hands over its plugin as a table of C functions; calls go out through it, and its
// replies and events come back here from any thread and are handed to the main queue.

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "desktop/core/Channels.h"
#include "desktop/core/DioManager.h"
#include "desktop/core/EnvConfig.h"
#include "desktop/core/Log.h"
#include "desktop/core/Textures.h"
#include "desktop/core/device_utils.h"
#include "desktop/texts/LanguageChoice.h"
#include "desktop/texts/l10n.h"
#include "desktop/ui/AlertPlayController.h"
#include "desktop/ui/AlertView.h"
#include "desktop/ui/AppPages.h"
#include "desktop/ui/CrashLog.h"
#include "desktop/ui/DeskLog.h"
#include "desktop/ui/LiveTabs.h"
#include "desktop/ui/MyApp.h"
#include "desktop/ui/WindowManager.h"
#include "desktop/ui/nimbrel_desk.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/json/Json.h"
#include "platform/ui/MainQueuePump.h"
#include "platform/ui/Resources.h"

#define NIMBREL_DESK_EXPORT extern "C" __attribute__((visibility("default")))

namespace nimbrel {

namespace {

// The channel messenger over the host's plugin.
class PluginMessenger final : public ChannelMessenger,
                              public std::enable_shared_from_this<PluginMessenger> {
  public:
    explicit PluginMessenger(const NimbrelDeskPlugin& plugin) : plugin_(plugin) {
        host_.context = this;
        host_.reply = &PluginMessenger::hostReply;
        host_.emit_event = &PluginMessenger::hostEmit;
        host_.push_texture = &PluginMessenger::hostTexture;
    }

    void attach() {
        if (plugin_.attach) {
            plugin_.attach(plugin_.self, &host_);
        }
    }

    // The size the client shows a texture at (main thread).
    void showTextureSize(int64_t textureId, int width, int height) {
        if (!isDetached() && plugin_.show_texture_size) {
            plugin_.show_texture_size(plugin_.self, textureId, width, height);
        }
    }

    // After this nothing reaches the plugin, and late replies and events are dropped.
    void detach() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (detached_) {
                return;
            }
            detached_ = true;
            pending_.clear();
        }
        {
            std::lock_guard<std::mutex> lock(waitingMutex_);
            waiting_.clear();
        }
        if (plugin_.detach) {
            plugin_.detach(plugin_.self);
        }
    }

    void invokeMethod(const std::string& channel, const std::string& method, const Json& arguments,
                      MethodReply reply) override {
        uint64_t token = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (detached_ || plugin_.invoke == nullptr) {
                token = 0;
            } else {
                token = ++nextToken_;
                pending_[token] = std::move(reply);
            }
        }
        if (token == 0) {
            if (reply) {
                platform::dispatch::mainQueue().async([reply, method] {
                    reply(MethodResult::error("channel-error",
                                              "the plugin is gone (" + method + ")"));
                });
            }
            return;
        }
        plugin_.invoke(plugin_.self, channel.c_str(), method.c_str(), arguments.dump().c_str(),
                       token);
    }

    void listen(const std::string& channel, EventSink sink) override {
        sinks_[channel] = std::make_shared<EventSink>(std::move(sink));
        if (!isDetached() && plugin_.listen) {
            plugin_.listen(plugin_.self, channel.c_str());
        }
    }

    void cancel(const std::string& channel) override {
        sinks_.erase(channel);
        if (!isDetached() && plugin_.cancel) {
            plugin_.cancel(plugin_.self, channel.c_str());
        }
    }

  private:
    bool isDetached() const { return detached_; }

    // Main thread: shows the picture of `textureId` that waits, if one does.
    void publishWaiting(int64_t textureId) {
        std::shared_ptr<const TextureFrame> frame;
        {
            std::lock_guard<std::mutex> lock(waitingMutex_);
            auto found = waiting_.find(textureId);
            if (found == waiting_.end()) {
                return;
            }
            frame = std::move(found->second);
            waiting_.erase(found);
        }
        if (!isDetached()) {
            Textures::publish(textureId, std::move(frame));
        }
    }

    static MethodResult decodeReply(const char* text) {
        const Json reply = platform::parse(text ? text : "").value_or(Json());
        if (reply.is_object()) {
            if (reply.contains("success")) {
                return MethodResult::success(reply["success"]);
            }
            if (reply.contains("error") && reply["error"].is_object()) {
                const Json& e = reply["error"];
                const auto text = [&e](const char* key) {
                    return e.contains(key) && e[key].is_string() ? e[key].get<std::string>()
                                                                 : std::string();
                };
                return MethodResult::error(text("code"), text("message"),
                                           e.contains("details") ? e["details"] : Json());
            }
            if (reply.contains("notImplemented")) {
                return MethodResult::notImplemented();
            }
        }
        return MethodResult::error("channel-error", "the plugin's reply cannot be read");
    }

    // Any thread.
    static void hostReply(void* context, uint64_t token, const char* replyJson) {
        auto* self = static_cast<PluginMessenger*>(context);
        MethodReply reply;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            auto found = self->pending_.find(token);
            if (found == self->pending_.end()) {
                return;  // unknown, answered already, or the plugin is detached
            }
            reply = std::move(found->second);
            self->pending_.erase(found);
        }
        if (!reply) {
            return;
        }
        platform::dispatch::mainQueue().async(
            [reply, result = decodeReply(replyJson)] { reply(result); });
    }

    // Any thread.
    static void hostEmit(void* context, const char* channel, const char* eventJson) {
        auto* self = static_cast<PluginMessenger*>(context);
        if (self->isDetached() || channel == nullptr) {
            return;
        }
        std::weak_ptr<PluginMessenger> weak = self->weak_from_this();
        platform::dispatch::mainQueue().async(
            [weak, name = std::string(channel),
             event = platform::parse(eventJson ? eventJson : "null")
                         .value_or(Json(Json::value_t::discarded))] {
                auto alive = weak.lock();
                if (!alive || alive->isDetached()) {
                    return;
                }
                auto found = alive->sinks_.find(name);
                if (found == alive->sinks_.end()) {
                    return;
                }
                auto sink = found->second;  // a handler may replace the subscription
                if (sink->onEvent) {
                    sink->onEvent(event);
                }
            });
    }

    // Any thread.
    static void hostTexture(void* context, int64_t textureId, int32_t width, int32_t height,
                            int32_t stride, const uint8_t* rgba) {
        constexpr int32_t kMaxSide = 8192;
        auto* self = static_cast<PluginMessenger*>(context);
        if (self->isDetached() || rgba == nullptr || textureId == 0 || width <= 0 || height <= 0 ||
            width > kMaxSide || height > kMaxSide || stride < width * 4) {
            return;
        }
        auto frame = std::make_shared<TextureFrame>();
        frame->width = width;
        frame->height = height;
        const size_t row = static_cast<size_t>(width) * 4;
        frame->rgba.resize(row * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(frame->rgba.data() + row * static_cast<size_t>(y),
                        rgba + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
        }
        // One picture of each texture waits for the main queue at a time: a newer one takes
        // the place of one not shown yet, so a busy main thread sees the newest picture and
        // pictures never pile up. The lock is held for the exchange only.
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(self->waitingMutex_);
            auto& slot = self->waiting_[textureId];
            post = slot == nullptr;
            slot = std::move(frame);
        }
        if (!post) {
            return;
        }
        std::weak_ptr<PluginMessenger> weak = self->weak_from_this();
        platform::dispatch::mainQueue().async([weak, textureId] {
            if (auto alive = weak.lock()) {
                alive->publishWaiting(textureId);
            }
        });
    }

    const NimbrelDeskPlugin plugin_;
    NimbrelDeskChannelHost host_{};
    std::mutex mutex_;
    std::atomic<bool> detached_{false};  // set under mutex_
    std::mutex waitingMutex_;
    std::unordered_map<int64_t, std::shared_ptr<const TextureFrame>> waiting_;
    uint64_t nextToken_ = 0;
    std::unordered_map<uint64_t, MethodReply> pending_;
    // Main thread only.
    std::unordered_map<std::string, std::shared_ptr<EventSink>> sinks_;
};

struct Running {
    std::shared_ptr<PluginMessenger> messenger;
    QPointer<platform::ui::MainQueuePump> pump;
    QPointer<MyApp> app;
    QtMessageHandler previousHandler = nullptr;
};

Running& running() {
    static Running r;
    return r;
}

std::vector<std::string> texts(const char* const* list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) {
        out.emplace_back(*list);
    }
    return out;
}

// Qt's own reports of failures while building or painting go to the crash log too.
void qtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        catchError(message.toStdString(), CrashLog::currentStack());
    }
    if (running().previousHandler != nullptr) {
        running().previousHandler(type, context, message);
    }
}

int start(const NimbrelDeskStart* args) {
    if (args == nullptr || args->abi_version != NIMBREL_DESK_ABI_VERSION ||
        args->window == nullptr || qApp == nullptr || running().app) {
        return -1;
    }
    auto* window = static_cast<QWidget*>(args->window);

    platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(
        platform::configDir("nimbrel_desk") / "preferences.json"));
    if (args->resources_dir != nullptr) {
        platform::ui::Resources::setRoot(args->resources_dir);
    } else {
        platform::ui::Resources::setRoot(NIMBREL_DESK_RESOURCES_DIR);
    }
    if (args->uac_portal != nullptr && args->sdc_portal != nullptr) {
        EnvConfig::setPortals(args->uac_portal, args->sdc_portal);
    }
    platform::HttpConfig http;
    http.extraCaFiles = texts(args->extra_ca_files);
    http.resolve = texts(args->resolve);
    DioManager::configure(http);
    AlertPlayController::setHttpConfig(http);
    // A folder of extra certificate authorities for libVLC's https clips, set only by the demo
    // and its tests (ZQ_MEDIA_CA_DIR): the test cloud's CA. Without it the system's alone.
    const char* mediaCa = std::getenv("ZQ_MEDIA_CA_DIR");
    AlertPlayController::setExtraTrustFolder(mediaCa != nullptr ? mediaCa : "");

    // Traces go to the client's log file; NIMBREL_DESK_TRACE=1 shows them in the terminal too.
    desk_log::install(desk_log::defaultFile(), desk_log::traceSwitchOn());
    setUnhandledErrorHandler(
        [](const std::string& error) { catchError(error, CrashLog::currentStack()); });
    running().previousHandler = qInstallMessageHandler(qtMessages);

    AppLocalizationDelegate().load(chooseLocale(platform::preferredLanguages()));

    running().pump = new platform::ui::MainQueuePump(qApp);
    if (args->plugin != nullptr) {
        running().messenger = std::make_shared<PluginMessenger>(*args->plugin);
        ChannelMessenger::setCurrent(running().messenger);
        running().messenger->attach();
        std::weak_ptr<PluginMessenger> weak = running().messenger;
        Textures::setSizeSink([weak](int64_t textureId, int width, int height) {
            if (auto messenger = weak.lock())
                messenger->showTextureSize(textureId, width, height);
        });
    }

    // The connection manager where the plugin binding and the device-list chain reach it.
    device_utils::install();
    // The home frame's tab pages.
    AlertView::install();
    installLiveTabs();
    // "Confirm" on the window's close question ends the host's event loop.
    AppPages::setQuitHandler([](int code) { QCoreApplication::exit(code); });

    WindowManager::instance().attach(window);
    window->setWindowTitle(QString::fromStdString(EnvConfig::editionName()));
    auto* layout = window->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    running().app = new MyApp(window);
    AppPages::setHost(running().app);
    layout->addWidget(running().app);
    return 0;
}

void stop() {
    Running& r = running();
    AppPages::setHost(nullptr);
    AppPages::setQuitHandler({});
    delete r.app.data();
    // No request may still run on the network thread while the host ends the process (its
    // exit handlers free the TLS library's state under a running handshake).
    DioManager::getInstance().shutdown();
    WindowManager::instance().attach(nullptr);
    ChannelMessenger::setCurrent(nullptr);
    if (r.messenger) {
        Textures::setSizeSink(nullptr);
        r.messenger->detach();
        r.messenger.reset();
    }
    delete r.pump.data();
    qInstallMessageHandler(r.previousHandler);
    r.previousHandler = nullptr;
    setUnhandledErrorHandler({});
    desk_log::remove();
}

const NimbrelDeskApi kApi = {NIMBREL_DESK_ABI_VERSION, &start, &stop};

}  // namespace

}  // namespace nimbrel

NIMBREL_DESK_EXPORT const NimbrelDeskApi* nimbrel_desk_entry(uint32_t abiVersion) {
    return abiVersion == NIMBREL_DESK_ABI_VERSION ? &nimbrel::kApi : nullptr;
}
