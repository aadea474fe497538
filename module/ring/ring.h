// The client's short sounds (new message, call progress), played by a hidden
// MCI window. Each owner keeps its own Ring; one ring plays at most one
// sound at a time. UI thread only.
#ifndef MODULE_RING_RING_H_
#define MODULE_RING_RING_H_

#include <windows.h>

namespace vel_comp {

enum RingType {
  RING_NEW_MESSAGE = 0,     // "new_message.wav"
  RING_VOIP_CONNECTING = 1,   // "voip_connecting.mp3"
  RING_VOIP_NORESPONSE = 2,   // "voip_no_response.mp3"
  RING_VOIP_PEERBUSY = 3,     // "voip_peer_busy.mp3"
  RING_VOIP_PEERREJECT = 4,   // "voip_peer_reject.mp3"
  RING_VOIP_RING = 5,         // "voip_ring.mp3"
};

class Ring {
 public:
  Ring() = default;
  virtual ~Ring();
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // Creates the hidden MCI window; with a parent the window reports its mode
  // changes there (MCIWNDM_NOTIFYMODE), which looping needs.
  bool Init(HWND parent);
  // Stops any sound, then plays the sound of |type| once; |loop| is kept for
  // the owner, which replays on the stop notice (see OnNotifyMode).
  void Play(int type, bool loop = false);
  // Plays the current sound again from its start.
  void Replay();
  // Clears the loop flag first, so the stop notice restarts nothing.
  void Stop();
  bool IsLoop() const { return loop_; }

  // For the owner's MCIWNDM_NOTIFYMODE handler: replays a looping sound that
  // has come to its end.
  void OnNotifyMode(LONG mode);

  HWND mci_window() const { return mci_wnd_; }

 private:
  HWND mci_wnd_ = nullptr;
  bool loop_ = false;
  // The type whose file is open, -1 for none (no type is negative).
  int open_type_ = -1;
};

}  // namespace vel_comp

#endif  // MODULE_RING_RING_H_
