// The proxy settings window: lets the user route the program's traffic
// through a proxy before logging in. On confirmation one setting goes to all
// three network paths at once: the HTTP tool, the SDK and the chat-room SDK.
// The setting lives in memory for the rest of the process. Open it with
// vel_comp::WindowsManager::ShowOrActivate<ProxyForm>(ProxyForm::kClassName).
#ifndef APP_PROXY_PROXY_FORM_H_
#define APP_PROXY_PROXY_FORM_H_

#include <string>

#include "app/proxy/proxy_setting.h"
#include "app/windows_manager/window_ex.h"

namespace ui {
class Combo;
class Control;
class RichEdit;
struct EventArgs;
}  // namespace ui

class ProxyForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  ProxyForm() = default;
  ~ProxyForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"proxy"; }
  std::wstring GetSkinFile() override { return L"proxy_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // Clicks, text changes and Tab of every control; always handled.
  virtual bool Notify(ui::EventArgs* event);

  // Enables and fills the fields for the chosen proxy type; |event| may be
  // null.
  bool OnProxyTypeSelected(ui::EventArgs* event);
  // Whether the fields make a setting that can be applied.
  bool IsSettingValid() const;
  // Applies the fields to the three network paths and remembers them; false
  // (nothing applied) when the fields do not make a valid setting.
  bool ApplyProxy();

 private:
  std::wstring FieldText(ui::RichEdit* field) const;
  void SetFieldText(ui::RichEdit* field, const std::wstring& text);
  void EnableConfirmWhenValid();
  void FocusNextField(ui::Control* from);

  ui::Combo* type_combo_ = nullptr;
  ui::RichEdit* host_ = nullptr;
  ui::RichEdit* port_ = nullptr;
  ui::RichEdit* user_ = nullptr;
  ui::RichEdit* password_ = nullptr;
  ui::Control* test_connect_ = nullptr;
  ui::Control* confirm_ = nullptr;
  ui::Control* apply_ = nullptr;
  ui::Control* gif_anim_ = nullptr;
};

#endif  // APP_PROXY_PROXY_FORM_H_
