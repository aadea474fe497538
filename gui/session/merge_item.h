// The tab of one session in a session window holding several: head image,
// name, unread badge and a close button that takes the badge's place while
// the mouse is over the tab. The tab's control name is the session id.
#ifndef GUI_SESSION_MERGE_ITEM_H_
#define GUI_SESSION_MERGE_ITEM_H_

#include <string>

#include "base/callback/weak_callback.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace ui {
struct EventArgs;
}

namespace vel_comp {

class MergeItem : public ui::ListContainerElement {
 public:
  MergeItem() = default;
  ~MergeItem() override = default;

  // Binds the skin's controls, names the tab with the session id and fills
  // in the session's name and head image.
  void InitControl(bool is_team, const std::string& session_id);
  void SetIcon(const std::wstring& path);
  void SetTitle(const std::wstring& name);
  std::wstring GetTitle() const;
  // Hidden below 1, "99+" above 99.
  void SetUnread(int count);
  int unread() const { return unread_count_; }

  std::string session_id() const { return session_id_; }
  bool is_team() const { return is_team_; }

  // The badge's text for |count|, empty when it is hidden.
  static std::wstring UnreadText(int count);

 private:
  bool OnMouseEnter(ui::EventArgs* event);
  bool OnMouseLeave(ui::EventArgs* event);

  std::string session_id_;
  bool is_team_ = false;
  int unread_count_ = 0;
  ui::Control* icon_ = nullptr;
  ui::Label* name_ = nullptr;
  ui::Control* close_ = nullptr;
  ui::Label* unread_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_MERGE_ITEM_H_
