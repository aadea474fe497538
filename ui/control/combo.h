#ifndef UI_CONTROL_COMBO_H_
#define UI_CONTROL_COMBO_H_

#include <string>

#include "ui/box/list_box.h"
#include "ui/core/window.h"

namespace ui {

class Combo;

// The window that gives a pop-up its controls: it shares the pop-up's native
// window and routes that window's messages to the pop-up's control tree.
class ComboInnerWindow : public Window {
 public:
  void AttachNativeWindow(HWND hwnd, bool layered);
  LRESULT Route(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    return RouteMessage(message, wparam, lparam, handled);
  }
};

// The combo's drop-down: a borderless pop-up under (or above) the combo that
// holds the combo's list box while it is open.
class CComboWnd : public Window {
 public:
  CComboWnd() = default;

  void Init(Combo* owner);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return L"ComboWnd"; }
  void OnFinalMessage(HWND hwnd) override;

  Window& GetInnerWindow() { return inner_; }

 private:
  friend class Combo;
  // Takes the combo's list back out of the pop-up's tree.
  void ReleaseList();

  ComboInnerWindow inner_;
  Combo* owner_ = nullptr;
  int old_selection_ = -1;
  bool closing_ = false;
  Box* root_box_ = nullptr;
};

// A drop-down selector: shows the selected entry's text and opens a list of
// its entries under itself when activated.
class Combo : public Box {
 public:
  Combo();
  ~Combo() override;

  void Activate() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintText(HDC dc) override;
  int GetCount() const override;
  bool Add(Control* control) override;
  bool Remove(Control* control) override;
  bool RemoveAt(size_t index) override;
  void RemoveAll() override;

  std::wstring GetText() const;
  int GetCurSel() const { return current_selection_; }
  bool SetSelectedIndex(int index);
  std::wstring GetDropBoxAttributeList() const { return drop_box_attributes_; }
  SIZE GetDropBoxSize() const { return SIZE{drop_width_, drop_height_}; }
  ListBox* GetListBox() const { return list_; }
  CComboWnd* GetDropWindow() const { return drop_window_; }

 private:
  friend class CComboWnd;
  bool OnSelectItem(EventArgs* event);
  // Entries taken out of the list are the combo's to delete.
  void DeleteEntry(Control* entry);

  CComboWnd* drop_window_ = nullptr;
  ListBox* list_ = nullptr;
  int current_selection_ = -1;
  int drop_width_ = 0;
  int drop_height_ = 150;
  std::wstring drop_box_attributes_;
};

}  // namespace ui

#endif  // UI_CONTROL_COMBO_H_
