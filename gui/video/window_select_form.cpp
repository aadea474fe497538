/*
 * Lists what can be shared and hands the user's choice to a callback. RefreshList gathers windows
 * through EnumCaptureWindows, whose system callback keeps those that pass IsCaptureWindow, and
 * puts two fixed rows ahead of them. Each row stores its window handle as text in its data ID,
 * with 0 marking the desktop area; OnClicked turns the text back into a handle. SetSelectCallback
 * has to be called before a click on "select" has any effect.
 */
#include "gui/video/window_select_form.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "base/util/string_number_conversions.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"
#include "ui/core/shadow_window.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

const DWORD kAppWindowStyle = WS_EX_APPWINDOW;  // 0x40000
const DWORD kLayeredStyle = WS_EX_LAYERED;      // 0x80000
// Windows 7 is 601; from Windows 8 on, store apps' frames are not shareable.
const int kWindows7 = 601;

BOOL CALLBACK EnumCaptureWindowsProc(HWND window, LPARAM param) {
  // The pair lives on the stack of EnumCaptureWindows; this is valid because EnumWindows returns
  // only after its last callback.
  auto* context = reinterpret_cast<std::pair<std::list<CaptureWindowInfo>*, int>*>(param);
  if (IsCaptureWindow(window, context->second)) {
    // Room for 499 characters and the terminator; longer titles are cut.
    wchar_t title[500] = {};
    ::GetWindowTextW(window, title, 500);
    context->first->push_back(CaptureWindowInfo{window, title});
  }
  // TRUE continues the enumeration, also after a rejected window.
  return TRUE;
}

std::wstring LangText(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

}  // namespace

bool IsCaptureWindow(HWND window, int os_version) {
  if (::GetWindowTextLengthW(window) == 0) return false;
  if (::IsIconic(window) || !::IsWindowVisible(window)) return false;
  const DWORD ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Owned windows such as dialogs are left out unless they ask for a taskbar button of their own.
  if (::GetWindow(window, GW_OWNER) && !(ex_style & kAppWindowStyle)) return false;
  // The application's own forms are layered, or draw their shadow apart.
  if ((ex_style & kLayeredStyle) || ui::ShadowWindow::HasShadowApart(window)) return false;
  wchar_t class_name[257] = {};
  ::GetClassNameW(window, class_name, 256);
  const std::wstring name = class_name;
  if (name == L"Progman" || name == L"Button") return false;
  // Windows 8 gives 602 and is filtered, Windows 7 gives 601 and is not. A version of 0, meaning
  // unknown, also skips this filter.
  if (os_version > kWindows7 && (name == L"ApplicationFrameWindow" || name == L"Windows.UI.Core.CoreWindow"))
    return false;
  // The length checked at the top can be larger than the real text, so the title itself is read
  // before the window is accepted.
  wchar_t title[500] = {};
  ::GetWindowTextW(window, title, 500);
  return title[0] != L'\0';
}

bool EnumCaptureWindows(std::list<CaptureWindowInfo>* windows) {
  std::list<CaptureWindowInfo> found;
  std::pair<std::list<CaptureWindowInfo>*, int> context(&found, GetOsVersion());
  if (!::EnumWindows(&EnumCaptureWindowsProc, reinterpret_cast<LPARAM>(&context))) return false;
  windows->swap(found);
  return true;
}

int GetOsVersion() {
  static int cached = 0;
  static bool known = false;
  if (known) return cached;
  wchar_t path[MAX_PATH] = {};
  // A failure here returns 0 without setting known, so the next call tries again; a failed version
  // read below is remembered as 0.
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, path)) ||
      !::PathAppendW(path, L"ntdll.dll")) {
    return cached;
  }
  int major = 0, minor = 0, build = 0, revision = 0;
  cached = GetFileVersion(path, &major, &minor, &build, &revision) ? major * 100 + minor : 0;
  known = true;
  return cached;
}

bool GetFileVersion(const wchar_t* file_path, int* major, int* minor, int* build, int* revision) {
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file_path, &handle);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(file_path, 0, size, data.data())) return false;
  // info will point into data, so its fields are copied out before data is destroyed. Each DWORD
  // packs two numbers: 0x00060001 gives major 6 and minor 1.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  *major = HIWORD(info->dwFileVersionMS);
  *minor = LOWORD(info->dwFileVersionMS);
  *build = HIWORD(info->dwFileVersionLS);
  *revision = LOWORD(info->dwFileVersionLS);
  return true;
}

WindowSelectForm::WindowSelectForm() = default;

WindowSelectForm::~WindowSelectForm() = default;

void WindowSelectForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(
      ui::kEventClick, vbase::BindWeakMember(&WindowSelectForm::OnClicked, this, std::placeholders::_1));
  wnd_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"wnd_list"));
  RefreshList();
}

void WindowSelectForm::RefreshList() {
  if (!wnd_list_) return;
  wnd_list_->RemoveAll();
  std::list<CaptureWindowInfo> windows;
  // If enumeration fails the list stays empty and the two fixed rows are still offered.
  EnumCaptureWindows(&windows);
  // The second push_front ends up on top: full screen first, then area, then the windows.
  windows.push_front(CaptureWindowInfo{nullptr, LangText(L"STRID_WND_SELECT_DESKTOP_AREA")});
  windows.push_front(CaptureWindowInfo{::GetDesktopWindow(), LangText(L"STRID_WND_SELECT_FULL_SCREEN")});
  for (const CaptureWindowInfo& info : windows) {
    auto* row = dynamic_cast<ui::ListContainerElement*>(
        ui::GlobalResources::CreateBoxFromCachedXml(L"video/wnd_item.xml"));
    if (!row) continue;
    wnd_list_->Add(row);
    if (auto* label = dynamic_cast<ui::Label*>(FindSubControl(row, L"wnd_name"))) label->SetText(info.title);
    // Window handles have 32 significant bits even on 64-bit Windows, so the narrowing loses
    // nothing.
    row->SetDataID(vbase::UintToWString(
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.id))));
  }
}

bool WindowSelectForm::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"close") {
    Close(1);
  } else if (name == L"select" && select_callback_ && wnd_list_) {
    if (wnd_list_->GetCount() == 0) {
      Close(1);
      return true;
    }
    for (int i = 0; i < wnd_list_->GetCount(); ++i) {
      auto* row = dynamic_cast<ui::ListContainerElement*>(wnd_list_->GetItemAt(i));
      if (!row || !row->IsSelected()) continue;
      uint32_t handle = 0;
      vbase::ParseUint32W(row->GetDataID(), &handle);
      // The copy keeps the callable alive if the call sets another callback on this form.
      SelectCallback callback = select_callback_;
      if (handle != 0)
        callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)), false);
      else
        callback(::GetDesktopWindow(), true);
      break;
    }
    // The picker closes whether or not a row was chosen.
    Close(1);
  }
  return true;
}

}  // namespace vel_comp
