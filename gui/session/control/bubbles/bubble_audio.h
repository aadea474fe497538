// The bubble of a voice message: a speaker and the length in seconds, a red
// dot while nobody has listened to it, and the loading marks while its file
// is on its way. A click plays it through the audio manager or stops it;
// the owner passes the manager's started and stopped reports back, and while
// it plays the bubble counts the seconds.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_AUDIO_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_AUDIO_H_

#include <string>

#include "base/callback/weak_callback.h"
#include "gui/session/control/bubbles/audio_playback_receiver.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/control/button.h"
#include "ui/control/label.h"

namespace vel_comp {

class MsgBubbleAudio : public MsgBubbleItem, public AudioPlaybackReceiver {
 public:
  // The play box grows one pixel a second up to this length.
  static const int kMaxWidenSeconds = 60;

  MsgBubbleAudio() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
  bool NeedDownloadResource() override;
  void OnDownloadCallback(bool success) override;

  // The audio manager's reports for this message.
  void OnPlayStarted() override;
  void OnPlayStopped() override;

  // Seconds of a "dur" in milliseconds, rounded half up; never negative.
  static int RoundDuration(int64_t ms);

  bool is_playing() const { return playing_; }
  int duration() const { return duration_; }
  std::wstring GetAudioPath() const { return audio_path_; }

 protected:
  bool OffersAudioToText() const override { return true; }

 private:
  void ResolveAudioPath();
  void ParseDuration();
  void ShowSeconds(int seconds);
  bool OnAudioClicked(ui::EventArgs* args);
  void OnPlayTick();

  ui::ButtonBox* audio_box_ = nullptr;
  ui::Control* audio_icon_ = nullptr;
  ui::Control* play_icon_ = nullptr;
  ui::Label* time_label_ = nullptr;
  bool playing_ = false;
  int duration_ = 0;
  int elapsed_ = 0;
  std::wstring audio_path_;
  vbase::WeakCallbackFlag timer_flag_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_AUDIO_H_
