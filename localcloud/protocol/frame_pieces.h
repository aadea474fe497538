// A large frame (a picture) may cross the link in pieces, so that frames
// that must not wait (sound, replies) can be written between them instead of
// behind the whole of it. A piece is a frame of kind 3 whose payload is the
// whole frame's size (4 bytes, big-endian: the kind byte and payload that
// would follow its length), the piece's offset in those bytes (4 bytes) and
// the piece's bytes. A link carries one pieced frame at a time, its pieces
// in order; any whole frame may come between them. The reader hands the
// reassembled frame on as if it had come whole, so nothing above the link
// knows about pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace localcloud::protocol {

// The bytes of one piece at most: a writer uses far less (kLinkPieceBytes).
constexpr size_t kMaxPieceBytes = 64 * 1024;
// A frame in more pieces than this is refused (a stream of tiny pieces).
constexpr size_t kMaxPiecesPerFrame = 2048;
// What the libraries and the service cut pictures into: at 300 kbit/s a
// piece takes about 110 ms, the longest that sound then waits behind one.
constexpr size_t kLinkPieceBytes = 4 * 1024;

// The piece frame (length, kind, sizes and bytes) carrying bytes
// [offset, offset + piece_bytes) of the frame |encoded| (as EncodeFrame
// gives it, its length included); the last piece may be shorter.
// |offset| must be below the frame's body size.
std::string EncodeFramePiece(const std::string& encoded, size_t offset, size_t piece_bytes);
// All the pieces of |encoded|, or the frame itself when it fits in one.
std::vector<std::string> SplitFrame(const std::string& encoded, size_t piece_bytes);
// The size of a frame's body (after its length) in |encoded|.
size_t FrameBodySize(const std::string& encoded);

// Puts a link's pieces back together, checking every one: bounded by the
// reader's frame size, by kMaxPieceBytes and kMaxPiecesPerFrame, one frame
// at a time, each piece exactly where the previous ended. A frame whose
// next piece never comes is dropped when the next frame's first piece
// starts (a writer that gave up on it). Never throws on any input.
class FramePieceAssembler {
 public:
  enum class Result {
    kMore,      // a piece taken, the frame not whole yet
    kWhole,     // the frame is whole: its body (kind and payload) is in |whole|
    kRefused,   // the piece is wrong: it and the frame in progress are dropped
    kTooLarge,  // the announced frame exceeds |max_frame_size|: the stream is unusable
  };

  // |piece| is a piece frame's payload (after its kind byte).
  Result Add(const char* piece, size_t size, uint32_t max_frame_size, std::string* whole);
  // Why the last kRefused or kTooLarge.
  const std::string& error() const { return error_; }
  bool in_progress() const { return total_ != 0; }
  // Frames dropped unfinished (abandoned or refused), since the start.
  uint64_t dropped() const { return dropped_; }

 private:
  Result Refuse(const char* why);
  void Drop();

  std::string assembled_;
  uint32_t total_ = 0;  // 0: no frame in progress
  size_t pieces_ = 0;
  uint64_t dropped_ = 0;
  std::string error_;
};

}  // namespace localcloud::protocol
