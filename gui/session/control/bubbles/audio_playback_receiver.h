// What a bubble that plays voice answers to: the audio module's reports
// that its playback started or stopped, routed by the session box or the
// history window that shows it. UI thread only.
#ifndef GUI_SESSION_CONTROL_BUBBLES_AUDIO_PLAYBACK_RECEIVER_H_
#define GUI_SESSION_CONTROL_BUBBLES_AUDIO_PLAYBACK_RECEIVER_H_

namespace vel_comp {

class AudioPlaybackReceiver {
 public:
  virtual void OnPlayStarted() = 0;
  virtual void OnPlayStopped() = 0;

 protected:
  virtual ~AudioPlaybackReceiver() = default;
};

// Hands a playback-started report to |bubble| when it plays voice and the
// playback started (code 200). Returns whether a failure remains for the
// caller to show: any code other than 200.
template <typename Bubble>
bool PassPlayStarted(Bubble* bubble, int code) {
  const bool started = code == 200;
  if (auto* receiver = dynamic_cast<AudioPlaybackReceiver*>(bubble)) {
    if (started) receiver->OnPlayStarted();
  }
  return !started;
}

template <typename Bubble>
void PassPlayStopped(Bubble* bubble) {
  if (auto* receiver = dynamic_cast<AudioPlaybackReceiver*>(bubble)) receiver->OnPlayStopped();
}

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_AUDIO_PLAYBACK_RECEIVER_H_
