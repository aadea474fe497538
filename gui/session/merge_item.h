// The entry of one session in a session window's list of merged sessions:
// head image, name, unread badge and close button.
#ifndef GUI_SESSION_MERGE_ITEM_H_
#define GUI_SESSION_MERGE_ITEM_H_

#include <string>

#include "base/callback/weak_callback.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_comp {

class MergeItem : public ui::ListContainerElement {
 public:
  MergeItem() = default;
  ~MergeItem() override = default;

  // Binds the skin's controls and names the entry with the session id.
  void InitControl(const std::string& session_id, bool is_team);
  void SetIcon(const std::wstring& path);
  void SetTitle(const std::wstring& name);
  std::wstring GetTitle() const;
  // Hidden below 1, "99+" above 99.
  void SetUnread(int count);

  std::string session_id() const { return session_id_; }
  bool is_team() const { return is_team_; }

 private:
  std::string session_id_;
  bool is_team_ = false;
  ui::Control* head_image_ = nullptr;
  ui::Label* name_ = nullptr;
  ui::Label* unread_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_MERGE_ITEM_H_
