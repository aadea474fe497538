/*
 * Turns the members' separate packet streams into one 20 ms frame at a time. Receive checks a
 * packet and files it in its sender's Stream, and MixNext takes a turn from each stream's jitter
 * buffer, decodes or conceals it and adds it to the sum. The levels and clock offsets noted while
 * mixing are what TakeLevels and SoundCaptureTime hand out later. One mutex guards all of this
 * state, so a packet that arrives during a mix waits until the streams have been gone through. An
 * account has to be added as a member before its packets are taken.
 */
#include "localcloud/libs/media/voice_mixer.h"

#include <algorithm>
#include <vector>

#include "localcloud/libs/media/pcm_level.h"
#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {

// An Opus decoder carries state from frame to frame, so streams cannot share one. Erasing a Stream
// drops its waiting packets, decoder state, level and clock together.
struct VoiceMixer::Stream {
  JitterBuffer jitter;
  OpusVoiceDecoder decoder;
  int level = 0;  // loudest since the levels were last taken
  // The member's capture time minus the receiver's time at which it is
  // heard, from the last frame played with a capture time.
  bool has_clock = false;
  // Sound captured at 5000 and heard at 9200 gives -4200; asked at 9210, SoundCaptureTime then
  // answers 5010.
  int64_t clock_offset_ms = 0;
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

// The mute stays in muted_, so an account that is added again is still muted until SetMuted or
// Reset lifts it.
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
  // The order of the checks decides the counter: a muted account that is no member counts as
  // unknown_sender. Both checks come before streams_ is touched, so a dropped packet creates no
  // stream.
  if (!members_.count(sender)) {
    ++counters_.unknown_sender;
    return false;
  }
  if (muted_.count(sender)) {
    ++counters_.muted;
    return false;
  }
  // The first packet makes an empty pointer here. It is filled under the same lock, because
  // MixNext follows the pointers without a check.
  auto& stream = streams_[sender];
  if (!stream) stream = std::make_unique<Stream>();
  stream->jitter.Push(packet.seq, JitterFrame{std::vector<uint8_t>(bytes, bytes + size), packet.capture_ms, packet.pause});
  ++counters_.accepted;
  return true;
}

bool VoiceMixer::MixNext(int16_t* pcm, int64_t heard_at_ms) {
  // Summed in 32 bits and clamped once at the end: 30000 + 10000 - 5000 gives 35000 and plays as
  // 32767, where clamping after each member would give 27767.
  std::vector<int32_t> sum(kVoiceFrameSamples, 0);
  std::vector<int16_t> frame(kVoiceFrameSamples);
  JitterFrame packet;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (heard_at_ms >= 0) last_heard_at_ms_ = heard_at_ms;
    // The stream's next turn decoded into |frame|; false while it fills up.
    auto take_turn = [&](Stream& stream) {
      switch (stream.jitter.Next(&packet)) {
        case JitterBuffer::Turn::kWaiting:
          return false;
        case JitterBuffer::Turn::kRecover:
          stream.decoder.Recover(packet.bytes.data(), packet.bytes.size(), frame.data());
          ++counters_.recovered;
          ++counters_.concealed;
          break;
        case JitterBuffer::Turn::kLost:
          stream.decoder.Conceal(frame.data());
          ++counters_.concealed;
          break;
        case JitterBuffer::Turn::kFill:
          stream.decoder.Conceal(frame.data());
          ++counters_.filled;
          break;
        case JitterBuffer::Turn::kPacket:
          // A refused packet still uses up its turn, and its capture time still moves the clock
          // below.
          if (!stream.decoder.Decode(packet.bytes.data(), packet.bytes.size(), frame.data())) ++counters_.decode_errors;
          if (packet.capture_ms >= 0 && heard_at_ms >= 0) {
            stream.has_clock = true;
            stream.clock_offset_ms = packet.capture_ms - heard_at_ms;
          }
          break;
      }
      return true;
    };
    for (auto& [account, stream] : streams_) {
      if (!take_turn(*stream)) continue;
      // Packets come at the pace they are played, so a backlog (a burst
      // after the sender or the link stalled) would delay this member for
      // good: quiet frames are passed over, one a turn, until it is gone.
      const size_t depth = static_cast<size_t>(stream->jitter.depth());
      // waiting() is read after the first turn. With a depth of 3 and 5 packets still waiting, a
      // silent frame is replaced by the next turn's. If that turn has to wait, |frame| still holds
      // the silent one, which is mixed as usual. The skipped frame has been through the decoder,
      // so its state stays continuous.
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
  // Goes through members rather than streams, so a member who has sent nothing is listed with 0.
  // Reading clears the peaks, so two callers would each see only part of them.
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

bool VoiceMixer::SoundCaptureTime(const std::string& account, int64_t now_ms, int64_t* capture_ms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = streams_.find(account);
  // The last frame may still be on its way to the speaker; the difference is then negative and
  // passes. At 200 ms the answer still holds, at 201 it does not. The time is shared by all
  // streams, so mixing anybody keeps a pausing member's clock alive.
  if (it == streams_.end() || !it->second->has_clock || last_heard_at_ms_ < 0 ||
      now_ms - last_heard_at_ms_ > kSoundClockStaleMs) {
    return false;
  }
  *capture_ms = now_ms + it->second->clock_offset_ms;
  return true;
}

size_t VoiceMixer::held_packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t held = 0;
  for (const auto& [account, stream] : streams_) held += stream->jitter.waiting();
  return held;
}

VoiceMixerCounters VoiceMixer::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

}  // namespace localcloud::media
