// Checks the "HH02" frames a test received from the Python camera: per data channel, the
// video payloads put together equal the source H.264 stream and the audio payloads the
// source ADTS stream, in order, and both decode cleanly with ffmpeg.
#pragma once

#include <string>
#include <vector>

#include "ChannelTestSupport.h"

namespace chtest {

void checkStreams(const std::vector<AvEvent>& avs, const std::string& did,
                  const std::string& videoPath, const std::string& audioPath,
                  const std::vector<int>& channels, const std::string& dir);

}  // namespace chtest
