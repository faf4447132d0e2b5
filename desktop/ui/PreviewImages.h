// Pictures of the cameras and alerts, fetched from their network addresses and kept in a
// memory cache bounded in bytes (the least recently used go first); a picture that cannot be
// fetched or read leaves the caller's placeholder. A long list asks for many at once: the
// downloads take their turns (a few at a time, the newest asks first), an ask whose receivers
// are all gone is dropped before its turn or stopped under way, and every download has a
// time-out. Files are read into pictures off the main thread.
#pragma once

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace nimbrel {

class PreviewImages {
  public:
    // The longest one picture's download may take.
    static constexpr std::chrono::seconds kTimeout{20};
    // Bytes of pictures the memory cache keeps by default.
    static constexpr int64_t kCacheBytes = 32 * 1024 * 1024;

    // Calls `done` with the picture of `url` (at once when it is in memory), unless `receiver`
    // is gone by then. Empty addresses and failures call nothing. With `keepIn`, the fetched
    // file stays in that folder under a digest of the address and is read from there next
    // time; without, it is removed once read.
    static void load(const std::string& url, QObject* receiver, std::function<void(QImage)> done,
                     const std::filesystem::path& keepIn = {});
    // The picture in memory for `url`, or a null image.
    static QImage cached(const std::string& url);
    // How many addresses are still being fetched or read (or wait for their turn).
    static size_t pending();
    // Bytes of the pictures in memory, and the bound on them.
    static int64_t cachedBytes();
    static void setCacheBytes(int64_t bytes);
};

// Draws `image` scaled to cover `area` and cropped to it; the default camera picture (or a
// grey box) when the image is null.
void drawPreview(QPainter& painter, const QRect& area, const QImage& image);

// One camera's preview picture filling the widget, cropped to fill; the default camera
// picture while it loads, when it cannot be loaded and when there is no address.
class PreviewView : public QWidget {
  public:
    PreviewView(const std::string& url, QWidget* parent);
    const std::string& url() const { return url_; }
    bool hasPicture() const { return !picture_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string url_;
    QImage picture_;
};

}  // namespace nimbrel
