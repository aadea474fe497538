#ifndef UI_BOX_LIST_BOX_H_
#define UI_BOX_LIST_BOX_H_

#include <string>

#include "ui/box/scrollable_box.h"
#include "ui/control/option.h"

namespace ui {

// How a list item reaches its list.
class IListOwner {
 public:
  virtual ~IListOwner() = default;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool take_focus = false, bool send_event = true) = 0;
  virtual void DispatchEvent(EventArgs& event) = 0;
  virtual void EnsureVisible(const RECT& rc) = 0;
  virtual void StopScroll() = 0;
};

// A scrollable box of list items with one current selection, raising
// "select" with the new index in wParam and the previous one in lParam.
class ListBox : public ScrollableBox, public IListOwner {
 public:
  explicit ListBox(Layout* layout = new VLayout());

  // Control / Box
  void DispatchEvent(EventArgs& event) override;
  void HandleEvent(EventArgs& event) override;
  bool ButtonDown(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool SetItemIndex(Control* control, size_t index) override;
  bool Add(Control* control) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;
  bool GetVerticalListScrollPos(POINT* offset) const override;
  bool RepaintsWholeWhenArranged() const override { return false; }

  virtual bool ScrollItemToTopByName(const std::wstring& name);
  virtual Control* GetTopItem();

  // IListOwner
  int GetCurSel() const override { return current_selection_; }
  bool SelectItem(int index, bool take_focus = false, bool send_event = true) override;
  void EnsureVisible(const RECT& rc) override;
  void StopScroll() override;

  // Insertion and removal that keep item indexes and the selection in step.
  bool AddAt(Control* control, size_t index) override;
  bool RemoveAt(size_t index) override;

  bool IsScrollSelect() const { return scroll_select_; }
  void SetScrollSelect(bool value) { scroll_select_ = value; }

 private:
  bool scroll_select_ = false;
  int current_selection_ = -1;
};

// A list row: a box with label, button and option behaviour that knows its
// index and its list and routes its selection through the list.
class ListContainerElement : public OptionTemplate<Box> {
 public:
  ListContainerElement();

  void SetFadeVisible(bool visible) override;
  void HandleEvent(EventArgs& event) override;
  void Selected(bool selected, bool send_event) override;

  void InvokeDoubleClickEvent();
  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  IListOwner* GetOwner() const { return owner_; }
  void SetOwner(IListOwner* owner) { owner_ = owner; }

 protected:
  int index_ = -1;
  IListOwner* owner_ = nullptr;
};

}  // namespace ui

#endif  // UI_BOX_LIST_BOX_H_
