// The bubble of a video message: a cover with a play sign. A click fetches
// the video once (the path is kept for the message, so showing it again
// fetches nothing) and hands a video file to the system's player.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_VIDEO_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_VIDEO_H_

#include <string>

#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/control/button.h"

namespace vel_comp {

class MsgBubbleVideo : public MsgBubbleItem {
 public:
  MsgBubbleVideo() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
  // Videos are fetched when asked for, not with the list: always false.
  bool NeedDownloadResource() override { return false; }
  // Plays the video, fetching it first when it is not here yet.
  virtual bool ViewImage();

  // The local video file, empty while there is none.
  std::wstring GetVideoPath() const { return video_path_; }
  // Whether the system's player may be given |path|: a video extension.
  static bool IsPlayableVideoFile(const std::wstring& path);

 protected:
  // A video is fetched by its bubble, not by the chat: reload fetches it
  // and plays it.
  void OnReloadClicked() override { ViewImage(); }

 private:
  void ResolveVideoPath();
  void OnVideoDownloaded(int code, const std::wstring& path);
  void Play();

  ui::ButtonBox* video_box_ = nullptr;
  ui::Control* image_ = nullptr;
  std::wstring video_path_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_VIDEO_H_
