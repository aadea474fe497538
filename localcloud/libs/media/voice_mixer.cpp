#include "localcloud/libs/media/voice_mixer.h"

#include <algorithm>
#include <vector>

#include "localcloud/libs/media/pcm_level.h"
#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {

struct VoiceMixer::Stream {
  JitterBuffer jitter;
  OpusVoiceDecoder decoder;
  int level = 0;  // loudest since the levels were last taken
};

VoiceMixer::VoiceMixer() = default;
VoiceMixer::~VoiceMixer() = default;

void VoiceMixer::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  members_.clear();
  muted_.clear();
  streams_.clear();
}

void VoiceMixer::AddMember(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  members_.insert(account);
}

void VoiceMixer::RemoveMember(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  members_.erase(account);
  streams_.erase(account);
}

void VoiceMixer::SetMuted(const std::string& account, bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (muted) {
    muted_.insert(account);
    streams_.erase(account);  // what was waiting is not played either
  } else {
    muted_.erase(account);
  }
}

bool VoiceMixer::Receive(const std::string& sender, const Json::Value& header, const uint8_t* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.packets;
  protocol::AudioPacket packet;
  if (!bytes || !protocol::ReadAudioPacket(header, size, &packet, nullptr)) {
    ++counters_.malformed;
    return false;
  }
  if (!members_.count(sender)) {
    ++counters_.unknown_sender;
    return false;
  }
  if (muted_.count(sender)) {
    ++counters_.muted;
    return false;
  }
  auto& stream = streams_[sender];
  if (!stream) stream = std::make_unique<Stream>();
  stream->jitter.Push(packet.seq, std::vector<uint8_t>(bytes, bytes + size));
  ++counters_.accepted;
  return true;
}

bool VoiceMixer::MixNext(int16_t* pcm) {
  std::vector<int32_t> sum(kVoiceFrameSamples, 0);
  std::vector<int16_t> frame(kVoiceFrameSamples);
  std::vector<uint8_t> packet;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The stream's next turn decoded into |frame|; false while it fills up.
    auto take_turn = [&](Stream& stream) {
      const JitterBuffer::Turn turn = stream.jitter.Next(&packet);
      if (turn == JitterBuffer::Turn::kWaiting) return false;
      if (turn == JitterBuffer::Turn::kLost) {
        stream.decoder.Conceal(frame.data());
        ++counters_.concealed;
      } else if (turn == JitterBuffer::Turn::kFill) {
        stream.decoder.Conceal(frame.data());
        ++counters_.filled;
      } else if (!stream.decoder.Decode(packet.data(), packet.size(), frame.data())) {
        ++counters_.decode_errors;
      }
      return true;
    };
    for (auto& [account, stream] : streams_) {
      if (!take_turn(*stream)) continue;
      // Packets come at the pace they are played, so a backlog (a burst
      // after the sender or the link stalled) would delay this member for
      // good: quiet frames are passed over, one a turn, until it is gone.
      const size_t depth = static_cast<size_t>(stream->jitter.depth());
      if (stream->jitter.waiting() > depth && PeakLevel(frame.data(), frame.size()) == 0 && take_turn(*stream)) {
        ++counters_.quiet_skipped;
      }
      stream->level = std::max(stream->level, PeakLevel(frame.data(), frame.size()));
      for (int i = 0; i < kVoiceFrameSamples; ++i) sum[i] += frame[i];
      any = true;
    }
    if (any) ++counters_.mixed_frames;
  }
  for (int i = 0; i < kVoiceFrameSamples; ++i) pcm[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
  return any;
}

std::map<std::string, int> VoiceMixer::TakeLevels() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, int> levels;
  for (const std::string& member : members_) {
    auto it = streams_.find(member);
    int& level = levels[member];
    if (it != streams_.end()) {
      level = it->second->level;
      it->second->level = 0;
    }
  }
  return levels;
}

VoiceMixerCounters VoiceMixer::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

}  // namespace localcloud::media
