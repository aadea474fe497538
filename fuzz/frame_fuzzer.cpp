// The link protocol's frame reader on an arbitrary byte stream, fed in
// pieces of a size the input chooses (as the socket delivers them), with the
// full frame limit or a small one (a link that has not signed in). Every
// frame it yields must be a JSON object that survives being written and read
// again, and a broken stream must stay broken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "localcloud/protocol/frame.h"

namespace {

namespace protocol = localcloud::protocol;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "frame reader: %s\n", what);
  std::abort();
}

void CheckRoundTrip(const protocol::Frame& frame) {
  Check(frame.json.isObject(), "a frame that is not a JSON object");
  const std::string encoded = frame.kind == protocol::FrameKind::kJson ? protocol::EncodeFrame(frame.json)
                                                                       : protocol::EncodeFrame(frame.json, frame.blob);
  protocol::FrameReader reader;
  reader.Feed(encoded.data(), encoded.size());
  protocol::Frame again;
  Check(reader.Next(&again) == protocol::FrameReader::Result::kFrame, "an encoded frame does not decode");
  Check(again.kind == frame.kind, "the kind changed");
  Check(again.json == frame.json, "the JSON changed");
  Check(again.blob == frame.blob, "the blob changed");
  Check(reader.Next(&again) == protocol::FrameReader::Result::kNeedMore, "bytes left over");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + (data[0] & 0x7f) % 64;
  const uint32_t limit = (data[0] & 0x80) ? 256 : protocol::kMaxFrameSize;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  protocol::FrameReader reader;
  reader.set_max_frame_size(limit);
  bool broken = false;
  for (size_t offset = 0; offset < length && !broken;) {
    const size_t n = std::min(piece, length - offset);
    reader.Feed(stream + offset, n);
    offset += n;
    for (;;) {
      protocol::Frame frame;
      const auto result = reader.Next(&frame);
      if (result == protocol::FrameReader::Result::kNeedMore) break;
      if (result == protocol::FrameReader::Result::kInvalid) {
        Check(!reader.error().empty(), "an invalid frame without a reason");
        continue;
      }
      if (result == protocol::FrameReader::Result::kBroken) {
        broken = true;
        reader.Feed(stream, length);
        Check(reader.Next(&frame) == protocol::FrameReader::Result::kBroken, "a broken stream recovered");
        break;
      }
      Check(frame.blob.size() <= limit, "a frame beyond the limit");
      CheckRoundTrip(frame);
    }
  }
  return 0;
}
