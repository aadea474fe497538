// The classroom's shared whiteboard: one board conference per room (named by
// the room id), every participant drawing on a layer of its own. Own
// operations become text commands that are batched and broadcast; received
// commands are drawn on a layer kept per sender. The teacher is the board's
// authority: its clear empties every board, it answers a latecomer's query
// with the whole board, and only its sync and page commands are obeyed.
#include "gui/chatroom/chatroom_form.h"

#include "app/login/login_session.h"
#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"
#include "gui/chatroom/board_command.h"
#include "gui/video/board_layer_control.h"
#include "module/doc/doc_manager.h"
#include "module/rts/rts_manager.h"
#include "sdk/rts.h"
#include "ui/core/box.h"

namespace vel_chatroom {

namespace {

// The first buffered pen move starts this timer and later moves ride along: moves at 0, 20 and 45
// ms leave as one message at 60 ms.
const int kBoardFlushMs = 60;
const int kBoardQueryDelayMs = 1000;
// Used after a failed channel connect, and handed to SettleJoinFailedByTheLink for a failed join.
const int kBoardRetryDelayMs = 5000;
// A student before the teacher looks for the board again this often.
const int kBoardWaitDelayMs = 2000;
// For a student this join answer leads to quiet polling; for the creator it is handled like other
// join failures.
const int kCodeNoConference = 404;

// The six pen colours, 0x00RRGGBB.
const uint32_t kPenColors[] = {0x000000, 0xD1021C, 0xFDDC01, 0x7DD21F, 0x228BF8, 0x9B0DF5};

}  // namespace

// Null when my_board_ is unset or is a control of another type, so callers test the result before
// using it.
ui::BoardLayerControl* ChatroomForm::OwnBoardLayer() const {
  return dynamic_cast<ui::BoardLayerControl*>(my_board_);
}

// Create and join both take the name from here, so teacher and students meet in the same
// conference without exchanging a name.
std::string ChatroomForm::BoardConferenceName() const { return std::to_string(room_id_); }

void ChatroomForm::StartMeetingBoard() {
  if (!board_joined_)
    StartBoard();
  // The teacher starts in black (index 0) and everyone else in blue (index 4, 0x228BF8), so their
  // strokes can be told apart.
  SetPenColor(is_creator_ ? 0 : 4);
  // Until this is set, FlushBoardDataSoon starts no timer and pen moves just collect in the
  // buffer. It does not wait for the join, whose answer arrives later.
  board_flush_started_ = true;
}

// Also the entry point for retries, which may fire after another path has already joined; the
// check makes such a late call harmless. The creator goes through create first, and OnCreateBoard
// then calls the same JoinBoard that students enter directly.
void ChatroomForm::StartBoard() {
  if (board_joined_)
    return;
  if (is_creator_)
    CreateBoard();
  else
    JoinBoard();
}

void ChatroomForm::CreateBoard() {
  vel::Rts::CreateConf(BoardConferenceName(), board_custom_info_,
                       ToWeakCallback([this](vel::VELResCode code) { OnCreateBoard(code); }));
}

void ChatroomForm::OnCreateBoard(int code) {
  // 417 is accepted just like 200: both go on to the join, which is what actually opens the
  // session.
  if (code == 200 || code == 417) {
    VLOG_APP(L"create board res :{0}") << code;
    JoinBoard();
  } else {
    VLOG_ERR(L"create board res :{0}") << code;
  }
}

void ChatroomForm::JoinBoard() {
  if (board_joined_) {
    VLOG_ERR(L"board exist!");
    return;
  }
  if (board_joining_)
    return;  // one join at a time: its answer decides what comes next
  // OnJoinBoard resets this before it looks at the code, so a failed join can be tried again.
  board_joining_ = true;
  // Recording needs a positive number: "1" turns it on, while "0", an empty value or text that
  // atoi reads as 0 leaves it off.
  const std::string setting = ReadServerConfValue("rts_record");
  const bool record = !setting.empty() && std::atoi(setting.c_str()) > 0;
  vel::Rts::JoinConf(BoardConferenceName(), record,
                     ToWeakCallback([this](vel::VELResCode code, const std::string& session_id,
                                           int64_t channel_id, const std::string& custom_info) {
                       OnJoinBoard(code, session_id, channel_id, custom_info);
                     }));
}

// Success stores the session and registers its handlers. A failure takes one of three ways: a
// student without a conference polls for it, the link helper may settle it with a later
// StartBoard, and otherwise the user is asked.
void ChatroomForm::OnJoinBoard(int code, const std::string& session_id, int64_t channel_id,
                               const std::string& custom_info) {
  VLOG_APP(L"join board res :{0}") << code;
  board_joining_ = false;
  if (code == 200) {
    // A different session still held is hung up first, or its handlers would stay registered under
    // the old id. HangupBoard resets board_joined_ and the stored id, so both must be set after
    // it.
    if (board_joined_ && !board_session_id_.empty() && board_session_id_ != session_id)
      HangupBoard();
    board_joined_ = true;
    board_session_id_ = session_id;
    vel_comp::RtsChannelCallbacks callbacks;
    callbacks.connect = ToWeakCallback([this](const std::string& id, int channel_type, int result,
                                              const std::string& json) {
      OnBoardConnect(id, channel_type, result, json);
    });
    callbacks.member_change = ToWeakCallback([this](const std::string& id, int channel_type,
                                                    const std::string& account, int change) {
      OnBoardMemberChange(id, channel_type, account, change);
    });
    callbacks.received_data = ToWeakCallback([this](const std::string& id, int channel_type,
                                                    const std::string& account,
                                                    const std::string& data) {
      OnBoardData(id, channel_type, account, data);
    });
    // The handlers compare the id they receive with board_session_id_, which is why that is stored
    // before they are registered.
    vel_comp::RtsManager::GetInstance()->SetChannelCallbacks(session_id, callbacks);
    return;
  }
  // A failed join can still bring a session id; that session is hung up so that it does not linger
  // beside the next attempt.
  board_joined_ = false;
  if (!session_id.empty())
    vel::Rts::Hangup(session_id, nullptr);
  if (code == kCodeNoConference && !is_creator_) {
    // The teacher has not opened the board yet: the student waits for it
    // and joins once it is there, without asking.
    WaitForTeacherBoard();
    return;
  }
  // When the helper returns true the failure is dealt with and no box is shown; otherwise the user
  // decides about the retry.
  if (SettleJoinFailedByTheLink(code, "board", this, &board_link_rejoin_pending_, kBoardRetryDelayMs,
                                [this] { StartBoard(); }))
    return;
  ShowMsgBox(nullptr, L"加入多人白板失败，是否尝试重连？", L"提示", L"确定", L"取消",
             ToWeakCallback([this](MsgBoxRet result) {
               if (result != kMsgBoxYes)
                 return;
               VLOG_APP(L"msgbox start board");
               StartBoard();
             }));
}

// Together with OnJoinBoard this forms a loop: join, 404, wait two seconds, join again, until the
// code changes or the form closes. The pending flag keeps a second loop from starting beside it.
void ChatroomForm::WaitForTeacherBoard() {
  if (board_wait_pending_ || closing_)
    return;
  board_wait_pending_ = true;
  vbase::ThreadManager::PostDelayedTask(kThreadUI, ToWeakCallback([this] {
                                          // Cleared before the join, since another 404 has to be
                                          // able to set the next wait.
                                          board_wait_pending_ = false;
                                          if (!board_joined_ && !closing_)
                                            JoinBoard();
                                        }),
                                        vbase::TimeDelta::FromMilliseconds(kBoardWaitDelayMs));
}

// The id is cleared last because both calls before it need it. Once it is empty, late events from
// the old session no longer match and are dropped by the handlers. Without a session only the
// joined flag is reset.
void ChatroomForm::HangupBoard() {
  board_joined_ = false;
  if (board_session_id_.empty())
    return;
  vel::Rts::Hangup(board_session_id_, nullptr);
  vel_comp::RtsManager::GetInstance()->RemoveChannelCallbacks(board_session_id_);
  board_session_id_.clear();
}

void ChatroomForm::OnBoardConnect(const std::string& session_id, int channel_type, int code,
                                  const std::string& json) {
  VLOG_APP(L"connect board res :{0}") << code;
  if (session_id != board_session_id_)
    return;
  // The channel's result overrides the flag OnJoinBoard set: a join that succeeded but whose
  // channel fails counts as not joined.
  board_joined_ = code == 200;
  if (code == 200) {
    if (is_creator_) {
      ShowDocPage(current_page_, true);
      // A fresh board for the class, once: coming back into the conference
      // keeps the strokes, which the members then ask for again.
      if (ui::BoardLayerControl* own = OwnBoardLayer(); own && !board_connected_before_)
        own->Clear();
      board_connected_before_ = true;
    } else {
      QueryTeacherBoardSoon();
    }
    return;
  }
  // Dropping the session first lets StartBoard begin from a clean state in five seconds; if the
  // board has been joined by then, StartBoard returns at once.
  HangupBoard();
  if (!closing_) {
    vbase::ThreadManager::PostDelayedTask(kThreadUI, ToWeakCallback([this] { StartBoard(); }),
                                          vbase::TimeDelta::FromMilliseconds(kBoardRetryDelayMs));
  }
}

// Changes of other members are only logged. Their layers stay, so strokes of someone who left
// remain visible and still go into a latecomer's sync.
void ChatroomForm::OnBoardMemberChange(const std::string& session_id, int channel_type,
                                       const std::string& account, int code) {
  if (session_id != board_session_id_)
    return;
  VLOG_APP(L"board member join(0)left(1 2) :{0} {1} {2}") << account << code << session_id;
  // The teacher came (back) after this member: a query sent before it was
  // there went nowhere, so the member asks again.
  if (!is_creator_ && board_joined_ && account == creator_id_ && code == 0)
    QueryTeacherBoardSoon();
}

void ChatroomForm::QueryTeacherBoardSoon() {
  // A newer trigger replaces the waiting one, so only one query goes out: connected at 0 ms and
  // teacher arriving at 400 ms gives a single query at 1400 ms.
  board_query_flag_.Cancel();
  vbase::ThreadManager::PostDelayedTask(kThreadUI, board_query_flag_.ToWeakCallback([this] { SendBoardQuery(); }),
                                        vbase::TimeDelta::FromMilliseconds(kBoardQueryDelayMs));
}

// The creator is tested by id as well, so the teacher's data is accepted even while members_ does
// not list that account.
bool ChatroomForm::IsBoardPeer(const std::string& account) const {
  return account == creator_id_ || members_.count(account) > 0;
}

void ChatroomForm::OnBoardData(const std::string& session_id, int channel_type,
                               const std::string& account, const std::string& data) {
  if (session_id.empty() || session_id != board_session_id_)
    return;
  // Only the room's members draw here: anything else in the conference is
  // not part of this class.
  if (!IsBoardPeer(account)) {
    VLOG_WAR(L"board data from a non-member ignored: {0}") << account;
    return;
  }
  std::list<ui::MultiBoardOpInfo> ops = ParseBoardCommands(data);
  if (ops.empty())
    return;
  // The first operation alone decides the route: a sync header or a query counts only at the head
  // of a message, and only with the right sender or receiver.
  const int first = ops.front().type;
  if (account == creator_id_ && first == ui::kBoardOpSyncHeader) {
    // The header names the owner of the layer being synced, which need not be the sender: the
    // teacher also sends the students' layers.
    const std::string board_account = ops.front().sync_account;
    OnBoardSync(board_account, ops);
  } else if (is_creator_ && first == ui::kBoardOpQuery) {
    SendBoardSync(account);
  } else {
    ApplyMemberOps(account, ops);
  }
}

void ChatroomForm::OnBoardDrawOp(ui::MultiBoardOpInfo op) {
  // A stroke's buffered moves leave together with the operation that follows them, in drawing
  // order: with m1 and m2 waiting, a further non-move operation sends all three in one message.
  // Only pen moves and pointer positions wait for the timer.
  const std::string text = FormatBoardOp(op);
  if (op.type == ui::kBoardOpClear)
    ClearAllBoards();
  board_send_buffer_ += text;
  if (op.type != ui::kBoardOpPenMove && op.type != ui::kBoardOpPointerAt)
    FlushBoardData();
  else
    FlushBoardDataSoon();
}

void ChatroomForm::FlushBoardDataSoon() {
  // A flush is set only while moves wait for it: a class where nobody
  // draws never wakes for the board.
  if (!board_flush_started_ || board_flush_due_)
    return;
  board_flush_due_ = true;
  vbase::ThreadManager::PostDelayedTask(kThreadUI, board_flush_flag_.ToWeakCallback([this] { FlushBoardData(); }),
                                        vbase::TimeDelta::FromMilliseconds(kBoardFlushMs));
}

void ChatroomForm::FlushBoardData() {
  // Direct calls can come while a timer is still running. Cancelling it and resetting the due flag
  // gives the next move a full interval of its own.
  board_flush_flag_.Cancel();
  board_flush_due_ = false;
  if (board_send_buffer_.empty())
    return;
  vel::Rts::SendData(board_session_id_, board_send_buffer_);
  board_send_buffer_.clear();
}

// Addressed to the teacher alone, whose OnBoardData answers with SendBoardSync to this account.
void ChatroomForm::SendBoardQuery() {
  // What is shown stays until the teacher's answer replaces it.
  vel::Rts::SendData(board_session_id_, FormatBareBoardCommand(ui::kBoardOpQuery), creator_id_);
  VLOG_APP(L"send board query");
}

// Packets are built first, the teacher's own layer and then each member's, and sent afterwards in
// a fixed order: sync start, document page, layers.
void ChatroomForm::SendBoardSync(std::string account) {
  if (!is_creator_)
    return;
  VLOG_APP(L"send board sync {0}") << account;
  std::list<std::string> packets;
  const std::string own_account = LoginSession::GetInstance()->GetAccount();
  if (ui::BoardLayerControl* own = OwnBoardLayer()) {
    const std::list<ui::MultiBoardOpInfo> ops = own->GetAllDrawOps();
    BuildSyncPackets(own_account, ops, packets);
    VLOG_APP(L"send board sync my info count {0}") << ops.size();
  }
  for (const auto& board : member_boards_) {
    auto* layer = dynamic_cast<ui::BoardLayerControl*>(board.second);
    if (!layer)
      continue;
    const std::list<ui::MultiBoardOpInfo> ops = layer->GetAllDrawOps();
    BuildSyncPackets(board.first, ops, packets);
    VLOG_APP(L"send board sync {0} info count {1}") << board.first << ops.size();
  }
  // Must go first: the receiver empties all its boards on it, so sent any later it would wipe
  // layers already delivered.
  vel::Rts::SendData(board_session_id_, FormatBareBoardCommand(ui::kBoardOpSyncStart), account);
  const int page_count = current_doc_.page_num;
  // The page command travels as a sync packet under the teacher's own account, so the receiver's
  // ApplyMemberOps treats it as the teacher's and follows it.
  vel::Rts::SendData(board_session_id_,
                     FormatSyncPacket(own_account, true,
                                      FormatDocPageCommand(current_doc_.id, current_page_,
                                                           page_count, true)),
                     account);
  for (const std::string& packet : packets)
    vel::Rts::SendData(board_session_id_, packet, account);
}

// Here account is the layer's owner. A layer may span several packets, which are collected per
// owner until one marked last arrives, so packets of different layers do not mix. The list must
// not be empty: its first entry is the header, which is skipped when collecting.
void ChatroomForm::OnBoardSync(const std::string& account,
                               const std::list<ui::MultiBoardOpInfo>& ops) {
  VLOG_APP(L"recv board sync {0} info count {1}") << account << ops.size();
  if (ui::BoardLayerControl* layer = GetBoardLayer(account))
    layer->ReleaseAllDrawUnits();
  std::list<ui::MultiBoardOpInfo>& pending = board_sync_ops_[account];
  pending.insert(pending.end(), std::next(ops.begin()), ops.end());
  if (ops.front().sync_last) {
    // Moved out and erased before drawing, so the owner's next sync starts with an empty list. The
    // pending reference is dead after the erase.
    std::list<ui::MultiBoardOpInfo> complete = std::move(pending);
    board_sync_ops_.erase(account);
    ApplyMemberOps(account, complete);
  }
}

// Splits a batch: the teacher's page commands are carried out at once, the rest is collected for
// the sender's layer, and a reset discards what was collected before it. From the teacher's stroke
// A, clear, stroke B, only B is drawn.
void ChatroomForm::ApplyMemberOps(const std::string& account,
                                  const std::list<ui::MultiBoardOpInfo>& ops) {
  const bool from_teacher = account == creator_id_;
  std::list<ui::MultiBoardOpInfo> draw;
  for (const ui::MultiBoardOpInfo& op : ops) {
    if (from_teacher && op.type == ui::kBoardOpDocPage) {
      // The id names a folder of page files: only a plain id (or none, which
      // closes the document) is followed.
      if (!op.doc_id.empty() && !vel_comp::DocManager::IsPlainDocId(op.doc_id)) {
        VLOG_WAR(L"board page command with a refused document id ignored");
        continue;
      }
      // The document is switched only when the id changes, so turning pages within one document
      // does not set it again. Page 0 closes the view and leaves current_doc_ as it is.
      if (op.doc_id != current_doc_.id && op.doc_page != 0)
        SetCurrentDoc(op.doc_id, op.doc_page_count);
      ShowDocPage(op.doc_page, false);
      continue;
    }
    draw.push_back(op);
    if (from_teacher && (op.type == ui::kBoardOpClear || op.type == ui::kBoardOpSyncStart)) {
      OnBoardReset(account, draw);
      draw.clear();
    } else if (op.type == ui::kBoardOpCleared) {
      // The sender has emptied its own board, so its layer goes along with the operations
      // collected so far; GetBoardLayer below makes a new one.
      RemoveMemberBoard(account);
      draw.clear();
    }
  }
  if (ui::BoardLayerControl* layer = GetBoardLayer(account))
    layer->ApplyDrawOps(draw);
}

void ChatroomForm::OnBoardReset(const std::string& account,
                                const std::list<ui::MultiBoardOpInfo>& ops) {
  // Unsent moves belong to strokes that are being wiped; sent later they would reappear on the
  // other boards.
  board_send_buffer_.clear();
  ClearAllBoards();
  if (ops.empty())
    return;
  if (ops.front().type == ui::kBoardOpClear) {
    // Goes to the whole conference, since every receiver keeps a layer for this member and drops
    // it on this command. The sync acknowledgement below concerns the teacher only.
    vel::Rts::SendData(board_session_id_, FormatBareBoardCommand(ui::kBoardOpCleared));
  } else if (ops.front().type == ui::kBoardOpSyncStart) {
    vel::Rts::SendData(board_session_id_, FormatBareBoardCommand(ui::kBoardOpSyncStartAck),
                       creator_id_);
  }
}

ui::Box* ChatroomForm::BoardLayerBox() const {
  // Member layers share the own layer's box, so that they lie beneath it and
  // above the sheet and the document page.
  if (my_board_)
    if (auto* box = dynamic_cast<ui::Box*>(my_board_->GetParent()))
      return box;
  // Fallback when there is no own layer or its parent is not a box; the result can still be null,
  // which callers check.
  return dynamic_cast<ui::Box*>(board_box_);
}

void ChatroomForm::RemoveMemberBoard(const std::string& account) {
  auto it = member_boards_.find(account);
  if (it == member_boards_.end())
    return;
  if (ui::Box* box = BoardLayerBox())
    box->Remove(it->second);
  member_boards_.erase(it);
}

// Member layers are removed and made again on demand by GetBoardLayer. The own layer is part of
// the form and goes on taking strokes, so it is only emptied.
void ChatroomForm::ClearAllBoards() {
  ui::Box* box = BoardLayerBox();
  for (const auto& board : member_boards_) {
    if (box)
      box->Remove(board.second);
  }
  member_boards_.clear();
  if (ui::BoardLayerControl* own = OwnBoardLayer())
    own->ReleaseAllDrawUnits();
}

ui::BoardLayerControl* ChatroomForm::GetBoardLayer(const std::string& account) {
  // A sync may carry this user's own earlier strokes; they belong on the own layer, where they can
  // be drawn on further, and not on a second one.
  if (account == LoginSession::GetInstance()->GetAccount())
    return OwnBoardLayer();
  auto it = member_boards_.find(account);
  if (it != member_boards_.end())
    return dynamic_cast<ui::BoardLayerControl*>(it->second);
  ui::Box* box = BoardLayerBox();
  if (!box)
    return nullptr;
  auto* layer = new ui::BoardLayerControl();
  // Inserting at the own layer's index pushes that layer up by one: with the own layer at 2, the
  // new one takes 2 and the own moves to 3, so it stays on top. Without an index the layer is
  // appended.
  const int own_index = my_board_ ? box->GetItemIndex(my_board_) : -1;
  bool added = own_index >= 0 ? box->AddAt(layer, static_cast<size_t>(own_index)) : box->Add(layer);
  // The box did not take the layer, so it still belongs to this method and is deleted here.
  if (!added) {
    delete layer;
    return nullptr;
  }
  layer->SetFixedWidth(ui::kSizeStretch);
  layer->SetFixedHeight(ui::kSizeStretch);
  // Entered only once the layer is in the box, so the map holds no layer that was never placed.
  member_boards_[account] = layer;
  return layer;
}

// Derives the whole toolbar from the current role, page and board switch and keeps nothing itself,
// so it can be called again after any of them changes.
void ChatroomForm::UpdateBoardTools() {
  const bool page_shown = current_page_ > 0;
  SetControlVisible(sign_mode_, is_creator_);
  if (pen_mode_)
    pen_mode_->SetClass(is_creator_ ? L"tool_btn_m2" : L"tool_btn_l2");
  if (board_back_)
    board_back_->SetClass(is_creator_ ? L"tool_btn_m" : L"tool_btn_r");
  SetControlVisible(board_clear_, is_creator_);
  SetControlVisible(file_page_, is_creator_ && page_shown);
  SetControlVisible(file_info_, is_creator_);
  if (file_info_ && is_creator_)
    file_info_->SetClass(page_shown ? L"tool_btn_m" : L"tool_btn_r");
  SetControlVisible(file_close_, is_creator_ && page_shown);
  SetControlVisible(toolbar_, board_enabled_);
  // The board switch shows its state, to those who may draw.
  const bool may_use_board = is_creator_ || is_speaker_;
  // Those who may draw see exactly one of the two buttons; everyone else sees neither.
  SetControlVisible(L"btn_board_y", may_use_board && board_enabled_);
  SetControlVisible(L"btn_board_n", may_use_board && !board_enabled_);
  const bool video_page = main_show_tab_ && main_show_tab_->GetCurSel() == 1;
  SetControlVisible(mode_text_tip_, !video_page && !is_creator_ && !board_enabled_);
}

void ChatroomForm::SetPenColor(int index) {
  // kPenColors has six entries. The check is needed because OnBoardClicked passes on any digit, so
  // pen_7 arrives here as 7 and is ignored.
  if (index < 0 || index > 5)
    return;
  if (ui::BoardLayerControl* own = OwnBoardLayer())
    own->pen_color = kPenColors[index];
  if (pen_color_)
    pen_color_->SetBkImage(L"color_m" + std::to_wstring(index) + L".png");
}

void ChatroomForm::InitBoard() {
  if (ui::BoardLayerControl* own = OwnBoardLayer())
    own->draw_op_callback = ToWeakCallback([this](ui::MultiBoardOpInfo op) { OnBoardDrawOp(op); });
  SetPenColor(0);
  // The returned handle is kept in unregister_callbacks_, so the registration can be undone later.
  unregister_callbacks_.push_back(vel_comp::DocManager::GetInstance()->RegSelectDoc(
      ToWeakCallback([this](const vel::DocTransInfo& doc) { OnDocSelected(doc); })));
}

void ChatroomForm::OnBoardClicked(const std::wstring& name) {
  ui::BoardLayerControl* own = OwnBoardLayer();
  // The length test keeps "pen_mode" out of this branch; "pen_3" selects colour 3.
  if (name.size() == 5 && name.compare(0, 4, L"pen_") == 0 && name[4] >= L'0' && name[4] <= L'9') {
    SetPenColor(name[4] - L'0');
  } else if (name == L"board_clear") {
    if (own)
      own->Clear();
  } else if (name == L"board_back") {
    if (own)
      own->Undo(true);
  } else if (name == L"btn_board_y" || name == L"btn_board_n") {
    UpdateBoardTools();
  } else if (name == L"pen_mode") {
    if (own)
      own->draw_mode = 0;
  } else if (name == L"sign_mode") {
    if (own && is_creator_)
      own->draw_mode = 1;
  } else if (name == L"page_left" || name == L"page_right" || name == L"file_close") {
    if (!is_creator_)
      return;
    // From page 3, left gives 2, right gives 4 and closing gives 0, which stands for no page
    // shown.
    const int page = name == L"file_close" ? 0
                     : name == L"page_left" ? current_page_ - 1
                                            : current_page_ + 1;
    ShowDocPage(page, true);
    // The strokes were drawn over the previous page and would not fit the new one.
    if (own)
      own->Clear();
  } else if (name == L"file_info") {
    ShowDocForm();
  }
}

// Returns true when the own layer has taken the event. Without the right to draw, a joined board
// and the board switched on, it returns false and the layer sees nothing, so no stroke can start
// that could not be sent.
bool ChatroomForm::HandleBoardInput(ui::EventArgs* event) {
  ui::BoardLayerControl* own = OwnBoardLayer();
  if (!own || event->sender != my_board_ || !(may_draw_ && board_joined_ && board_enabled_))
    return false;
  const POINT point = event->mouse_point;
  switch (event->type) {
    case ui::kEventMouseMove:
      own->OnMouseMove(point.x, point.y);
      return true;
    case ui::kEventMouseLeave:
      own->OnMouseLeave(point.x, point.y);
      return true;
    case ui::kEventMouseButtonDown:
      own->OnLButtonDown(point.x, point.y);
      if (color_bar_)
        color_bar_->SetVisible(false);
      return true;
    case ui::kEventMouseButtonUp: {
      const RECT pos = my_board_->GetPos();
      own->OnLButtonUp(POINT{point.x - pos.left, point.y - pos.top});
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vel_chatroom
