// The name card of one account: head image, names, account, gender,
// birthday, mobile, e-mail and signature. The own card opens the head image
// editor, carries the multi-device push switch and an edit mode; a friend's
// card carries the alias; any other card the notification and black-list
// switches with chat and add / delete buttons; a team member's card (opened
// from a team chat) also the member's mute switch. One window at a time.
// The edit mode lives in profile_form_edit.cpp.
#ifndef GUI_PROFILE_FORM_PROFILE_FORM_H_
#define GUI_PROFILE_FORM_PROFILE_FORM_H_

#include <list>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "module/service/photo_service.h"
#include "module/service/service_observers.h"
#include "module/service/user_service.h"
#include "module/video/video_callback.h"
#include "sdk/sdk_defines.h"
#include "sdk/user_records.h"

#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"

namespace ui {
class Combo;
class Control;
class EventArgs;
class ListContainerElement;
class RichEdit;
class TabBox;
}  // namespace ui

namespace vel_comp {

class ProfileForm : public WindowEx, public MultiportPushView {
 public:
  static const wchar_t kClassName[];  // "ProfileForm", also the window id

  // The card of |accid|: the open window when it shows that account (and no
  // team), else a new one in its place. Null when no window may open.
  static ProfileForm* ShowProfileForm(const std::string& accid);
  // The card of |accid| as a member of |tid|, seen by a member of type
  // |my_member_type| (1 owner, 2 manager, else ordinary).
  static ProfileForm* ShowTeamMemberProfileForm(const std::string& tid, const std::string& accid,
                                                int my_member_type);

  ProfileForm();
  ProfileForm(const std::string& tid, int my_member_type);
  ~ProfileForm() override;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"profile_form"; }
  std::wstring GetSkinFile() override { return L"profile_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  void LoadNameCard(const vel::UserNameCard& card);

  // MultiportPushView.
  std::string GetShownAccount() const override { return card_.GetAccId(); }
  void SetMultiportPushSwitch(bool on) override;

  const std::string& tid() const { return tid_; }
  const vel::UserNameCard& shown_card() const { return card_; }
  int relation() const { return relation_; }

  // Edit mode (profile_form_edit.cpp).
  bool SwitchEditMode(bool on);
  bool SaveCardEdits();
  bool AdjustDayItems();
  bool IsEditing() const;
  // The answer to a saved card: a refusal ends the edit mode with a message.
  void OnSaveResult(vel::VELResCode code);

 private:
  static ProfileForm* Open(const std::string& tid, const std::string& accid, int my_member_type);

  void RefreshRelationSwitches();
  void RefreshNames();
  void RefreshCardLabels();
  void AttachOtherCardHandlers();
  void AttachOwnCardHandlers();

  bool OnNotifySwitch(bool selected);
  bool OnBlackSwitch(bool selected);
  bool OnMuteSwitch(bool selected);
  bool OnMultiPushSwitch(bool selected);
  bool OnStartChat();
  bool OnDeleteFriend();
  bool OnAddFriend();
  bool OnAliasKillFocus();
  bool OnHeadImageClicked();
  void OnFriendOperationResult(vel::VELResCode code);
  // Puts a switch back where it was before a request that failed, without
  // raising its events, and tells the user.
  void RevertSwitch(ui::CheckBox* check, bool selected_before);

  void OnUserInfoChange(const std::list<vel::UserNameCard>& cards);
  void OnUserDetailChange(const std::list<vel::UserNameCard>& cards);
  void OnPhotoReady(PhotoType type, const std::string& id, const std::wstring& path);
  void OnFriendListChange(FriendChangeType type, const std::string& accid);
  void OnMuteChange(const std::string& accid, bool mute);
  void OnBlackChange(const std::string& accid, bool black);

  // Edit mode helpers (profile_form_edit.cpp).
  bool OnTab(ui::EventArgs* event);
  void FillBirthdayCombos();
  void FillEditFields();
  ui::ListContainerElement* MakeComboItem(int number);

  std::string tid_;
  int my_member_type_ = 0;
  bool may_mute_ = false;
  vel::UserNameCard card_;
  int relation_ = 0;  // -1 own card, 1 friend, 0 anyone else
  std::list<UnregisterCallback> unregister_;

  ui::Button* head_image_ = nullptr;
  ui::Label* show_name_ = nullptr;
  ui::Label* userid_ = nullptr;
  ui::Label* nickname_ = nullptr;
  ui::CheckBox* sex_icon_ = nullptr;
  ui::CheckBox* multi_push_switch_ = nullptr;
  ui::CheckBox* notify_switch_ = nullptr;
  ui::CheckBox* black_switch_ = nullptr;
  ui::CheckBox* mute_switch_ = nullptr;
  ui::Control* mute_switch_box_ = nullptr;
  ui::Button* start_chat_ = nullptr;
  ui::TabBox* add_or_del_ = nullptr;
  ui::Button* delete_friend_ = nullptr;
  ui::Button* add_friend_ = nullptr;
  ui::Control* alias_box_ = nullptr;
  ui::RichEdit* alias_edit_ = nullptr;

  ui::Button* modify_info_ = nullptr;
  ui::Button* cancel_modify_ = nullptr;
  ui::Button* save_modify_ = nullptr;
  ui::Control* nickname_box_ = nullptr;
  ui::RichEdit* nickname_edit_ = nullptr;
  ui::Label* nickname_error_tip_ = nullptr;
  ui::Control* sex_box_ = nullptr;
  ui::Combo* sex_option_ = nullptr;
  ui::Label* birthday_ = nullptr;
  ui::Control* birthday_combobox_ = nullptr;
  ui::Combo* year_ = nullptr;
  ui::Combo* month_ = nullptr;
  ui::Combo* day_ = nullptr;
  ui::Label* phone_ = nullptr;
  ui::Label* email_ = nullptr;
  ui::Label* signature_ = nullptr;
  ui::RichEdit* phone_edit_ = nullptr;
  ui::RichEdit* email_edit_ = nullptr;
  ui::RichEdit* signature_edit_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_PROFILE_FORM_PROFILE_FORM_H_
