#include "gui/session/control/bubbles/bubble_snapchat.h"

#include "app/app_paths.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/image_view_link.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "sdk/msglog.h"
#include "sdk/sdk_defines.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"

namespace vel_comp {
namespace {

// A viewer may hold the picture open for a while: deletion tries again
// every second for ten minutes.
const int kDeleteRetryMs = 1000;
const int kDeleteAttempts = 600;

// Only pictures this program fetched or kept for the account are burnt: a
// picture the user sent from elsewhere on the disk stays where it is.
bool IsInUserData(const std::wstring& path) {
  const std::wstring folder = vbase::MakeLowerString(GetCurrentUserDataDir());
  const std::wstring lower = vbase::MakeLowerString(path);
  return !folder.empty() && lower.compare(0, folder.size(), folder) == 0 &&
         lower.find(L"..") == std::wstring::npos;
}

// On the misc thread.
void DeleteWhenFree(const std::wstring& path, int attempts_left) {
  if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND ||
      ::GetLastError() == ERROR_PATH_NOT_FOUND) {
    return;
  }
  if (attempts_left <= 1) {
    VLOG_ERR(L"a viewed burn-after-reading picture could not be deleted: {0}") << path;
    return;
  }
  vbase::ThreadManager::PostDelayedTask(
      kThreadGlobalMisc, [path, attempts_left] { DeleteWhenFree(path, attempts_left - 1); },
      vbase::TimeDelta::FromMilliseconds(kDeleteRetryMs));
}

}  // namespace

std::wstring MsgBubbleSnapChat::PlaceholderPath(bool on_right) {
  // The chosen theme's own picture.
  return ui::GlobalResources::GetResourcePath() +
         (on_right ? L"session\\snapchat_send.png" : L"session\\snapchat_receive.png");
}

void MsgBubbleSnapChat::InitInfo(const vel::IMMessage& msg) {
  vel::IMMessage shown = msg;
  burn_path_ = vbase::UTF8ToUTF16(msg.local_res_path);
  if (bubble_box_) bubble_box_->SetBkImage(L"");
  if (image_) {
    image_->SetForeStateImage(ui::kControlStateNormal, L"");
    image_->SetMargin(RECT{0, 0, 0, 0});
  }
  shown.local_res_path = vbase::UTF16ToUTF8(PlaceholderPath(on_right_));
  MsgBubbleImage::InitInfo(shown);
  if (image_box_) image_box_->SetMargin(RECT{0, 0, 0, 20});
  if (bubble_box_) {
    auto* hint = new ui::Label();
    hint->SetText(LangText(L"STRID_SESSION_BUBBLE_CLICK_TO_VIEW"));
    hint->SetStateTextColor(ui::kControlStateNormal, L"lightcolor");
    hint->SetAttribute(L"valign", L"bottom");
    hint->SetAttribute(L"halign", on_right_ ? L"left" : L"right");
    hint->SetAttribute(L"font", L"0");
    hint->SetMouseEnabled(false);
    bubble_box_->Add(hint);
  }
}

bool MsgBubbleSnapChat::ViewImage() {
  if (IsExistingFile(burn_path_)) {
    ViewOnceAndBurn(burn_path_);
    return true;
  }
  Json::Value attach;
  std::string url;
  if (StringToJson(msg_.attach, attach) && attach.isObject() && attach["data"].isObject() &&
      attach["data"]["url"].isString()) {
    url = attach["data"]["url"].asString();
  }
  DownloadAttachment(url, [this](int code, const std::wstring& path) {
    // A failed fetch is left alone: the user may click again.
    if (code == vel::kVELResSuccess && IsExistingFile(path)) ViewOnceAndBurn(path);
  });
  return true;
}

void MsgBubbleSnapChat::ViewOnceAndBurn(const std::wstring& path) {
  if (!OpenImageView(path, true, true, "")) return;
  if (IsInUserData(path)) {
    vbase::ThreadManager::PostTask(kThreadGlobalMisc, [path] { DeleteWhenFree(path, kDeleteAttempts); });
  }
  const std::string id = msg_.client_msg_id;
  vel::MsgLog::DeleteAsync(session_id_, static_cast<vel::VELSessionType>(session_type_), id,
                           vel::MsgLog::DeleteCallback());
  // The box removes this bubble: nothing of it may be used after this.
  if (SessionBoxLink* box = FindSessionBox(session_id_)) box->RemoveMsgItem(id);
}

}  // namespace vel_comp
