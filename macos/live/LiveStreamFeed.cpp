/*
 * Decides which frames and messages belong to the played camera and passes its frames on. The free
 * functions hold the matching rules and keep no state; LiveStreamFeed applies them to its current
 * target under its lock. That lock is released before the retarget callback or the pipeline is
 * called, so neither runs while it is held.
 */
#include "macos/live/LiveStreamFeed.h"

#include <cstring>

#include "macos/live/TQHandleAVData.h"

namespace {
constexpr std::size_t kSubDidOffset = 26;
constexpr std::size_t kSubDidSize = 18;

bool sameId(const std::string& id, const char* text) {
    // A null id counts as an empty one, as comparing a std::string with a null pointer is
    // undefined.
    return text != nullptr ? id == text : id.empty();
}
}  // namespace

std::string_view avHeadSubDeviceId(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < TQAVHead::kSize)
        return {};
    const char* field = reinterpret_cast<const char*>(data + kSubDidOffset);
    // An id that fills all 18 bytes has no terminator, so the length is bounded. The view points
    // into the packet and is valid only as long as the packet is.
    return std::string_view(field, strnlen(field, kSubDidSize));
}

bool liveMessageIsForTarget(const LivePlayTarget& target, const char* did, const char* subDid) {
    return sameId(target.cameraID, target.behindGateway ? subDid : did);
}

bool liveFrameIsForTarget(const LivePlayTarget& target, const char* did, const std::uint8_t* data,
                          std::size_t size) {
    if (data == nullptr || size < TQAVHead::kSize || data[0] == 0)
        return false;
    // A camera behind a gateway streams on the gateway's connection; its frames name it in the
    // head. Any other camera streams on its own connection.
    if (target.behindGateway)
        return avHeadSubDeviceId(data, size) == target.cameraID;
    return sameId(target.cameraID, did);
}

void LiveStreamFeed::setRetargeted(std::function<void()> retargeted) {
    std::lock_guard guard(lock_);
    retargeted_ = std::move(retargeted);
}

void LiveStreamFeed::setTarget(LivePlayTarget target) {
    std::function<void()> retargeted;
    {
        std::lock_guard guard(lock_);
        target_ = std::move(target);
        // Copied so that the callback can run unlocked; it may then call target() without
        // deadlocking on this non-recursive mutex.
        retargeted = retargeted_;
    }
    if (retargeted)
        retargeted();
}

LivePlayTarget LiveStreamFeed::target() const {
    std::lock_guard guard(lock_);
    return target_;
}

void LiveStreamFeed::setPipeline(std::shared_ptr<TQHandleAVData> pipeline) {
    std::lock_guard guard(lock_);
    pipeline_ = std::move(pipeline);
}

bool LiveStreamFeed::messageIsForTarget(const char* did, const char* subDid) const {
    std::lock_guard guard(lock_);
    return liveMessageIsForTarget(target_, did, subDid);
}

bool LiveStreamFeed::deliver(const char* did, const char* data, std::uint32_t size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    std::shared_ptr<TQHandleAVData> pipeline;
    {
        std::lock_guard guard(lock_);
        if (!pipeline_ || !liveFrameIsForTarget(target_, did, bytes, size))
            return false;
        // This copy keeps the pipeline alive through the call below even if setPipeline replaces
        // it meanwhile, so one last frame may still reach the old pipeline.
        pipeline = pipeline_;
    }
    // A camera behind a gateway is matched by the frame head alone, so did can still be null here.
    pipeline->handleAVDataWithSNCode(did != nullptr ? did : "", bytes, size);
    return true;
}
