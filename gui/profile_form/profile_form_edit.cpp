// The edit mode of the own card: the labels give way to edits and combos,
// Tab walks the edits, the birthday offers as many days as the month has,
// and saving sends only the fields that changed. The window leaves the mode
// when the changed card comes back, or with a message when the server
// refuses it.
#include <windows.h>

#include "app/login/login_session.h"
#include "app/toast/toast.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/birthday.h"
#include "gui/profile_form/profile_form.h"
#include "module/service/lang_text.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// The last entry of the year list. FillEditFields also uses it to refuse birthdays that have no
// entry there.
const int kFirstYear = 1900;

int CurrentYear() {
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  return now.wYear;
}

void FadeVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

// Reads the number shown by the selected item, or -1 when there is no combo, no valid selection or
// an item of another type. Callers treat a negative result as nothing chosen.
int ItemNumber(ui::Combo* combo) {
  ui::ListBox* list = combo ? combo->GetListBox() : nullptr;
  const int index = combo ? combo->GetCurSel() : -1;
  if (!list || index < 0 || index >= list->GetCount()) return -1;
  auto* item = dynamic_cast<ui::ListContainerElement*>(list->GetItemAt(index));
  return item ? _wtoi(item->GetText().c_str()) : -1;
}

std::string EditText(ui::RichEdit* edit) { return edit ? edit->GetUTF8Text() : std::string(); }

}  // namespace

// The mode has no flag of its own: on the own card, a hidden modify button means that editing is
// on.
bool ProfileForm::IsEditing() const { return modify_info_ && !modify_info_->IsVisible(); }

// Swaps labels and edits. Only the own card's buttons are touched, because the observers call this
// with false for other accounts too.
bool ProfileForm::SwitchEditMode(bool on) {
  if (LoginSession::GetInstance()->IsCurrentAccount(card_.GetAccId())) {
    if (modify_info_) modify_info_->SetVisible(!on);
    if (save_modify_) save_modify_->SetVisible(on);
    if (cancel_modify_) cancel_modify_->SetVisible(on);
  }
  // The casts give the list one element type, which the loop over a braced list needs.
  for (ui::Control* control :
       {nickname_box_, sex_box_, birthday_combobox_, static_cast<ui::Control*>(phone_edit_),
        static_cast<ui::Control*>(email_edit_), static_cast<ui::Control*>(signature_edit_)})
    FadeVisible(control, on);
  for (ui::Control* control : {birthday_, phone_, email_, signature_}) FadeVisible(control, !on);
  if (on) {
    // The combos must have their items before FillEditFields can select any of them.
    FillBirthdayCombos();
    FillEditFields();
    if (nickname_error_tip_) nickname_error_tip_->SetVisible(false);
  }
  return true;
}

// The item's text is the plain number, which ItemNumber later converts back.
ui::ListContainerElement* ProfileForm::MakeComboItem(int number) {
  auto* item = new ui::ListContainerElement();
  item->SetClass(L"listitem");
  item->SetFixedHeight(30);
  item->SetTextPadding(RECT{10, 1, 1, 1});
  item->SetText(std::to_wstring(number));
  item->SetFont(2);
  item->SetStateTextColor(ui::kControlStateNormal, L"profile_account");
  return item;
}

void ProfileForm::FillBirthdayCombos() {
  if (!year_ || !month_ || !day_) return;
  year_->RemoveAll();
  month_->RemoveAll();
  day_->RemoveAll();
  const int this_year = CurrentYear();
  // Years run downwards from last year. With 2024 as the current year, index 0 is 2023 and index
  // 123 is 1900.
  for (int year = this_year - 1; year >= kFirstYear; --year) year_->Add(MakeComboItem(year));
  for (int month = 1; month <= 12; ++month) month_->Add(MakeComboItem(month));
  // All 31 days are always added, so a day's index stays day - 1; AdjustDayItems hides those that
  // the month lacks.
  for (int day = 1; day <= 31; ++day) day_->Add(MakeComboItem(day));
}

void ProfileForm::FillEditFields() {
  if (card_.ExistValue(vel::kUserNameCardKeyName) && nickname_edit_)
    nickname_edit_->SetUTF8Text(card_.GetName());
  if (card_.ExistValue(vel::kUserNameCardKeyGender) && sex_icon_ && sex_icon_->IsVisible() && sex_option_) {
    // A visible icon means the gender is 1 or 2, and a selected one means 2. Index 1 thus stands
    // for gender 2, and SaveCardEdits adds the 1 back.
    const int index = sex_icon_->IsSelected() ? 1 : 0;
    if (sex_option_->GetCount() > index) sex_option_->SetSelectedIndex(index);
  }
  if (card_.ExistValue(vel::kUserNameCardKeyBirthday) && year_ && month_ && day_) {
    const Birthday birthday = ParseBirthday(card_.GetBirth());
    const int this_year = CurrentYear();
    // The inverse of the list order: in 2024, a birth year of 1990 gives index 33, and saving
    // computes 2024 - 33 - 1 = 1990.
    if (birthday.year >= kFirstYear && birthday.year < this_year) year_->SetSelectedIndex(this_year - 1 - birthday.year);
    if (birthday.month >= 1) month_->SetSelectedIndex(birthday.month - 1);
    if (birthday.day >= 1) day_->SetSelectedIndex(birthday.day - 1);
    AdjustDayItems();
  }
  if (card_.ExistValue(vel::kUserNameCardKeyMobile) && phone_edit_) phone_edit_->SetUTF8Text(card_.GetMobile());
  if (card_.ExistValue(vel::kUserNameCardKeyEmail) && email_edit_) email_edit_->SetUTF8Text(card_.GetEmail());
  if (card_.ExistValue(vel::kUserNameCardKeySignature) && signature_edit_)
    signature_edit_->SetUTF8Text(card_.GetSignature());
}

// Fits the day list to the chosen year and month. It does nothing until both are chosen.
bool ProfileForm::AdjustDayItems() {
  const int year = ItemNumber(year_);
  const int month = ItemNumber(month_);
  if (year < 0 || month < 0 || !day_) return false;
  ui::ListBox* days = day_->GetListBox();
  const int count = days ? days->GetCount() : 0;
  const int last_day = DaysInMonth(year, month);
  // Items 28, 29 and 30 stand for days 29, 30 and 31; they stay in the list.
  for (int index = 28; index < 31 && index < count; ++index) days->GetItemAt(index)->SetVisible(index < last_day);
  // Moves a day that no longer exists to the last one that does. Going from 31 January to February
  // 2023, last_day is 28 and index 30 becomes 27, the 28th.
  if (day_->GetCurSel() >= last_day && count >= last_day) day_->SetSelectedIndex(last_day - 1);
  return true;
}

bool ProfileForm::OnTab(ui::EventArgs* event) {
  if (event->type != ui::kEventTab) return true;
  if (!IsEditing()) return false;
  // The name is read before the focus moves, so at most one step matches and a single Tab cannot
  // run through the whole ring.
  const std::wstring name = event->sender ? event->sender->GetName() : std::wstring();
  const struct {
    const wchar_t* from;
    ui::RichEdit* to;
  } order[] = {{L"nickname_edit", phone_edit_},
               {L"phone_edit", email_edit_},
               {L"email_edit", signature_edit_},
               {L"signature_edit", nickname_edit_}};
  for (const auto& step : order) {
    if (name == step.from && step.to) step.to->SetFocus();
  }
  return true;
}

// Collects the differences from card_ in a second card and sends only those. An empty nickname
// stops the save and keeps the edit mode open with a hint.
bool ProfileForm::SaveCardEdits() {
  std::wstring nick = nickname_edit_ ? nickname_edit_->GetText() : std::wstring();
  vbase::StringTrim(nick);
  if (nick.empty()) {
    if (nickname_error_tip_) {
      nickname_error_tip_->SetText(LangText(L"STRID_PROFILE_NICKNAME_EMPTY"));
      nickname_error_tip_->SetVisible(true);
    }
    return false;
  }
  if (nickname_error_tip_) nickname_error_tip_->SetVisible(false);

  vel::UserNameCard changed(card_.GetAccId());
  const std::string nick_utf8 = vbase::UTF16ToUTF8(nick);
  if (!card_.ExistValue(vel::kUserNameCardKeyName) || card_.GetName() != nick_utf8) changed.SetName(nick_utf8);

  const int sex_index = sex_option_ ? sex_option_->GetCurSel() : -1;
  if (sex_index == 0 || sex_index == 1) {
    const int gender = sex_index + 1;
    if (!card_.ExistValue(vel::kUserNameCardKeyGender) || card_.GetGender() != gender) changed.SetGender(gender);
  }

  // A birthday is considered only when all three parts are chosen; a partial date is left out of
  // the update.
  if (year_ && month_ && day_ && year_->GetCurSel() >= 0 && month_->GetCurSel() >= 0 && day_->GetCurSel() >= 0) {
    const std::string birth =
        FormatBirthday(CurrentYear() - year_->GetCurSel() - 1, month_->GetCurSel() + 1, day_->GetCurSel() + 1);
    if (!card_.ExistValue(vel::kUserNameCardKeyBirthday) || card_.GetBirth() != birth) changed.SetBirth(birth);
  }

  const struct {
    uint32_t key;
    ui::RichEdit* edit;
    std::string current;
    void (vel::UserNameCard::*set)(const std::string&);
  } fields[] = {
      {vel::kUserNameCardKeyMobile, phone_edit_, card_.GetMobile(), &vel::UserNameCard::SetMobile},
      {vel::kUserNameCardKeyEmail, email_edit_, card_.GetEmail(), &vel::UserNameCard::SetEmail},
      {vel::kUserNameCardKeySignature, signature_edit_, card_.GetSignature(), &vel::UserNameCard::SetSignature},
  };
  for (const auto& field : fields) {
    const std::string text = EditText(field.edit);
    // A field the card already has is sent when it differs, even if it is now empty, so it can be
    // cleared. A field it lacks is sent only when something was entered.
    const bool send = card_.ExistValue(field.key) ? text != field.current : !text.empty();
    if (send) (changed.*field.set)(text);
  }

  // With nothing changed there is no request, and so no answer that would end the mode; it has to
  // be left here.
  if (changed.value_available_flag() == 0) {
    SwitchEditMode(false);
    return true;
  }
  UserService::GetInstance()->UpdateMyUserNameCard(
      changed, ToWeakCallback([this](vel::VELResCode code) { OnSaveResult(code); }));
  return true;
}

void ProfileForm::OnSaveResult(vel::VELResCode code) {
  if (code == vel::kVELResSuccess) return;  // the observers leave the mode with the new card
  // A refused card must not leave the user in an edit mode that never ends.
  SwitchEditMode(false);
  Toast::ShowToast(LangText(L"STRID_PROFILE_SAVE_FAILED"), GetHWND());
}

}  // namespace vel_comp
