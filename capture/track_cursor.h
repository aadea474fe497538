// The mouse cursors of a selection frame's hit codes, shared by the
// screenshot window's frame and the screen-share frame.
#ifndef CAPTURE_TRACK_CURSOR_H_
#define CAPTURE_TRACK_CURSOR_H_

namespace vel_comp {

// Hit codes of a selection frame: where a point lies and which edges a drag
// from there moves.
enum TrackHit {
  kTrackNone = 0,
  kTrackMove = 8,
  kTrackLeft = 16,
  kTrackRight = 32,
  kTrackTop = 64,
  kTrackBottom = 128,
  kTrackTopRight = 256,
  kTrackTopLeft = 512,
  kTrackBottomRight = 1024,
  kTrackBottomLeft = 2048,
};

// Shows the cursor of a hit code; anything unknown gets the arrow.
void SetTrackCursor(int hit_code);

}  // namespace vel_comp

#endif  // CAPTURE_TRACK_CURSOR_H_
