/*
 * Keeps one selected row in a scrolling list and each row's stored index equal to its place in
 * items_. A row asked to become selected passes its index to its list, whose SelectItem clears the
 * old row, marks the new one, scrolls it into view and raises the select event. Keys, and the
 * wheel when scroll_select_ is set, take the same path. Because rows are selected by index,
 * adding, removing or moving one renumbers the rows it shifts and corrects current_selection_.
 */
#include "ui/box/list_box.h"

#include <algorithm>

#include "ui/control/scroll_bar.h"
#include "ui/core/window.h"

namespace ui {

namespace {

const UINT kListItemTextStyle =
    kTextStyleSingleLine | kTextStyleVCenter | kTextStyleEndEllipsis | kTextStyleNoClip;

}  // namespace

ListBox::ListBox(Layout* layout) : ScrollableBox(layout) {}

// One body for both bases: IListOwner declares the method pure virtual as well.
void ListBox::DispatchEvent(EventArgs& event) { Box::DispatchEvent(event); }

bool ListBox::GetVerticalListScrollPos(POINT* offset) const {
  if (!vertical_bar_ || vertical_bar_->GetScrollRange() == 0) return false;
  SIZE pos = GetScrollPos();
  offset->x = pos.cx;
  offset->y = pos.cy;
  return true;
}

bool ListBox::Add(Control* control) {
  if (auto* item = dynamic_cast<ListContainerElement*>(control)) {
    item->SetOwner(this);
    item->SetIndex(GetCount());
  }
  return ScrollableBox::Add(control);
}

bool ListBox::AddAt(Control* control, size_t index) {
  if (!ScrollableBox::AddAt(control, index)) return false;
  if (auto* item = dynamic_cast<ListContainerElement*>(control)) {
    item->SetOwner(this);
    item->SetIndex(static_cast<int>(index));
  }
  for (size_t i = index + 1; i < items_.size(); ++i) {
    if (auto* item = dynamic_cast<ListContainerElement*>(items_[i])) {
      item->SetIndex(static_cast<int>(i));
    }
  }
  // A row inserted at or before the selected one pushes it down: selection 3 becomes 4 after an
  // insert at 3 or at 1. With nothing selected, -1 stays as it is.
  if (current_selection_ >= static_cast<int>(index)) ++current_selection_;
  return true;
}

bool ListBox::Remove(Control* control) {
  int index = GetItemIndex(control);
  if (index == -1) return false;
  return RemoveAt(static_cast<size_t>(index));
}

bool ListBox::RemoveAt(size_t index) {
  Control* control = GetItemAt(index);
  if (!control || !ScrollableBox::Remove(control)) return false;
  for (size_t i = index; i < items_.size(); ++i) {
    if (auto* item = dynamic_cast<ListContainerElement*>(items_[i])) {
      item->SetIndex(static_cast<int>(i));
    }
  }
  const int removed = static_cast<int>(index);
  if (removed == current_selection_) {
    // Cleared first: the next row already stands at this index, and SelectItem would take it for
    // the old selection. A select event raised here therefore gives -1 as the previous index.
    current_selection_ = -1;
    SelectItem(FindSelectable(removed, false), false, true);
  } else if (removed < current_selection_) {
    --current_selection_;
  }
  return true;
}

void ListBox::RemoveAll() {
  current_selection_ = -1;
  ScrollableBox::RemoveAll();
}

bool ListBox::SetItemIndex(Control* control, size_t index) {
  int old_index = GetItemIndex(control);
  if (old_index == -1) return false;
  if (old_index == static_cast<int>(index)) return true;
  // Kept as a pointer, since its index can change even when another row is the one moved.
  Control* selected = current_selection_ >= 0 ? GetItemAt(current_selection_) : nullptr;
  if (!ScrollableBox::SetItemIndex(control, index)) return false;
  size_t first = std::min<size_t>(old_index, index);
  size_t last = std::max<size_t>(old_index, index);
  // Only the rows between the two places shift: a move from 5 to 2 renumbers rows 2 to 5.
  for (size_t i = first; i <= last && i < items_.size(); ++i) {
    if (auto* item = dynamic_cast<ListContainerElement*>(items_[i])) {
      item->SetIndex(static_cast<int>(i));
    }
  }
  if (selected) current_selection_ = GetItemIndex(selected);
  return true;
}

// The old row is unselected before the new one is checked. An index that is negative, or whose row
// is hidden, disabled or no ListContainerElement, thus returns false and leaves nothing selected.
bool ListBox::SelectItem(int index, bool take_focus, bool send_event) {
  const int previous = current_selection_;
  if (current_selection_ >= 0) {
    if (auto* item = dynamic_cast<ListContainerElement*>(GetItemAt(current_selection_))) {
      // The base version is named because the row's own override ignores false; further down, with
      // true, that override would call SelectItem again without end.
      item->OptionTemplate<Box>::Selected(false, send_event);
    }
  }
  current_selection_ = -1;
  if (index < 0) return false;
  Control* control = GetItemAt(static_cast<size_t>(index));
  if (!control || !control->IsVisible() || !control->IsEnabled()) return false;
  auto* item = dynamic_cast<ListContainerElement*>(control);
  if (!item) return false;
  current_selection_ = index;
  // Select handlers may destroy the item or the whole list.
  std::weak_ptr<vbase::WeakFlag> alive = GetWeakFlag();
  std::weak_ptr<vbase::WeakFlag> item_alive = item->GetWeakFlag();
  item->OptionTemplate<Box>::Selected(true, send_event);
  if (alive.expired()) return true;
  if (!item_alive.expired()) {
    EnsureVisible(item->GetPos(true));
    if (take_focus) item->SetFocus();
  }
  if (send_event && window_) {
    window_->SendNotify(this, kEventSelect, static_cast<WPARAM>(index),
                        static_cast<LPARAM>(previous));
  }
  return true;
}

// Takes rc in content coordinates and subtracts the scroll position to compare it with the view.
// With a view from 0 to 100 at scroll 0, a row from 130 to 150 gives dy 50. A row that sticks out
// at both top and bottom is aligned by its bottom edge, since the later test wins.
void ListBox::EnsureVisible(const RECT& rc) {
  const SIZE pos = GetScrollPos();
  RECT r = rc;
  ::OffsetRect(&r, -pos.cx, -pos.cy);
  RECT view = GetPaddingPos();
  if (horizontal_bar_ && horizontal_bar_->IsVisible()) view.bottom -= horizontal_bar_->GetFixedHeight();
  if (r.left >= view.left && r.right <= view.right && r.top >= view.top && r.bottom <= view.bottom) {
    // A list inside a list item makes its outer list follow.
    if (auto* outer_item = dynamic_cast<ListContainerElement*>(parent_)) {
      if (outer_item->GetOwner()) outer_item->GetOwner()->EnsureVisible(r);
    }
    return;
  }
  int dx = 0;
  if (r.left < view.left) dx = r.left - view.left;
  if (r.right > view.right) dx = r.right - view.right;
  int dy = 0;
  if (r.top < view.top) dy = r.top - view.top;
  if (r.bottom > view.bottom) dy = r.bottom - view.bottom;
  SetScrollPos(SIZE{pos.cx + dx, pos.cy + dy});
}

void ListBox::StopScroll() { StopLineScroll(); }

bool ListBox::ButtonDown(EventArgs& event) {
  bool result = false;
  if (IsEnabled()) {
    state_ = kControlStatePushed;
    mouse_pressed_ = true;
    Invalidate();
    result = true;
  }
  // Done for a disabled list too: a press ends a line scroll still under way.
  StopScroll();
  return result;
}

void ListBox::HandleEvent(EventArgs& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    if (parent_) {
      parent_->DispatchEvent(event);
    } else {
      ScrollableBox::HandleEvent(event);
    }
    return;
  }
  switch (event.type) {
    // Arrows, Home and End move the selection here, before ScrollableBox could use them to scroll;
    // Page Up and Page Down still reach it.
    case kEventKeyDown:
      switch (event.key_char) {
        case VK_HOME: SelectItem(FindSelectable(0, false), true, true); return;
        case VK_END: SelectItem(FindSelectable(GetCount() - 1, true), true, true); return;
        case VK_UP: SelectItem(FindSelectable(current_selection_ - 1, false), true, true); return;
        case VK_DOWN: SelectItem(FindSelectable(current_selection_ + 1, true), true, true); return;
        default: break;
      }
      break;
    case kEventMouseButtonDown:
    case kEventMouseButtonUp:
      return;
    case kEventMouseScrollWheel:
      if (scroll_select_) {
        if (static_cast<int>(event.wparam) > 0) {
          SelectItem(FindSelectable(current_selection_ - 1, false), true, true);
        } else {
          SelectItem(FindSelectable(current_selection_ + 1, true), true, true);
        }
        return;
      }
      break;
    default:
      break;
  }
  ScrollableBox::HandleEvent(event);
}

void ListBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"scrollselect") {
    scroll_select_ = value == L"true";
    return;
  }
  ScrollableBox::SetAttribute(name, value);
}

bool ListBox::ScrollItemToTopByName(const std::wstring& name) {
  for (Control* child : items_) {
    if (child->GetName() != name) continue;
    if (GetScrollRange().cy == 0) return false;
    RECT padding = layout_->GetPadding();
    // The scroll position that puts the row at the top of the view: list top 10, padding 5 and row
    // top 215 give 200. SetScrollPos cuts it to the range, so a row near the end may stay lower.
    int distance = child->GetPos(true).top - (rect_.top + padding.top);
    if (distance < 0) return false;
    SetScrollPos(SIZE{GetScrollPos().cx, distance});
    return true;
  }
  return false;
}

Control* ListBox::GetTopItem() {
  RECT padding = layout_->GetPadding();
  const int top = rect_.top + padding.top + GetScrollPos().cy;
  for (Control* child : items_) {
    // Floating children do not scroll with the content, so they cannot tell where the view stands
    // in it.
    if (!child->IsVisible() || child->IsFloat()) continue;
    if (child->GetPos(true).bottom >= top) return child;
  }
  return nullptr;
}

ListContainerElement::ListContainerElement() { text_style_ = kListItemTextStyle; }

void ListContainerElement::SetFadeVisible(bool visible) {
  OptionTemplate<Box>::SetFadeVisible(visible);
  if (!IsVisible() && selected_) {
    selected_ = false;
    if (owner_) owner_->SelectItem(-1, false, true);
  }
}

// Acts only on true; a row is unselected by its list's SelectItem. index_ must be current, since
// the list finds the row by it alone.
void ListContainerElement::Selected(bool selected, bool send_event) {
  if (IsEnabled() && selected && owner_) owner_->SelectItem(index_, false, send_event);
}

void ListContainerElement::InvokeDoubleClickEvent() {
  if (window_) SendEvent(kEventMouseDoubleClick);
}

void ListContainerElement::HandleEvent(EventArgs& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    if (owner_) {
      owner_->DispatchEvent(event);
    } else {
      Control::HandleEvent(event);
    }
    return;
  }
  if (event.type == kEventInternalDoubleClick) {
    if (IsActivatable()) InvokeDoubleClickEvent();
    return;
  }
  if (event.type == kEventKeyDown && event.key_char == VK_RETURN && IsEnabled()) {
    if (IsActivatable() && window_) window_->SendNotify(this, kEventReturn);
    return;
  }
  if (event.type == kEventInternalMenu && IsEnabled()) {
    // Both the selection and the menu event run handlers that may destroy the row, so the flag is
    // checked after each. Selecting first lets a menu handler find this row as the current one.
    std::weak_ptr<vbase::WeakFlag> alive = GetWeakFlag();
    Selected(true, true);
    if (alive.expired()) return;
    if (window_) window_->SendNotify(this, kEventMouseMenu);
    if (alive.expired()) return;
    Invalidate();
    return;
  }
  OptionTemplate<Box>::HandleEvent(event);
}

}  // namespace ui
