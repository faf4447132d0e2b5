// The live pipeline's intake on any bytes: the input is cut into packets (each led by a
// two-byte big-endian length) of a 48-byte head and a payload, as the device channel hands
// them over, with the first byte choosing the codec a head names when the input's own head is
// too short to say. The pipeline decodes video and sound on its threads into stand-in outputs
// until it has taken every packet, then stops; nothing may crash, hang or read past a packet.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "macos/live/TQHandleAVData.h"

namespace {

class NoSound : public TQAudioOutput {
  public:
    void setup(int32_t, int32_t) override {}
    void play(const uint8_t*, uint32_t) override {}
    void stop() override {}
};

class NoPicture : public TQHandleAVDataOutput {
  public:
    void TQVideoDataOutputWithData(const uint8_t*, uint64_t, int32_t, int32_t, uint64_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 18) {
        return 0;
    }
    static const uint16_t kCodecs[] = {kTQCodecH264, kTQCodecH265, kTQCodecG711A, kTQCodecAAC};
    const uint16_t codec = kCodecs[data[0] % 4];
    auto output = std::make_shared<NoPicture>();
    TQHandleAVData pipeline("FUZZ-000001-ABCDE");
    pipeline.setDelegate(output);
    pipeline.setAudioOutput(std::make_unique<NoSound>());
    pipeline.setupAudioPlayerWithBitRate(codec == kTQCodecAAC ? 1 : 0, 8000);
    pipeline.startPlayVideo();
    pipeline.startPlayAudio();
    size_t at = 1;
    for (int packets = 0; at + 2 <= size && packets < 32; ++packets) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        std::vector<uint8_t> packet(data + at, data + at + n);
        at += n;
        if (packet.size() >= 8 && packet.size() < TQAVHead::kSize + 8) {
            // Too short to name a codec of its own: the input's choice in its head.
            packet.resize(TQAVHead::kSize + 8, 0);
            packet[6] = static_cast<uint8_t>(codec & 0xFF);
            packet[7] = static_cast<uint8_t>(codec >> 8);
        }
        pipeline.handleAVDataWithSNCode("FUZZ-000001-ABCDE", packet.data(),
                                        static_cast<uint32_t>(packet.size()));
        // The intake drops its whole list when the decoder falls 50 packets behind; waiting
        // here keeps every packet in play.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pipeline.rawAVDataCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    pipeline.stopPlayAudio();
    pipeline.stopPlayVideo();
    pipeline.releaseMemery();
    return 0;
}
