// The link status window: a small tool window in the bottom-right corner of
// the work area that tells the user the connection to the service is lost,
// offers to reconnect, shows that a reconnection runs and reports the
// restored link before it closes itself. It follows the link state that the
// login session publishes through the notify center.
#ifndef APP_LINK_LINK_FORM_H_
#define APP_LINK_LINK_FORM_H_

#include <list>
#include <string>

#include <json/json.h>

#include "app/notify/notify_center.h"
#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"

namespace ui {
struct EventArgs;
}  // namespace ui

namespace vel_comp {

class LinkForm : public WindowEx {
 public:
  static const wchar_t kClassName[];

  enum Page {
    kPageLinkLost = 0,      // "link_tip_page", with the button to reconnect
    kPageReconnecting = 1,  // "link_ing_page"
    kPageLinkRestored = 2,  // "link_success_page"
  };
  // How long the restored page stays before the window closes itself.
  static const int kCloseDelayMs = 2000;

  // Opens the window, or raises the open one without changing its page, and
  // moves it flush with the bottom-right corner of its monitor's work area.
  static LinkForm* ShowLinkForm();

  LinkForm() = default;
  ~LinkForm() override;

  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"login"; }
  std::wstring GetSkinFile() override { return L"link.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  virtual bool OnClicked(ui::EventArgs* event);
  // Shows exactly one page; the link-lost page cancels a pending self-close.
  void SwitchPage(int page);
  int current_page() const { return page_; }
  // Follows a link notice {"link": boolean}.
  void OnLinkNotify(const Json::Value& notice);

 private:
  // Guards the pending self-close: cancelling it voids that task.
  vbase::WeakCallbackFlag close_flag_;
  std::list<UnregisterCallback> unregister_notify_;
  int page_ = kPageLinkLost;
};

}  // namespace vel_comp

#endif  // APP_LINK_LINK_FORM_H_
