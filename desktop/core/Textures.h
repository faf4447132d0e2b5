// The textures the native plugin draws live video into. `preparePlay` answers with a texture
// id; the plugin then hands each decoded picture of that player to `publish`, on the main
// queue, and the screens that show the id draw its latest picture. A picture is tightly packed
// RGBA, 8 bits a channel, rows top to bottom. The views say at which size they show a texture
// (`showAt`); the largest size of each texture goes to the size sink (the plugin), so a
// picture can be converted once, to the size shown. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nimbrel {

struct TextureFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    bool valid() const {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
};

class Textures {
  public:
    using Watcher = std::function<void(int64_t textureId)>;

    // Keeps `frame` as the texture's latest picture and tells the watchers. A frame whose
    // size does not match its bytes, or texture id 0 (no texture), is dropped.
    static void publish(int64_t textureId, std::shared_ptr<const TextureFrame> frame);
    // The latest picture of the texture, or nothing.
    static std::shared_ptr<const TextureFrame> frame(int64_t textureId);
    // Forgets one texture (its player was destroyed); id 0 names no texture.
    static void release(int64_t textureId);
    // Forgets every texture (every player was destroyed).
    static void releaseAll();

    static int watch(Watcher watcher);
    static void unwatch(int id);

    using SizeSink = std::function<void(int64_t textureId, int width, int height)>;
    // Where the size shown of each texture goes when it changes (none: nowhere).
    static void setSizeSink(SizeSink sink);
    // `view` (a key of the caller's) shows `textureId` at `width` x `height` pixels; texture
    // 0 or an empty size: it shows none. The sink hears the largest size shown of each
    // texture, 0 x 0 once no view shows it.
    static void showAt(const void* view, int64_t textureId, int width, int height);
};

}  // namespace nimbrel
