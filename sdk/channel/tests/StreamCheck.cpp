/*
 * Sorts the received frames by the channel number in their flags and joins the payloads into one
 * video and one audio stream per channel. Frames of other devices, and those too short or without
 * the "HH02" mark, are passed over. Single frames are checked while collecting; the joined streams
 * are then compared with the source files and written to dir, where ffmpeg and ffprobe read them.
 */
#include "StreamCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace chtest {

void checkStreams(const std::vector<AvEvent>& avs, const std::string& did,
                  const std::string& videoPath, const std::string& audioPath,
                  const std::vector<int>& channels, const std::string& dir) {
    struct Collected {
        std::string video, audio;
        uint32_t videoFrames = 0, audioFrames = 0;
        bool inOrder = true;
    };
    std::map<int, Collected> per;
    for (const AvEvent& e : avs) {
        if (e.did != did || e.bytes.size() < 48 || e.bytes.compare(0, 4, "HH02") != 0) {
            continue;
        }
        const uint8_t flags = static_cast<uint8_t>(e.bytes[5]);
        // The upper six bits are the channel number and the lower two the marker: 9 is channel 2
        // with marker 1, and channel 0 has the whole byte 0.
        const int number = flags >> 2;
        EXPECT_EQ(flags & 3, number == 0 ? 0 : 1) << "stream marker of channel " << number;
        EXPECT_EQ(e.channel, 127);
        uint16_t codec;
        int32_t length;
        uint32_t seq;
        std::memcpy(&codec, e.bytes.data() + 6, 2);
        std::memcpy(&length, e.bytes.data() + 12, 4);
        std::memcpy(&seq, e.bytes.data() + 44, 4);
        EXPECT_EQ(static_cast<size_t>(length) + 48, e.bytes.size());
        Collected& c = per[number];
        if (codec == 2) {
            // Video and audio are numbered separately from 0 on each channel. One mismatch leaves
            // inOrder false for good.
            c.inOrder &= seq == c.videoFrames++;
            c.video.append(e.bytes, 48, std::string::npos);
        } else if (codec == 259) {
            c.inOrder &= seq == c.audioFrames++;
            c.audio.append(e.bytes, 48, std::string::npos);
        } else {
            ADD_FAILURE() << "unexpected codec " << codec;
        }
    }
    const std::string video = readFile(videoPath);
    const std::string audio = readFile(audioPath);
    // Two empty strings would compare equal, so a missing source file must stop the check here.
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    for (int number : channels) {
        SCOPED_TRACE("channel " + std::to_string(number));
        // A channel that received nothing gets an empty entry here and then fails the comparison.
        Collected& c = per[number];
        EXPECT_TRUE(c.inOrder);
        EXPECT_TRUE(c.video == video)
            << "video differs: " << c.video.size() << " of " << video.size() << " bytes";
        EXPECT_TRUE(c.audio == audio)
            << "audio differs: " << c.audio.size() << " of " << audio.size() << " bytes";
        const std::string base = dir + "/received-ch" + std::to_string(number);
        writeFile(base + ".h264", c.video);
        writeFile(base + ".aac", c.audio);
        std::string errors;
        // With -v error ffmpeg prints nothing unless decoding has trouble, and 2>&1 brings that
        // text into errors.
        EXPECT_EQ(run(std::string(ZQ_FFMPEG) + " -nostdin -v error -f h264 -i " + base +
                          ".h264 -f null - 2>&1",
                      &errors),
                  0);
        EXPECT_EQ(errors, "");
        std::string count;
        EXPECT_EQ(run(std::string(ZQ_FFPROBE) +
                          " -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 " +
                          base + ".h264",
                      &count),
                  0);
        // Every video frame must hold exactly one picture for the counts to agree. The "0" keeps
        // std::stoul from throwing when ffprobe prints nothing.
        EXPECT_EQ(std::stoul(count.empty() ? "0" : count), c.videoFrames);
        EXPECT_EQ(run(std::string(ZQ_FFMPEG) + " -nostdin -v error -f aac -i " + base +
                          ".aac -f null - 2>&1",
                      &errors),
                  0);
        EXPECT_EQ(errors, "");
    }
}

}  // namespace chtest
