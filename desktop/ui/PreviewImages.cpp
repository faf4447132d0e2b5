/*
 * Serves pictures by address from a memory cache, a table of running fetches and the disk. load()
 * answers from memory or joins the address's Fetch entry; the first asker starts fetch(), which
 * downloads or goes straight to a kept file, readFile() decodes in the background, and finish()
 * removes the entry, fills the cache and calls the waiters. Table and cache have no lock, so
 * everything except the decoding has to stay on the main thread. A failure ends in finish() too,
 * or later askers would join a fetch that is over.
 */
#include "desktop/ui/PreviewImages.h"

#include <QCryptographicHash>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <system_error>
#include <vector>

#include "desktop/core/DioManager.h"
#include "desktop/core/Log.h"
#include "desktop/ui/Artwork.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/StandardPaths.h"

namespace nimbrel {

namespace {

// A null receiver counts as gone, so a waiter added with one is not called; such a caller gets an
// answer only from memory.
struct Waiter {
    QPointer<QObject> receiver;
    std::function<void(QImage)> done;
};

// An address being fetched or read, with everyone waiting for it.
struct Fetch {
    std::vector<Waiter> waiters;
    std::shared_ptr<CancelToken> token;  // of the download; null while the file is read
    std::filesystem::path keepIn;
};

// Allocated once and not destroyed, so the table still exists for callbacks that run while the
// program exits.
std::map<std::string, Fetch>& fetches() {
    static auto* map = new std::map<std::string, Fetch>;
    return *map;
}

// The memory cache: pictures by address, the most recently used at the front of `order`.
struct Cache {
    struct Entry {
        QImage image;
        std::list<std::string>::iterator place;
    };
    std::map<std::string, Entry> pictures;
    std::list<std::string> order;
    int64_t bytes = 0;
    int64_t limit = PreviewImages::kCacheBytes;

    void trim() {
        // With a limit of 100 and pictures of 60, 50 and 30 from front to back, the total of 140
        // drops to 110 and then to 60, where it stops.
        while (bytes > limit && !order.empty()) {
            auto found = pictures.find(order.back());
            bytes -= found->second.image.sizeInBytes();
            pictures.erase(found);
            order.pop_back();
        }
    }
    void put(const std::string& url, const QImage& image) {
        if (auto found = pictures.find(url); found != pictures.end()) {
            // The old picture's size comes off first, or replacing an address would count it
            // twice.
            bytes -= found->second.image.sizeInBytes();
            order.erase(found->second.place);
            pictures.erase(found);
        }
        order.push_front(url);
        pictures[url] = {image, order.begin()};
        bytes += image.sizeInBytes();
        // A picture larger than the whole limit is dropped again right here; the waiters still get
        // it, as finish() passes them the image itself.
        trim();
    }
    QImage get(const std::string& url) {
        auto found = pictures.find(url);
        if (found == pictures.end()) {
            return QImage();
        }
        // splice() moves the node without copying it, so the iterator stored in the entry stays
        // valid.
        order.splice(order.begin(), order, found->second.place);
        return found->second.image;
    }
};

Cache& cache() {
    static auto* instance = new Cache;
    return *instance;
}

std::string digest(const std::string& url) {
    return QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A file of the program's cache folder named by the address's hash, never by the address.
std::filesystem::path fileFor(const std::string& url, const std::filesystem::path& keepIn) {
    const std::filesystem::path folder =
        keepIn.empty() ? platform::cachesDir() / "nimbrel_desk" / "previews" : keepIn;
    return folder / (digest(url) + ".img");
}

bool anyoneWaits(const Fetch& fetch) {
    return std::any_of(fetch.waiters.begin(), fetch.waiters.end(),
                       [](const Waiter& waiter) { return !waiter.receiver.isNull(); });
}

void finish(const std::string& url, const QImage& image) {
    auto found = fetches().find(url);
    if (found == fetches().end()) {
        return;
    }
    // The waiters are moved out and the entry erased before any callback runs, so a callback may
    // call load() again without disturbing this loop.
    std::vector<Waiter> waiters = std::move(found->second.waiters);
    fetches().erase(found);
    if (image.isNull()) {
        return;
    }
    cache().put(url, image);
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver && waiter.done) {
            waiter.done(image);
        }
    }
}

// Reads the file into a picture on a background queue, then hands it over on the main queue.
void readFile(const std::string& url, const std::filesystem::path& file, bool keep) {
    platform::dispatch::globalQueue().async([url, file, keep] {
        QImage image(QString::fromStdString(file.string()));
        // The constructor above has already decoded the file into memory, so an unkept file can go
        // now.
        if (!keep) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        platform::dispatch::mainQueue().async(
            [url, image = std::move(image)] { finish(url, image); });
    });
}

void fetch(const std::string& url) {
    Fetch& entry = fetches()[url];
    const std::filesystem::path file = fileFor(url, entry.keepIn);
    const bool keep = !entry.keepIn.empty();
    std::error_code error;
    // A kept file spares the download. The token is cleared because there is nothing left to
    // cancel, which makes forget() leave the entry alone.
    if (keep && std::filesystem::exists(file, error)) {
        entry.token = nullptr;
        readFile(url, file, keep);
        return;
    }
    auto token = std::make_shared<CancelToken>();
    entry.token = token;
    DownloadOptions options;
    options.wholeTimeout = PreviewImages::kTimeout;
    options.cancelToken = token;
    DioManager::getInstance().download(
        url, file.string(),
        [url, token](const std::string& error) {
            auto found = fetches().find(url);
            if (found == fetches().end() || found->second.token != token) {
                return;  // an earlier download of an address asked for again
            }
            if (token->isCancelled() && anyoneWaits(found->second)) {
                // The entry is used again with its waiters and folder but gets a new token, so a
                // late report of the cancelled download no longer matches it.
                fetch(url);  // asked for again while the cancellation was on its way
                return;
            }
            if (!token->isCancelled()) {
                debugLog("preview: " + error);
            }
            // A null image only removes the entry; no waiter is called and the cache stays as it
            // was.
            finish(url, QImage());
        },
        [url, file, keep] { readFile(url, file, keep); });
}

// A receiver is gone: a download nobody waits for any more gives up its turn.
void forget(const std::string& url) {
    auto found = fetches().find(url);
    // Qt clears QPointers before it emits destroyed(), so the dying receiver no longer counts
    // here. The entry stays until the download reports its end, and a new asker can still join it
    // meanwhile.
    if (found != fetches().end() && found->second.token && !anyoneWaits(found->second)) {
        found->second.token->cancel();
    }
}

}  // namespace

void drawPreview(QPainter& painter, const QRect& area, const QImage& image) {
    QImage shown = image;
    if (shown.isNull()) {
        shown = artwork::image("images/ostrevanlive/ic_device_default.png");
    }
    if (shown.isNull()) {
        painter.fillRect(area, QColor(0xCF, 0xD8, 0xDC));
        return;
    }
    const QImage scaled =
        shown.scaled(area.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 400 x 200 picture for a 100 x 100 area is scaled to 200 x 100, and the source starts at x
    // 50, cutting 50 from either side.
    const QRect source((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2,
                       area.width(), area.height());
    painter.drawImage(area, scaled, source);
}

PreviewView::PreviewView(const std::string& url, QWidget* parent) : QWidget(parent), url_(url) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The view is its own receiver, so the callback does not run once it is destroyed. A picture
    // in memory is set before the constructor returns.
    PreviewImages::load(url_, this, [this](QImage image) {
        picture_ = std::move(image);
        update();
    });
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPreview(painter, rect(), picture_);
}

size_t PreviewImages::pending() {
    return fetches().size();
}

QImage PreviewImages::cached(const std::string& url) {
    return cache().get(url);
}

int64_t PreviewImages::cachedBytes() {
    return cache().bytes;
}

void PreviewImages::setCacheBytes(int64_t bytes) {
    // A negative bound counts as zero, and trimming at once makes a lower bound take effect
    // without waiting for the next picture.
    cache().limit = std::max<int64_t>(0, bytes);
    cache().trim();
}

void PreviewImages::load(const std::string& url, QObject* receiver,
                         std::function<void(QImage)> done, const std::filesystem::path& keepIn) {
    if (url.empty() || url == "null") {
        return;
    }
    if (QImage image = cached(url); !image.isNull()) {
        done(image);
        return;
    }
    auto [found, fresh] = fetches().try_emplace(url);
    found->second.waiters.push_back({receiver, std::move(done)});
    if (receiver) {
        QObject::connect(receiver, &QObject::destroyed, [url] { forget(url); });
    }
    if (!fresh) {
        return;  // already on its way
    }
    // Only the first asker's folder counts; those who join a running fetch share its choice.
    found->second.keepIn = keepIn;
    fetch(url);
}

}  // namespace nimbrel
