/*
 * Runs one side of a whiteboard session with a single peer, from invitation to closing.
 * StartInvite either starts a session through the SDK or offers accept and reject, and the
 * notification handlers then move the window on to the board or towards closing. Local strokes
 * pass from the board control through OnDrawOp into send_buffer_ and out as text, while received
 * text is parsed and applied to the same board. Each notification is checked against session_id_,
 * which a caller's window replaces once the SDK answers. The flags started_, awaiting_answer_,
 * connected_ and closing_ decide which input still counts and what OnFinalMessage tells the SDK.
 */
#include "gui/video/rts_form.h"

#include <stdio.h>
#include <time.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/server_conf.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "module/rts/rts_manager.h"
#include "module/service/chat_session_links.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "module/video/video_manager.h"
#include "sdk/msglog.h"
#include "sdk/rts.h"
#include "sdk/talk.h"
#include "sdk/vchat.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_comp {

namespace {

const int kUiThread = 0;
const int kResOk = 200;
// Longest time a queued pen move waits before the repeating task sends it.
const int kFlushMs = 60;
// Counted from StartInvite on both sides, so it covers ringing as well as connecting.
const int kWaitTimeoutMs = 40000;
const int kNoticeMs = 3000;
// Keeps the last status text readable before CloseLater closes the window.
const int kCloseDelayMs = 2000;
// A received text longer than this is not a board command batch.
const size_t kMaxBoardData = 64 * 1024;
const int kCustomMessageType = 100;
const int kStatusSending = 4;
const int kStatusSent = 6;
const char kMarkerBody[] = "\xE7\x99\xBD\xE6\x9D\xBF";  // "白板"

vbase::TimeDelta Ms(int ms) { return vbase::TimeDelta::FromMilliseconds(ms); }

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// atoi gives 0 for text that does not begin with a number, so an empty value or "true" reads as
// off, while "1" reads as on.
bool ConfFlag(const char* name) { return atoi(ReadServerConfValue(name).c_str()) > 0; }

// Gives null both when the skin has no control of that name and when the control has another type,
// so callers test the result.
template <typename T>
T* Find(ui::Window* window, const wchar_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

void SetVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

}  // namespace

// window_id_ is derived once from the id given here and stays the same when OnSessionStarted later
// replaces session_id_.
RtsForm::RtsForm(int channel_types, const std::string& peer, const std::string& session_id)
    : channel_types_(channel_types),
      peer_(peer),
      session_id_(session_id),
      window_id_(vbase::UTF8ToUTF16(session_id)) {}

// The pending task that hides the notice holds a plain pointer to this window, so it is cancelled
// here.
RtsForm::~RtsForm() { notify_flag_.Cancel(); }

// The skin's "BoardBox" tag creates the drawing control, which InitWindow later looks up by the
// name "board"; the skin has to supply both.
ui::Control* RtsForm::CreateControl(const std::wstring& tag) {
  if (tag == L"BoardBox") return new ui::BoardControl();
  return nullptr;
}

std::list<ui::DrawOpInfo> RtsForm::ParseBoardData(const std::string& data) {
  std::list<ui::DrawOpInfo> ops;
  // An oversized text is ignored as a whole; no part of it is parsed.
  if (data.size() > kMaxBoardData) return ops;
  size_t begin = 0;
  // Moves from one ";" to the next, with begin just behind the last one. In "1:0.5,0.25;2:0.6" the
  // first piece becomes an operation of type 1 at (0.5, 0.25), and "2:0.6" is never reached
  // because no ";" ends it.
  for (size_t end = data.find(';'); end != std::string::npos; end = data.find(';', begin)) {
    const std::string piece = data.substr(begin, end - begin);
    begin = end + 1;
    ui::DrawOpInfo op;
    // Set before sscanf so that a piece without a leading number, such as the empty one in ";;",
    // still carries -1 instead of a type that could be taken for a real operation. Such pieces
    // stay in the list.
    op.type = -1;
    sscanf(piece.c_str(), "%d:%f,%f", &op.type, &op.x, &op.y);
    ops.push_back(op);
  }
  return ops;
}

std::string RtsForm::FormatDrawOp(const ui::DrawOpInfo& op) {
  char text[96];
  snprintf(text, sizeof(text), "%d:%f,%f;", op.type, op.x, op.y);
  return text;
}

void RtsForm::InitWindow() {
  using std::placeholders::_1;
  ui::Box* root = GetRoot();
  root->AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&RtsForm::OnEvent, this, _1));
  root->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&RtsForm::OnClicked, this, _1));
  chat_status_ = Find<ui::Label>(this, L"chat_status");
  chat_status2_ = Find<ui::Label>(this, L"chat_status2");
  ctrl_notify_ = Find<ui::Label>(this, L"ctrl_notify");
  speak_ = Find<ui::CheckBox>(this, L"speak");
  if (speak_) speak_->Selected(false, false);
  board_ = Find<ui::BoardControl>(this, L"board");
  if (board_) {
    board_->AttachEvent(ui::kEventAll, vbase::BindWeakMember(&RtsForm::OnEvent, this, _1));
    board_->SetDrawOpCallback(ToWeakCallback([this](ui::DrawOpInfo op) { OnDrawOp(op); }));
  }
  UpdatePeerInfo();
  // Sends the pen moves that OnDrawOp leaves in the buffer; without it they would wait for the
  // next operation that is not a move.
  vbase::ThreadManager::PostRepeatedTask(kUiThread, ToWeakCallback([this] { FlushSendBuffer(); }),
                                         Ms(kFlushMs), vbase::ThreadManager::kRepeatForever);
  // Playback runs for the whole life of the window and is stopped in OnFinalMessage; the
  // microphone waits for the "speak" switch.
  if (channel_types_ & kAudioChannel) StartAudioPlayback();
}

void RtsForm::UpdatePeerInfo() {
  const std::wstring name = UserService::GetInstance()->GetUserName(peer_, true);
  if (ui::Label* friend_name = Find<ui::Label>(this, L"friend_name")) friend_name->SetText(name);
  const std::wstring title = ui::StringUtil::FillByPosition(Text(L"STRID_RTS_TITLE"), {name});
  SetTaskbarTitle(title);
  if (ui::Label* label = Find<ui::Label>(this, L"title")) label->SetText(title);
  if (ui::Control* head = FindControl(L"headicon"))
    head->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(peer_));
}

LRESULT RtsForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // Escape takes the same path as the close button, including the question, and is not passed on
  // to the base class.
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    OnCloseRequest();
    return 0;
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

void RtsForm::StartInvite(bool caller) {
  awaiting_answer_ = !caller;
  if (caller) {
    SetStatusText(L"STRID_RTS_INVITING");
  } else {
    SetStatusText(L"STRID_RTS_INVITED");
    // An incoming session counts as started from the beginning, so its window leaves an end marker
    // even if the call is refused. A caller's window sets the flag in SendBoardStartMsg, after the
    // SDK has accepted the start.
    started_ = true;
  }
  SetVisible(FindControl(L"btn_accept"), !caller);
  SetVisible(FindControl(L"btn_reject"), !caller);
  SetVisible(FindControl(L"btn_cancel"), caller);
  if (caller) {
    vel::RtsStartInfo info;
    info.push_enable = true;
    info.need_badge = true;
    info.need_nick = true;
    info.keepcalling = true;
    info.data_record = ConfFlag("rts_record");
    info.audio_record = ConfFlag("audio_record");
    info.webrtc = ConfFlag("webrtc");
    info.apns = vbase::UTF16ToUTF8(Text(L"STRID_RTS_INVITE_PUSH"));
    info.custom_info = vbase::UTF16ToUTF8(Text(L"STRID_RTS_INVITE_INFO"));
    // The id at the time of the call is copied, because session_id_ may have changed by the time
    // the answer arrives and OnStartResult has to notice that.
    const std::string bound = session_id_;
    vel::Rts::Start(channel_types_, peer_, info,
                    ToWeakCallback([this, bound](vel::VELResCode code, const std::string& session_id,
                                                 int, const std::string&) {
                      OnStartResult(bound, code, session_id);
                    }));
  }
  // Not cancelled on success; OnWaitTimeout checks connected_ instead.
  vbase::ThreadManager::PostDelayedTask(kUiThread, ToWeakCallback([this] { OnWaitTimeout(); }),
                                        Ms(kWaitTimeoutMs));
}

// A session that was created for an id this window no longer has would be left without a window,
// so it is hung up at once. A failed start for such an id needs no action.
void RtsForm::OnStartResult(const std::string& bound_session_id, int code,
                            const std::string& new_session_id) {
  if (session_id_ == bound_session_id)
    OnSessionStarted(code, new_session_id);
  else if (code == kResOk)
    vel::Rts::Hangup(new_session_id, vel::Rts::HangupCallback());  // the window moved on
}

void RtsForm::OnSessionStarted(int code, const std::string& new_session_id) {
  // Later notifications carry the new id, so it must be stored before any of them can match.
  session_id_ = new_session_id;
  if (code != kResOk) {
    SetStatusText(L"STRID_RTS_START_FAILED");
    CloseLater();
    return;
  }
  SendBoardStartMsg();
}

// Builds the chat message that marks the start (flag 0) or the end (flag 1) of a board session;
// the end marker's attachment is {"type":4,"data":{"flag":1}}.
vel::IMMessage RtsForm::MakeBoardMarker(int flag, int status) const {
  vel::IMMessage msg;
  msg.session_type = vel::kVELSessionTypeP2P;
  msg.receiver_accid = peer_;
  msg.sender_accid = LoginSession::GetInstance()->GetAccount();
  msg.client_msg_id = GenerateUuid();
  // Milliseconds, but with whole-second precision; the cast comes before the multiplication so
  // that the product is computed in 64 bits.
  msg.timetag = static_cast<int64_t>(time(nullptr)) * 1000;
  msg.type = kCustomMessageType;
  msg.content = kMarkerBody;
  msg.attach = "{\"type\":4,\"data\":{\"flag\":" + std::to_string(flag) + "}}";
  msg.status = status;
  return msg;
}

void RtsForm::SendBoardStartMsg() {
  started_ = true;
  const vel::IMMessage msg = MakeBoardMarker(0, kStatusSending);
  vel::Talk::SendMsg(msg.ToJsonString(true));
  if (SessionBoxLink* box = FindSessionBox(peer_)) box->AddNewMsg(msg, false);
}

// Unlike the start marker, this one is written to the local message log and not sent, which is why
// it already carries the sent status.
void RtsForm::InsertBoardEndMsg() {
  const vel::IMMessage msg = MakeBoardMarker(1, kStatusSent);
  vel::MsgLog::InsertMsglogAsync(peer_, msg, true, vel::MsgLog::WriteMsglogCallback());
  if (SessionBoxLink* box = FindSessionBox(peer_)) box->AddNewMsg(msg, false);
}

bool RtsForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"btn_accept") {
    // Cleared once the user has answered, so that closing the window afterwards hangs up instead
    // of sending a refusal.
    awaiting_answer_ = false;
    vel::Rts::Ack(session_id_, channel_types_, true, ConfFlag("rts_record"), ConfFlag("audio_record"),
                  ToWeakCallback([this](vel::VELResCode code, const std::string& session_id, int,
                                        bool) { OnAckResult(code, session_id); }));
  } else if (name == L"btn_reject") {
    awaiting_answer_ = false;
    vel::Rts::Ack(session_id_, channel_types_, false, false, false, vel::Rts::AckCallback());
    CloseLater();
  } else if (name == L"btn_cancel") {
    vel::Rts::Hangup(session_id_, vel::Rts::HangupCallback());
    CloseLater();
  } else if (name == L"btn_undo") {
    if (board_) board_->Undo();
  } else if (name == L"btn_clear") {
    // The clear command goes to the peer without waiting for the timer, since it is not a move.
    // Moves still in the buffer travel ahead of it in the same text, so the peer applies them
    // first and then clears.
    OnDrawOp(ui::DrawOpInfo{ui::kDrawOpClearAll, 0, 0});
    if (board_) {
      board_->ReleaseAllDrawUnits(ui::BoardControl::kOwnSide);
      board_->Invalidate();
    }
  } else if (name == L"btn_close") {
    OnCloseRequest();  // may close the window: nothing after this
  } else if (name == L"btn_showtype") {
    if (!connected_) return true;
    static const wchar_t* const kTexts[] = {L"STRID_RTS_SHOW_ALL", L"STRID_RTS_SHOW_OWN",
                                            L"STRID_RTS_SHOW_PEER"};
    // Cycles 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. The value also indexes kTexts, so a new
    // mode needs both a text and a new divisor.
    show_type_ = (show_type_ + 1) % 3;
    if (ui::Button* button = dynamic_cast<ui::Button*>(event->sender))
      button->SetText(Text(kTexts[show_type_]));
    if (board_) board_->SetShowType(show_type_);
  }
  return true;
}

bool RtsForm::OnEvent(ui::EventArgs* event) {
  if (!event->sender) return true;
  // The sender is not null here, so a missing board or switch, whose pointer is null, cannot
  // match.
  if (event->sender == board_) {
    if (event->type == ui::kEventMouseButtonDown) {
      board_->OnLButtonDown(event->mouse_point.x, event->mouse_point.y);
    } else if ((event->type == ui::kEventMouseMove || event->type == ui::kEventMouseButtonUp) &&
               board_->drawing) {
      // Moves and the release are passed on relative to the board's corner: with the board's left
      // edge at 30, a pointer at x = 130 becomes 100.
      const RECT pos = board_->GetPos();
      const POINT point = {event->mouse_point.x - pos.left, event->mouse_point.y - pos.top};
      if (event->type == ui::kEventMouseMove)
        board_->OnMouseMove(point);
      else
        board_->OnLButtonUp(point);
    }
  } else if (event->sender == speak_ && connected_) {
    if (event->type == ui::kEventSelect) {
      StartAudioCapture();
      vel::Rts::Control(session_id_, vbase::UTF16ToUTF8(Text(L"STRID_RTS_AUDIO_ON")),
                        vel::Rts::ControlCallback());
    } else if (event->type == ui::kEventUnSelect) {
      StopAudioCapture();
      vel::Rts::Control(session_id_, vbase::UTF16ToUTF8(Text(L"STRID_RTS_AUDIO_OFF")),
                        vel::Rts::ControlCallback());
    }
  }
  return true;
}

// Moves are collected to keep the number of packets down, while any other operation flushes at
// once. Because it is appended first, a stroke's waiting moves and its end leave in one text and
// in drawing order.
void RtsForm::OnDrawOp(ui::DrawOpInfo op) {
  send_buffer_ += FormatDrawOp(op);
  if (op.type != ui::kDrawOpMove) FlushSendBuffer();
}

void RtsForm::FlushSendBuffer() {
  if (send_buffer_.empty()) return;
  vel::Rts::SendData(session_id_, send_buffer_);
  send_buffer_.clear();
}

bool RtsForm::FromPeer(const std::string& session_id, const std::string& account) const {
  return session_id == session_id_ && account == peer_;
}

void RtsForm::OnRecvData(const std::string& session_id, int channel_type, const std::string& account,
                         const std::string& data) {
  if (!FromPeer(session_id, account) || channel_type != kDataChannel) return;
  OnBoardData(data);
}

void RtsForm::OnBoardData(const std::string& data) {
  if (board_) board_->ApplyDrawOps(ParseBoardData(data));
}

void RtsForm::ShowBoardPage() {
  SetVisible(FindControl(L"status_page"), false);
  SetVisible(FindControl(L"board_page"), true);
}

void RtsForm::OnAckResult(int code, const std::string& session_id) {
  if (session_id != session_id_) return;
  if (code == kResOk) {
    SetStatusText(L"STRID_RTS_CONNECTING");
    ShowBoardPage();
  } else {
    SetStatusText(L"STRID_RTS_ACCEPT_FAILED");
    CloseLater();
  }
}

// The peer's answer to our invitation; OnAckResult handles the outcome of our own acceptance.
void RtsForm::OnAckNotify(const std::string& session_id, bool accept) {
  if (session_id != session_id_) return;
  if (accept) {
    SetStatusText(L"STRID_RTS_CONNECTING");
    ShowBoardPage();
  } else {
    SetStatusText(L"STRID_RTS_REFUSED");
    CloseLater();
  }
}

void RtsForm::OnSyncAckNotify(const std::string& session_id, bool accept) {
  if (session_id != session_id_) return;
  SetStatusText(accept ? L"STRID_RTS_ACCEPTED_ELSEWHERE" : L"STRID_RTS_REFUSED_ELSEWHERE");
  CloseLater();
}

void RtsForm::OnConnectNotify(const std::string& session_id, int channel_type, int code) {
  if (session_id != session_id_) return;
  if (channel_type == kDataChannel) {
    if (code == kResOk) {
      SetStatusText(L"STRID_RTS_CONNECTED");
      // Opens the display filter and the "speak" switch to input and makes the wait timeout
      // harmless.
      connected_ = true;
    } else {
      SetStatusText(L"STRID_RTS_CONNECT_FAILED");
      CloseLater();
    }
  } else if (channel_type == kAudioChannel) {
    // A failed audio channel merely hides the switch and stops the microphone; the board session
    // goes on.
    SetSpeakVisible(code == kResOk);
  }
}

void RtsForm::OnMemberNotify(const std::string& session_id, int channel_type,
                             const std::string& account, int change_type) {
  if (!FromPeer(session_id, account)) return;
  if (channel_type == kDataChannel) {
    // 0 means that the peer has joined; any other value is taken as leaving. Leaving the data
    // channel ends the session, leaving the audio channel does not.
    if (change_type == 0) {
      SetStatusText(L"STRID_RTS_TALKING");
    } else {
      SetStatusText(L"STRID_RTS_PEER_LEFT");
      CloseLater();
    }
  } else if (channel_type == kAudioChannel && change_type != 0) {
    SetSpeakVisible(false);
  }
}

void RtsForm::OnHangupNotify(const std::string& session_id) {
  if (session_id != session_id_) return;
  SetStatusText(L"STRID_RTS_PEER_HANGUP");
  CloseLater();
}

void RtsForm::OnControlNotify(const std::string& session_id, const std::string& account,
                              const std::string& info) {
  if (!FromPeer(session_id, account) || !ctrl_notify_) return;
  std::wstring name = UserService::GetInstance()->GetUserName(account, true);
  if (name.empty()) name = vbase::UTF8ToUTF16(account);
  ctrl_notify_->SetText(name + L":" + vbase::UTF8ToUTF16(info));
  ctrl_notify_->SetVisible(true);
  // Drops the hide task of an earlier notice, so that each notice gets its full time. With notices
  // at 0 s and 2 s, the text disappears at 5 s, not at 3 s.
  notify_flag_.Cancel();
  vbase::ThreadManager::PostDelayedTask(kUiThread, notify_flag_.ToWeakCallback([this] {
    if (ctrl_notify_) ctrl_notify_->SetVisible(false);
  }), Ms(kNoticeMs));
}

void RtsForm::OnWaitTimeout() {
  if (connected_) return;
  SetStatusText(L"STRID_RTS_WAIT_TIMEOUT");
  CloseLater();
}

void RtsForm::SetStatusText(const wchar_t* text_id) {
  const std::wstring text = Text(text_id);
  if (chat_status_) chat_status_->SetText(text);
  if (chat_status2_) chat_status2_->SetText(text);
}

void RtsForm::SetSpeakVisible(bool visible) {
  SetVisible(speak_, visible);
  if (visible) {
    // The switch may have been turned on before the connection, when OnEvent ignored it, so its
    // state is read here.
    if (speak_ && speak_->IsSelected()) StartAudioCapture();
  } else {
    StopAudioCapture();
  }
}

// Starts the default microphone on behalf of kDeviceUserRts; StopAudioCapture has to name the same
// user to end it.
void RtsForm::StartAudioCapture() {
  int index = 0;
  std::string path;
  VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeAudioIn, &index, &path);
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeAudioIn, path, kDeviceUserRts);
}

void RtsForm::StopAudioCapture() {
  VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUserRts);
}

void RtsForm::StartAudioPlayback() {
  int index = 0;
  std::string path;
  VideoManager::GetInstance()->GetDefaultDevicePath(vel::kVELDeviceTypeAudioOutChat, &index, &path);
  VideoManager::GetInstance()->StartDevice(vel::kVELDeviceTypeAudioOutChat, path, kDeviceUserRts);
}

void RtsForm::StopAudioPlayback() {
  VideoManager::GetInstance()->EndDevice(vel::kVELDeviceTypeAudioOutChat, kDeviceUserRts);
}

// Shared ending for refusals, failures, timeouts and hang-ups. Callers set the status text first,
// and the window shows it until the delayed Close.
void RtsForm::CloseLater() {
  // Makes the "speak" switch and the display filter ignore input during the delay.
  connected_ = false;
  closing_ = true;
  SetVisible(FindControl(L"ack_box"), false);
  vbase::ThreadManager::PostDelayedTask(kUiThread, ToWeakCallback([this] { Close(); }),
                                        Ms(kCloseDelayMs));
}

void RtsForm::OnCloseRequest() {
  // The session is already ending, so the user is not asked again.
  if (closing_) {
    Close();
    return;
  }
  ShowMsgBox(GetHWND(), Text(L"STRID_RTS_QUIT_TEXT"), Text(L"STRID_RTS_QUIT_TITLE"),
             Text(L"STRID_RTS_OK"), Text(L"STRID_RTS_CANCEL"), ToWeakCallback([this](MsgBoxRet ret) {
               if (ret == kMsgBoxYes) Close();
             }));
}

void RtsForm::OnFinalMessage(HWND hwnd) {
  if (started_) InsertBoardEndMsg();
  if (channel_types_ & kAudioChannel) {
    StopAudioPlayback();
    StopAudioCapture();
  }
  // An invitation that is still unanswered is refused; in the other cases the session is hung up.
  if (awaiting_answer_)
    vel::Rts::Ack(session_id_, channel_types_, false, false, false, vel::Rts::AckCallback());
  else
    vel::Rts::Hangup(session_id_, vel::Rts::HangupCallback());
  WindowEx::OnFinalMessage(hwnd);
}

void RegisterRtsWindows() {
  RtsManager::GetInstance()->SetRtsWindowFactory(
      [](int channel_types, const std::string& session_id, const std::string& peer) -> WindowEx* {
        // The factory receives the session id before the peer, while the constructor takes the
        // peer first. Both are strings, so the compiler would not notice a swap.
        return new RtsForm(channel_types, peer, session_id);
      });
}

}  // namespace vel_comp
