#include "gui/main/team_event_form.h"

#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "gui/main/custom_msg_bubble.h"
#include "gui/main/team_event_item.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

const wchar_t TeamEventForm::kClassName[] = L"TeamEventForm";

TeamEventForm* TeamEventForm::Find() {
  return dynamic_cast<TeamEventForm*>(WindowsManager::GetInstance()->GetWindow(kClassName, kClassName));
}

void TeamEventForm::InitWindow() {
  using namespace std::placeholders;
  SetTaskbarTitle(LangText(L"STRID_SYSMSG_TITLE"));
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&TeamEventForm::OnClicked, this, _1));
  event_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"event_list"));
  custom_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"custom_list"));
  tabs_ = dynamic_cast<ui::TabBox*>(FindControl(L"tabs"));
  if (event_list_)
    event_list_->AttachBubbledEvent(ui::kEventNotify, vbase::BindWeakMember(&TeamEventForm::OnItemNotify, this, _1));
}

bool TeamEventForm::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender || !tabs_) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"tab_events") tabs_->SelectItem(0);
  else if (name == L"tab_custom") tabs_->SelectItem(1);
  else if (name == L"close") Close(1);
  return true;
}

void TeamEventForm::AddEventItem(const vel::SysMessage& msg, bool at_top) {
  if (!event_list_) return;
  if (items_.count(msg.id)) {
    VLOG_ERR(L"repeat sysmsg, id={0}") << msg.id;
    return;
  }
  auto* item = new TeamEventItem();
  item->SetName(std::to_wstring(msg.id));
  ui::GlobalResources::FillBoxFromCachedXml(item, L"main/event_item.xml");
  item->InitCtrl();
  if (!item->InitInfo(msg)) {
    delete item;
    return;
  }
  if (at_top)
    event_list_->AddAt(item, 0);
  else
    event_list_->Add(item);
  items_[msg.id] = item;
}

void TeamEventForm::ShowItemResult(int64_t msg_id, int status) {
  auto it = items_.find(msg_id);
  if (it != items_.end()) it->second->ShowResult(status);
}

bool TeamEventForm::OnItemNotify(ui::EventArgs* event) {
  auto* item = event ? dynamic_cast<TeamEventItem*>(event->sender) : nullptr;
  if (!item) return true;
  items_.erase(item->msg_id());
  event_list_->Remove(item);
  return true;
}

void TeamEventForm::AddCustomMsg(const vel::SysMessage& msg, bool at_top) {
  if (!custom_list_) return;
  auto* bubble = new CustomMsgBubble();
  bubble->SetName(std::to_wstring(msg.id));
  if (at_top)
    custom_list_->AddAt(bubble, 0);
  else
    custom_list_->Add(bubble);
  vel::IMMessage im_msg;
  CustomSysMsgToIMMsg(msg, im_msg);
  bubble->InitControl(im_msg);
  if (oldest_custom_time_ == 0) oldest_custom_time_ = msg.timetag;
}

}  // namespace vel_comp
