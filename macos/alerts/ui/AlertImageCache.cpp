// Before Qt, whose "emit" keyword would empty the log's own emit().
#include "macos/support/DLog.h"

#include "macos/alerts/ui/AlertImageCache.h"

#include "macos/net/AFNetClient.h"
#include "macos/support/UrlExtensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/StandardPaths.h"
#include "platform/http/HttpClient.h"

AlertImageCache& AlertImageCache::shared() {
    static AlertImageCache cache;
    return cache;
}

std::filesystem::path AlertImageCache::folder() {
    return platform::cachesDir() / "ZQCameraDemo" / "covers";
}

std::filesystem::path AlertImageCache::fileFor(const std::string& url) {
    return folder() / platform::safeFileName(url);
}

// The waiting lists go with the client. A list left behind would make the next view for that
// address join it instead of starting a new download.
void AlertImageCache::reset() {
    client_.reset();
    waiting_.clear();
}

void AlertImageCache::clear() {
    reset();
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
}

void AlertImageCache::show(QLabel* view, const QImage& image) {
    // Looks before reading, because operator[] would add an entry for an unknown view.
    const auto mode = modes_.count(view) ? modes_[view] : Qt::IgnoreAspectRatio;
    // The picture is scaled to the size the view has now, so the view needs its size before this;
    // a later resize does not scale again.
    view->setPixmap(QPixmap::fromImage(image).scaled(view->size(), mode, Qt::SmoothTransformation));
}

void AlertImageCache::setImage(QLabel* view, const std::string& url, const QImage& placeholder,
                               Qt::AspectRatioMode mode) {
    if (!view) {
        return;
    }
    modes_[view] = mode;
    // True only for a view not yet known, so the clean-up is connected once per view. Erasing the
    // entries matters because a new label may get the same address in memory.
    if (wanted_.insert_or_assign(view, url).second) {
        QObject::connect(view, &QObject::destroyed, [view] {
            shared().wanted_.erase(view);
            shared().modes_.erase(view);
        });
    }
    show(view, placeholder);
    if (url.empty() || !isHttpsUrl(url)) {
        return;
    }
    const std::filesystem::path file = fileFor(url);
    // A missing or undecodable file gives a null image, and both cases go on to the download.
    QImage cached(QString::fromStdString(file.string()));
    if (!cached.isNull()) {
        show(view, cached);
        return;
    }
    auto& views = waiting_[url];
    views.emplace_back(view);
    // Only the first view waiting for an address starts a download; later ones join its list.
    if (views.size() == 1) {
        fetch(url);
    }
}

void AlertImageCache::fetch(const std::string& url) {
    // The client is made at the first fetch and keeps those settings until reset().
    if (!client_) {
        const NetClientSettings settings = NetClientSettings::current();
        platform::HttpConfig config;
        platform::TrustPolicy policy;
        policy.hostSuffix = settings.serviceDomain;
        policy.pinnedPublicKeys = settings.pinnedPublicKeys;
        config.policies.push_back(policy);
        config.extraCaFiles = settings.extraCaFiles;
        config.resolve = settings.resolve;
        client_ = std::make_unique<platform::HttpClient>(config);
    }
    std::error_code ec;
    // Repeated for each fetch, since clear() removes the folder.
    std::filesystem::create_directories(folder(), ec);
    platform::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    // The answer comes back on the main queue because the maps have no lock.
    client_->download(
        request, fileFor(url), platform::dispatch::mainQueue(), nullptr,
        [url](std::optional<platform::HttpResponse>, std::optional<platform::HttpError> error) {
            if (error) {
                DLog("cover not loaded (" + std::to_string(error->code) + " " + error->message +
                     "): " + url);
            }
            AlertImageCache& self = shared();
            // The list is taken out before anything else, so after a failure the next request for
            // this address starts afresh.
            auto views = std::move(self.waiting_[url]);
            self.waiting_.erase(url);
            QImage image(QString::fromStdString(fileFor(url).string()));
            if (image.isNull()) {
                // Not a picture: nothing is kept.
                std::error_code ignored;
                std::filesystem::remove(fileFor(url), ignored);
                return;
            }
            for (const QPointer<QLabel>& view : views) {
                // Skips labels destroyed meanwhile and those that now want another address. The
                // null test comes first, so no entry is made for a dead label.
                if (view && self.wanted_[view.data()] == url) {
                    self.show(view.data(), image);
                }
            }
        });
}
