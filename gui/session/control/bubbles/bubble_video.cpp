/*
 * Finds, fetches and plays the video of a message. InitInfo looks for a local copy through
 * ResolveVideoPath. A click or a reload goes to ViewImage, which plays that copy or downloads the
 * video; OnVideoDownloaded then records the new path and plays it. Both routes end in Play, which
 * checks the file type before anything reaches the shell.
 */
#include "gui/session/control/bubbles/bubble_video.h"

#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "module/msglog/msg_extend_db.h"
#include "module/service/session_util.h"
#include "sdk/sdk_defines.h"

namespace vel_comp {

void MsgBubbleVideo::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  video_box_ = AddClickableContent(
      L"session/video_right.xml", L"session/video_left.xml", [this] { ViewImage(); },
      [this] { ShowContextMenu(false, true, true); });
  image_ = FindSubControlByName(video_box_, L"image");
}

void MsgBubbleVideo::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  ResolveVideoPath();
}

void MsgBubbleVideo::ResolveVideoPath() {
  // Cleared first, so that a bubble given another message cannot keep the previous one's file.
  video_path_.clear();
  const std::wstring local = vbase::UTF8ToUTF16(msg_.local_res_path);
  if (IsExistingFile(local)) {
    video_path_ = local;
    return;
  }
  // A video fetched earlier: its path was kept for the message.
  std::string stored;
  std::string extend;
  if (MsgExDB* db = MsgExDB::GetInstance()) {
    // The stored path may name a file that has since been moved or deleted, so it counts only if
    // the file is still there.
    if (db->QueryDataWithMsgId(msg_.client_msg_id, stored, extend) &&
        IsExistingFile(vbase::UTF8ToUTF16(stored))) {
      video_path_ = vbase::UTF8ToUTF16(stored);
    }
  }
}

bool MsgBubbleVideo::IsPlayableVideoFile(const std::wstring& path) {
  static const wchar_t* const kExtensions[] = {L".mp4", L".m4v", L".mov", L".avi", L".wmv", L".mkv",
                                               L".flv", L".3gp", L".webm", L".mpg", L".mpeg"};
  const std::wstring lower = vbase::MakeLowerString(path);
  for (const wchar_t* extension : kExtensions) {
    const size_t length = wcslen(extension);
    // The name must be longer than the extension, which also keeps the subtraction from wrapping.
    // For "a.MP4", lower-cased, the last 4 of 5 characters are compared from index 1 and match
    // ".mp4"; a bare ".mp4" does not pass.
    if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) {
      return IsExistingFile(path);
    }
  }
  return false;
}

bool MsgBubbleVideo::ViewImage() {
  // Checked again at the click, as the file may have gone since InitInfo ran.
  if (IsExistingFile(video_path_)) {
    Play();
    return true;
  }
  Json::Value attach;
  std::string url;
  // The address stays empty when the attachment is not a JSON object with a text "url"; the
  // download is still requested with it.
  if (StringToJson(msg_.attach, attach) && attach.isObject() && attach["url"].isString()) {
    url = attach["url"].asString();
  }
  DownloadAttachment(url, [this](int code, const std::wstring& path) { OnVideoDownloaded(code, path); });
  return true;
}

void MsgBubbleVideo::OnVideoDownloaded(int code, const std::wstring& path) {
  // A success code without a file on disk is treated as a failure.
  if (code != vel::kVELResSuccess || !IsExistingFile(path)) {
    ShowDownloadFailed();  // the reload button or a click tries again
    return;
  }
  video_path_ = path;
  // Stored before playing, so ResolveVideoPath finds the file the next time the message is shown,
  // even if Play refuses its type.
  if (MsgExDB* db = MsgExDB::GetInstance()) db->InsertData(msg_.client_msg_id, vbase::UTF16ToUTF8(path), "");
  Play();
}

void MsgBubbleVideo::Play() {
  // Whatever the sender named the file, only a video goes to the player.
  if (!IsPlayableVideoFile(video_path_)) {
    VLOG_WAR(L"not a video file, not opened: {0}") << video_path_;
    return;
  }
  ShellOpenOnMiscThread(video_path_);
}

}  // namespace vel_comp
