#include "desktop/ui/PreviewImages.h"

#include <QCryptographicHash>
#include <QPointer>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "desktop/core/DioManager.h"
#include "desktop/core/Log.h"
#include "desktop/ui/Artwork.h"
#include "platform/foundation/StandardPaths.h"

namespace nimbrel {

namespace {

struct Waiter {
    QPointer<QObject> receiver;
    std::function<void(QImage)> done;
};

std::map<std::string, QImage>& pictures() {
    static auto* map = new std::map<std::string, QImage>;
    return *map;
}

std::map<std::string, std::vector<Waiter>>& waiting() {
    static auto* map = new std::map<std::string, std::vector<Waiter>>;
    return *map;
}

// A file of the program's cache folder named by the address's hash, never by the address.
std::filesystem::path fileFor(const std::string& url) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256)
            .toHex();
    return platform::cachesDir() / "nimbrel_desk" / "previews" / (hash.toStdString() + ".img");
}

void finish(const std::string& url, const QImage& image) {
    auto found = waiting().find(url);
    if (found == waiting().end()) {
        return;
    }
    std::vector<Waiter> waiters = std::move(found->second);
    waiting().erase(found);
    if (image.isNull()) {
        return;
    }
    pictures()[url] = image;
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver && waiter.done) {
            waiter.done(image);
        }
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
    const QRect source((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2,
                       area.width(), area.height());
    painter.drawImage(area, scaled, source);
}

PreviewView::PreviewView(const std::string& url, QWidget* parent) : QWidget(parent), url_(url) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
    return waiting().size();
}

QImage PreviewImages::cached(const std::string& url) {
    auto found = pictures().find(url);
    return found == pictures().end() ? QImage() : found->second;
}

void PreviewImages::load(const std::string& url, QObject* receiver,
                         std::function<void(QImage)> done) {
    if (url.empty() || url == "null") {
        return;
    }
    if (QImage image = cached(url); !image.isNull()) {
        done(image);
        return;
    }
    auto& queue = waiting()[url];
    queue.push_back({receiver, std::move(done)});
    if (queue.size() > 1) {
        return;  // already on its way
    }
    const std::filesystem::path file = fileFor(url);
    DioManager::getInstance().download(
        url, file.string(),
        [url](const std::string& error) {
            debugLog("preview: " + error);
            finish(url, QImage());
        },
        [url, file] {
            QImage image(QString::fromStdString(file.string()));
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            finish(url, image);
        });
}

}  // namespace nimbrel
