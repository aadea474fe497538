#ifndef UI_BOX_TAB_BOX_H_
#define UI_BOX_TAB_BOX_H_

#include <string>

#include "ui/core/box.h"

namespace ui {

// Shows one of its children (the pages) at a time, switching at once or,
// with "fadeswitch", by sliding the pages horizontally.
class TabBox : public Box {
 public:
  explicit TabBox(Layout* layout = new Layout()) : Box(layout) {}

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool Add(Control* page) override;
  bool AddAt(Control* page, size_t index) override;
  bool Remove(Control* page) override;
  void RemoveAll() override;

  bool SelectItem(int index);
  int GetCurSel() const { return current_; }
  void ShowTabItem(int index);
  void HideTabItem(int index);
  bool IsFadeSwitch() const { return fade_switch_; }
  void SetFadeSwitch(bool value) { fade_switch_ = value; }

 private:
  // Hides a page that is not current and takes its input away.
  void PutAway(Control* page);
  void SlidePage(Control* page, int start, int end, bool hide_when_done, int index);

  int current_ = -1;
  bool fade_switch_ = false;
};

}  // namespace ui

#endif  // UI_BOX_TAB_BOX_H_
