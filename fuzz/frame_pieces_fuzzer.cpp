// The link's reassembly of frames sent in pieces, on arbitrary pieces: each
// record of the input is one piece frame's payload (a 2-byte length, then
// the bytes), handed to the assembler under the full frame limit or a small
// one. A model follows the pieces the assembler takes: a frame it gives
// back must be exactly the bytes of the pieces taken since its first, of
// the size they announced, and a refused piece must leave nothing in
// progress. What is left of the input then goes as a frame's blob, cut
// into pieces of a size the input chooses, through a frame reader, and must
// come out as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "localcloud/protocol/big_endian.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/frame_pieces.h"

namespace {

namespace protocol = localcloud::protocol;
using Assembled = protocol::FramePieceAssembler::Result;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "frame pieces: %s\n", what);
  std::abort();
}

// What the assembler should hold after the pieces it took.
struct Model {
  uint32_t total = 0;
  std::string bytes;
};

void CheckPiece(const char* piece, size_t size, Assembled result, const std::string& whole, Model* model) {
  if (result == Assembled::kRefused || result == Assembled::kTooLarge) {
    *model = Model();
    return;
  }
  Check(size >= 8, "a piece without its sizes taken");
  const uint32_t total = protocol::GetU32(piece);
  const uint32_t offset = protocol::GetU32(piece + 4);
  if (offset == 0) *model = Model{total, std::string()};
  Check(total == model->total && offset == model->bytes.size(), "a piece out of place taken");
  model->bytes.append(piece + 8, size - 8);
  Check(model->bytes.size() <= total, "more taken than the frame announced");
  if (result == Assembled::kWhole) {
    Check(model->bytes.size() == total && whole == model->bytes, "a whole frame unlike its pieces");
    *model = Model();
  } else {
    Check(model->bytes.size() < total, "a frame left unfinished when complete");
  }
}

void CheckRoundTrip(const std::string& blob, size_t piece_bytes) {
  Json::Value head(Json::objectValue);
  head["op"] = "vchat.frame";
  const std::string frame = protocol::EncodeFrame(head, blob);
  protocol::FrameReader reader;
  protocol::Frame out;
  for (const std::string& piece : protocol::SplitFrame(frame, piece_bytes)) {
    reader.Feed(piece.data(), piece.size());
  }
  Check(reader.Next(&out) == protocol::FrameReader::Result::kFrame, "pieces of a good frame do not read");
  Check(out.json == head && out.blob == blob, "a frame changed in pieces");
  Check(reader.Next(&out) == protocol::FrameReader::Result::kNeedMore, "bytes left over");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t limit = (data[0] & 1) ? 4096 : protocol::kMaxFrameSize;
  const size_t piece_bytes = 1 + data[1] * 37u;
  size_t at = 2;
  protocol::FramePieceAssembler assembler;
  Model model;
  std::string whole;
  // Records while a length and its bytes are there; a zero length ends them.
  while (at + 2 <= size) {
    const size_t length = (size_t(data[at]) << 8) | data[at + 1];
    at += 2;
    if (length == 0 || length > size - at) break;
    const char* piece = reinterpret_cast<const char*>(data + at);
    at += length;
    const Assembled result = assembler.Add(piece, length, limit, &whole);
    CheckPiece(piece, length, result, whole, &model);
    Check(assembler.in_progress() == (model.total != 0), "in progress unlike the model");
  }
  CheckRoundTrip(std::string(reinterpret_cast<const char*>(data + at), size - at), piece_bytes);
  return 0;
}
