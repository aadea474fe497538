// The bubble of a picture message: the picture, or a thumbnail of it when it
// is larger than 270 x 180 (animated GIFs always from their own file), and
// the image viewer on click. The download marks follow the attachment.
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

  std::wstring GetImagePath() const { return image_path_; }
  std::wstring GetThumbnailPath() const { return thumb_path_; }

 protected:
  void OnMenu();

  ui::ButtonBox* image_box_ = nullptr;
  ui::Control* image_ = nullptr;
  std::wstring thumb_path_;
  std::wstring image_path_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_IMAGE_H_
