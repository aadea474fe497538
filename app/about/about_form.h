// The About window: shows the program's version, read from the version file
// beside the executable. The lobby opens it; a second request brings the
// open window to the front.
#ifndef APP_ABOUT_ABOUT_FORM_H_
#define APP_ABOUT_ABOUT_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"

namespace ui {
struct EventArgs;
}  // namespace ui

class AboutForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  // Raises the window registered under |window_id|, or opens a new one
  // centred on the screen.
  static AboutForm* ShowAboutForm(const std::wstring& window_id = kClassName);

  explicit AboutForm(const std::wstring& window_id = kClassName) : window_id_(window_id) {}
  ~AboutForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"about"; }
  std::wstring GetSkinFile() override { return L"about.xml"; }
  std::wstring GetWindowId() const override { return window_id_; }

  // The text of the "version" label: "版本: " followed by the version flag,
  // a point and the version number.
  static std::wstring FormatVersion(const std::wstring& version_flag, int version);

 private:
  bool OnClicked(ui::EventArgs* event);

  std::wstring window_id_ = kClassName;
};

#endif  // APP_ABOUT_ABOUT_FORM_H_
