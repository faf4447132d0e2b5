/*
 * Keeps the latest picture of each texture, and the size each view shows it at, in one
 * process-wide registry without locks. publish stores a picture before it calls the watchers, so a
 * watcher can fetch it with frame. showAt records a view's size, and tellSize then calls the sink
 * if the texture's largest size has changed.
 */
#include "desktop/core/Textures.h"

#include <utility>

namespace nimbrel {

namespace {

struct Shown {
    int64_t textureId = 0;
    int width = 0, height = 0;
};

struct Registry {
    std::map<int64_t, std::shared_ptr<const TextureFrame>> frames;
    std::map<int, Textures::Watcher> watchers;
    int nextId = 1;
    std::map<const void*, Shown> views;
    std::map<int64_t, std::pair<int, int>> told;  // the size the sink heard last, by texture
    Textures::SizeSink sizeSink;
};

// Tells the sink the largest size `textureId` is shown at, when that changed.
void tellSize(Registry& r, int64_t textureId) {
    // showAt passes 0 when a view that showed nothing still shows nothing.
    if (textureId == 0)
        return;
    // Largest is by area, and the result is one view's real size: 640 x 480 (307,200) beats 900 x
    // 300 (270,000). The 64-bit product keeps big sizes from overflowing int.
    std::pair<int, int> largest{0, 0};
    for (const auto& [view, shown] : r.views) {
        if (shown.textureId == textureId &&
            int64_t(shown.width) * shown.height > int64_t(largest.first) * largest.second)
            largest = {shown.width, shown.height};
    }
    auto it = r.told.find(textureId);
    const std::pair<int, int> before = it == r.told.end() ? std::pair{0, 0} : it->second;
    if (largest == before)
        return;
    if (largest == std::pair{0, 0})
        r.told.erase(textureId);
    else
        r.told[textureId] = largest;
    if (r.sizeSink)
        r.sizeSink(textureId, largest.first, largest.second);
}

Registry& registry() {
    // Never deleted, so calls made while other statics are being destroyed still find it.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void Textures::publish(int64_t textureId, std::shared_ptr<const TextureFrame> frame) {
    if (textureId == 0 || !frame || !frame->valid()) {
        return;
    }
    Registry& r = registry();
    r.frames[textureId] = std::move(frame);
    std::vector<int> ids;
    for (const auto& entry : r.watchers) {
        ids.push_back(entry.first);
    }
    // A watcher may add or remove watchers, so the loop runs over copied ids and looks each one up
    // again. The function is copied too, since unwatch from inside it would destroy it while it
    // runs.
    for (int id : ids) {
        auto it = r.watchers.find(id);
        if (it != r.watchers.end()) {
            Watcher watcher = it->second;
            watcher(textureId);
        }
    }
}

std::shared_ptr<const TextureFrame> Textures::frame(int64_t textureId) {
    Registry& r = registry();
    auto it = r.frames.find(textureId);
    return it == r.frames.end() ? nullptr : it->second;
}

void Textures::release(int64_t textureId) {
    registry().frames.erase(textureId);
}

void Textures::releaseAll() {
    registry().frames.clear();
}

int Textures::watch(Watcher watcher) {
    Registry& r = registry();
    const int id = r.nextId++;
    r.watchers.emplace(id, std::move(watcher));
    return id;
}

void Textures::unwatch(int id) {
    registry().watchers.erase(id);
}

void Textures::setSizeSink(SizeSink sink) {
    registry().sizeSink = std::move(sink);
}

void Textures::showAt(const void* view, int64_t textureId, int width, int height) {
    Registry& r = registry();
    const bool none = textureId == 0 || width <= 0 || height <= 0;
    auto it = r.views.find(view);
    const int64_t before = it == r.views.end() ? 0 : it->second.textureId;
    if (none) {
        if (it != r.views.end())
            r.views.erase(it);
    } else {
        r.views[view] = Shown{textureId, width, height};
    }
    if (before != 0 && before != textureId)
        tellSize(r, before);
    tellSize(r, none ? before : textureId);
}

}  // namespace nimbrel
