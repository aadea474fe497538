#include "gui/session/control/bubbles/bubble_image.h"

#include "app/app_paths.h"
#include "app/thread_ids.h"
#include "base/file/file_path.h"
#include "base/framework/message_loop_proxy.h"
#include "base/framework/thread_manager.h"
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

// On the misc thread: whether the picture decodes, and its thumbnail
// written when |thumbnail| names one not written since the picture
// changed. The thumbnail is written beside and then put in place, so that
// a bubble painting it never reads half of one.
bool PreparePicture(const std::wstring& path, const std::wstring& thumbnail) {
  if (thumbnail.empty()) return !ZoomImage::GetMimeType(path).empty();
  if (IsFileUpToDate(thumbnail, path)) return true;
  const std::wstring part = thumbnail + L".part";
  const bool made = ZoomImage::MakeThumbnail(path, part);
  if (!made || !::MoveFileExW(part.c_str(), thumbnail.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(part.c_str());
  }
  return made;
}

}  // namespace

void MsgBubbleImage::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  image_box_ = AddClickableContent(
      L"session/image_right.xml", L"session/image_left.xml", [this] { ViewImage(); }, [this] { OnMenu(); });
  image_ = FindSubControlByName(image_box_, L"image");
  if (image_) skin_size_ = SIZE{image_->GetFixedWidth(), image_->GetFixedHeight()};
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
  std::wstring mime;
  int picture_width = 0;
  int picture_height = 0;
  if (!ZoomImage::ReadPictureHeader(image_path_, &mime, &picture_width, &picture_height)) {
    VLOG_ERR(L"Image wrong: {0}") << image_path_;
    ShowUnreadablePicture();
    return;
  }
  if (image_box_) image_box_->SetEnabled(true);
  if (!image_) return;
  int width = 0;
  int height = 0;
  const bool resized = ZoomImage::FitThumbnailSize(picture_width, picture_height, width, height);
  image_->SetFixedWidth(width);
  image_->SetFixedHeight(height);
  const bool thumbnail = resized && mime != L"image/gif";
  // A thumbnail written since the picture last changed is still right: a
  // long history of pictures opens without decoding each one again.
  if (thumbnail && IsFileUpToDate(thumb_path_, image_path_)) {
    ++picture_check_;
    picture_check_pending_ = false;
    image_->SetBkImage(thumb_path_);
    return;
  }
  if (thumbnail) {
    image_->SetBkImage(L"");  // until the thumbnail is written
  } else {
    image_->SetBkImage(image_path_);
    if (width <= kFramelessMaxWidth && height <= kFramelessMaxHeight) {
      if (frame_removed_.empty()) frame_removed_ = image_->GetForeStateImage(ui::kControlStateNormal);
      image_->SetForeStateImage(ui::kControlStateNormal, L"");
      image_->Invalidate();
    }
  }
  CheckPicture(thumbnail ? thumb_path_ : std::wstring());
}

void MsgBubbleImage::CheckPicture(const std::wstring& thumbnail) {
  const int check = ++picture_check_;
  picture_check_pending_ = true;
  const std::wstring path = image_path_;
  auto task = [path, thumbnail] { return PreparePicture(path, thumbnail); };
  // The bubble, or its window, may be gone when the result comes.
  auto reply = ToWeakCallback(
      [this, check, thumbnail](bool readable) { OnPictureChecked(check, readable, thumbnail); });
  // Without a loop on this thread for the answer, or the misc thread, it
  // is decoded here, as it always was.
  if (!vbase::MessageLoopProxy::Current() ||
      !vbase::ThreadManager::PostTaskAndReply(kThreadGlobalMisc, task, reply)) {
    OnPictureChecked(check, task(), thumbnail);
  }
}

void MsgBubbleImage::OnPictureChecked(int check, bool readable, const std::wstring& thumbnail) {
  if (check != picture_check_) return;
  picture_check_pending_ = false;
  if (!readable) {
    VLOG_ERR(L"Image wrong: {0}") << image_path_;
    ShowUnreadablePicture();
    return;
  }
  if (!thumbnail.empty() && image_) image_->SetBkImage(thumbnail);
}

void MsgBubbleImage::ShowUnreadablePicture() {
  ++picture_check_;
  picture_check_pending_ = false;
  if (image_box_) image_box_->SetEnabled(false);
  if (!image_) return;
  image_->SetBkImage(L"");
  image_->SetFixedWidth(skin_size_.cx);
  image_->SetFixedHeight(skin_size_.cy);
  if (!frame_removed_.empty()) {
    image_->SetForeStateImage(ui::kControlStateNormal, frame_removed_);
    frame_removed_.clear();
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
