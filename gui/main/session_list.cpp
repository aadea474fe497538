#include "gui/main/session_list.h"

#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/main/multispot_form.h"
#include "gui/main/session_item.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/window.h"

namespace vel_comp {

int SessionList::AddUnreadObserver(const UnreadObserver& observer) {
  observers_[++next_observer_] = observer;
  return next_observer_;
}

void SessionList::UpdateUnreadCount() {
  if (observers_.empty()) return;
  int total = event_unread_ + sysmsg_unread_;
  for (int i = 0; rows_ && i < rows_->GetCount(); ++i) {
    if (auto* row = dynamic_cast<SessionItem*>(rows_->GetItemAt(i))) total += row->unread();
  }
  for (const auto& observer : observers_) observer.second(total);
}

void SessionList::ResetUnreadCount(const std::string& session_id) {
  if (!rows_ || !rows_->GetWindow()) return;
  auto* row = dynamic_cast<SessionItem*>(rows_->GetWindow()->FindSubControl(rows_, vbase::UTF8ToUTF16(session_id)));
  if (!row) return;
  if (row->unread() > 0) {
    row->set_unread(0);
    row->UpdateUnread();
    if (row->unread_label()) row->unread_label()->SetVisible(false);
    ResetSessionUnreadCount(row->session_id(), row->session_type());
  }
  UpdateUnreadCount();
}

void SessionList::UpdateSysmsgUnread(int count) {
  sysmsg_unread_ = count;
  ui::Window* window = rows_ ? rows_->GetWindow() : nullptr;
  ui::Control* badge = window ? window->FindControl(L"sysmsg_badge") : nullptr;
  auto* label = window ? dynamic_cast<ui::Label*>(window->FindControl(L"sysmsg_count")) : nullptr;
  const int shown = count + event_unread_;
  if (shown >= 1) {
    if (label) label->SetText(std::to_wstring(shown));
    if (badge) badge->SetVisible(true);
  } else if (badge) {
    badge->SetVisible(false);
  }
  UpdateUnreadCount();
}

void SessionList::OnMultispotChange(bool online, const std::list<vel::OtherClientPres>& clients) {
  for (const vel::OtherClientPres& client : clients) {
    if (online)
      other_clients_[client.client_type] = client;
    else
      other_clients_.erase(client.client_type);
  }
  RefreshMultispot();
}

void SessionList::OnMultispotKickout(const std::list<std::string>& device_ids) {
  for (const std::string& id : device_ids) {
    for (auto it = other_clients_.begin(); it != other_clients_.end(); ++it) {
      if (it->second.device_id == id) {
        other_clients_.erase(it);
        break;
      }
    }
  }
  RefreshMultispot();
}

void SessionList::RefreshMultispot() {
  ui::Window* window = rows_ ? rows_->GetWindow() : nullptr;
  if (ui::Control* info = window ? window->FindControl(L"multispot_info") : nullptr)
    info->SetVisible(!other_clients_.empty());
  auto* form = dynamic_cast<MultispotForm*>(
      WindowsManager::GetInstance()->GetWindow(MultispotForm::kClassName, MultispotForm::kClassName));
  if (!form) return;
  if (other_clients_.empty())
    form->Close(1);
  else
    form->OnMultispotChange(other_clients_);
}

}  // namespace vel_comp
