/*
 * Resolves a name to a file, decodes it once and keeps the image in a mutex-guarded map shared by
 * the process. pixmap and icon build on image and convert anew on each call; a null result passes
 * through all three.
 */
#include "platform/ui/ImageAssets.h"

#include <QImageReader>
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/Resources.h"

namespace platform::ui {

namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::string, QImage> images;  // by full path, so a new root never reuses old ones
};

Cache& cache() {
    static Cache instance;
    return instance;
}

}  // namespace

QImage ImageAssets::image(std::string_view name) {
    const auto path =
        Resources::find(name, {"images", ""}, {"", ".png", "@2x.png", ".svg", ".jpg", ".jpeg"});
    if (!path) {
        return {};
    }
    const std::string key = path->string();
    {
        // The lock is released before decoding, so a slow file does not block other lookups. Two
        // threads may decode the same file; emplace keeps the first.
        std::lock_guard lock(cache().mutex);
        if (auto it = cache().images.find(key); it != cache().images.end()) {
            return it->second;
        }
    }
    QImageReader reader(QString::fromStdString(key));
    QImage image = reader.read();
    // Failures are not cached, so the next call tries the file again.
    if (image.isNull()) {
        return {};
    }
    // The length check keeps size() - 7 from wrapping on short paths. A 200x100 pixel file then
    // draws as 100x50.
    if (key.size() >= 7 && key.compare(key.size() - 7, 7, "@2x.png") == 0) {
        image.setDevicePixelRatio(2.0);
    }
    std::lock_guard lock(cache().mutex);
    cache().images.emplace(key, image);
    return image;
}

QPixmap ImageAssets::pixmap(std::string_view name) {
    const QImage img = image(name);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QIcon ImageAssets::icon(std::string_view name) {
    const QPixmap pix = pixmap(name);
    return pix.isNull() ? QIcon() : QIcon(pix);
}

void ImageAssets::clearCache() {
    std::lock_guard lock(cache().mutex);
    cache().images.clear();
}

}  // namespace platform::ui
