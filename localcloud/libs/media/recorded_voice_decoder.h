// The other side's sound as a call's recording takes it: each packet decoded
// on its own, whatever the speaker does with it (not the speaker's mix),
// with its number, so that the recording puts it in its place on the
// sound's time line (../vel/call_sound_timeline.h). On the link's reader
// thread, one packet at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <json/value.h>

#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {

class RecordedVoiceDecoder {
 public:
  // 20 ms of the packet's sound (silence when its bytes do not decode) and
  // its number; false for a header that does not read.
  bool Decode(const Json::Value& header, const uint8_t* bytes, size_t size, uint32_t* seq);
  const int16_t* pcm() const { return pcm_.data(); }

 private:
  OpusVoiceDecoder decoder_;
  std::vector<int16_t> pcm_ = std::vector<int16_t>(kVoiceFrameSamples);
};

}  // namespace localcloud::media
