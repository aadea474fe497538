#ifndef UI_CORE_BOX_H_
#define UI_CORE_BOX_H_

#include <memory>
#include <string>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/layout.h"

namespace ui {

// The container control: owns its children and a layout that places them.
class Box : public Control {
 public:
  explicit Box(Layout* layout = new Layout());
  ~Box() override;

  // PlaceHolder / Control
  void SetWindowAndParent(Window* window, Box* parent, bool init) override;
  SIZE EstimateSize(SIZE available) override;
  void SetPos(RECT rc) override;
  // Showing a box shows the children added while it was hidden.
  void SetVisible(bool visible) override;
  void SetFadeVisible(bool visible) override;
  void SetInternalVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  Control* FindControl(FindControlProc proc, LPVOID data, UINT flags,
                       POINT offset = POINT{0, 0}) override;
  void DispatchEvent(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;
  void LoadBkImageAsync() override;
  void UnloadBkImage() override;

  virtual RECT GetPaddingPos() const;
  virtual Control* GetItemAt(size_t index) const;
  virtual int GetItemIndex(Control* control) const;
  virtual bool SetItemIndex(Control* control, size_t index);
  virtual int GetCount() const { return static_cast<int>(items_.size()); }
  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, size_t index);
  virtual bool Remove(Control* control);
  virtual bool RemoveAt(size_t index);
  virtual void RemoveAll();
  virtual bool IsAutoDestroy() const { return auto_destroy_; }
  virtual void SetAutoDestroy(bool value) { auto_destroy_ = value; }
  virtual bool IsDelayedDestroy() const { return delayed_destroy_; }
  virtual void SetDelayedDestroy(bool value) { delayed_destroy_ = value; }
  virtual bool IsMouseChildEnabled() const { return mouse_child_; }
  virtual void SetMouseChildEnabled(bool value) { mouse_child_ = value; }
  virtual Layout* GetLayout() const { return layout_.get(); }
  virtual void ResetLayout(Layout* layout);
  // The nearest visible, enabled list item (ListContainerElement) from
  // |index|, clamped to the children: backward (then forward from 0 when none
  // is found) or forward; -1 for none.
  virtual int FindSelectable(int index, bool forward) const;
  // A list box with a vertical scroll range reports its scroll position,
  // which shifts the painting and hit testing of the controls inside it.
  virtual bool GetVerticalListScrollPos(POINT* offset) const { return false; }

  // Handlers for events raised by this box or any descendant.
  void AttachBubbledEvent(EventType type, const EventCallback& callback);
  void AttachXmlBubbledEvent(EventType type, const EventCallback& callback);

 protected:
  // Passes |shown| on to the children as their internal visibility.
  void ShowChildren(bool shown);

  EventMap xml_bubbled_events_;
  std::unique_ptr<Layout> layout_;
  bool auto_destroy_ = true;
  bool delayed_destroy_ = true;
  bool mouse_child_ = true;
  std::vector<Control*> items_;
  EventMap bubbled_events_;
};

class HBox : public Box {
 public:
  HBox() : Box(new HLayout()) {}
};

class VBox : public Box {
 public:
  VBox() : Box(new VLayout()) {}
};

class TileBox : public Box {
 public:
  TileBox() : Box(new TileLayout()) {}
};

// A box whose children come from another skin file ("xmlfile").
class ChildBox : public Box {
 public:
  void Init() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  std::wstring GetChildLayoutXML() const { return xml_file_; }

 private:
  std::wstring xml_file_;
};

}  // namespace ui

#endif  // UI_CORE_BOX_H_
