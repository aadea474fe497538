/*
 * Tracks one current page by index and hides the others through zero alpha and disabled input,
 * plus the visibility flag when pages do not slide. Adding or removing pages adjusts the stored
 * index so that it follows the same page. SelectItem records the new index, shows or hides the
 * pages, then reports both indices if there is a window. In a slide, the outgoing page is hidden
 * only by its animation's completion callback.
 */
#include "ui/box/tab_box.h"

#include <cwchar>

namespace ui {

namespace {

const double kSlideSpeedUpFactor = 0.015;

void SetPageInput(Control* page, bool on) {
  page->SetMouseEnabled(on);
  if (Box* box = dynamic_cast<Box*>(page)) box->SetMouseChildEnabled(on);
}

}  // namespace

void TabBox::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selectedid") {
    // Pages must already be added, since SelectItem refuses an index beyond the current count;
    // text without a leading number parses as 0.
    SelectItem(static_cast<int>(wcstol(value.c_str(), nullptr, 10)));
  } else if (name == L"fadeswitch") {
    fade_switch_ = value == L"true";
  } else {
    Box::SetAttribute(name, value);
  }
}

void TabBox::PutAway(Control* page) {
  // When pages slide, the visibility flag is left alone, because SelectItem then brings a page
  // back through ShowTabItem, which restores only input and alpha.
  if (!fade_switch_) page->SetFadeVisible(false);
  SetPageInput(page, false);
  page->SetAlpha(0);
  page->Invalidate();
}

bool TabBox::Add(Control* page) {
  if (!Box::Add(page)) return false;
  if (current_ == -1 && page->IsVisible()) {
    current_ = GetCount() - 1;
  } else {
    PutAway(page);
  }
  return true;
}

bool TabBox::AddAt(Control* page, size_t index) {
  if (!Box::AddAt(page, index)) return false;
  if (current_ == -1 && page->IsVisible()) {
    current_ = static_cast<int>(index);
  } else {
    PutAway(page);
    // An insert at or before the current page pushes it up: with page 1 current, inserting at 1
    // makes it 2.
    if (static_cast<int>(index) <= current_) ++current_;
  }
  return true;
}

bool TabBox::Remove(Control* page) {
  if (!page) return false;
  const int index = GetItemIndex(page);
  if (!Box::Remove(page)) return false;
  if (index == current_) {
    if (GetCount() == 0) {
      current_ = -1;
    } else {
      current_ = 0;
      Control* first = GetItemAt(0);
      if (!fade_switch_) first->SetFadeVisible(true);
      ShowTabItem(0);
    }
    ArrangeAncestor();
  } else if (index < current_) {
    --current_;
  }
  return true;
}

void TabBox::RemoveAll() {
  current_ = -1;
  Box::RemoveAll();
  ArrangeAncestor();
}

void TabBox::ShowTabItem(int index) {
  Control* page = GetItemAt(static_cast<size_t>(index));
  if (!page) return;
  SetPageInput(page, true);
  page->SetAlpha(255);
  page->Invalidate();
}

void TabBox::HideTabItem(int index) {
  Control* page = GetItemAt(static_cast<size_t>(index));
  if (!page) return;
  SetPageInput(page, false);
  page->SetAlpha(0);
  page->Invalidate();
}

void TabBox::SlidePage(Control* page, int start, int end, bool hide_when_done, int index) {
  AnimationPlayer* player = page->GetAnimationManager().SetFadeInOutX(true, true);
  if (!player) return;
  player->SetStartValue(start);
  player->SetEndValue(end);
  player->SetSpeedUpFactor(kSlideSpeedUpFactor);
  player->SetSpeedUpRatio(0.3);
  player->SetSlowDownRatio(0.7);
  player->SetTotalMillSeconds(-1);
  if (hide_when_done) {
    player->SetCompleteCallback(ToWeakCallback([this, index]() { HideTabItem(index); }));
  } else {
    // Clears a hide callback left from an earlier slide out, which would otherwise hide this page
    // once it has slid in.
    player->SetCompleteCallback(CompleteCallback());
  }
  player->StartFromBeginning();
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  const int old = current_;
  if (index == old) return true;
  current_ = index;
  const int width = rect_.right - rect_.left;
  for (int i = 0; i < GetCount(); ++i) {
    Control* page = GetItemAt(static_cast<size_t>(i));
    if (i == index) {
      ShowTabItem(i);
      if (fade_switch_) {
        // With width 400, going from page 2 to 0 runs this page from 400 to 0 and the old one from
        // 0 to -400, so both shift equally.
        SlidePage(page, index < old ? width : -width, 0, false, i);
      } else {
        page->SetFadeVisible(true);
      }
    } else if (i == old) {
      if (fade_switch_) {
        SlidePage(page, 0, index < old ? -width : width, true, i);
      } else {
        HideTabItem(i);
        page->SetFadeVisible(false);
      }
    } else {
      HideTabItem(i);
      if (!fade_switch_) page->SetFadeVisible(false);
    }
  }
  if (window_) SendEvent(kEventSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

}  // namespace ui
