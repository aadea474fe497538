// The message box: a small skinned window with a title, a text and up to two
// buttons, shown over a parent window that it disables while it is open.
// It never blocks: ShowMsgBox returns at once and the answer arrives later
// through a callback posted to the UI thread.
#ifndef APP_MODAL_WND_MSGBOX_H_
#define APP_MODAL_WND_MSGBOX_H_

#include <windows.h>

#include <functional>
#include <string>

#include "ui/core/window_impl_base.h"

namespace ui {
class Control;
struct EventArgs;
}  // namespace ui

enum MsgBoxRet {
  kMsgBoxYes = 0,  // "btn_yes"
  kMsgBoxNo = 1,   // "btn_no" or the close button
};

typedef std::function<void(MsgBoxRet)> MsgBoxCallback;

// A button whose text is empty is hidden; the callback may be empty. Call on
// the UI thread.
void ShowMsgBox(HWND parent, const std::wstring& content, const std::wstring& title,
                const std::wstring& yes, const std::wstring& no,
                const MsgBoxCallback& callback);

class MsgBox : public ui::WindowImplBase {
 public:
  static const wchar_t kClassName[];

  MsgBox() = default;
  ~MsgBox() override = default;

  // Re-enables and focuses the owner before the box closes.
  void Close(UINT code = IDOK) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  int GetResourceType() const override { return 1; }
  std::wstring GetSkinFolder() override { return L"msgbox"; }
  std::wstring GetSkinFile() override { return L"msgbox.xml"; }
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

  void SetTitle(const std::wstring& title);
  void SetContent(const std::wstring& content);
  void SetButtons(const std::wstring& yes, const std::wstring& no);
  // Stores the callback, disables the parent and shows the box centred.
  void ShowModal(HWND parent, const MsgBoxCallback& callback);

 private:
  bool OnClicked(ui::EventArgs* event);
  // Closes the box and posts the answer to the UI thread.
  void EndMsgBox(MsgBoxRet result);
  // Answers once; the callback runs later on the UI thread.
  void PostAnswer(MsgBoxRet result);
  void EnableOwner();

  ui::Control* title_ = nullptr;
  ui::Control* content_ = nullptr;
  ui::Control* btn_yes_ = nullptr;
  ui::Control* btn_no_ = nullptr;
  MsgBoxCallback callback_;
  bool answered_ = false;
};

#endif  // APP_MODAL_WND_MSGBOX_H_
