#include "gui/session/merge_item.h"

#include "base/util/unicode_conversion.h"
#include "ui/control/label.h"
#include "ui/core/window.h"

namespace vel_comp {

void MergeItem::InitControl(const std::string& session_id, bool is_team) {
  session_id_ = session_id;
  is_team_ = is_team;
  SetName(vbase::UTF8ToUTF16(session_id));
  ui::Window* window = GetWindow();
  if (!window) return;
  head_image_ = window->FindSubControl(this, L"merge_item_head");
  name_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"merge_item_name"));
  unread_ = dynamic_cast<ui::Label*>(window->FindSubControl(this, L"merge_item_unread"));
  SetUnread(0);
}

void MergeItem::SetIcon(const std::wstring& path) {
  if (head_image_) head_image_->SetBkImage(path);
}

void MergeItem::SetTitle(const std::wstring& name) {
  if (name_) name_->SetText(name);
  SetToolTipText(name);
}

std::wstring MergeItem::GetTitle() const { return name_ ? name_->GetText() : std::wstring(); }

void MergeItem::SetUnread(int count) {
  if (!unread_) return;
  if (count < 1) {
    unread_->SetVisible(false);
    return;
  }
  unread_->SetText(count > 99 ? L"99+" : std::to_wstring(count));
  unread_->SetVisible(true);
}

}  // namespace vel_comp
