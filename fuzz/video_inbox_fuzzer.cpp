// The receiving side of the call and class pictures on arbitrary packets:
// the packet header reader and each sender's VP8 decoder with its waiting
// for key frames. Whatever comes out is a whole picture of the size its
// header named. An input is a run of packets, each a JSON header line, a
// byte saying whether the sender is a member, a 16-bit length and the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/json_header_line.h"
#include "localcloud/libs/media/video_inbox.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "video inbox: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  localcloud::media::VideoInbox inbox;
  inbox.AddMember("peer");
  localcloud::media::I420Frame picture;
  const uint8_t* end = data + size;
  int64_t now_ms = 0;
  for (int packets = 0; data < end && packets < 16; ++packets) {
    Json::Value header;
    const uint8_t* line_end = fuzz::ReadJsonHeaderLine(data, end, &header);
    data = line_end < end ? line_end + 1 : end;
    if (end - data < 3) break;
    const bool member = data[0] & 1;
    const size_t length = std::min<size_t>(static_cast<size_t>(data[1]) << 8 | data[2], end - data - 3);
    data += 3;
    bool ask_key = false;
    now_ms += 100;
    const bool got = inbox.Receive(member ? "peer" : "stranger", header, data, length, now_ms, &picture, &ask_key);
    data += length;
    if (got) {
      Check(member, "a picture from a stranger");
      Check(picture.width == header["width"].asInt() && picture.height == header["height"].asInt(), "picture size");
      Check(picture.data.size() == localcloud::media::I420Frame::SizeOf(picture.width, picture.height),
            "picture bytes");
    }
  }
  const auto& c = inbox.counters();
  Check(c.pictures + c.malformed + c.unknown_sender + c.decode_errors + c.waiting_for_key == c.packets,
        "every packet is shown or counted as dropped");
  return 0;
}
