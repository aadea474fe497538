// The session box itself: construction, binding of the skin, teardown, the
// message list with its bubble factory, time labels, history pages and the
// typing cell.
#include "gui/session/session_box.h"

#include <utility>

#include "app/login/login_session.h"
#include "app/notify/notify_center.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/memory/free_heap_pages.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/audio_capture_view.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/richedit/rich_edit_ole_callback.h"
#include "gui/session/session_bubbles.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/taskbar/taskbar_tab_item.h"
#include "module/audio/audio_manager.h"
#include "module/service/lang_text.h"
#include "module/service/photo_service.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/msglog.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

// The cell names share one namespace with the client ids of messages: FindListRow compares either
// with a row's name.
const wchar_t kCellLoadMore[] = L"CELL_LOAD_MORE_MSG";
const wchar_t kCellLoadMoreButton[] = L"CELL_BTN_LOAD_MORE_MSG";
const wchar_t kCellWriting[] = L"CELL_WRITING";
const wchar_t kTipLink[] = L"SESSION_TIP_LINK";
const wchar_t kTipLeave[] = L"SESSION_TIP_LEAVE";

namespace {

const int kInputLimit = 5000;
// Seven seconds in microseconds, counted from the latest typing notice, because ShowWriting
// restarts the wait each time.
const int64_t kWritingTimeoutUs = 7000000;
// A box of this many bubbles held some tens of MB.
const size_t kBubblesWorthReturningMemory = 500;

// Null when the box is not in a window yet, when no control has the name, or when the control is
// of another type. Callers therefore test the result before using it.
template <typename T>
T* FindIn(ui::Box* box, const wchar_t* name) {
  ui::Window* window = box->GetWindow();
  return window ? dynamic_cast<T*>(window->FindSubControl(box, name)) : nullptr;
}

}  // namespace

// Each message is compared with the next older one that is no notice. With times 1000000, 900000
// (a notice) and 600000, the first skips the notice and is measured against 600000 + 300000 =
// 900000, so it shows its time. A gap of exactly kTimeLabelGapMs is enough. When only notices
// follow, older stays 0 and any present-day time passes.
std::vector<bool> HistoryTimeLabels(const std::vector<vel::IMMessage>& page) {
  const size_t n = page.size();
  std::vector<bool> shown(n, true);
  // Written as i + 1 < n because n - 1 would wrap around for an empty page. The loop stops before
  // the oldest message, which keeps the true it was filled with.
  for (size_t i = 0; i + 1 < n; ++i) {
    int64_t older = 0;
    for (size_t j = i + 1; j < n; ++j) {
      if (!IsNoticeMsg(page[j])) {
        older = page[j].timetag;
        break;
      }
    }
    shown[i] = page[i].timetag >= older + kTimeLabelGapMs;
  }
  return shown;
}

SessionBox::SessionBox(const std::string& session_id, int session_type)
    : session_id_(session_id), session_type_(session_type) {}

SessionBox::~SessionBox() {
  if (taskbar_item_) taskbar_item_->Destroy();
  // A long chat leaves its bubbles' memory in the heaps; once they are all
  // gone (the rest of this deletion runs first) the pages go back.
  if (bubbles_in_order_.size() >= kBubblesWorthReturningMemory) {
    // Posted rather than called, since the child controls are deleted only after this body, by the
    // base class. The closure must capture nothing of the box, which no longer exists when it
    // runs.
    vbase::ThreadManager::PostTaskToCurrentThread([] {
      const DWORD start = ::GetTickCount();
      const size_t returned = vbase::ReturnFreeHeapPagesOfProcess();
      // The tick difference is unsigned, so it stays right even if the counter wraps between the
      // two readings.
      VLOG_APP(L"freed heap pages returned: {0} KB in {1} ms") << returned / 1024 << (::GetTickCount() - start);
    });
  }
}

// session_form_ becomes null when the window is not a SessionForm, so code that reports to the
// form has to check it, as AddNewMsg does.
void SessionBox::SetWindowAndParent(ui::Window* window, ui::Box* parent, bool init) {
  session_form_ = dynamic_cast<SessionForm*>(window);
  ui::VBox::SetWindowAndParent(window, parent, init);
}

bool SessionBox::IsAdvancedTeam() const { return IsTeam() && team_info_.GetType() == 1; }

// The box must already be in its window: without one FindIn yields null and the control pointers
// set here stay null. The lookups come first because the later steps, from InitInputOle to
// RefreshTitleAndHeader, work on what they found. Service notices are registered last, when the
// controls are bound.
void SessionBox::InitSessionBox() {
  AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&SessionBox::OnNotify, this, std::placeholders::_1));
  AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&SessionBox::OnClicked, this, std::placeholders::_1));
  AttachBubbledEvent(ui::kEventSelect,
                     vbase::BindWeakMember(&SessionBox::OnSelChanged, this, std::placeholders::_1));
  AttachBubbledEvent(ui::kEventUnSelect,
                     vbase::BindWeakMember(&SessionBox::OnSelChanged, this, std::placeholders::_1));

  label_title_ = FindIn<ui::Label>(this, L"label_title");
  if (ui::Control* header = FindIn<ui::Control>(this, L"btn_header"))
    header->AttachEvent(ui::kEventClick,
                        vbase::BindWeakMember(&SessionBox::OnBtnHeaderClick, this, std::placeholders::_1));
  if (ui::Control* invite = FindIn<ui::Control>(this, L"btn_invite"))
    invite->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&SessionBox::OnBtnInvite, this, std::placeholders::_1));
  label_tid_ = FindIn<ui::Label>(this, L"label_tid");
  btn_header_ = FindIn<ui::Button>(this, L"btn_header");
  btn_invite_ = FindIn<ui::Button>(this, L"btn_invite");
  // Hidden until the kind of chat is considered further down; a one-to-one chat shows it again
  // there, while a team chat leaves this method with it hidden.
  if (btn_invite_) btn_invite_->SetVisible(false);
  btn_capture_audio_ = FindIn<ui::Button>(this, L"btn_capture_audio");
  // The call buttons are only ever switched on here. In a team chat or a chat with the user's own
  // phone they keep the visibility the skin gave them.
  const bool p2p_with_other = !IsTeam() && !IsFileTransPhone();
  for (const wchar_t* name : {L"btn_audio", L"btn_video", L"btn_rts"}) {
    if (ui::Control* button = FindIn<ui::Control>(this, name)) {
      if (p2p_with_other) button->SetVisible(true);
    }
  }
  btn_max_restore_ = FindIn<ui::Control>(this, L"btn_max_restore");
  msg_content_ = FindIn<ui::Box>(this, L"msg_content");
  msg_list_ = FindIn<ui::ListBox>(this, L"msg_list");
  btn_face_ = FindIn<ui::Button>(this, L"btn_face");
  input_edit_ = FindIn<ui::RichEdit>(this, L"input_edit");
  if (input_edit_) {
    input_edit_->SetLimitText(kInputLimit);
    input_edit_->AttachEvent(ui::kEventReturn,
                             vbase::BindWeakMember(&SessionBox::OnInputEditEnter, this, std::placeholders::_1));
  }
  InitInputOle();
  btn_send_ = FindIn<ui::Button>(this, L"btn_send");
  btn_new_broad_ = FindIn<ui::Button>(this, L"btn_new_broad");
  if (btn_new_broad_) btn_new_broad_->SetVisible(false);
  re_broad_ = FindIn<ui::RichEdit>(this, L"re_broad");
  label_member_ = FindIn<ui::Label>(this, L"label_member");
  btn_refresh_member_ = FindIn<ui::Button>(this, L"btn_refresh_member");
  if (btn_refresh_member_) btn_refresh_member_->SetEnabled(false);
  member_list_ = FindIn<ui::ListBox>(this, L"member_list");

  // The voice recording panel lies over the list while it records.
  if (msg_content_) {
    audio_capture_ = new AudioCaptureView();
    msg_content_->Add(audio_capture_);
    audio_capture_->InitControl(session_id_, ToWeakCallback([this](int code, const std::string& sid,
                                                                   const std::string& path, const std::string& ext,
                                                                   long size, int duration) {
                                  OnAudioCaptureComplete(code, sid, path, ext, size, duration);
                                }));
    // Shown by the voice button of the tool bar while it records.
    audio_capture_->SetVisible(false);
  }

  InitAtMentions();
  // The box's own taskbar button; the window holding the box registers it.
  if (!taskbar_item_) {
    taskbar_item_ = new TaskbarTabItem(this);
    taskbar_item_->Init(vbase::UTF8ToUTF16(session_id_));
  }

  RefreshTitleAndHeader();
  ShowMemberPanel(false);
  if (GetWindow()) OnWndSizeMax(::IsZoomed(GetWindow()->GetHWND()) != FALSE);

  // A one-to-one chat can enable its header at once. A team chat leaves header_enabled_ false here
  // and asks for the team information first.
  if (IsTeam()) {
    if (ui::Control* snapchat = FindIn<ui::Control>(this, L"btn_snapchat")) snapchat->SetVisible(false);
    QueryTeamInfo();
  } else {
    header_enabled_ = true;
    if (btn_invite_) btn_invite_->SetVisible(true);
  }

  unregister_callbacks_.push_back(NotifyCenter::GetInstance()->RegisterNotify(
      kNotifyLink, vbase::BindWeakMember(&SessionBox::OnLinkNotify, this, std::placeholders::_1)));
  unregister_callbacks_.push_back(UserService::GetInstance()->RegUserInfoChange(
      vbase::BindWeakMember(&SessionBox::OnUserInfoChange, this, std::placeholders::_1)));
  // The playback reports carry a session id, and those of other sessions are dropped here, so the
  // handlers need only the message id.
  unregister_callbacks_.push_back(AudioManager::GetInstance()->RegPlayAudioCb(
      ToWeakCallback([this](int code, const std::string& sid, const std::string& msg_id) {
        if (sid == session_id_) OnPlayAudioCallback(msg_id, code);
      })));
  unregister_callbacks_.push_back(AudioManager::GetInstance()->RegStopAudioCb(
      ToWeakCallback([this](const std::string& sid, const std::string& msg_id) {
        if (sid == session_id_) OnStopAudioCallback(msg_id);
      })));
  unregister_callbacks_.push_back(PhotoService::GetInstance()->RegPhotoReady(ToWeakCallback(
      [this](PhotoType type, const std::string& id, const std::wstring& path) { OnPhotoReady(type, id, path); })));

  if (IsTeam()) {
    using std::placeholders::_1;
    using std::placeholders::_2;
    using std::placeholders::_3;
    TeamService* teams = TeamService::GetInstance();
    unregister_callbacks_.push_back(
        teams->RegAddTeamMember(vbase::BindWeakMember(&SessionBox::OnTeamMemberAdd, this, _1, _2)));
    unregister_callbacks_.push_back(
        teams->RegRemoveTeamMember(vbase::BindWeakMember(&SessionBox::OnTeamMemberRemove, this, _1, _2)));
    unregister_callbacks_.push_back(
        teams->RegChangeTeamMember(vbase::BindWeakMember(&SessionBox::OnTeamMemberChange, this, _1, _2)));
    unregister_callbacks_.push_back(
        teams->RegChangeTeamAdmin(vbase::BindWeakMember(&SessionBox::OnTeamAdminSet, this, _1, _2, _3)));
    unregister_callbacks_.push_back(
        teams->RegSetTeamOwner(vbase::BindWeakMember(&SessionBox::OnTeamOwnerChange, this, _1, _2)));
    unregister_callbacks_.push_back(
        teams->RegChangeTeamInfo(vbase::BindWeakMember(&SessionBox::OnTeamNameChange, this, _1)));
    unregister_callbacks_.push_back(teams->RegRemoveTeam(vbase::BindWeakMember(&SessionBox::OnTeamRemove, this, _1)));
    unregister_callbacks_.push_back(
        teams->RegMuteTeamMember(vbase::BindWeakMember(&SessionBox::OnTeamMemberMute, this, _1, _2, _3)));
  }
}

// Needs input_edit_ to be bound already; without an input or its text services the method leaves
// everything as it was and input_drop_target_ stays null.
void SessionBox::InitInputOle() {
  ITextServices* services = input_edit_ ? input_edit_->GetTextServices() : nullptr;
  if (!services) return;
  // Copy, paste and drops of the input carry faces, pictures and files.
  auto* callback = new IRichEditOleCallbackEx(services, vbase::StdClosure());
  callback->SetAcceptImagesAndFiles(true);
  input_edit_->SetOleCallback(callback);
  // On success this holds a counted reference, which UninitSessionBox releases. On failure the
  // pointer is set to null, so a plain null test tells whether the input has a drop target.
  if (services->TxGetDropTarget(&input_drop_target_) != S_OK) input_drop_target_ = nullptr;
  // Gives back the reference that came with GetTextServices; services must not be used after this.
  services->Release();
}

void SessionBox::UninitSessionBox() {
  UninitAtMentions();
  // Clearing the pointer after the release keeps a second call from releasing the same reference
  // twice.
  if (input_drop_target_) {
    input_drop_target_->Release();
    input_drop_target_ = nullptr;
  }
  AudioManager::GetInstance()->StopPlayAudio(session_id_);
  SessionManager::GetInstance()->RemoveSessionBox(session_id_, this);
}

// Callers must ask before they change the list, since a new row enlarges the scroll range and the
// old position no longer reaches it. A list too short to scroll has position 0 and range 0 and
// counts as at its end, as does a missing list.
bool SessionBox::ListAtEnd() const {
  if (!msg_list_) return true;
  return msg_list_->GetScrollPos().cy >= msg_list_->GetScrollRange().cy;
}

ui::Control* SessionBox::FindListRow(const std::wstring& name) const {
  if (!msg_list_) return nullptr;
  // Goes from the last row upwards, so recent rows are found soonest and the lowest of several
  // rows with one name wins. The index is signed so that the loop can end below 0, also for an
  // empty list.
  for (int i = msg_list_->GetCount() - 1; i >= 0; --i) {
    ui::Control* row = msg_list_->GetItemAt(static_cast<size_t>(i));
    if (row->GetName() == name) return row;
  }
  return nullptr;
}

void SessionBox::ScrollToEnd() {
  if (msg_list_) msg_list_->ScrollToBottom(true, false);
}

// Null has two meanings: the id is unknown, or it belongs to a notice that ShowMsg recorded
// without a bubble. Code that must tell them apart has to look into id_bubble_pair_ itself.
MsgBubbleItem* SessionBox::FindBubble(const std::string& msg_id) const {
  auto found = id_bubble_pair_.find(msg_id);
  return found == id_bubble_pair_.end() ? nullptr : found->second;
}

// The nickname in the team goes before the user's general name. The lookup uses find because
// operator[] would add an empty member for each unknown account.
std::wstring SessionBox::SenderName(const std::string& accid) {
  auto member = team_members_.find(accid);
  if (member != team_members_.end() && !member->second.GetNick().empty())
    return vbase::UTF8ToUTF16(member->second.GetNick());
  return UserService::GetInstance()->GetUserName(accid, true);
}

void SessionBox::InsertNoticeCell(const vel::IMMessage& msg, int index, bool fixed_text) {
  if (!msg_list_) return;
  ui::ListContainerElement* cell = CreateNoticeCell();
  // A negative index means append, and so does one at or past the end: with 5 rows, 4 inserts
  // before the last row while 5 and -1 both append. An index remembered from before rows were
  // removed is thus still accepted.
  if (index < 0 || index >= msg_list_->GetCount()) {
    msg_list_->Add(cell);
  } else {
    msg_list_->AddAt(cell, static_cast<size_t>(index));
  }
  InitNoticeCell(cell, msg, session_id_, fixed_text);
}

// With first set the message goes on top of the list, as history does; otherwise it goes to the
// end. A null result does not mean that nothing was shown, because notices get a cell but no
// bubble.
MsgBubbleItem* SessionBox::ShowMsg(const vel::IMMessage& msg, bool first, bool show_time) {
  if (!msg_list_) return nullptr;
  if (msg.client_msg_id.empty()) {
    VLOG_WAR(L"msg id empty");
    return nullptr;
  }
  // Tests for the key and not for the bubble, since notices are stored with a null pointer and
  // FindBubble would not recognise them.
  if (id_bubble_pair_.count(msg.client_msg_id)) {
    VLOG_WAR(L"repeat msg: {0}") << msg.client_msg_id;
    return nullptr;
  }
  const BubbleKind kind = ClassifyMessage(msg);
  if (kind == BubbleKind::kRecallNotice || kind == BubbleKind::kNotice) {
    // The message is copied because the text of a recall is replaced for display while the
    // caller's message stays unchanged. If the attachment cannot be parsed or lacks notify_from,
    // the original content is shown.
    vel::IMMessage shown = msg;
    const bool recall = kind == BubbleKind::kRecallNotice;
    if (recall) {
      Json::Value attach;
      if (StringToJson(msg.attach, attach) && attach.isMember("notify_from")) {
        shown.content = vbase::UTF16ToUTF8(
            GetRecallNoticeText(attach["notify_from"].asString(), attach["from_nick"].asString()));
      }
    } else {
      // The null entry marks the notice as shown, so that the same id arriving again stops at the
      // repeat check above.
      id_bubble_pair_[msg.client_msg_id] = nullptr;
    }
    InsertNoticeCell(shown, first ? 0 : -1, recall);
    return nullptr;
  }
  // An unknown kind is only logged. It still goes through CreateBubble and gets its place in the
  // list like other messages.
  if (kind == BubbleKind::kUnknown) {
    VLOG_WAR(L"unknown msg: cid={0} msg_type={1}") << msg.client_msg_id << msg.type;
  }
  const bool right = IsBubbleRight(msg);
  MsgBubbleItem* bubble = CreateBubble(kind);
  ui::GlobalResources::FillBoxFromCachedXml(bubble,
                                            right ? L"session/bubble_right.xml" : L"session/bubble_left.xml");
  if (first) {
    msg_list_->AddAt(bubble, 0);
  } else {
    msg_list_->Add(bubble);
  }
  InitBubble(bubble, right, msg, session_id_, session_type_, show_time);
  // Names appear only on the left-hand bubbles of a team chat; in a one-to-one chat the other side
  // is always the same person.
  if (!right && IsTeam()) {
    SetBubbleSenderName(bubble, SenderName(msg.sender_accid), true);
  } else {
    SetBubbleSenderName(bubble, std::wstring(), false);
  }
  // The map and the ordered list must change together with the message list. bubbles_in_order_
  // runs from top to bottom like the rows but leaves out notices, so its positions are not row
  // indexes.
  id_bubble_pair_[msg.client_msg_id] = bubble;
  if (first) {
    bubbles_in_order_.push_front(bubble);
  } else {
    bubbles_in_order_.push_back(bubble);
  }
  return bubble;
}

void SessionBox::AddNewMsg(const vel::IMMessage& msg, bool create) {
  // Shown already (from a page of history, or delivered again): nothing
  // new to count, flash or list among the mentions.
  if (!msg.client_msg_id.empty() && FindBubble(msg.client_msg_id)) return;
  // Taken before the message is added. Only a user who was at the end is scrolled along; one
  // reading further up keeps the place.
  const bool at_end = ListAtEnd();
  bool show_time = false;
  if (first_show_) {
    show_time = true;
    farst_msg_time_ = msg.timetag;
  } else {
    // The same gap as in HistoryTimeLabels: after a message at 1000000, one at 1299999 has no
    // label and one at 1300000 has.
    show_time = msg.timetag >= last_msg_time_ + kTimeLabelGapMs;
  }
  ShowMsg(msg, false, show_time);
  AddAtMeMsg(msg);
  // Notices do not move the reference time, so they neither cause nor suppress the label of the
  // message that follows.
  if (!IsNoticeMsg(msg)) last_msg_time_ = msg.timetag;
  if (first_show_) {
    first_show_ = false;
    AddTip(3);
  }
  RemoveWritingCell();
  last_typing_notice_ = 0;
  const bool notify = msg.feature != 3 && msg.type != 5;
  // What the user wrote on another device is no unread message.
  const bool unread = !LoginSession::GetInstance()->IsCurrentAccount(msg.sender_accid);
  if (session_form_) session_form_->OnNewMsg(this, create, notify, unread);
  if (at_end) ScrollToEnd();
  SendReceipt(true);
}

// farst_msg_time_ is the point the page is asked from: 0 at the start, later the time of the
// oldest message loaded. The query is asynchronous, so first is kept in first_show_, where
// ShowHistoryMsgs reads it to choose between scrolling to the end and keeping the user's place.
void SessionBox::QueryHistoryMsgs(bool first) {
  first_show_ = first;
  VLOG_APP(L"query begin: id={0} type={1} farst_time={2}") << session_id_ << session_type_ << farst_msg_time_;
  vel::MsgLog::QueryMsgAsync(session_id_, static_cast<vel::VELSessionType>(session_type_), farst_msg_time_,
                             &TalkCallback::OnQueryMsgCallback);
}

// The page comes newest first and each message is put on top, so messages of times 30, 20 and 10
// end up as 10, 20, 30 from top to bottom. Passing them in another order would upset both the list
// and the time labels.
void SessionBox::ShowHistoryMsgs(const std::vector<vel::IMMessage>& msgs) {
  if (!msg_list_) return;
  // The distance to the end is remembered, not the position, because rows added on top move
  // everything below them but leave this distance alone.
  const int distance = msg_list_->GetScrollRange().cy - msg_list_->GetScrollPos().cy;
  const size_t n = msgs.size();
  const std::vector<bool> show_time = HistoryTimeLabels(msgs);
  for (size_t i = 0; i < n; ++i) {
    MsgBubbleItem* bubble = ShowMsg(msgs[i], true, show_time[i]);
    // A picture or voice of the log whose file is gone (deleted, or its
    // fetch ended with the program) waits for a download nothing else runs.
    if (bubble && BubbleAwaitsAttachment(bubble)) DownloadAttachmentOf(msgs[i]);
  }
  AddTip(3);
  // A page that is not full means the log has no older messages. If exactly kHistoryPageSize were
  // left, the button stays usable and the next query, returning an empty page, ends it here.
  if (n < kHistoryPageSize) {
    if (ui::Control* cell = FindListRow(kCellLoadMore)) {
      if (auto* button = dynamic_cast<ui::Button*>(
              GetWindow()->FindSubControl(dynamic_cast<ui::Box*>(cell), kCellLoadMoreButton))) {
        button->SetText(LangText(L"STRID_SESSION_ALL_HISTORY_SHOWN"));
        button->SetEnabled(false);
      }
    }
  }
  if (first_show_) {
    first_show_ = false;
    ScrollToEnd();
    // Zero means that no message has set the time yet. The first entry that is no notice is the
    // newest, and the next arriving message measures its label gap from it.
    if (n > 0 && last_msg_time_ == 0) {
      for (const vel::IMMessage& msg : msgs) {
        if (!IsNoticeMsg(msg)) {
          last_msg_time_ = msg.timetag;
          break;
        }
      }
    }
    SendReceipt(false);
  } else {
    // Setting the unchanged position makes the list lay itself out, so that the scroll range read
    // below includes the new rows.
    msg_list_->SetPos(msg_list_->GetPos());
    SIZE pos = msg_list_->GetScrollPos();
    // With range 1000 and position 200 the distance was 800. If the page enlarges the range to
    // 1600, the old top line is now at 800 and the new position is 1600 - 800 - 50 = 750, which
    // leaves 50 units of the loaded messages in sight above it.
    pos.cy = msg_list_->GetScrollRange().cy - distance - 50;
    msg_list_->SetScrollPos(pos);
  }
  // Tried again with each page until the mark is placed, as the message it belongs to may lie
  // further back in the history.
  if (!IsTeam() && !receipt_mark_placed_) PlaceReceiptMark();
  // An empty page must leave the query point alone; it also has no last element to read.
  if (n > 0) farst_msg_time_ = msgs[n - 1].timetag;
}

void SessionBox::OnReceiveWritingNotify(const vel::IMMessage& msg) {
  const bool at_end = ListAtEnd();
  Json::Value attach;
  // The type checks come before the reads because JsonCpp does not allow member access on arrays
  // or plain values. Only the string "1" counts; a numeric 1 is ignored.
  if (StringToJson(msg.attach, attach) && attach.isObject() && attach["id"].isString() &&
      attach["id"].asString() == "1") {
    ShowWriting(msg);
  }
  if (at_end) ScrollToEnd();
}

// The timer restarts even when the cell already shows, so notices at 0 and 5 seconds keep it until
// second 12. Cancelling first stops the older task from removing the cell at second 7.
void SessionBox::ShowWriting(const vel::IMMessage& msg) {
  writing_timer_.Cancel();
  vbase::ThreadManager::PostDelayedTaskToCurrentThread(writing_timer_.ToWeakCallback([this] { CancelWriting(); }),
                                                       vbase::TimeDelta::FromMicroseconds(kWritingTimeoutUs));
  if (writing_shown_ || !msg_list_) return;
  ui::ListContainerElement* cell = CreateWritingCell(msg_list_, msg);
  if (!cell) return;
  // Set only once a cell exists, so a failed creation is tried again with the next notice.
  writing_shown_ = true;
}

void SessionBox::CancelWriting() {
  const bool at_end = ListAtEnd();
  RemoveWritingCell();
  if (at_end) ScrollToEnd();
}

// The timer may go on running; when it fires, CancelWriting finds the flag cleared and removes
// nothing. If a cell was shown again meanwhile, ShowWriting has already cancelled the old timer.
void SessionBox::RemoveWritingCell() {
  // Looked for only while shown: the search walks the whole list, and each
  // message sent or received takes the cell away.
  if (writing_shown_ && msg_list_ && GetWindow()) {
    if (ui::Control* writing = FindListRow(kCellWriting)) msg_list_->Remove(writing);
  }
  writing_shown_ = false;
}

}  // namespace vel_comp
