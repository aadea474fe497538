/*
 * Builds one row of the member list and answers whether a typed key finds it. Each name is turned
 * into its search forms when it is set, so matching is only substring tests on stored strings.
 * InitControl binds the label and icon that SetShowName and SetHeadImage write to; until then both
 * do nothing.
 */
#include "gui/session/at_list_item.h"

#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/contact_select_items.h"
#include "gui/contact_select/pinyin_helper.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace vel_comp {

const wchar_t kAtListItemDataId[] = L"at_list_item";
const wchar_t kLastFiveItemName[] = L"last_five";

namespace {

// An empty key is found in any non-empty text.
bool Contains(const std::string& text, const std::string& key) {
  return !text.empty() && text.find(key) != std::string::npos;
}

}  // namespace

void AtListItem::SearchName::Set(const std::wstring& name) {
  text = vbase::UTF16ToUTF8(name);
  PinyinHelper* pinyin = PinyinHelper::GetInstance();
  full_spelling = vbase::MakeLowerString(pinyin->ConvertToFullSpelling(name));
  initials = vbase::MakeLowerString(pinyin->ConvertToInitials(name));
}

bool AtListItem::SearchName::Match(const std::string& key) const {
  // Names keep their case, so "anna" finds "Anna" through the lower-cased
  // spelling, which passes Latin letters through.
  return Contains(text, key) || Contains(full_spelling, key) || Contains(initials, key);
}

void AtListItem::InitControl() {
  ui::GlobalResources::FillBoxFromCachedXml(this, L"session/at_list/at_list_item.xml");
  user_name_ = dynamic_cast<ui::Label*>(FindChildByName(this, L"user_name"));
  user_icon_ = FindChildByName(this, L"user_icon");
}

void AtListItem::Activate() {
  if (!IsActivatable()) return;
  ui::ListContainerElement::Activate();
}

// Rows of recent speakers all share one name, so only GetAccountID tells them apart; a member row
// can be found by its name.
void AtListItem::SetAccountID(const std::string& account) {
  account_ = account;
  SetName(last_five_ ? std::wstring(kLastFiveItemName) : vbase::UTF8ToUTF16(account));
}

void AtListItem::SetShowName(const std::wstring& name) {
  if (user_name_) user_name_->SetText(name);
}

std::wstring AtListItem::GetShowName() const { return user_name_ ? user_name_->GetText() : std::wstring(); }

void AtListItem::SetHeadImage(const std::wstring& path) {
  // An empty path keeps the image already there.
  if (user_icon_ && !path.empty()) user_icon_->SetBkImage(path);
}

// The shown name itself is not searched, and the account id is compared with its case kept.
bool AtListItem::Match(const std::string& key) const {
  return alias_.Match(key) || team_card_.Match(key) || nick_.Match(key) || Contains(account_, key);
}

}  // namespace vel_comp
