/*
 * Keeps an ordered list of child controls and acts for them as a group, placing, painting and
 * searching them and passing visibility and enabling down. Sizes and positions travel downward,
 * from EstimateSize and SetPos through the layout to the children, while events come up from a
 * child into DispatchEvent, where handlers attached to the box can see them. The order of items_
 * is both the painting order and the forward search order. Changes to that list call Arrange, so
 * that a later layout pass places the children again. A second type fills itself from a cached
 * skin file when it is initialised.
 */
#include "ui/core/box.h"

#include <algorithm>

#include "ui/box/list_box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace ui {

Box::Box(Layout* layout) : layout_(layout) { layout_->SetOwner(this); }

Box::~Box() {
  // A box that goes away takes its children with it at once.
  delayed_destroy_ = false;
  // With auto_destroy_ off the children belong to someone else and are only forgotten here.
  if (auto_destroy_) {
    for (Control* child : items_) delete child;
  }
  items_.clear();
}

void Box::SetWindowAndParent(Window* window, Box* parent, bool init) {
  for (Control* child : items_) child->SetWindowAndParent(window, this, init);
  PlaceHolder::SetWindowAndParent(window, parent, init);
}

// Two fixed sides need no layout at all. Otherwise the layout measures the children inside the
// padding: with 200 available and 10 of padding on the left and right, it is offered 180. Only the
// auto sides take its answer.
SIZE Box::EstimateSize(SIZE available) {
  if (fixed_width_ != kSizeAuto && fixed_height_ != kSizeAuto) {
    return SIZE{fixed_width_, fixed_height_};
  }
  if (!re_estimate_size_) return estimated_size_;
  RECT padding = layout_->GetPadding();
  SIZE inner = {available.cx - padding.left - padding.right,
                available.cy - padding.top - padding.bottom};
  SIZE needed = layout_->AdjustSizeByChild(items_, inner);
  SIZE size = {fixed_width_, fixed_height_};
  if (fixed_width_ == kSizeAuto) size.cx = needed.cx;
  if (fixed_height_ == kSizeAuto) size.cy = needed.cy;
  re_estimate_size_ = false;
  // The cached size may be reused only when no visible auto-sized child still asks to be measured
  // again. One such child keeps the flag set, so the next call runs the layout once more.
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    if ((child->GetFixedWidth() == kSizeAuto || child->GetFixedHeight() == kSizeAuto) &&
        child->IsReEstimateSize()) {
      re_estimate_size_ = true;
      break;
    }
  }
  estimated_size_ = size;
  return size;
}

void Box::SetPos(RECT rc) {
  // A long list placing its rows again after one was added places only
  // what changed: a row where it was, with nothing inside changed, stands.
  if (IsPlacedAt(rc)) return;
  // The base call comes first because GetPaddingPos reads the rect_ that it stores.
  Control::SetPos(rc);
  if (items_.empty()) return;
  // Cleared before the children are placed, so that a mark made while placing them is kept. The
  // base class leaves the flag alone when there is no window.
  layout_dirty_ = false;
  layout_->ArrangeChild(items_, GetPaddingPos());
}

RECT Box::GetPaddingPos() const {
  RECT padding = layout_->GetPadding();
  return RECT{rect_.left + padding.left, rect_.top + padding.top, rect_.right - padding.right,
              rect_.bottom - padding.bottom};
}

void Box::SetVisible(bool visible) {
  Control::SetVisible(visible);
  // The children get the resulting visibility, not the argument: a box shown inside a hidden
  // ancestor must not show them.
  ShowChildren(IsVisible());
}

void Box::SetFadeVisible(bool visible) {
  Control::SetFadeVisible(visible);
  ShowChildren(IsVisible());
}

void Box::SetInternalVisible(bool visible) {
  internal_visible_ = visible;
  if (!visible && window_ && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (!IsVisible()) StopGifPlay();
  ShowChildren(IsVisible());
}

void Box::ShowChildren(bool shown) {
  for (Control* child : items_) {
    child->SetInternalVisible(shown);
    // A child still waiting to be placed was skipped by a layout of this
    // box while hidden (a list placed at once to scroll it, say): the box
    // is placed again, and places it, when it is next reached.
    if (shown && child->IsVisible() && child->HasPendingLayout()) layout_dirty_ = true;
  }
}

void Box::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (items_.empty()) return;
  // The value replaces each child's own setting, so a child disabled separately is enabled again
  // along with the box.
  for (Control* child : items_) child->SetEnabled(enabled);
  Invalidate();
}

Control* Box::FindControl(FindControlProc proc, LPVOID data, UINT flags, POINT offset) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  const bool hit_test = (flags & kFindHitTest) != 0;
  POINT* point = hit_test ? static_cast<POINT*>(data) : nullptr;
  if (hit_test) {
    if (!::PtInRect(&rect_, *point)) return nullptr;
    // With mouse_child_ off the box answers for its whole area and the children are not asked.
    if (!mouse_child_) return Control::FindControl(proc, data, flags);
  }
  if (flags & kFindMeFirst) {
    if (Control* me = Control::FindControl(proc, data, flags)) return me;
  }
  RECT padded = GetPaddingPos();
  // In a hit test the child sees the point moved by the offset, while the padding is tested with
  // the point as it came. With an offset of 40, a point at y 15 is looked up at 55 among the
  // children but must itself lie inside the padded area. A floating child may be hit outside the
  // padding.
  auto search = [&](Control* child) -> Control* {
    if (!hit_test) return child->FindControl(proc, data, flags);
    POINT moved = {point->x + offset.x, point->y + offset.y};
    Control* found = child->FindControl(proc, &moved, flags);
    if (found && (found->IsFloat() || ::PtInRect(&padded, *point))) return found;
    return nullptr;
  };
  if (flags & kFindTopFirst) {
    // Painting runs forward, so the last child lies on top and must be asked first.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (Control* found = search(*it)) return found;
    }
  } else {
    for (Control* child : items_) {
      if (Control* found = search(child)) return found;
    }
  }
  // The box has already been asked above and did not match.
  if (flags & kFindMeFirst) return nullptr;
  return Control::FindControl(proc, data, flags);
}

// Lists run in a fixed order: the box's own code and XML handlers, when it is the sender, then the
// bubbled code and XML handlers, then HandleEvent. The XML lists and HandleEvent run only while
// the result is true. A false from the own lists does not keep bubbled_events_ from running.
void Box::DispatchEvent(EventArgs& event) {
  if (event.type <= kEventInternalKillFocus) {
    HandleEvent(event);
    return;
  }
  const bool own_lists_run = event.sender == this && (HasHandlers(code_events_, event.type) ||
                                                      HasHandlers(xml_events_, event.type));
  if (!own_lists_run && !HasHandlers(bubbled_events_, event.type) &&
      !HasHandlers(xml_bubbled_events_, event.type)) {
    HandleEvent(event);  // no list to run: the result stays true
    return;
  }
  // A handler may delete this box. The weak flag shows that, and each false from run must lead
  // straight out without touching a member.
  std::weak_ptr<vbase::WeakFlag> alive = GetWeakFlag();
  bool destroyed = false;
  bool result = true;
  auto run = [&](EventMap& map) {
    if (!RunHandlerList(map, event.type, event, alive, &destroyed, &result)) return false;
    return RunHandlerList(map, kEventAll, event, alive, &destroyed, &result);
  };
  if (event.sender == this) {
    if (!run(code_events_)) return;
    if (result && !run(xml_events_)) return;
  }
  if (!run(bubbled_events_)) return;
  if (result && !run(xml_bubbled_events_)) return;
  if (result) HandleEvent(event);
}

void Box::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // The layout is asked first, so an attribute it accepts does not reach the control.
  if (layout_->SetAttribute(name, value)) return;
  if (name == L"mousechild") {
    mouse_child_ = (value == L"true");
    return;
  }
  Control::SetAttribute(name, value);
}

void Box::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  Control::Paint(dc, update_rect);
  for (Control* child : items_) {
    if (child->IsVisible()) child->PaintWithAlpha(dc, update_rect);
  }
}

void Box::LoadBkImageAsync() {
  Control::LoadBkImageAsync();
  for (Control* child : items_) child->LoadBkImageAsync();
}

void Box::UnloadBkImage() {
  Control::UnloadBkImage();
  for (Control* child : items_) child->UnloadBkImage();
}

Control* Box::GetItemAt(size_t index) const {
  if (index >= items_.size()) return nullptr;
  return items_[index];
}

int Box::GetItemIndex(Control* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The index counts positions after the control has been taken out. With A, B, C, D, moving A to 2
// gives B, C, A, D, and moving it to 3 puts it last.
bool Box::SetItemIndex(Control* control, size_t index) {
  if (items_.empty() || index >= items_.size()) return false;
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  Arrange();
  items_.erase(it);
  items_.insert(items_.begin() + std::min(index, items_.size()), control);
  return true;
}

bool Box::Add(Control* control) {
  if (!control) return false;
  // Without a window there is nothing to register with yet; SetWindowAndParent hands the child its
  // window and parent later.
  if (window_) window_->RegisterControlTree(control, this);
  // A hidden box gets its marks too: it is laid out when it shows.
  if (!IsVisible()) control->SetInternalVisible(false);
  Arrange();
  items_.push_back(control);
  return true;
}

bool Box::AddAt(Control* control, size_t index) {
  // An index equal to the number of children is allowed and appends.
  if (!control || index > items_.size()) return false;
  if (window_) window_->RegisterControlTree(control, this);
  // A hidden box gets its marks too: it is laid out when it shows.
  if (!IsVisible()) control->SetInternalVisible(false);
  Arrange();
  items_.insert(items_.begin() + index, control);
  return true;
}

bool Box::Remove(Control* control) {
  if (!control) return false;
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  // A list repaints only what changes: the row's place among them.
  control->Invalidate();
  Arrange();
  items_.erase(it);
  // With auto_destroy_ off the caller keeps the control. Otherwise it is deleted, either later by
  // the window or at once, and then the caller's pointer is dead on return.
  if (auto_destroy_) {
    if (delayed_destroy_ && window_) {
      window_->DeleteControlLater(control);
    } else {
      delete control;
    }
  }
  return true;
}

bool Box::RemoveAt(size_t index) {
  Control* control = GetItemAt(index);
  return control ? Remove(control) : false;
}

void Box::RemoveAll() {
  Invalidate();
  std::vector<Control*> children;
  // The list is emptied before any child is deleted, so code reached from a destructor finds no
  // half-deleted children in it.
  children.swap(items_);
  if (auto_destroy_) {
    for (Control* child : children) {
      if (delayed_destroy_ && window_) {
        window_->DeleteControlLater(child);
      } else {
        delete child;
      }
    }
  }
  Arrange();
}

void Box::ResetLayout(Layout* layout) {
  // The box owns the new layout, and the old one is destroyed here.
  layout_.reset(layout);
  if (layout_) layout_->SetOwner(this);
}

// With five children of which only number 3 is selectable, a backward search from 1 tries 1 and 0,
// then starts over at 0 and goes up to 3. An index of 9 is first brought down to 4.
int Box::FindSelectable(int index, bool forward) const {
  auto selectable = [this](int i) {
    Control* control = GetItemAt(static_cast<size_t>(i));
    return control && control->IsVisible() && control->IsEnabled() &&
           dynamic_cast<ListContainerElement*>(control) != nullptr;
  };
  const int count = GetCount();
  if (count == 0) return -1;
  index = std::min(std::max(index, 0), count - 1);
  if (!forward) {
    for (int i = index; i >= 0; --i) {
      if (selectable(i)) return i;
    }
    index = 0;
  }
  for (int i = index; i < count; ++i) {
    if (selectable(i)) return i;
  }
  return -1;
}

void Box::AttachBubbledEvent(EventType type, const EventCallback& callback) {
  bubbled_events_[type].push_back(callback);
}

void Box::AttachXmlBubbledEvent(EventType type, const EventCallback& callback) {
  xml_bubbled_events_[type].push_back(callback);
}

void ChildBox::Init() {
  if (xml_file_.empty()) return;
  Control* built = GlobalResources::CreateBoxFromCachedXml(xml_file_);
  // The cast gives null both when nothing was built and when the root is not a box; deleting a
  // null pointer does nothing.
  if (Box* box = dynamic_cast<Box*>(built)) {
    Add(box);
  } else {
    delete built;
    RemoveAll();
  }
}

void ChildBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"xmlfile") {
    // Only the path is kept. Init builds from it, so the attribute has to be set before Init runs.
    xml_file_ = value;
    return;
  }
  Box::SetAttribute(name, value);
}

}  // namespace ui
