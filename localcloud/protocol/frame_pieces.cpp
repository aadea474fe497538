/*
 * Cuts an encoded frame into piece frames on the writing side and joins them again on the reading
 * side. Each piece repeats the whole body's size and gives its own offset, so Add can check it
 * against total_ and the bytes gathered so far. A refusal discards the frame in progress, so its
 * later pieces are refused too until one with offset 0 arrives.
 */
#include "localcloud/protocol/frame_pieces.h"

#include <algorithm>

#include "localcloud/protocol/big_endian.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::protocol {
namespace {

constexpr size_t kLengthBytes = 4;
constexpr size_t kPieceHeadBytes = 8;  // the frame's size and the piece's offset

}  // namespace

size_t FrameBodySize(const std::string& encoded) {
  return encoded.size() > kLengthBytes ? encoded.size() - kLengthBytes : 0;
}

std::string EncodeFramePiece(const std::string& encoded, size_t offset, size_t piece_bytes) {
  const size_t total = FrameBodySize(encoded);
  // With a body of 10000 bytes and pieces of 4096, offset 8192 leaves n = 1808 and a length field
  // of 1817. An offset above the total would wrap the subtraction.
  const size_t n = std::min(piece_bytes, total - offset);
  std::string out;
  out.reserve(kLengthBytes + 1 + kPieceHeadBytes + n);
  PutU32(&out, static_cast<uint32_t>(1 + kPieceHeadBytes + n));
  out.push_back(static_cast<char>(FrameKind::kPiece));
  PutU32(&out, static_cast<uint32_t>(total));
  PutU32(&out, static_cast<uint32_t>(offset));
  out.append(encoded, kLengthBytes + offset, n);
  return out;
}

std::vector<std::string> SplitFrame(const std::string& encoded, size_t piece_bytes) {
  const size_t total = FrameBodySize(encoded);
  if (piece_bytes == 0 || total <= piece_bytes) return {encoded};
  std::vector<std::string> pieces;
  for (size_t offset = 0; offset < total; offset += piece_bytes) {
    pieces.push_back(EncodeFramePiece(encoded, offset, piece_bytes));
  }
  return pieces;
}

FramePieceAssembler::Result FramePieceAssembler::Refuse(const char* why) {
  Drop();
  error_ = why;
  return Result::kRefused;
}

void FramePieceAssembler::Drop() {
  if (total_ != 0) ++dropped_;
  total_ = 0;
  pieces_ = 0;
  assembled_.clear();
}

FramePieceAssembler::Result FramePieceAssembler::Add(const char* piece, size_t size, uint32_t max_frame_size,
                                                     std::string* whole) {
  if (size < kPieceHeadBytes) return Refuse("short frame piece");
  const uint32_t total = GetU32(piece);
  const uint32_t offset = GetU32(piece + 4);
  const size_t n = size - kPieceHeadBytes;
  if (total > max_frame_size) {
    Drop();
    error_ = "frame too large";
    return Result::kTooLarge;
  }
  if (n == 0 || n > kMaxPieceBytes) return Refuse("frame piece size");
  // Capping the offset at the total keeps the unsigned subtraction from wrapping. With total 100
  // and offset 96, a piece of 8 bytes exceeds the 4 left and is refused.
  if (total == 0 || n > total - std::min<size_t>(offset, total) || offset >= total) {
    return Refuse("frame piece beyond its frame");
  }
  if (offset == 0) {
    Drop();  // a frame still in progress was given up by its writer
    total_ = total;
  } else if (total_ == 0 || total != total_ || offset != assembled_.size()) {
    // Out of order, repeated, overlapping or belonging to no frame.
    return Refuse("frame piece out of place");
  }
  // 8 MiB in pieces of 4 KiB makes exactly 2048, which still passes.
  if (++pieces_ > kMaxPiecesPerFrame) return Refuse("too many frame pieces");
  assembled_.append(piece + kPieceHeadBytes, n);
  if (assembled_.size() < total_) return Result::kMore;
  // The swap hands the bytes over without a copy and leaves the caller's old string here, hence
  // the clear. Drop would count the finished frame as dropped.
  whole->swap(assembled_);
  assembled_.clear();
  total_ = 0;
  pieces_ = 0;
  return Result::kWhole;
}

}  // namespace localcloud::protocol
