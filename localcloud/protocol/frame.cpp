/*
 * Packs JSON, with or without binary data, into length-prefixed frames and cuts an incoming byte
 * stream back into them. Feed appends bytes as they arrive, and Next takes frames off the buffer
 * until it needs more. Pieces are gathered until a whole body stands in pieced_, which Parse then
 * treats like one that came undivided. After an invalid frame reading can go on with the next; a
 * bad length breaks the reader.
 */
#include "localcloud/protocol/frame.h"

#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "localcloud/protocol/big_endian.h"

namespace localcloud::protocol {

std::string ToCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ParseJson(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  // Text left over after the JSON value makes the parse fail.
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Parsed into a local value, so a failure leaves the caller's untouched.
  Json::Value parsed;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
  } catch (const std::exception&) {
    // jsoncpp throws when the depth limit is exceeded.
    return false;
  }
  *out = std::move(parsed);
  return true;
}

std::string EncodeFrame(const Json::Value& json) {
  const std::string text = ToCompactJson(json);
  std::string out;
  out.reserve(text.size() + 5);
  // The length covers the kind byte but not itself: {} gives length 3 and 7 bytes in all.
  PutU32(&out, static_cast<uint32_t>(text.size() + 1));
  out.push_back(static_cast<char>(FrameKind::kJson));
  out += text;
  return out;
}

// Counts the blob in the frame length without appending it, so the caller must send exactly
// blob_size bytes next. For {} and a 10-byte blob the length is 1 + 4 + 2 + 10 = 17, and the head
// itself takes 11 bytes.
std::string EncodeFrameHead(const Json::Value& json, size_t blob_size) {
  const std::string text = ToCompactJson(json);
  std::string out;
  out.reserve(text.size() + 9);
  PutU32(&out, static_cast<uint32_t>(1 + 4 + text.size() + blob_size));
  out.push_back(static_cast<char>(FrameKind::kJsonWithBlob));
  PutU32(&out, static_cast<uint32_t>(text.size()));
  out += text;
  return out;
}

std::string EncodeFrame(const Json::Value& json, const std::string& blob) {
  std::string out = EncodeFrameHead(json, blob.size());
  out += blob;
  return out;
}

void FrameReader::Feed(const char* data, size_t size) {
  if (broken_) return;
  // Drop what was consumed before growing the buffer again.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  buffer_.append(data, size);
}

// Once the length cannot be relied on, the start of the next frame is unknown, so the buffer is
// dropped and later input ignored.
FrameReader::Result FrameReader::Fail(const std::string& why) {
  broken_ = true;
  error_ = why;
  buffer_.clear();
  offset_ = 0;
  return Result::kBroken;
}

FrameReader::Result FrameReader::Invalid(const std::string& why) {
  error_ = why;
  return Result::kInvalid;
}

FrameReader::Result FrameReader::Next(Frame* frame) {
  for (;;) {
    if (broken_) return Result::kBroken;
    const size_t available = buffer_.size() - offset_;
    if (available < 4) return Result::kNeedMore;
    const char* p = buffer_.data() + offset_;
    const uint32_t length = GetU32(p);
    // A body holds at least its kind byte, which is read below.
    if (length == 0) return Fail("empty frame");
    // Tested before waiting for the body, so an oversized length is refused at once instead of
    // being buffered for.
    if (length > max_frame_size_) return Fail("frame too large");
    if (available < 4 + size_t(length)) return Result::kNeedMore;

    const char* body = p + 4;
    offset_ += 4 + size_t(length);  // the frame is consumed whatever its content
    if (static_cast<uint8_t>(body[0]) != static_cast<uint8_t>(FrameKind::kPiece)) return Parse(body, length, frame);
    switch (pieces_.Add(body + 1, length - 1, max_frame_size_, &pieced_)) {
      case FramePieceAssembler::Result::kMore:
        // The next piece may already be in the buffer, so look again before asking for more.
        continue;
      case FramePieceAssembler::Result::kRefused:
        return Invalid(pieces_.error());
      case FramePieceAssembler::Result::kTooLarge:
        return Fail(pieces_.error());
      case FramePieceAssembler::Result::kWhole:
        if (static_cast<uint8_t>(pieced_[0]) == static_cast<uint8_t>(FrameKind::kPiece)) {
          return Invalid("a frame piece inside a frame piece");
        }
        return Parse(pieced_.data(), pieced_.size(), frame);
    }
  }
}

FrameReader::Result FrameReader::Parse(const char* body, size_t length, Frame* frame) {
  const uint8_t kind = static_cast<uint8_t>(body[0]);
  const char* blob = nullptr;
  size_t blob_size = 0;
  if (kind == static_cast<uint8_t>(FrameKind::kJson)) {
    text_.assign(body + 1, length - 1);
  } else if (kind == static_cast<uint8_t>(FrameKind::kJsonWithBlob)) {
    // The kind byte and the JSON size take five bytes; this also keeps the subtractions below from
    // wrapping.
    if (length < 5) return Invalid("short blob frame");
    const uint32_t header = GetU32(body + 1);
    if (header > length - 5) return Invalid("blob header exceeds frame");
    text_.assign(body + 5, header);
    blob = body + 5 + header;
    // What the JSON leaves over is the blob: length 17 with 2 bytes of JSON leaves 10.
    blob_size = length - 5 - header;
  } else {
    return Invalid("unknown frame kind");
  }

  Json::Value json;
  if (!ParseJson(text_, &json) || !json.isObject()) return Invalid("frame is not a JSON object");
  frame->kind = static_cast<FrameKind>(kind);
  frame->json = std::move(json);
  // Into the frame's own buffer: a reader that passes the same frame again
  // takes a stream of media blobs without a new allocation for each.
  frame->blob.assign(blob ? blob : "", blob_size);
  return Result::kFrame;
}

}  // namespace localcloud::protocol
