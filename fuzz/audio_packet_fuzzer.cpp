// The header check of the call and class sound packets, which the service
// runs on every packet before relaying it and each receiver runs again: on
// arbitrary headers and sizes it never accepts a packet of another codec,
// an empty one or one above the limit, and what it accepts writes back to
// the same header. An input is a JSON header line and the packet's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/json_header_line.h"
#include "localcloud/protocol/audio_packet.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "audio packet: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using localcloud::protocol::AudioPacket;
  const uint8_t* end = data + size;
  Json::Value header;
  const uint8_t* line_end = fuzz::ReadJsonHeaderLine(data, end, &header);
  const size_t bytes = line_end < end ? static_cast<size_t>(end - line_end - 1) : 0;
  AudioPacket packet;
  std::string why;
  if (!localcloud::protocol::ReadAudioPacket(header, bytes, &packet, &why)) {
    Check(!why.empty(), "a refusal says why");
    return 0;
  }
  Check(bytes > 0 && bytes <= AudioPacket::kMaxBytes, "size within the limit");
  Check(header["codec"].asString() == AudioPacket::kCodecOpus, "codec");
  Json::Value written(Json::objectValue);
  localcloud::protocol::WriteAudioPacket(packet, &written);
  AudioPacket again;
  Check(localcloud::protocol::ReadAudioPacket(written, bytes, &again, nullptr), "written header reads");
  Check(again.seq == packet.seq, "number kept");
  Check(again.capture_ms == packet.capture_ms && again.pause == packet.pause, "capture time and pause kept");
  return 0;
}
