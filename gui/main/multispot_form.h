// The other-devices window: which other device of the user is signed in,
// and a "kick" button that signs it out. The session list hands it the
// devices and closes it when none is left. Class and id "MultispotForm".
#ifndef GUI_MAIN_MULTISPOT_FORM_H_
#define GUI_MAIN_MULTISPOT_FORM_H_

#include <map>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "sdk/client_records.h"

namespace ui {
struct EventArgs;
}

namespace vel_comp {

// The shown name of a client type (phone, computer, web page...).
std::wstring ClientTypeName(int client_type);

class MultispotForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "MultispotForm"

  MultispotForm() = default;
  ~MultispotForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"main"; }
  std::wstring GetSkinFile() override { return L"multispot_form.xml"; }
  void InitWindow() override;

  // The "kick" button signs out the device of the lowest client type.
  void OnMultispotChange(const std::map<int, vel::OtherClientPres>& clients);

 private:
  bool OnClicked(ui::EventArgs* event);
};

}  // namespace vel_comp

#endif  // GUI_MAIN_MULTISPOT_FORM_H_
