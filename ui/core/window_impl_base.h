#ifndef UI_CORE_WINDOW_IMPL_BASE_H_
#define UI_CORE_WINDOW_IMPL_BASE_H_

#include <string>

#include "ui/core/window.h"

namespace ui {

class Control;

// The base of every form: a frameless window built from its skin file at
// WM_CREATE, with a drop shadow, caption dragging, resize borders, track
// sizes from the skin and the standard close, minimize, maximize and restore
// buttons found by name.
class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  LRESULT MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    return 0;
  }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  void OnFinalMessage(HWND hwnd) override;

  virtual void InitWindow() {}
  virtual int GetResourceType() const { return 1; }
  virtual std::wstring GetZipFileName() const { return std::wstring(); }
  virtual std::wstring GetResourceID() const { return std::wstring(); }
  // The form's hook for skin tags the builder does not know.
  virtual Control* CreateControl(const std::wstring& tag) { return nullptr; }
  virtual LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnNcActivate(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnNcCalcSize(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnNcPaint(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnMouseHover(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnChar(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnSysCommand(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnKillFocus(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnSetFocus(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LONG GetStyle();
  // The form's folder under the theme directory and its skin file there.
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;

  // Click handler of the standard buttons; lets other click handlers run.
  bool OnButtonClick(EventArgs* event);

 private:
  LRESULT OnCreate(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
};

}  // namespace ui

#endif  // UI_CORE_WINDOW_IMPL_BASE_H_
