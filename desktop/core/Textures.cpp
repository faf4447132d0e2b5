#include "desktop/core/Textures.h"

#include <utility>

namespace nimbrel {

namespace {

struct Registry {
    std::map<int64_t, std::shared_ptr<const TextureFrame>> frames;
    std::map<int, Textures::Watcher> watchers;
    int nextId = 1;
};

Registry& registry() {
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

}  // namespace nimbrel
