/*
 * Builds and drives the parts of a chat row that all kinds of message share. InitControl looks up
 * the row's controls and records its side, which later decides the skins for content and marks.
 * InitInfo then stores the message, and the status or receive code is turned into marks that are
 * built when one is first shown. Clicks bubbling up from sub-controls and menu choices are told
 * apart by control name and sent on as notices. Download and scrolling helpers serve the kinds
 * that fetch attachments.
 */
#include "gui/session/control/bubbles/bubble_item.h"

#include "app/login/login_session.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/service/message_time.h"
#include "module/service/photo_service.h"
#include "sdk/vos.h"
#include "ui/core/global_resources.h"
#include "ui/control/menu.h"

namespace vel_comp {

void MsgBubbleItem::InitControl(bool on_right) {
  on_right_ = on_right;
  // One handler on the row takes the clicks that bubble up from its sub-controls, so marks added
  // later by MakeMarks need no click handler of their own.
  AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&MsgBubbleItem::OnBubbleClicked, this,
                                                            std::placeholders::_1));
  auto find = [this](const wchar_t* name) { return FindSubControlByName(this, name); };
  msg_time_ = dynamic_cast<ui::Label*>(find(L"msg_time"));
  msg_header_button_ = find(L"msg_header_button");
  sender_name_ = dynamic_cast<ui::Label*>(find(L"sender_name"));
  bubble_box_ = dynamic_cast<ui::Box*>(find(L"BubbleBox"));
}

void MsgBubbleItem::MakeMarks() {
  if (marks_made_) return;
  // Set before the row is looked up, so a bubble without one tries once and stays without marks.
  // SetMarkVisible copes with that, as ExistingMark then gives null.
  marks_made_ = true;
  ui::Box* row = bubble_box_ ? bubble_box_->GetParent() : nullptr;
  if (!row) return;
  ui::HBox made;
  // This temporary box is there to parse the skin. With auto-destroy off, the RemoveAll at the end
  // lets go of the marks without deleting them, since the row holds them by then.
  made.SetAutoDestroy(false);
  ui::GlobalResources::FillBoxFromCachedXml(
      &made, on_right_ ? L"session/bubble_marks_right.xml" : L"session/bubble_marks_left.xml");
  // The marks stand before one's own bubble and after the other side's.
  size_t index = static_cast<size_t>(row->GetItemIndex(bubble_box_)) + (on_right_ ? 0 : 1);
  // The order must match BubbleMark, because the position of a name is used as the index into
  // marks_: "status_loading" stands at 3, the value of kLoading.
  static const wchar_t* const kNames[] = {L"status_sending", L"status_resend",      L"status_send_failed",
                                          L"status_loading", L"status_reload",      L"status_load_failed",
                                          L"status_receipt", L"play_status"};
  for (int i = 0; i < made.GetCount(); ++i) {
    ui::Control* mark = made.GetItemAt(static_cast<size_t>(i));
    for (int kind = 0; kind < static_cast<int>(BubbleMark::kCount); ++kind) {
      if (mark->GetName() == kNames[kind]) marks_[kind] = mark;
    }
    // A row not in a window yet gets its window with the whole bubble.
    if (!row->GetWindow()) mark->SetWindowAndParent(nullptr, row, false);
    // Stepping the index keeps the skin's order. With the bubble box at 1, marks on the right side
    // go in at 1, 2 and so on, pushing the box back; on the left side they start at 2.
    row->AddAt(mark, index++);
  }
  made.RemoveAll();
}

void MsgBubbleItem::InitCommon(const vel::IMMessage& msg) {
  // The copy comes first because RefreshHeadImage reads the sender from msg_, not from the
  // argument.
  msg_ = msg;
  SetName(vbase::UTF8ToUTF16(msg.client_msg_id));
  RefreshHeadImage();
  // A record that already has the receipt status gets no mark here; the receipt mark appears when
  // SetMsgStatus is called with that status.
  if (msg.status != kMsgStatusReceipt) SetMsgStatus(msg.status);
}

void MsgBubbleItem::InitInfo(const vel::IMMessage& msg) { InitCommon(msg); }

// Several statuses share a look: 5 and 9 both show the resend button, while 3 shows the failed
// mark without it. A sent message, 6, takes the default branch and clears the marks.
void MsgBubbleItem::SetMsgStatus(int status) {
  switch (status) {
    case kMsgStatusFailedToo:
      ShowOnlyMark(BubbleMark::kSendFailed);
      break;
    case kMsgStatusSending:
      ShowOnlyMark(BubbleMark::kSending);
      break;
    case kMsgStatusSendFailed:
    case kMsgStatusCancelled:
      ShowOnlyMark(BubbleMark::kResend);
      break;
    case kMsgStatusReceipt:
      ShowOnlyMark(BubbleMark::kReceipt);
      break;
    default:
      HideStatusMarks();
      break;
  }
}

void MsgBubbleItem::ShowOnlyMark(BubbleMark mark) {
  HideStatusMarks();
  SetMarkVisible(mark, true);
}

void MsgBubbleItem::ShowDownloadFailed() {
  ShowOnlyMark(BubbleMark::kLoadFailed);
  // Has to follow ShowOnlyMark, which hides the reload button along with the other marks.
  SetMarkVisible(BubbleMark::kReload, true);
}

void MsgBubbleItem::SetMarkVisible(BubbleMark mark, bool visible) {
  if (visible) MakeMarks();
  if (ui::Control* control = ExistingMark(mark)) control->SetVisible(visible);
}

void MsgBubbleItem::HideStatusMarks() {
  for (int kind = 0; kind < static_cast<int>(BubbleMark::kCount); ++kind) {
    if (kind != static_cast<int>(BubbleMark::kPlay) && marks_[kind]) marks_[kind]->SetVisible(false);
  }
}

void MsgBubbleItem::RequestDelete() { RaiseNotice(kBubbleNoticeDelete); }

void MsgBubbleItem::RequestAudioToText() { RaiseNotice(kBubbleNoticeAudioToText); }

void MsgBubbleItem::ShowTimeLabel(bool show) {
  if (!msg_time_) return;
  // The text is worked out at the moment of showing, so a time changed by SetMessageTime appears
  // after the next call with true.
  if (show) msg_time_->SetText(GetMessageTime(msg_.timetag, false));
  msg_time_->SetVisible(show);
}

void MsgBubbleItem::RefreshHeadImage() {
  if (!msg_header_button_) return;
  msg_header_button_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(msg_.sender_accid));
}

void MsgBubbleItem::RaiseNotice(BubbleNoticeCode code) {
  ui::EventArgs event;
  event.type = ui::kEventNotify;
  event.sender = this;
  event.tick_count = ::GetTickCount();
  if (ui::Window* window = GetWindow()) event.mouse_point = window->GetLastMousePos();
  event.wparam = code;
  DispatchEvent(event);
}

void MsgBubbleItem::NotifyOwner(BubbleNoticeCode code) {
  // Without a window this notice is dropped, whereas RaiseNotice still dispatches and merely lacks
  // a mouse position.
  if (ui::Window* window = GetWindow()) window->SendNotify(this, ui::kEventNotify, code, 0);
}

bool MsgBubbleItem::OnBubbleClicked(ui::EventArgs* args) {
  const std::wstring name = args->sender ? args->sender->GetName() : std::wstring();
  if (name == L"status_resend") {
    RaiseNotice(kBubbleNoticeResend);
  } else if (name == L"status_reload") {
    OnReloadClicked();
  } else if (name == L"msg_header_button") {
    NotifyOwner(kBubbleNoticeShowProfile);
  }
  return true;
}

void MsgBubbleItem::ShowContextMenu(bool copy, bool recall, bool retweet) {
  if (!menu_enabled_) return;
  POINT pt = {};
  ::GetCursorPos(&pt);
  auto* menu = new ui::CMenuWnd();
  menu->ShowPopup(L"bubble_menu.xml", 0, pt.x, pt.y);
  // Recall is offered for messages on the right side, if the kind allows it, and not when the
  // receiver is the current account, as in a message sent to oneself.
  const bool can_recall =
      on_right_ && recall && !LoginSession::GetInstance()->IsCurrentAccount(msg_.receiver_accid);
  const struct {
    const wchar_t* name;
    bool visible;
  } items[] = {{L"copy", copy},
               {L"delete", true},
               {L"transform", OffersAudioToText()},
               {L"recall", can_recall},
               {L"retweet", retweet}};
  for (const auto& item : items) {
    ui::Control* control = menu->FindControl(item.name);
    if (!control) continue;
    control->AttachEvent(ui::kEventSelect, vbase::BindWeakMember(&MsgBubbleItem::OnMenuItemSelected,
                                                                 this, std::placeholders::_1));
    control->SetVisible(item.visible);
  }
  // Placing comes after the loop so that it works with the final set of visible items.
  menu->PlacePopup();
}

// The names tested here must stay in step with the items table in ShowContextMenu. Delete and
// transform go through virtual methods, so a kind can replace what they do.
bool MsgBubbleItem::OnMenuItemSelected(ui::EventArgs* args) {
  const std::wstring name = args->sender ? args->sender->GetName() : std::wstring();
  if (name == L"copy") {
    OnMenuCopy();
  } else if (name == L"delete") {
    RequestDelete();
  } else if (name == L"transform") {
    RequestAudioToText();
  } else if (name == L"retweet") {
    NotifyOwner(kBubbleNoticeRetweet);
  } else if (name == L"recall") {
    NotifyOwner(kBubbleNoticeRecall);
  }
  return false;
}

// Needs MsgBubbleItem::InitControl to have run, since that sets both the side that picks the skin
// and the bubble box that takes the content.
void MsgBubbleItem::FillContent(ui::Box* content, const wchar_t* right_skin, const wchar_t* left_skin) {
  ui::GlobalResources::FillBoxFromCachedXml(content, on_right_ ? right_skin : left_skin);
  if (bubble_box_) bubble_box_->Add(content);
}

void MsgBubbleItem::AttachMenu(ui::Control* content, const std::function<void()>& on_menu) {
  content->SetContextMenuUsed(true);
  content->AttachEvent(ui::kEventMouseMenu, ToWeakCallback([on_menu](ui::EventArgs*) {
    on_menu();
    return false;
  }));
}

ui::ButtonBox* MsgBubbleItem::AddClickableContent(const wchar_t* right_skin, const wchar_t* left_skin,
                                                 const std::function<void()>& on_click,
                                                 const std::function<void()>& on_menu) {
  auto* content = AddContent(new ui::ButtonBox(), right_skin, left_skin);
  content->AttachEvent(ui::kEventClick, ToWeakCallback([on_click](ui::EventArgs*) {
    on_click();
    return true;
  }));
  AttachMenu(content, on_menu);
  return content;
}

bool MsgBubbleItem::ShowReceiveMarks(int rescode, bool unknown_failed) {
  switch (rescode) {
    case kAttachmentComing:
    case kAttachmentComingToo:
      // The library names the place of every attachment it fetches: without
      // one nothing is on its way, and the loading mark would stay for ever.
      if (msg_.local_res_path.empty()) {
        ShowDownloadFailed();
      } else {
        ShowOnlyMark(BubbleMark::kLoading);
      }
      return false;
    case kAttachmentDownloadFailed:
      ShowDownloadFailed();
      return false;
    case kAttachmentAvailable:
      // The marks are left as they are here; the caller goes on to show the content.
      return true;
    default:
      if (unknown_failed) ShowDownloadFailed();
      VLOG_WAR(L"unknown receive msg code {0}") << rescode;
      return false;
  }
}

void MsgBubbleItem::DownloadAttachment(const std::string& url,
                                       const std::function<void(int code, const std::wstring& path)>& done) {
  if (downloading_) return;
  if (url.empty()) {
    ShowDownloadFailed();  // nothing names the file
    return;
  }
  downloading_ = true;
  ShowOnlyMark(BubbleMark::kLoading);
  vel::Vos::Download(url, ToWeakCallback([this, done](vel::VELResCode code, const std::string& file_path,
                                                      const std::string&, const std::string&) {
    // The flag and marks are reset before done runs, so that done can start another download or
    // show a failure mark without having it wiped. It runs for failed downloads too and must check
    // the code.
    downloading_ = false;
    HideStatusMarks();
    done(code, vbase::UTF8ToUTF16(file_path));
  }));
}

ui::ListBox* MsgBubbleItem::OwnerList() const { return dynamic_cast<ui::ListBox*>(owner_); }

bool MsgBubbleItem::IsListAtEnd() const {
  ui::ListBox* list = OwnerList();
  // At position 480 of a range of 500 this is false, at 500 true; a list with nothing to scroll, 0
  // of 0, counts as at its end. Ask before changing the row's height, since growth moves the end.
  return list && list->GetScrollPos().cy >= list->GetScrollRange().cy;
}

void MsgBubbleItem::ScrollListToEnd() {
  if (ui::ListBox* list = OwnerList()) list->ScrollToBottom();
}

}  // namespace vel_comp
