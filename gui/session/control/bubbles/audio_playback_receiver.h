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

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_AUDIO_PLAYBACK_RECEIVER_H_
