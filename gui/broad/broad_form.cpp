/*
 * Carries a team announcement from two edit fields to the team's record in two asynchronous steps.
 * A click on commit is checked in OnClicked, which then asks for the current team information. The
 * answer reaches Publish, which adds the new entry to the stored JSON list and sends the update,
 * and OnUpdateBroadCallback closes the window or lets the user try again. The team id ties these
 * steps together, so it has to be set before the window is initialised. The commit button stays
 * disabled while a request is under way.
 */
#include "gui/broad/broad_form.h"

#include <json/json.h>

#include <ctime>
#include <deque>

#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "sdk/team.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

const int kMaxTitleLength = 20;
const int kMaxContentLength = 300;
// WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
const DWORD kBroadStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// A missing edit reads as empty text, so OnClicked stops there as it does for a blank field. Text
// made of white space alone also ends up empty.
std::string TrimmedUTF8(ui::RichEdit* edit) {
  std::wstring text = edit ? edit->GetText() : std::wstring();
  vbase::StringTrim(text);
  return vbase::UTF16ToUTF8(text);
}

}  // namespace

const wchar_t BroadForm::kClassName[] = L"BroadForm";
const size_t BroadForm::kMaxAnnouncementBytes = 4096;

// Entries of the old list that are not objects are left out of the new one. The order is oldest
// first, which is what lets the loop below make room from the front.
std::string AppendAnnouncement(const std::string& announcements, const std::string& title,
                               const std::string& content, const std::string& creator, int64_t time,
                               size_t max_bytes) {
  std::deque<Json::Value> items;
  Json::Value earlier;
  if (StringToJson(announcements, earlier) && earlier.isArray()) {
    for (const Json::Value& item : earlier) {
      if (item.isObject()) items.push_back(item);
    }
  }
  Json::Value latest(Json::objectValue);
  latest["title"] = title;
  latest["content"] = content;
  latest["creator"] = creator;
  latest["time"] = static_cast<Json::Int64>(time);
  items.push_back(latest);
  // The size is measured on the finished text, since escaping and separators count too, so the
  // list is written anew after each removal. With three entries of 1500 bytes and a limit of 4096,
  // the first pass gives 4504 bytes, the oldest entry goes, and the second pass returns 3003. The
  // newest entry is never removed: alone in the list it is returned even when it is longer than
  // the limit.
  for (;;) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& item : items) list.append(item);
    std::string text = CompactJson(list);
    if (text.size() <= max_bytes || items.size() == 1) return text;
    items.pop_front();
  }
}

BroadForm* BroadForm::ShowBroadForm(const std::string& tid) {
  // Callers get null for an empty id, and no window is opened.
  if (tid.empty()) return nullptr;
  // The id passed here has the same form as the one GetWindowId returns. The new form gets its
  // team before it is handed back, because GetWindowId and InitWindow both read tid_.
  return ActivateOrOpen<BroadForm>(
      vbase::UTF8ToUTF16(tid),
      [&] {
        auto* form = new BroadForm();
        form->SetTid(tid);
        return form;
      },
      L"", kBroadStyle);
}

std::wstring BroadForm::GetWindowId() const { return vbase::UTF8ToUTF16(tid_); }

void BroadForm::SetTid(const std::string& tid) { tid_ = tid; }

void BroadForm::InitWindow() {
  using namespace std::placeholders;
  SetTaskbarTitle(LangText(L"STRID_BROAD_TITLE"));
  GetRoot()->AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&BroadForm::OnNotify, this, _1));
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&BroadForm::OnClicked, this, _1));
  // A control that is absent from the skin or of another type leaves its pointer null, which is
  // why the later uses of the edits and error labels test them first.
  re_title_ = dynamic_cast<ui::RichEdit*>(FindControl(L"re_title"));
  re_content_ = dynamic_cast<ui::RichEdit*>(FindControl(L"re_content"));
  error_1_ = dynamic_cast<ui::Label*>(FindControl(L"error_1"));
  error_2_ = dynamic_cast<ui::Label*>(FindControl(L"error_2"));
  commit_ = FindControl(L"commit");
  if (re_title_) re_title_->SetLimitText(kMaxTitleLength);
  if (re_content_) re_content_->SetLimitText(kMaxContentLength);
  if (auto* team = dynamic_cast<ui::Label*>(FindControl(L"team_name")))
    team->SetText(LangFill(L"STRID_BROAD_TEAM", {TeamService::GetInstance()->GetTeamName(tid_)}));
}

// Ctrl+V is taken here before the edit sees it, so that formatting from the clipboard stays out of
// the announcement. GetKeyState is negative while the key is down. Returning 1 ends the handling;
// passing the key on as well could paste a second time.
LRESULT BroadForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN && wparam == 'V' && ::GetKeyState(VK_CONTROL) < 0) {
    for (ui::RichEdit* edit : {re_title_, re_content_}) {
      if (edit && edit->IsFocused()) {
        edit->PasteAsPlainText();
        return 1;
      }
    }
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

// This handler is attached to all events, so everything but a text change is let through
// untouched. Typing in one field hides that field's error and leaves the other's.
bool BroadForm::OnNotify(ui::EventArgs* event) {
  if (!event || !event->sender || event->type != ui::kEventTextChange) return true;
  if (event->sender == re_title_) SetFadeVisible(error_1_, false);
  if (event->sender == re_content_) SetFadeVisible(error_2_, false);
  return true;
}

bool BroadForm::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return true;
  if (event->sender->GetName() == L"close") {
    Close(1);
    return true;
  }
  if (event->sender->GetName() != L"commit") return true;
  // The title is checked before the content, so with both fields empty only the title's error
  // appears on this click.
  const std::string title = TrimmedUTF8(re_title_);
  if (title.empty()) {
    if (error_1_) {
      error_1_->SetText(LangText(L"STRID_BROAD_TITLE_EMPTY"));
      error_1_->SetVisible(true);
    }
    return true;
  }
  const std::string content = TrimmedUTF8(re_content_);
  if (content.empty()) {
    if (error_2_) {
      error_2_->SetText(LangText(L"STRID_BROAD_CONTENT_EMPTY"));
      error_2_->SetVisible(true);
    }
    return true;
  }
  // Disabled before the request starts, so a second click cannot publish the same text twice. It
  // is enabled again if the query cannot start or the update fails; after a success the window
  // closes instead.
  SetEnabled(commit_, false);
  // The new announcement goes after the team's earlier ones, read as the
  // client knows them now.
  auto publish = ToWeakCallback([this, title, content](const std::string&, const vel::TeamInfo& team_info) {
    Publish(title, content, team_info);
  });
  if (!vel::Team::QueryTeamInfoAsync(tid_, publish)) SetEnabled(commit_, true);
  return true;
}

void BroadForm::Publish(const std::string& title, const std::string& content, const vel::TeamInfo& team_info) {
  const std::string text = AppendAnnouncement(team_info.GetAnnouncement(), title, content,
                                              LoginSession::GetInstance()->GetAccount(),
                                              static_cast<int64_t>(std::time(nullptr)), kMaxAnnouncementBytes);
  // The update is a fresh record in which only the team id and the announcement are set here, not
  // a copy of the information just read.
  vel::TeamInfo update;
  update.SetTeamID(tid_);
  update.SetAnnouncement(text);
  vel::Team::UpdateTeamInfoAsync(tid_, update,
                                 vbase::BindWeakMember(&BroadForm::OnUpdateBroadCallback, this, std::placeholders::_1));
}

void BroadForm::OnUpdateBroadCallback(const vel::TeamEvent& event) {
  VLOG_APP(L"update broad: code={0} notify_id={1} tid={2}")
      << static_cast<int64_t>(event.res_code) << event.notification_id << event.team_id;
  if (event.res_code == vel::kVELResSuccess) {
    // The team's chat box, if one is found, is told to query the team again, so that it can pick
    // up the new announcement.
    if (SessionBoxLink* box = FindSessionBox(tid_)) box->QueryTeamInfo();
    Close(1);
    return;
  }
  // After a failure the window stays open with both texts in place, ready for another click on
  // commit.
  SetEnabled(commit_, true);
  ShowMsgBox(GetHWND(), LangText(L"STRID_BROAD_FAILED"), LangText(L"STRID_TEAM_TIP_TITLE"), LangText(L"STRID_UI_OK"),
             L"", nullptr);
}

}  // namespace vel_comp
