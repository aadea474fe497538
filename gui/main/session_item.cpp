/*
 * Fills a row of the session list and keeps its unread mark in step with an open session window.
 * InitControl looks up the controls and ends with UpdateUnread, which relies on the label and box
 * found there.
 */
#include "gui/main/session_item.h"

#include "base/util/unicode_conversion.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "module/service/photo_service.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/msglog.h"
#include "sdk/session.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace vel_comp {

// Clears the session's counter and marks its logged messages read, two separate asynchronous calls
// whose results are not awaited. Types other than 1 are treated as P2P. An item's own unread_ is
// not touched here.
void ResetSessionUnreadCount(const std::string& session_id, int session_type) {
  const auto type = session_type == 1 ? vel::kVELSessionTypeTeam : vel::kVELSessionTypeP2P;
  vel::Session::SetUnreadCountZeroAsync(type, session_id, nullptr);
  vel::MsgLog::BatchStatusReadAsync(session_id, type, nullptr);
}

void SessionItem::InitControl(const std::string& session_id, int session_type) {
  session_id_ = session_id;
  session_type_ = session_type;
  ui::GlobalResources::FillBoxFromCachedXml(this, L"main/session_item.xml");
  SetName(vbase::UTF8ToUTF16(session_id));
  // The lookups below go through the window, so the item must already be in one; otherwise it
  // keeps its id and name but shows no title, picture or unread mark.
  ui::Window* window = GetWindow();
  if (!window) return;
  unread_label_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"label_unread"));
  unread_box_ = window->FindSubControl(this, L"box_unread");
  auto* name = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"label_name"));
  ui::Control* head = window->FindSubControl(this, L"head_image");
  const bool team = session_type == 1;
  if (name) {
    name->SetText(team ? TeamService::GetInstance()->GetTeamName(session_id)
                       : UserService::GetInstance()->GetUserName(session_id, true));
  }
  if (head) {
    head->SetBkImage(team ? PhotoService::GetInstance()->GetTeamPhoto(session_id, true)
                          : PhotoService::GetInstance()->GetUserPhoto(session_id));
  }
  UpdateUnread();
}

// At zero only the box is hidden; the label keeps its old text until the next positive count
// replaces it.
void SessionItem::UpdateUnread() {
  if (unread_ > 0) {
    if (unread_label_) unread_label_->SetText(MergeItem::UnreadText(unread_));
    if (unread_box_) unread_box_->SetVisible(true);
  } else if (unread_box_) {
    unread_box_->SetVisible(false);
  }
  SessionBox* box = SessionManager::GetInstance()->FindSessionBox(session_id_);
  // Sent for zero as well, so that the form also learns when the count is cleared. Without an open
  // box or form there is nothing to update.
  if (box && box->session_form()) box->session_form()->SetMergeItemUnread(session_id_, unread_);
}

}  // namespace vel_comp
