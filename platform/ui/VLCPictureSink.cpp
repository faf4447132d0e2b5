/*
 * Passes pictures from libVLC's output thread to the main thread through two images: beginPicture
 * hands out the back one for writing, and endPicture swaps it with the front one that readers get.
 * The mutex covers the swap, the count, the handler and the posted flag, but is not held while
 * libVLC writes.
 */
#include "platform/ui/VLCPictureSink.h"

#include "platform/dispatch/Dispatch.h"

void VLCPictureSink::setPictureHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QImage VLCPictureSink::picture() const {
    std::lock_guard lock(mutex_);
    return front_;
}

std::uint64_t VLCPictureSink::pictureCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void VLCPictureSink::clear() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        front_ = QImage();
        count_ = 0;
        handler = handler_;
    }
    // The handler is called without the lock because it may call picture(), which takes the same
    // mutex.
    if (handler) {
        handler();
    }
}

void* VLCPictureSink::beginPicture(QSize size) {
    if (size.isEmpty() ||
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
            kMaxPixels) {
        return nullptr;
    }
    // The main thread may still hold the buffer swapped out last time (a paint under way):
    // write into a fresh one then, never under its feet.
    if (back_.size() != size || !back_.isDetached()) {
        back_ = QImage(size, QImage::Format_RGB32);
    }
    return back_.isNull() ? nullptr : back_.bits();
}

void VLCPictureSink::endPicture() {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        if (back_.isNull()) {
            return;
        }
        std::swap(front_, back_);
        ++count_;
        // The flag stays set until notify runs, so ten pictures that arrive before then queue a
        // single call.
        post = !posted_;
        posted_ = true;
    }
    if (post) {
        std::weak_ptr<VLCPictureSink> weak = weak_from_this();
        platform::dispatch::mainQueue().async([weak] {
            if (auto self = weak.lock()) {
                self->notify();
            }
        });
    }
}

void VLCPictureSink::notify() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Reset before the handler runs, so a picture that arrives during it queues a new call.
        posted_ = false;
        handler = handler_;
    }
    if (handler) {
        handler();
    }
}
