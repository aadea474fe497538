#include "gui/contact_select/contact_select_items.h"

#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/pinyin_helper.h"
#include "module/service/photo_service.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout.h"

namespace vel_comp {

namespace {

template <typename Text>
Text LowerAscii(Text text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<typename Text::value_type>(c - 'A' + 'a');
  }
  return text;
}

void SetLabelText(ui::Box* box, const wchar_t* name, const std::wstring& text) {
  if (auto* label = dynamic_cast<ui::Label*>(FindChildByName(box, name))) label->SetText(text);
}

}  // namespace

ui::Control* FindChildByName(ui::Box* box, const std::wstring& name) {
  if (box == nullptr) return nullptr;
  for (int i = 0; i < box->GetCount(); ++i) {
    ui::Control* child = box->GetItemAt(i);
    if (child->GetName() == name) return child;
    if (ui::Control* found = FindChildByName(dynamic_cast<ui::Box*>(child), name)) return found;
  }
  return nullptr;
}

std::wstring ContactDisplayName(const std::string& id, bool is_team) {
  return is_team ? TeamService::GetInstance()->GetTeamName(id)
                 : UserService::GetInstance()->GetUserName(id, true);
}

ContactListItemUI::ContactListItemUI() {
  ui::GlobalResources::FillBoxFromCachedXml(this, L"contact_select/start_chat_friend.xml");
  check_box_ = dynamic_cast<ui::CheckBox*>(FindChildByName(this, L"checkbox"));
}

void ContactListItemUI::SetHeadImage(const std::wstring& path) {
  if (ui::Control* head = FindChildByName(this, L"head_image")) head->SetBkImage(path);
}

void ContactListItemUI::Init(const std::string& id, bool is_team) {
  is_team_ = is_team;
  id_ = id;
  SetUTF8Name(id);
  SetUTF8DataID(id);
  if (ui::Control* mask = FindChildByName(this, L"headmask"))
    mask->SetClass(L"checkbox_headimage_mask_40x40");
  SetHeadImage(is_team ? PhotoService::GetInstance()->GetTeamPhoto(id)
                       : PhotoService::GetInstance()->GetUserPhoto(id));

  const std::wstring name = ContactDisplayName(id, is_team);
  SetLabelText(this, L"show_name", name);
  auto* keys = new ListItemUserData();
  keys->sort_name = name;
  keys->search_name = LowerAscii(name);
  PinyinHelper* pinyin = PinyinHelper::GetInstance();
  keys->full_spelling = LowerAscii(pinyin->ConvertToFullSpelling(keys->search_name));
  keys->initials = LowerAscii(pinyin->ConvertToInitials(keys->search_name));
  SetUserData(keys);
}

bool ContactListItemUI::Match(const std::string& key) const {
  const ListItemUserData* data = keys();
  if (data == nullptr || key.empty()) return false;
  if (data->search_name.find(LowerAscii(vbase::UTF8ToUTF16(key))) != std::wstring::npos) return true;
  const std::string lower = LowerAscii(key);
  return data->full_spelling.find(lower) != std::string::npos ||
         data->initials.find(lower) != std::string::npos;
}

SelectedContactItemUI::SelectedContactItemUI() {
  ui::GlobalResources::FillBoxFromCachedXml(this, L"contact_select/user_photo.xml");
}

void SelectedContactItemUI::Init(const std::string& id, bool is_team) {
  is_team_ = is_team;
  id_ = id;
  SetUTF8Name(id);
  SetUTF8DataID(id);
  SetShownName(ContactDisplayName(id, is_team));
}

void SelectedContactItemUI::SetShownName(const std::wstring& name) {
  SetLabelText(this, L"show_name", name);
  SetToolTipText(name);
}

ContactTileListUI::ContactTileListUI() : ui::ListBox(new ui::TileLayout()) {}

GroupTitle* CreateGroupTitle(const std::wstring& group_name) {
  auto* title = new GroupTitle();
  title->SetName(group_name);
  title->SetFixedHeight(26);
  title->SetMargin(RECT{0, -1, 0, 0});
  title->SetBkColor(L"bk_listitem_hovered");

  auto* row = new ui::HBox();
  title->Add(row);
  auto* label = new ui::Label();
  const bool named = group_name == L"*" || group_name == L"群组";
  if (group_name == L"*")
    label->SetTextId(L"STRID_CONTACT_SELECT_STARRED");
  else if (group_name == L"群组")
    label->SetTextId(L"STRID_CONTACT_SELECT_TEAMS");
  else
    label->SetText(group_name);
  // Letters stand out in the bold face; the named groups read like text.
  label->SetFont(named ? 1 : 4);
  label->SetStateTextColor(ui::kControlStateNormal, L"group_name");
  label->SetMargin(RECT{10, 0, 0, 0});
  label->SetAttribute(L"valign", L"center");
  row->Add(label);

  auto* top_line = new ui::Control();
  top_line->SetName(L"top_splitLine");
  top_line->SetClass(L"splitline_hor_level2");
  title->Add(top_line);
  auto* bottom_line = new ui::Control();
  bottom_line->SetClass(L"splitline_hor_level2");
  bottom_line->SetAttribute(L"valign", L"bottom");
  title->Add(bottom_line);
  return title;
}

}  // namespace vel_comp
