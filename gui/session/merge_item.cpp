#include "gui/session/merge_item.h"

#include "base/util/unicode_conversion.h"
#include "module/service/photo_service.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "ui/core/event_args.h"
#include "ui/core/window.h"

namespace vel_comp {

std::wstring MergeItem::UnreadText(int count) {
  if (count < 1) return std::wstring();
  return count > 99 ? L"99+" : std::to_wstring(count);
}

void MergeItem::InitControl(bool is_team, const std::string& session_id) {
  session_id_ = session_id;
  is_team_ = is_team;
  SetName(vbase::UTF8ToUTF16(session_id));
  // Right-click shows nothing on a tab.
  AttachEvent(ui::kEventMouseMenu, [](ui::EventArgs*) { return false; });
  AttachEvent(ui::kEventMouseEnter, vbase::BindWeakMember(&MergeItem::OnMouseEnter, this, std::placeholders::_1));
  AttachEvent(ui::kEventMouseLeave, vbase::BindWeakMember(&MergeItem::OnMouseLeave, this, std::placeholders::_1));
  ui::Window* window = GetWindow();
  if (!window) return;
  icon_ = window->FindSubControl(this, L"merge_item_icon");
  name_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"merge_item_name"));
  close_ = window->FindSubControl(this, L"merge_item_close");
  unread_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"merge_item_unread"));
  if (close_) close_->SetVisible(false);
  if (is_team) {
    SetTitle(TeamService::GetInstance()->GetTeamName(session_id));
    SetIcon(PhotoService::GetInstance()->GetTeamPhoto(session_id, true));
  } else {
    SetTitle(UserService::GetInstance()->GetUserName(session_id, true));
    SetIcon(PhotoService::GetInstance()->GetUserPhoto(session_id));
  }
  SetUnread(0);
}

void MergeItem::SetIcon(const std::wstring& path) {
  if (!icon_) return;
  icon_->SetBkImage(path);
  if (icon_->GetFixedWidth() == ui::kSizeAuto || icon_->GetFixedHeight() == ui::kSizeAuto)
    icon_->ArrangeAncestor();
  else
    icon_->Invalidate();
}

void MergeItem::SetTitle(const std::wstring& name) {
  if (name_) name_->SetText(name);
  SetToolTipText(name);
}

std::wstring MergeItem::GetTitle() const { return name_ ? name_->GetText() : std::wstring(); }

void MergeItem::SetUnread(int count) {
  unread_count_ = count;
  if (!unread_) return;
  if (count < 1) {
    unread_->SetVisible(false);
    return;
  }
  unread_->SetText(UnreadText(count));
  // While the mouse is over the tab its close button holds the place.
  if (!close_ || !close_->IsVisible()) unread_->SetFadeVisible(true);
}

bool MergeItem::OnMouseEnter(ui::EventArgs*) {
  if (close_) close_->SetVisible(true);
  if (unread_) unread_->SetVisible(false);
  return true;
}

bool MergeItem::OnMouseLeave(ui::EventArgs* event) {
  // Leaving for a child of the tab is no leaving.
  if (::PtInRect(&rect_, event->mouse_point)) return true;
  if (close_) close_->SetVisible(false);
  if (unread_ && unread_count_ > 0) unread_->SetVisible(true);
  return true;
}

}  // namespace vel_comp
