// @-mentions in a session box: the keys, characters and wheel that drive
// the team's @-list, the insertion of a chosen member, the accounts that a
// sent text mentions, and the "@me" bar with its smooth scroll to the
// message it stands for.
#include "gui/session/session_box.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "app/login/login_session.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/at_list_form.h"
#include "gui/session/at_me_view.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_form.h"
#include "module/service/session_util.h"
#include "module/service/user_service.h"
#include "ui/animation/timer_manager.h"
#include "ui/box/list_box.h"
#include "ui/control/scroll_bar.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// Ticks come 20 times a second, so a long way split into ten steps takes about half a second.
const UINT kAtScrollIntervalMs = 50;
// Lower bound in pixels for one step, so a short way takes a few ticks and not ten tiny moves.
const int kAtScrollMinStep = 100;
const int kMsgTypeText = 0;

}  // namespace

// The bar is made before the team test, so a one-to-one box gets it as well; the member list is
// for teams and needs the session form as its parent window.
void SessionBox::InitAtMentions() {
  if (msg_content_) {
    at_me_view_ = new AtMeView();
    // Filled before it joins the window, so the window knows it by name.
    at_me_view_->InitControl();
    msg_content_->Add(at_me_view_);
    at_me_view_->SetVisible(false);
    at_me_view_->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&SessionBox::OnAtMeViewClicked, this, std::placeholders::_1));
    if (ui::Control* close = GetWindow()->FindSubControl(at_me_view_, L"btn_close_at_me")) {
      close->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&SessionBox::OnCloseAtMeView, this, std::placeholders::_1));
    }
  }
  if (!IsTeam() || !session_form_) return;
  // The list is a window of its own, so its callback must not hold a plain pointer to this box.
  auto on_select = vbase::BindWeakMember(&SessionBox::OnSelectAtItem, this, std::placeholders::_1);
  // A list left by an earlier box of this team is taken over.
  if (AtlistForm* form = FindAtListForm()) {
    form->SetSelectCallback(on_select);
    return;
  }
  auto* form = new AtlistForm(session_id_, on_select);
  // A refused or failed creation has deleted nothing; the pop-up then
  // never exists and the keys pass through.
  if (!form->CreateHidden(session_form_->GetHWND())) delete form;
}

void SessionBox::UninitAtMentions() {
  // The timer's callback captures a bare this. Cancelling the flag it was registered with keeps it
  // from firing into a box that is being torn down.
  at_scroll_flag_.Cancel();
  at_scroll_running_ = false;
  // The list belongs to this box: a chat opened again makes a new one that
  // reports its choices to the new box.
  if (AtlistForm* form = FindAtListForm()) ::DestroyWindow(form->GetHWND());
}

// Looks the list up by class name and session id on each use, so no stored pointer can dangle.
// Callers must accept null, which is also the answer for a one-to-one chat.
AtlistForm* SessionBox::FindAtListForm() const {
  if (!IsTeam()) return nullptr;
  return dynamic_cast<AtlistForm*>(
      WindowsManager::GetInstance()->GetWindow(AtlistForm::kClassName, vbase::UTF8ToUTF16(session_id_)));
}

// Setting handled marks a message as consumed, with the return value as its result. Messages that
// merely hide the list leave it false and go on their usual way.
LRESULT SessionBox::HandleAtMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = false;
  if (!IsTeam()) return 0;
  switch (message) {
    case WM_KEYDOWN:
      // Cleared on each key-down, so a character that did not follow its key cannot eat a later
      // one.
      at_swallowed_char_ = 0;
      if (wparam == VK_BACK || wparam == VK_RETURN || wparam == VK_UP || wparam == VK_DOWN) {
        if (HandleAtKey(wparam, false)) {
          handled = true;
          // The character that the key-down makes is not to reach the input.
          if (wparam == VK_BACK || wparam == VK_RETURN) at_swallowed_char_ = wparam;
        }
      }
      break;
    case WM_CHAR:
      // VK_BACK and VK_RETURN have the same values as the characters they produce, 8 and 13, so
      // the stored key code can be compared with the character directly.
      if (at_swallowed_char_ != 0 && wparam == at_swallowed_char_) {
        at_swallowed_char_ = 0;
        handled = true;
        return 0;
      }
      if (wparam != VK_BACK && session_form_) {
        // The input gets the character first; the list follows the text.
        handled = true;
        // Handling a character can run code that destroys this box. The weak flag is therefore
        // taken beforehand, and no member is touched once it has expired.
        auto alive = GetWeakFlag();
        const LRESULT result = session_form_->WindowEx::HandleMessage(message, wparam, lparam);
        if (!alive.expired()) HandleAtKey(wparam, true);
        return result;
      }
      break;
    case WM_MOUSEWHEEL:
      if (HandleAtMouseWheel(wparam)) handled = true;
      break;
    case WM_KILLFOCUS:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_MOVE:
      HideAtListForm();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) HideAtListForm();
      break;
    default:
      break;
  }
  return 0;
}

// Screen position just below the caret, where the list opens. The input and the session form must
// exist; HandleAtKey tests both before it calls this.
POINT SessionBox::AtCaretPoint() {
  POINT point = input_edit_->GetCaretPos();
  point.y += input_edit_->GetCaretSize().cy;
  ::ClientToScreen(session_form_->GetHWND(), &point);
  return point;
}

// With with_last_five the list is refilled, led by the recent senders' accounts; without it, the
// items that MatchItems has just chosen are shown as they are.
void SessionBox::ShowAtList(AtlistForm* form, POINT point, bool with_last_five) {
  if (with_last_five) {
    std::list<std::string> senders;
    GetLastFiveSenders(senders);
    form->ShowMemberItems(senders);
  }
  form->ShowAtPos(point.x, point.y);
}

// True means that the key was used up and must not reach the input. Keys are judged before the
// input changes and characters after it, so the character path returns false throughout: its text
// is already in.
bool SessionBox::HandleAtKey(WPARAM code, bool is_char) {
  if (!input_edit_ || !input_edit_->IsFocused() || !IsTeam() || !session_form_) return false;
  AtlistForm* form = FindAtListForm();
  if (!form) return false;
  const POINT caret = AtCaretPoint();
  if (!is_char) {
    switch (code) {
      case VK_BACK: {
        // The text up to the caret still contains the character that this backspace is about to
        // delete.
        const CHARRANGE range = input_edit_->GetSel();
        const AtBackspace step =
            DecideAtBackspace(range.cpMax > 0 ? input_edit_->GetTextRange(0, range.cpMax) : std::wstring(), mentions_);
        switch (step.action) {
          case AtBackspace::kHideList:
            form->Hide();
            return false;
          case AtBackspace::kRemoveMention:
            // The whole mention, from step.at to the caret, goes at once; returning true stops the
            // input from deleting one more character.
            input_edit_->SetSel(step.at, range.cpMax);
            input_edit_->ReplaceSel(L"", true);
            form->Hide();
            return true;
          case AtBackspace::kNothing:
            return false;
          case AtBackspace::kShowAll:
          case AtBackspace::kFilter: {
            // After the deletion the caret will stand where the last character stands now, so the
            // list takes its x from there. The y stays below the present caret line.
            POINT point = input_edit_->PosFromChar(range.cpMax - 1);
            ::ClientToScreen(session_form_->GetHWND(), &point);
            point.y = caret.y;
            if (step.action == AtBackspace::kShowAll) {
              ShowAtList(form, point, true);
            } else if (form->MatchItems(step.filter, false)) {
              ShowAtList(form, point, false);
            } else {
              form->Hide();
            }
            return false;
          }
        }
        return false;
      }
      case VK_RETURN:
        return form->HandleEnter();
      case VK_UP:
        return form->HandleUp();
      case VK_DOWN:
        return form->HandleDown();
      default:
        return false;
    }
  }
  if (code == L'@') {
    ShowAtList(form, caret, true);
    return false;
  }
  const CHARRANGE range = input_edit_->GetSel();
  std::wstring tail;
  if (range.cpMax <= 0 || !AtFilterText(input_edit_->GetTextRange(0, range.cpMax), &tail)) {
    form->Hide();
    return false;
  }
  // Nothing typed after the '@' yet, so the list stays as it is.
  if (tail.empty()) return false;
  if (form->MatchItems(tail, tail.size() > 1)) {
    ShowAtList(form, caret, false);
  } else {
    form->Hide();
  }
  return false;
}

bool SessionBox::HandleAtMouseWheel(WPARAM wparam) {
  AtlistForm* form = FindAtListForm();
  // A list that has the focus itself gets no forwarded wheel turn.
  if (!form || !form->IsShown() || ::GetFocus() == form->GetHWND()) return false;
  // The high word is a signed distance, so the cast to short is needed: 120 is a turn away from
  // the user, and -120 would otherwise read as 65416.
  return form->HandleMouseWheel(static_cast<short>(HIWORD(wparam)) > 0);
}

bool SessionBox::HideAtListForm() {
  AtlistForm* form = FindAtListForm();
  // Focus moving into the list must not close it, or a member could not be chosen there.
  if (!form || !form->IsShown() || ::GetFocus() == form->GetHWND()) return false;
  form->Hide();
  return true;
}

void SessionBox::OnSelectAtItem(const std::string& account) {
  if (account.empty() || LoginSession::GetInstance()->IsCurrentAccount(account) || !input_edit_) return;
  const CHARRANGE range = input_edit_->GetSel();
  if (range.cpMax <= 0) return;
  // The last '@' before the caret starts the mention. With "hi @jo" and the caret at 6 it is found
  // at 3; characters 4 to 6 are replaced, giving "hi @John " for a member named John.
  const size_t at = input_edit_->GetTextRange(0, range.cpMax).rfind(L'@');
  if (at == std::wstring::npos) return;
  auto member = team_members_.find(account);
  std::string name = member != team_members_.end() ? member->second.GetNick() : std::string();
  if (name.empty()) name = vbase::UTF16ToUTF8(UserService::GetInstance()->GetUserName(account, false));
  // Keyed by the name exactly as inserted, since the input holds that text and not the account.
  mentions_[name] = account;
  input_edit_->SetSel(static_cast<long>(at) + 1, range.cpMax);
  input_edit_->ReplaceSel(vbase::UTF8ToUTF16(name) + L" ", false);
  input_edit_->SetFocus();
}

// Collects distinct senders from the end of the list backwards, leaving out the user. Senders A,
// B, A, C from top to bottom give C, A, B.
void SessionBox::GetLastFiveSenders(std::list<std::string>& accounts) {
  accounts.clear();
  if (!IsTeam() || !msg_list_) return;
  for (int i = msg_list_->GetCount() - 1; i >= 0 && accounts.size() < AtlistForm::kMaxLastFive; --i) {
    auto* bubble = dynamic_cast<MsgBubbleItem*>(msg_list_->GetItemAt(i));
    // The list may also hold items that are not bubbles.
    if (!bubble) continue;
    const std::string sender = bubble->GetMessageRecord().sender_accid;
    if (sender.empty() || LoginSession::GetInstance()->IsCurrentAccount(sender)) continue;
    if (std::find(accounts.begin(), accounts.end(), sender) != accounts.end()) continue;
    accounts.push_back(sender);
  }
}

// The friend alias wins over the team nick, and the nick over the user's own name.
std::wstring SessionBox::GetShowName(const std::string& account) {
  std::wstring name = UserService::GetInstance()->GetFriendAlias(account);
  if (!name.empty()) return name;
  auto member = team_members_.find(account);
  if (member != team_members_.end() && !member->second.GetNick().empty())
    return vbase::UTF8ToUTF16(member->second.GetNick());
  return UserService::GetInstance()->GetUserName(account, false);
}

// ---- the "@me" bar -----------------------------------------------------------

void SessionBox::AddAtMeMsg(const vel::IMMessage& msg) {
  if (!at_me_view_ || !IsAtMeMsg(msg)) return;
  const std::wstring sender = GetShowName(msg.sender_accid);
  if (sender.empty()) return;
  Json::Value record;
  record["sender"] = vbase::UTF16ToUTF8(sender);
  record["uuid"] = msg.client_msg_id;
  record["msgbody"] = msg.content;
  // The bar takes a JSON array as text, so even a single record is wrapped in one.
  Json::Value records(Json::arrayValue);
  records.append(record);
  at_me_view_->AddAtMeMsgs(records.toStyledString());
}

bool SessionBox::OnCloseAtMeView(ui::EventArgs*) {
  if (!at_me_view_) return true;
  at_me_view_->RemoveNewest();
  at_me_view_->SetFadeVisible(false);
  return true;
}

bool SessionBox::OnAtMeViewClicked(ui::EventArgs* event) {
  // Clicks are ignored while a scroll runs, because its end removes the newest record and that
  // must be the one being scrolled to.
  if (!event->sender || event->sender->GetName() != L"btn_at_me" || at_scroll_running_ || !at_me_view_) return true;
  if (at_me_view_->record_count() == 0) {
    at_me_view_->SetFadeVisible(false);
    return true;
  }
  const std::wstring uuid = at_me_view_->GetNewestUuid();
  for (int i = msg_list_ ? msg_list_->GetCount() - 1 : -1; i >= 0; --i) {
    ui::Control* item = msg_list_->GetItemAt(i);
    // Bubbles are named by their message's uuid, which ties a record to its item.
    if (item->GetName() != uuid) continue;
    auto* bubble = dynamic_cast<MsgBubbleItem*>(item);
    if (bubble && bubble->GetMessageRecord().type == kMsgTypeText) ScrollToAtMeMsg(uuid);
    break;
  }
  return true;
}

void SessionBox::ScrollToAtMeMsg(const std::wstring& bubble_name) {
  if (at_scroll_running_ || !msg_list_) return;
  const int y = msg_list_->GetScrollPos().cy;
  // The scroll position is read now, but the animation starts from a later task, through a weak
  // callback in case the box goes first.
  vbase::ThreadManager::PostTaskToCurrentThread(
      ToWeakCallback([this, y, bubble_name] { StartScrollAnimation(y, bubble_name); }));
}

void SessionBox::StartScrollAnimation(int y, const std::wstring& bubble_name) {
  ui::Control* bubble = msg_list_ ? GetWindow()->FindSubControl(msg_list_, bubble_name) : nullptr;
  // Tested again because two clicks can both post a task before either has set the running flag; a
  // second timer would move the list twice per tick.
  if (!bubble || at_scroll_running_) return;
  const RECT list_rc = msg_list_->GetPos();
  const RECT bubble_rc = bubble->GetPos();
  // Offsets from the list's top edge, the same scale as the scroll position they are compared
  // with.
  const int top = bubble_rc.top - list_rc.top;
  const int bottom = bubble_rc.bottom - list_rc.top;
  at_scroll_up_ = top < y;
  const int distance = at_scroll_up_ ? y - top : bottom - y;
  // From 2500 up to a top at 500 the distance is 2000 and the step 200, so ten ticks do it; for a
  // distance of 400 the tenth would be 40 and is raised to 100.
  at_scroll_step_ = std::abs(distance / 10);
  if (at_scroll_step_ < kAtScrollMinStep) at_scroll_step_ = kAtScrollMinStep;
  at_scroll_running_ = true;
  ui::TimerManager::GetInstance()->AddTimer(at_scroll_flag_.GetWeakFlag(),
                                            [this, bubble_name] { OnScrollTimer(bubble_name); },
                                            kAtScrollIntervalMs, -1);
}

void SessionBox::OnScrollTimer(const std::wstring& bubble_name) {
  ui::Control* bubble = msg_list_ ? GetWindow()->FindSubControl(msg_list_, bubble_name) : nullptr;
  // A bubble that has gone, or a list with nothing to scroll, ends the run; otherwise the
  // repeating timer would go on.
  if (!bubble || !msg_list_->GetVerticalScrollBar() || msg_list_->GetScrollRange().cy == 0) {
    FinishScrollAnimation();
    return;
  }
  const RECT list_rc = msg_list_->GetPos();
  const RECT bubble_rc = bubble->GetPos();
  const int top = bubble_rc.top - list_rc.top;
  const int bottom = bubble_rc.bottom - list_rc.top;
  SIZE pos = msg_list_->GetScrollPos();
  const int y = pos.cy;
  const int height = list_rc.bottom - list_rc.top;
  // The clamp lands exactly on the bubble's top, and the next tick then finds nothing left to do
  // and finishes.
  if (at_scroll_up_ && top < y) {
    pos.cy = std::max(y - at_scroll_step_, top);
  } else if (!at_scroll_up_ && height + y < bottom) {
    // Downwards the run stops once the bubble's bottom is in view: with height 600 and bottom 3000
    // that is at position 2400.
    pos.cy = std::min(y + at_scroll_step_, bottom);
  } else {
    FinishScrollAnimation();
    return;
  }
  msg_list_->SetScrollPos(pos);
}

// Shared end of a finished and a broken-off scroll: the timer stops, a new click is accepted
// again, and the record counts as dealt with in both cases.
void SessionBox::FinishScrollAnimation() {
  at_scroll_flag_.Cancel();
  at_scroll_running_ = false;
  if (!at_me_view_) return;
  at_me_view_->ShowSenderName();
  at_me_view_->SetEnabled(true);
  at_me_view_->RemoveNewest();
}

}  // namespace vel_comp
