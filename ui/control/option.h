/*
 * Gives a check box radio-button behaviour through a member list that the window keeps for each
 * group name. An option joins the list when it has both a window and a group name, and leaves it
 * when the group changes or the option is destroyed. A click or a new group name ends in Selected,
 * which for a selected option walks the list and unselects the other members.
 */
#ifndef UI_CONTROL_OPTION_H_
#define UI_CONTROL_OPTION_H_

#include <vector>

#include "ui/control/check_box.h"

namespace ui {

// A check box in a named group of its window; selecting one member
// unselects the others.
template <typename Base>
class OptionTemplate : public CheckBoxTemplate<Base> {
 public:
  ~OptionTemplate() override {
    // The window's list holds plain pointers, so the option has to take itself out before it is
    // gone.
    if (!group_.empty() && this->window_) this->window_->LeaveOptionGroup(group_, this);
  }

  void SetWindowAndParent(Window* window, Box* parent, bool init) override {
    CheckBoxTemplate<Base>::SetWindowAndParent(window, parent, init);
    // A group named before there was a window could not be joined in SetGroup, so it is joined
    // here.
    if (init && !group_.empty() && window) window->JoinOptionGroup(group_, this);
  }

  void Activate() override {
    // A click handler may destroy this option.
    std::weak_ptr<vbase::WeakFlag> alive = this->GetWeakFlag();
    // Bypasses the check box's own Activate: a click selects and does not toggle.
    ButtonTemplate<Base>::Activate();
    if (alive.expired()) return;
    if (this->IsActivatable()) Selected(true, true);
  }

  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"group") {
      SetGroup(value);
      return;
    }
    CheckBoxTemplate<Base>::SetAttribute(name, value);
  }

  // Unlike a check box there is no test for an unchanged value: selecting
  // again unselects the group's other members again.
  void Selected(bool selected, bool send_event) override {
    this->selected_ = selected;
    // Handlers of the events below may destroy this option.
    std::weak_ptr<vbase::WeakFlag> alive = this->GetWeakFlag();
    if (!this->window_) {
      this->Invalidate();
      return;
    }
    if (selected) {
      if (!group_.empty()) {
        if (std::vector<Control*>* members = this->window_->GetOptionGroup(group_)) {
          // Handlers run by the calls below may join or leave the group, which would invalidate
          // iterators into the window's own vector.
          std::vector<Control*> copy = *members;
          for (Control* member : copy) {
            if (member == this) continue;
            // The two instantiations are unrelated types, so a group that mixes them needs a cast
            // for each.
            if (auto* option = dynamic_cast<OptionTemplate<Control>*>(member)) {
              option->Selected(false, send_event);
            } else if (auto* option_box = dynamic_cast<OptionTemplate<Box>*>(member)) {
              option_box->Selected(false, send_event);
            }
            if (alive.expired()) return;
          }
        }
      }
      if (!send_event) {
        this->Invalidate();
        return;
      }
      this->SendEvent(kEventSelect);
    } else {
      this->SendEvent(kEventUnSelect);
    }
    if (alive.expired()) return;
    this->Invalidate();
  }

  std::wstring GetGroup() const { return group_; }
  void SetGroup(const std::wstring& group) {
    if (!group.empty()) {
      if (group == group_) return;
      if (!group_.empty() && this->window_) this->window_->LeaveOptionGroup(group_, this);
      group_ = group;
      if (this->window_) this->window_->JoinOptionGroup(group_, this);
    } else {
      if (group_.empty()) return;
      if (this->window_) this->window_->LeaveOptionGroup(group_, this);
      group_.clear();
    }
    // Applies the current state to the new group: a selected option unselects the members it has
    // just joined.
    Selected(this->selected_, true);
  }

 protected:
  std::wstring group_;
};

typedef OptionTemplate<Control> Option;
typedef OptionTemplate<Box> OptionBox;

}  // namespace ui

#endif  // UI_CONTROL_OPTION_H_
