// The sound of a call or room as one member hears it: every other member's
// packets go through a jitter buffer and an Opus decoder of their own, and
// each 20 ms the members' next frames are summed into one. A packet that is
// malformed, from somebody who is not a member, or from a member muted here
// is dropped and counted; bytes that do not decode play as silence and are
// counted. A member's backlog beyond its jitter buffer's depth is shortened
// through its quiet frames, never its speech: the depth is what its
// arrival needs, and each frame more is delay. What a member can make it
// hold is bounded by its jitter buffer, played or not.
//
// Each member's packets carry when their sound was taken on that member's
// clock; told when a mixed frame will be heard, the mixer knows which
// moment of each member's sound is heard when (SoundCaptureTime), for the
// pictures to be shown with it (PictureHold). Safe to use from the link's
// reader (Receive) and the playback clock (MixNext) at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <json/value.h>

#include "localcloud/libs/media/jitter_buffer.h"
#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {

struct VoiceMixerCounters {
  uint64_t packets = 0;         // every packet handed in
  uint64_t accepted = 0;        // queued for playing
  uint64_t malformed = 0;       // a header or size that does not read
  uint64_t unknown_sender = 0;  // not a member of the session
  uint64_t muted = 0;           // from a member muted here
  uint64_t decode_errors = 0;   // bytes the decoder refused (played as silence)
  uint64_t concealed = 0;       // frames that never came, filled in
  uint64_t recovered = 0;       // of those, rebuilt from the next packet's redundancy
  uint64_t filled = 0;          // turns filled in while a member's next frame was late
  uint64_t mixed_frames = 0;    // 20 ms frames that carried somebody's sound
  uint64_t quiet_skipped = 0;   // quiet frames passed over to shorten a backlog
};

class VoiceMixer {
 public:
  VoiceMixer();
  ~VoiceMixer();

  // A new session: no members, nobody muted; the counters go on.
  void Reset();
  void AddMember(const std::string& account);
  void RemoveMember(const std::string& account);
  // A muted member's sound is neither kept nor played.
  void SetMuted(const std::string& account, bool muted);

  // Takes one packet of |sender| (its `vchat.voice` header and bytes); false
  // when it was dropped.
  bool Receive(const std::string& sender, const Json::Value& header, const uint8_t* bytes, size_t size);
  // Writes the next kVoiceFrameSamples of everybody's sound into |pcm|;
  // false (and silence) when nobody had any. |heard_at_ms|, on the
  // receiver's steady clock, is when the frame will come out of the speaker
  // (-1: not known).
  bool MixNext(int16_t* pcm, int64_t heard_at_ms = -1);
  // The capture time, on |account|'s clock, of its sound heard at |now_ms|;
  // false when none of its sound played with a capture time, or the sound
  // stopped being mixed (no speaker) for longer than kSoundClockStaleMs.
  // Through a member's pauses the last heard moment goes on with the time.
  bool SoundCaptureTime(const std::string& account, int64_t now_ms, int64_t* capture_ms) const;
  // Each member's loudest level (pcm_level.h) since the last call.
  std::map<std::string, int> TakeLevels();

  VoiceMixerCounters counters() const;
  // Packets waiting in all members' jitter buffers.
  size_t held_packets() const;

  static constexpr int64_t kSoundClockStaleMs = 200;

 private:
  struct Stream;

  mutable std::mutex mutex_;
  std::set<std::string> members_;
  std::set<std::string> muted_;
  std::map<std::string, std::unique_ptr<Stream>> streams_;
  VoiceMixerCounters counters_;
  int64_t last_heard_at_ms_ = -1;  // of the last mixed frame
};

}  // namespace localcloud::media
