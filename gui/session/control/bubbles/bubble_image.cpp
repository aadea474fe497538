#include "gui/session/control/bubbles/bubble_image.h"

#include "app/app_paths.h"
#include "base/file/file_path.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "capture/zoom_image.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/image_view_link.h"
#include "module/service/session_util.h"
#include "sdk/talk.h"

namespace vel_comp {
namespace {

const int kMsgTypeCustom = 100;
// Pictures this small show without the frame drawn over them.
const int kFramelessMaxWidth = 72;
const int kFramelessMaxHeight = 51;

}  // namespace

void MsgBubbleImage::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  image_box_ = AddClickableContent(
      L"session/image_right.xml", L"session/image_left.xml", [this] { ViewImage(); }, [this] { OnMenu(); });
  image_ = FindSubControlByName(image_box_, L"image");
}

void MsgBubbleImage::ResolveImagePaths() {
  const std::wstring local = vbase::UTF8ToUTF16(msg_.local_res_path);
  if (IsExistingFile(local)) {
    std::wstring name;
    vbase::GetFileNameFromPath(local, name);
    thumb_path_ = GetCurrentUserImagePath() + L"thumb_" + name;
    image_path_ = local;
    return;
  }
  vel::ImageAttach attach;
  vel::Talk::ParseImageMessageAttach(msg_, attach);
  // A digest that is not one names no file: that attachment cannot arrive.
  if (!IsMd5Text(attach.md5)) {
    thumb_path_.clear();
    image_path_.clear();
    return;
  }
  const std::wstring md5 = vbase::UTF8ToUTF16(attach.md5);
  thumb_path_ = GetCurrentUserImagePath() + L"thumb_" + md5;
  image_path_ = GetCurrentUserImagePath() + md5;
}

void MsgBubbleImage::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  if (image_box_) image_box_->SetEnabled(false);
  ResolveImagePaths();
  if (IsExistingFile(image_path_)) {
    ShowImage();
    return;
  }
  if (image_path_.empty()) {
    ShowDownloadFailed();
    return;
  }
  if (ShowReceiveMarks(static_cast<int>(msg.rescode), true)) ShowImage();
}

void MsgBubbleImage::ShowImage() {
  if (!IsExistingFile(image_path_)) {
    ResolveImagePaths();
    if (!IsExistingFile(image_path_)) VLOG_ERR(L"Image not exist: {0}") << image_path_;
  }
  const std::wstring mime = ZoomImage::GetMimeType(image_path_);
  if (mime.empty()) {
    VLOG_ERR(L"Image wrong: {0}") << image_path_;
    return;
  }
  if (image_box_) image_box_->SetEnabled(true);
  if (!image_) return;
  int width = 0;
  int height = 0;
  const bool resized = ZoomImage::CalcThumbnailSize(image_path_, width, height);
  image_->SetFixedWidth(width);
  image_->SetFixedHeight(height);
  if (mime == L"image/gif") {
    image_->SetBkImage(image_path_);
  } else if (resized) {
    // A thumbnail written since the picture last changed is still right:
    // a long history of pictures opens without scaling each one again.
    if (!IsFileUpToDate(thumb_path_, image_path_)) ZoomImage::MakeThumbnail(image_path_, thumb_path_);
    image_->SetBkImage(thumb_path_);
  } else {
    image_->SetBkImage(image_path_);
    if (width <= kFramelessMaxWidth && height <= kFramelessMaxHeight) {
      image_->SetForeStateImage(ui::kControlStateNormal, L"");
      image_->Invalidate();
    }
  }
}

bool MsgBubbleImage::NeedDownloadResource() {
  return !image_path_.empty() && !IsExistingFile(image_path_);
}

void MsgBubbleImage::OnDownloadCallback(bool success) {
  HideStatusMarks();
  if (!success) {
    ShowDownloadFailed();
    return;
  }
  const bool at_end = IsListAtEnd();
  ShowImage();
  if (at_end) ScrollListToEnd();
}

bool MsgBubbleImage::ViewImage() {
  if (IsExistingFile(image_path_)) OpenImageView(image_path_, true, false, "");
  return true;
}

void MsgBubbleImage::OnMenu() {
  bool burn_after_reading = false;
  if (msg_.type == kMsgTypeCustom) {
    Json::Value attach;
    burn_after_reading = StringToJson(msg_.attach, attach) && attach.isObject() &&
                         attach["type"].isInt() &&
                         attach["type"].asInt() == kCustomMsgTypeBurnAfterReading;
  }
  ShowContextMenu(false, true, !burn_after_reading);
}

}  // namespace vel_comp
