// The link protocol between the stand-in SDK libraries and the local service.
//
// A frame is a 4-byte big-endian length N followed by N bytes: one kind byte
// and the payload. Kind 1 carries one compact JSON object. Kind 2 carries a
// JSON header and a binary blob (a 4-byte big-endian header length, the
// header, then the blob) for bulk data such as media that should not be
// base64-encoded. Kind 3 is a piece of a larger frame (frame_pieces.h),
// which the reader puts back together.
//
// Requests carry "op" (what to do) and "sn" (a number the client chooses);
// the service answers with {"re": sn, "code": C, ...}. Pushed events carry
// "ev" (the event name) and no "sn".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include <json/value.h>

#include "localcloud/protocol/frame_pieces.h"

namespace localcloud::protocol {

enum class FrameKind : uint8_t { kJson = 1, kJsonWithBlob = 2, kPiece = 3 };

// Frames larger than this are refused: the peer is broken or hostile.
constexpr uint32_t kMaxFrameSize = 8u * 1024u * 1024u;

struct Frame {
  FrameKind kind = FrameKind::kJson;
  Json::Value json;   // always an object
  std::string blob;   // kJsonWithBlob only
};

// Serialises a frame ready to be written to the socket.
std::string EncodeFrame(const Json::Value& json);
std::string EncodeFrame(const Json::Value& json, const std::string& blob);
// The bytes of a frame with a blob of |blob_size| bytes up to the blob, so
// that a large blob can be written after them from where it lies.
std::string EncodeFrameHead(const Json::Value& json, size_t blob_size);

// Compact JSON text without a trailing line feed.
std::string ToCompactJson(const Json::Value& value);

// Parses text into a JSON value with a bounded nesting depth; false when the
// text is not JSON.
bool ParseJson(const std::string& text, Json::Value* out);

// Cuts a byte stream into frames. Feed it what the socket delivers, then take
// frames until Next returns kNeedMore. kInvalid means one well-delimited frame
// was skipped because its content is unusable (error() says why); reading
// can go on. After kBroken the stream cannot be resynchronised and the
// connection must be closed. Pieces of a frame (kind 3) are put back
// together and the frame comes out whole; a wrong piece is kInvalid, one
// announcing a frame over the limit kBroken.
class FrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kInvalid, kBroken };

  void Feed(const char* data, size_t size);
  Result Next(Frame* frame);
  // Frames announced larger than this break the stream (kMaxFrameSize
  // unless set; a link that has not signed in is held to far less).
  void set_max_frame_size(uint32_t bytes) { max_frame_size_ = bytes; }
  const std::string& error() const { return error_; }

 private:
  Result Fail(const std::string& why);
  Result Invalid(const std::string& why);
  // The frame whose body (kind byte and payload) is |body|.
  Result Parse(const char* body, size_t length, Frame* frame);
  std::string text_;  // of the frame being read, kept for its capacity
  FramePieceAssembler pieces_;
  std::string pieced_;  // a frame put together from pieces

  std::string buffer_;
  size_t offset_ = 0;
  uint32_t max_frame_size_ = kMaxFrameSize;
  bool broken_ = false;
  std::string error_;
};

}  // namespace localcloud::protocol
