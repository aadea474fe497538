// The receiving side of the call and class sound on arbitrary interleavings
// of packets and playback turns: the packet header reader, each member's
// jitter buffer (numbers in any order, wrapping, repeated, far apart;
// pauses) and Opus decoder (bytes of any kind, recovery from a successor's
// redundancy), and the mixer with its muting and members leaving. What it
// holds stays bounded, every packet is kept or counted as dropped, and the
// sound of a turn is a whole frame. An input is a run of steps, each a
// command byte: 0-3 a packet (then a JSON header line, a byte for the
// sender, a 16-bit length and the bytes), 4 a run of turns (a byte: how
// many), 5 mute or unmute, 6 a member leaves and comes back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/json_header_line.h"
#include "localcloud/libs/media/voice_mixer.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "voice mixer: %s\n", what);
  std::abort();
}

const char* const kSenders[] = {"a", "b", "stranger"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using localcloud::media::JitterBuffer;
  using localcloud::media::VoiceMixer;
  VoiceMixer mixer;
  mixer.AddMember("a");
  mixer.AddMember("b");
  std::vector<int16_t> pcm(localcloud::media::kVoiceFrameSamples + 1, 0x7777);
  const uint8_t* end = data + size;
  int64_t heard_at_ms = 0;
  bool muted = false;
  for (int steps = 0; data < end && steps < 64; ++steps) {
    const uint8_t command = *data++ % 7;
    if (command <= 3) {
      Json::Value header;
      const uint8_t* line_end = fuzz::ReadJsonHeaderLine(data, end, &header);
      data = line_end < end ? line_end + 1 : end;
      if (end - data < 3) break;
      const char* sender = kSenders[data[0] % 3];
      const size_t length = std::min<size_t>(static_cast<size_t>(data[1]) << 8 | data[2], end - data - 3);
      data += 3;
      mixer.Receive(sender, header, length ? data : nullptr, length);
      data += length;
    } else if (command == 4) {
      const int turns = data < end ? *data++ : 0;
      for (int turn = 0; turn < turns; ++turn) {
        pcm.back() = 0x7777;
        heard_at_ms += 20;
        mixer.MixNext(pcm.data(), heard_at_ms);
        Check(pcm.back() == 0x7777, "a turn writes one frame, no more");
        int64_t capture_ms = 0;
        mixer.SoundCaptureTime("a", heard_at_ms, &capture_ms);
      }
    } else if (command == 5) {
      muted = !muted;
      mixer.SetMuted("b", muted);
    } else {
      mixer.RemoveMember("a");
      mixer.AddMember("a");
    }
    Check(mixer.held_packets() <= 2 * static_cast<size_t>(JitterBuffer::kMaxFrames), "held packets within the bound");
  }
  const auto c = mixer.counters();
  Check(c.accepted + c.malformed + c.unknown_sender + c.muted == c.packets,
        "every packet is kept or counted as dropped");
  return 0;
}
