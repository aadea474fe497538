// What waits to be written to one link, in three lanes: sound first, then
// the other frames (replies, events), then pictures. Sound is worth hearing
// only while it is fresh, so sound that waited too long is dropped rather
// than delayed; pictures are never dropped here, but how long the oldest has
// waited tells the relay when a receiver falls behind (VchatOps skips it
// then). Each lane keeps its own order. A picture larger than a piece goes
// out in pieces (protocol/frame_pieces.h), one a write, so that sound that
// comes meanwhile waits for a piece, not for the whole picture. Not
// thread-safe: one link's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "localcloud/protocol/frame_pieces.h"
#include "localcloud/service/peer.h"

namespace localcloud {

class OutgoingQueue {
 public:
  using Encoded = std::shared_ptr<const std::string>;

  // Sound older than this when it could be written goes: a receiver hears
  // the present a little choppy rather than the past late.
  static constexpr int64_t kMaxSoundWaitMs = 300;

  // |piece_bytes| 0 writes pictures whole.
  explicit OutgoingQueue(size_t piece_bytes = protocol::kLinkPieceBytes) : piece_bytes_(piece_bytes) {}

  void Push(Encoded frame, MediaKind kind, int64_t now_ms);
  // The frames of the next write, lane by lane: at most |max_frames| of
  // them and, past the first, no more than |max_bytes| in all (a short
  // write lets sound that comes meanwhile overtake sooner); a picture's
  // piece ends the write. Stale sound is dropped first. They leave the
  // queue.
  std::vector<Encoded> Take(size_t max_frames, size_t max_bytes, int64_t now_ms);

  bool empty() const { return sound_.empty() && other_.empty() && pictures_.empty() && !pieced_.frame; }
  // Bytes of the frames still queued (not those taken).
  size_t bytes() const { return bytes_; }
  // How long the oldest queued picture (the one going out in pieces
  // included) has waited (0 when none waits).
  int64_t PictureWaitMs(int64_t now_ms) const;
  // Sound packets dropped because they waited too long, since the start.
  uint64_t dropped_sound() const { return dropped_sound_; }

 private:
  struct Entry {
    Encoded frame;
    int64_t queued_ms = 0;
  };
  void DropStaleSound(int64_t now_ms);
  // The next piece of the picture going out in pieces.
  Encoded TakePiece();

  std::deque<Entry> sound_;
  std::deque<Entry> other_;
  std::deque<Entry> pictures_;
  const size_t piece_bytes_;
  Entry pieced_;  // the picture going out in pieces, if any
  size_t pieced_offset_ = 0;  // in its body: what of it went out
  size_t bytes_ = 0;
  uint64_t dropped_sound_ = 0;
};

}  // namespace localcloud
