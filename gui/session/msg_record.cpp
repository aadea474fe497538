#include "gui/session/msg_record.h"

#include <json/json.h>

#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/audio_playback_receiver.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_bubbles.h"
#include "module/audio/audio_manager.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/msglog.h"
#include "sdk/team.h"
#include "sdk/vos.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {

const int kSessionP2P = 0;
const int kSessionTeam = 1;
// The list asks for the next page when scrolled this close to its top.
const int kLoadMoreDistance = 10;
// The application's icon resource.
const int kAppIconId = 101;
// The bubbles' session id: voice playback started here reports back to this
// window through it.
const char kSessionIdOfBubbles[] = "MsgRecordForm";

}  // namespace

const wchar_t MsgRecordForm::kClassName[] = L"MsgRecordForm";
const wchar_t MsgRecordForm::kLoadingCell[] = L"LoadingOnlineMsg";

MsgRecordForm* MsgRecordForm::ShowMsgRecord(const std::string& session_id, int session_type) {
  MsgRecordForm* form = WindowsManager::ShowOrActivate<MsgRecordForm>(kClassName);
  if (form) form->RefreshRecord(session_id, session_type);
  return form;
}

void MsgRecordForm::InitWindow() {
  if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconId))) {
    ::SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  GetRoot()->AttachBubbledEvent(ui::kEventAll,
                                vbase::BindWeakMember(&MsgRecordForm::OnNotify, this, std::placeholders::_1));
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&MsgRecordForm::OnClicked, this, std::placeholders::_1));
  title_ = dynamic_cast<ui::Label*>(FindControl(L"title"));
  btn_max_restore_ = FindControl(L"btn_max_restore");
  msg_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"msg_list"));

  // Voice played from this window reports back under its own session id.
  unregister_callbacks_.push_back(AudioManager::GetInstance()->RegPlayAudioCb(
      ToWeakCallback([this](int code, const std::string& sid, const std::string& msg_id) {
        if (sid == kSessionIdOfBubbles) OnPlayAudioCallback(msg_id, code);
      })));
  unregister_callbacks_.push_back(AudioManager::GetInstance()->RegStopAudioCb(
      ToWeakCallback([this](const std::string& sid, const std::string& msg_id) {
        if (sid == kSessionIdOfBubbles) OnStopAudioCallback(msg_id);
      })));
}

void MsgRecordForm::RefreshRecord(const std::string& session_id, int session_type) {
  if (session_id == session_id_) return;
  session_id_ = session_id;
  session_type_ = session_type;
  first_page_ = true;
  last_time_ = 0;
  last_server_id_ = 0;
  has_more_ = true;
  loading_ = false;

  const std::wstring name = session_type == kSessionP2P ? UserService::GetInstance()->GetUserName(session_id, true)
                                                        : TeamService::GetInstance()->GetTeamName(session_id);
  if (title_) title_->SetText(LangFill(L"STRID_MSG_RECORD_TITLE", {name}));
  SetTaskbarTitle(LangFill(L"STRID_MSG_RECORD_TITLE", {name}));

  if (msg_list_) msg_list_->RemoveAll();
  bubbles_.clear();
  team_members_.clear();
  AudioManager::GetInstance()->StopPlayAudio(kSessionIdOfBubbles);

  if (session_type == kSessionTeam) {
    vel::Team::QueryTeamMembersAsync(session_id,
                                     vbase::BindWeakMember(&MsgRecordForm::OnGetTeamMembers, this,
                                                           std::placeholders::_1, std::placeholders::_2,
                                                           std::placeholders::_3));
  } else {
    QueryOnlineMsg();
  }
}

void MsgRecordForm::OnGetTeamMembers(const std::string& tid, int, const std::list<vel::TeamMemberProperty>& members) {
  if (tid != session_id_) return;
  team_members_.clear();
  for (const vel::TeamMemberProperty& member : members) team_members_[member.GetAccountID()] = member;
  QueryOnlineMsg();
}

void MsgRecordForm::QueryOnlineMsg() {
  loading_ = true;
  VLOG_APP(L"query online msg begin: id={0} type={1} last_time={2} last_server_id={3}")
      << session_id_ << session_type_ << last_time_ << last_server_id_;
  vel::MsgLog::QueryMsgOnlineAsync(session_id_, static_cast<vel::VELSessionType>(session_type_), last_time_,
                                   last_server_id_,
                                   vbase::BindWeakMember(&MsgRecordForm::QueryMsgOnlineCallback, this,
                                                         std::placeholders::_1, std::placeholders::_2,
                                                         std::placeholders::_3, std::placeholders::_4));
}

void MsgRecordForm::QueryMsgOnlineCallback(vel::VELResCode code, const std::string& id, vel::VELSessionType type,
                                           const vel::QueryMsglogResult& result) {
  VLOG_APP(L"query online msg end: code={0} id={1} type={2} count={3} source={4}")
      << static_cast<int>(code) << id << static_cast<int>(type) << result.count << result.source;
  if (id != session_id_) return;
  loading_ = false;
  ShowLoadingTip(false);
  if (code != vel::kVELResSuccess) return;
  const std::vector<vel::IMMessage> page(result.msglogs.begin(), result.msglogs.end());
  ShowMsgs(page);
  if (page.size() < kHistoryPageSize) has_more_ = false;
}

void MsgRecordForm::ShowMsgs(const std::vector<vel::IMMessage>& msgs) {
  if (!msg_list_) return;
  // Measured on the list as it is now, without the loading row just removed.
  if (!first_page_) msg_list_->SetPos(msg_list_->GetPos());
  const int distance = msg_list_->GetScrollRange().cy - msg_list_->GetScrollPos().cy;
  const std::vector<bool> show_time = HistoryTimeLabels(msgs);
  for (size_t i = 0; i < msgs.size(); ++i) ShowMsg(msgs[i], show_time[i]);
  if (first_page_) {
    first_page_ = false;
    msg_list_->ScrollToBottom();
  } else {
    // The older page goes in above what is shown, which stays in place
    // (the wheel may have scrolled again meanwhile: that scrolling ends).
    msg_list_->GetLineScrollPlayer().Reset();
    msg_list_->SetPos(msg_list_->GetPos());
    SIZE pos = msg_list_->GetScrollPos();
    pos.cy = msg_list_->GetScrollRange().cy - distance;
    msg_list_->SetScrollPos(pos);
  }
  if (!msgs.empty()) {
    last_time_ = msgs.back().timetag;
    last_server_id_ = msgs.back().readonly_server_id;
  }
}

void MsgRecordForm::ShowMsg(const vel::IMMessage& msg, bool show_time) {
  if (msg.client_msg_id.empty()) {
    VLOG_WAR(L"msg id empty");
    return;
  }
  if (bubbles_.count(msg.client_msg_id)) {
    VLOG_WAR(L"repeat msg: {0}") << msg.client_msg_id;
    return;
  }
  const BubbleKind kind = ClassifyMessage(msg);
  if (kind == BubbleKind::kNotice || kind == BubbleKind::kRecallNotice) {
    ui::ListContainerElement* cell = CreateNoticeCell();
    msg_list_->AddAt(cell, 0);
    InitNoticeCell(cell, msg, session_id_, kind == BubbleKind::kRecallNotice);
    if (kind == BubbleKind::kNotice) bubbles_[msg.client_msg_id] = nullptr;
    return;
  }
  if (kind == BubbleKind::kUnknown) VLOG_WAR(L"unknown msg: cid={0} msg_type={1}") << msg.client_msg_id << msg.type;
  const bool right = IsBubbleRight(msg);
  MsgBubbleItem* bubble = CreateBubble(kind);
  ui::GlobalResources::FillBoxFromCachedXml(bubble, right ? L"session/bubble_right.xml" : L"session/bubble_left.xml");
  msg_list_->AddAt(bubble, 0);
  bubbles_[msg.client_msg_id] = bubble;
  // The history's copy offers no menu: nothing here may delete, recall or
  // forward it.
  bubble->menu_enabled_ = false;
  InitBubble(bubble, right, msg, kSessionIdOfBubbles, session_type_, show_time);
  if (!right && session_type_ == kSessionTeam) {
    SetBubbleSenderName(bubble, SenderName(msg.sender_accid), true);
  } else {
    SetBubbleSenderName(bubble, std::wstring(), false);
  }
  if (kind == BubbleKind::kAudio) {
    if (ui::Control* unplayed = FindSubControl(bubble, L"play_status")) unplayed->SetVisible(false);
  }
  if (bubble->NeedDownloadResource()) DownloadResource(bubble);
}

std::wstring MsgRecordForm::SenderName(const std::string& accid) const {
  auto member = team_members_.find(accid);
  if (member != team_members_.end() && !member->second.GetNick().empty())
    return vbase::UTF8ToUTF16(member->second.GetNick());
  return UserService::GetInstance()->GetUserName(accid, true);
}

void MsgRecordForm::DownloadResource(MsgBubbleItem* bubble) {
  vel::Vos::DownloadMedia(bubble->GetMessageRecord(),
                          ToWeakCallback([this](vel::VELResCode code, const std::string&, const std::string&,
                                                const std::string& msg_id) { OnDownloadCallback(code, msg_id); }));
}

void MsgRecordForm::OnDownloadCallback(vel::VELResCode code, const std::string& msg_id) {
  if (MsgBubbleItem* bubble = FindBubble(msg_id)) bubble->OnDownloadCallback(code == vel::kVELResSuccess);
}

MsgBubbleItem* MsgRecordForm::FindBubble(const std::string& msg_id) const {
  auto found = bubbles_.find(msg_id);
  return found == bubbles_.end() ? nullptr : found->second;
}

void MsgRecordForm::ShowLoadingTip(bool show) {
  if (!msg_list_) return;
  if (ui::Control* cell = FindSubControl(msg_list_, kLoadingCell)) msg_list_->Remove(cell);
  if (!show) return;
  auto* cell = new ui::ListContainerElement();
  ui::GlobalResources::FillBoxFromCachedXml(cell, L"session/loading_online_msg.xml");
  msg_list_->AddAt(cell, 0);
  cell->SetName(kLoadingCell);
}

bool MsgRecordForm::OnNotify(ui::EventArgs* event) {
  if (!event->sender || !msg_list_) return true;
  if (event->type == ui::kEventNotify && event->wparam == kBubbleNoticeReload) {
    if (MsgBubbleItem* bubble = AsBubble(event->sender)) {
      ShowBubbleLoading(bubble);
      DownloadResource(bubble);
    }
  } else if (event->type == ui::kEventScrollChange && event->sender == msg_list_) {
    if (msg_list_->GetScrollPos().cy <= kLoadMoreDistance && has_more_ && !loading_) {
      loading_ = true;
      // The wheel's scrolling ends at the top: its next steps would take the
      // list back up from where it keeps its place once the page is above.
      msg_list_->GetLineScrollPlayer().Reset();
      ShowLoadingTip(true);
      msg_list_->ScrollToTop();
      QueryOnlineMsg();
    }
  }
  return true;
}

bool MsgRecordForm::OnClicked(ui::EventArgs* event) {
  if (event->sender && event->sender->GetName() == L"btn_max_restore") {
    const bool maximized = (::GetWindowLongW(GetHWND(), GWL_STYLE) & WS_MAXIMIZE) != 0;
    ::SendMessageW(GetHWND(), WM_SYSCOMMAND, maximized ? SC_RESTORE : SC_MAXIMIZE, 0);
  }
  return true;
}

void MsgRecordForm::OnMaxRestore(bool maximized) {
  if (btn_max_restore_) btn_max_restore_->SetClass(maximized ? L"btn_wnd_restore" : L"btn_wnd_max");
}

LRESULT MsgRecordForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) {
    if (wparam == SIZE_RESTORED) OnMaxRestore(false);
    if (wparam == SIZE_MAXIMIZED) OnMaxRestore(true);
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

void MsgRecordForm::OnPlayAudioCallback(const std::string& msg_id, int code) {
  if (!PassPlayStarted(FindBubble(msg_id), code)) return;
  ShowMsgBox(GetHWND(), LangFill(L"STRID_MSG_RECORD_PLAY_FAILED", {std::to_wstring(code)}),
             LangText(L"STRID_SESSION_TIP"), LangText(L"STRID_SESSION_OK"), L"", MsgBoxCallback());
}

void MsgRecordForm::OnStopAudioCallback(const std::string& msg_id) { PassPlayStopped(FindBubble(msg_id)); }

void MsgRecordForm::OnFinalMessage(HWND hwnd) {
  for (const auto& unregister : unregister_callbacks_) unregister();
  unregister_callbacks_.clear();
  AudioManager::GetInstance()->StopPlayAudio(kSessionIdOfBubbles);
  WindowEx::OnFinalMessage(hwnd);
}

}  // namespace vel_comp
