/*
 * Turns contacts into the rows, group headings and picked items of the selection window, and
 * computes the keys that a search compares. Init derives a row's keys from its display name
 * through PinyinHelper, InitAsCopyOf clones those of another row, and Match looks for the lowered
 * search text in them. A row's controls come later, from Build, which the first Paint or a call to
 * check_box() runs. Until then the setters store their values in the row, and Build replays them
 * onto the new controls. Items of the picked strip take the shorter way and fill their skin in the
 * constructor.
 */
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
#include "ui/core/window.h"

namespace vel_comp {

namespace {

// Works on a copy and changes A to Z alone, for wide and UTF-8 text alike. The bytes of a
// multi-byte UTF-8 character lie outside that range, so they pass through whole: "ZS张" becomes
// "zs张".
template <typename Text>
Text LowerAscii(Text text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<typename Text::value_type>(c - 'A' + 'a');
  }
  return text;
}

// A missing name and a control that is no label both end as a null pointer here, so a skin without
// the label is skipped quietly.
void SetLabelText(ui::Box* box, const wchar_t* name, const std::wstring& text) {
  if (auto* label = dynamic_cast<ui::Label*>(FindChildByName(box, name))) label->SetText(text);
}

}  // namespace

// Searches depth first: a child's name is compared before its descendants, and its whole subtree
// before the next sibling. Where names repeat, the first in that order wins. The box's own name is
// not compared.
ui::Control* FindChildByName(ui::Box* box, const std::wstring& name) {
  if (box == nullptr) return nullptr;
  for (int i = 0; i < box->GetCount(); ++i) {
    ui::Control* child = box->GetItemAt(i);
    if (child->GetName() == name) return child;
    // A child that is no box casts to null, which the check at the top turns into "not found" and
    // so ends the recursion.
    if (ui::Control* found = FindChildByName(dynamic_cast<ui::Box*>(child), name)) return found;
  }
  return nullptr;
}

std::wstring ContactDisplayName(const std::string& id, bool is_team) {
  return is_team ? TeamService::GetInstance()->GetTeamName(id)
                 : UserService::GetInstance()->GetUserName(id, true);
}

// Lower-cases just as Init does for the stored keys; the two must stay alike, or Match would miss
// rows that differ in case alone.
ContactSearchKey::ContactSearchKey(const std::string& utf8_text)
    : name_part(LowerAscii(vbase::UTF8ToUTF16(utf8_text))), spelling_part(LowerAscii(utf8_text)) {}

ContactListItemUI::ContactListItemUI() {
  // The row's own size comes from its skin before any row is built: rows
  // are laid out, and their groups sized, long before most are painted.
  static const int row_height = [] {
    // The sample is of the base class: a ContactListItemUI here would enter this initializer again
    // before it had finished. The static runs it once, and later rows reuse the number.
    ui::ListContainerElement sample;
    ui::GlobalResources::FillBoxFromCachedXml(&sample, L"contact_select/start_chat_friend.xml");
    return sample.GetFixedHeight();
  }();
  SetFixedHeight(row_height);
}

void ContactListItemUI::Build() {
  if (built_) return;
  // Set before the skin is filled in, so a nested call returns at once and the controls are not
  // created twice.
  built_ = true;
  ui::GlobalResources::FillBoxFromCachedXml(this, L"contact_select/start_chat_friend.xml");
  check_box_ = dynamic_cast<ui::CheckBox*>(FindChildByName(this, L"checkbox"));
  if (check_box_) check_box_->Selected(checked_, false);
  if (ui::Control* mask = FindChildByName(this, L"headmask"))
    mask->SetClass(L"checkbox_headimage_mask_40x40");
  if (ui::Control* head = FindChildByName(this, L"head_image")) {
    // A path stored by SetHeadImage wins; without one the photo is looked up now, so rows that are
    // not built cost no photo lookup.
    head->SetBkImage(!head_image_.empty() ? head_image_
                     : is_team_           ? PhotoService::GetInstance()->GetTeamPhoto(id_)
                                          : PhotoService::GetInstance()->GetUserPhoto(id_));
  }
  // The keys are null for a row that was never initialized; its label then keeps what the skin
  // gave it.
  if (const ListItemUserData* data = keys()) SetLabelText(this, L"show_name", data->sort_name);
  // A row disabled before it was built passes that on to its new controls.
  if (!IsEnabled()) {
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetEnabled(false);
  }
}

void ContactListItemUI::Paint(HDC dc, const RECT& update_rect) {
  if (!built_) {
    // Lives to the end of the block, so it spans both the build and the placing of the new
    // controls.
    ui::Window::ScopedBuildWhilePainting quiet(GetWindow());
    Build();
    // The new controls take their places inside the row before they paint.
    SetPos(GetPos(true));
  }
  ListContainerElement::Paint(dc, update_rect);
}

// Builds the row if need be, so calling this over a long list gives up the saving of late
// building; IsChecked reads the state without that. Null if the skin has no such check box.
ui::CheckBox* ContactListItemUI::check_box() {
  Build();
  return check_box_;
}

void ContactListItemUI::SetChecked(bool checked) {
  checked_ = checked;
  if (check_box_) check_box_->Selected(checked, false);
}

// An empty path is stored too and drops an earlier image. The fallback reads id_ and is_team_, so
// both must be set before the call, as Init and InitAsCopyOf do.
void ContactListItemUI::SetHeadImage(const std::wstring& path) {
  head_image_ = path;
  if (!built_) return;
  if (ui::Control* head = FindChildByName(this, L"head_image")) {
    head->SetBkImage(!path.empty() ? path
                     : is_team_    ? PhotoService::GetInstance()->GetTeamPhoto(id_)
                                   : PhotoService::GetInstance()->GetUserPhoto(id_));
  }
}

// Once the row is built, keys must not be null, because the label is set from its sort_name.
void ContactListItemUI::ShowKeys(ListItemUserData* keys) {
  SetUserData(keys);
  if (built_) SetLabelText(this, L"show_name", keys->sort_name);
}

void ContactListItemUI::Init(const std::string& id, bool is_team) {
  is_team_ = is_team;
  id_ = id;
  SetUTF8Name(id);
  SetUTF8DataID(id);
  SetHeadImage(std::wstring());

  const std::wstring name = ContactDisplayName(id, is_team);
  auto* keys = new ListItemUserData();
  keys->sort_name = name;
  keys->search_name = LowerAscii(name);
  PinyinHelper* pinyin = PinyinHelper::GetInstance();
  // The helper returns its own buffer, and LowerAscii copies it before the row keeps the result.
  // For 张三 the keys become "zhangsan" and "zs"; for Tom both are "tom". With no table loaded both
  // are empty, and the row is found by its name alone.
  keys->full_spelling = LowerAscii(pinyin->ConvertToFullSpelling(keys->search_name));
  keys->initials = LowerAscii(pinyin->ConvertToInitials(keys->search_name));
  ShowKeys(keys);
}

// Copies the keys into a new object, so that the two rows do not share one. The check state is not
// taken over; the caller sets it.
void ContactListItemUI::InitAsCopyOf(const ContactListItemUI& row) {
  is_team_ = row.is_team_;
  id_ = row.id_;
  SetUTF8Name(id_);
  SetUTF8DataID(id_);
  SetHeadImage(row.head_image_);
  ShowKeys(row.keys() ? new ListItemUserData(*row.keys()) : new ListItemUserData());
}

bool ContactListItemUI::Match(const ContactSearchKey& key) const {
  const ListItemUserData* data = keys();
  // An empty text must be turned away here, since find reports an empty string at position 0 and
  // every row would match.
  if (data == nullptr || key.spelling_part.empty()) return false;
  // Any one key is enough, and a hit may start anywhere, even across syllables: "ngs" lies within
  // "zhangsan".
  return data->search_name.find(key.name_part) != std::wstring::npos ||
         data->full_spelling.find(key.spelling_part) != std::string::npos ||
         data->initials.find(key.spelling_part) != std::string::npos;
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

// The group's key and its caption are kept apart: the heading is named after the key, while "*"
// and "群组" show a text looked up by id. The caller receives a new control and has to place it in
// the tree.
GroupTitle* CreateGroupTitle(const std::wstring& group_name) {
  auto* title = new GroupTitle();
  title->SetName(group_name);
  title->SetFixedHeight(26);
  // The top margin of -1 draws the heading one pixel up, towards whatever stands above it.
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
  // Of the two lines just this one has a name, so it can be found later through FindChildByName.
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
