// The bubble of a picture message: the picture, or a thumbnail of it when it
// is larger than 270 x 180 (animated GIFs always from their own file), and
// the image viewer on click. The download marks follow the attachment.
// The bubble takes its size from the picture's header at once; decoding
// (the check that the picture reads, and the thumbnail) runs on the misc
// thread, and the bubble shows the result when it comes, if it still
// exists.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_IMAGE_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_IMAGE_H_

#include <string>

#include "gui/session/control/bubbles/bubble_item.h"

namespace vel_comp {

class MsgBubbleImage : public MsgBubbleItem {
 public:
  MsgBubbleImage() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
  // No picture file at the image path (and the attachment can name one).
  bool NeedDownloadResource() override;
  void OnDownloadCallback(bool success) override;
  // Opens the picture in the viewer when its file is there; always true.
  virtual bool ViewImage();

  // The local file, else the user's image folder by the attachment's md5.
  void ResolveImagePaths();
  // Shows the picture (or its thumbnail) at its display size.
  void ShowImage();
  // Whether a decode on the misc thread is still to report.
  bool IsPictureCheckPending() const { return picture_check_pending_; }

  std::wstring GetImagePath() const { return image_path_; }
  std::wstring GetThumbnailPath() const { return thumb_path_; }

 protected:
  void OnMenu();
  // Has the misc thread check that the picture decodes and write the
  // thumbnail when |thumbnail| names one; the result comes back to
  // OnPictureChecked.
  void CheckPicture(const std::wstring& thumbnail);
  void OnPictureChecked(int check, bool readable, const std::wstring& thumbnail);
  // The picture cannot be read: no picture, at the skin's size, and no click.
  void ShowUnreadablePicture();

  ui::ButtonBox* image_box_ = nullptr;
  ui::Control* image_ = nullptr;
  SIZE skin_size_ = {0, 0};
  // The frame taken off a picture small enough to show without one.
  std::wstring frame_removed_;
  // Numbers the checks: only the last one's result is shown.
  int picture_check_ = 0;
  bool picture_check_pending_ = false;
  std::wstring thumb_path_;
  std::wstring image_path_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_IMAGE_H_
