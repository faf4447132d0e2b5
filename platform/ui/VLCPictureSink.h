#pragma once
// Where a libVLC player's pictures go instead of a window of libVLC's own: libVLC's output
// thread writes each picture into a buffer of this object (32-bit RGB at the clip's own size),
// and the newest whole picture is handed to the main thread, which draws it like any other
// content. Shared by the player and the view that shows it, so either may go first.

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class VLCPictureSink : public std::enable_shared_from_this<VLCPictureSink> {
  public:
    // The largest picture taken (a larger clip fails to open its video output).
    static constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

    // ---- main thread ----
    // Runs on the main queue after new pictures arrived (several between two runs: one run)
    // and at once after clear().
    void setPictureHandler(std::function<void()> handler);
    // The newest whole picture (null before the first one since the last clear()).
    QImage picture() const;
    // Pictures shown since the last clear().
    std::uint64_t pictureCount() const;
    // Forgets the picture: the view goes black until the next one.
    void clear();

    // ---- libVLC's output thread ----
    // The buffer to write the next picture into, 4 bytes a pixel, rows of 4 * width bytes
    // (none when the size is empty or too large).
    void* beginPicture(QSize size);
    // The picture written into the last buffer is whole: it becomes the newest.
    void endPicture();

  private:
    void notify();

    mutable std::mutex mutex_;
    QImage front_;
    std::uint64_t count_ = 0;
    bool posted_ = false;
    std::function<void()> handler_;
    // Written by the output thread only.
    QImage back_;
};
