/*
 * Implements a drop-down selector whose list box belongs to the combo but is hosted by a pop-up
 * while open. Activate creates the pop-up, Init places it, and WM_CREATE hangs the list into a
 * control tree run by the inner window. Losing the focus copies the selection to the combo, takes
 * the list out of that tree and posts WM_CLOSE; choosing an entry posts the same focus message.
 * The final message clears the combo's pointer and deletes the pop-up.
 */
#include "ui/control/combo.h"

#include <algorithm>
#include <cwchar>

#include "ui/control/scroll_bar.h"

namespace ui {

namespace {

const UINT kComboTextStyle = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

}  // namespace

void ComboInnerWindow::AttachNativeWindow(HWND hwnd, bool layered) {
  hwnd_ = hwnd;
  paint_dc_ = ::GetDC(hwnd);
  layered_ = layered;
}

void CComboWnd::Init(Combo* owner) {
  // The owner must be set before Create, because WM_CREATE arrives inside that call and
  // HandleMessage needs it.
  owner_ = owner;
  old_selection_ = owner->GetCurSel();

  RECT combo = owner->GetPos(true);
  POINT offset = owner->GetScrollOffset();
  ::OffsetRect(&combo, -offset.x, -offset.y);

  RECT drop = combo;
  drop.top = combo.bottom + 1;
  if (owner->drop_width_ > 0) drop.right = drop.left + owner->drop_width_;
  SIZE available = {drop.right - drop.left, owner->drop_height_};
  int height = 0;
  ListBox* list = owner->list_;
  for (int i = 0; i < list->GetCount(); ++i) {
    Control* entry = list->GetItemAt(static_cast<size_t>(i));
    if (!entry->IsVisible()) continue;
    height += entry->EstimateSize(available).cy;
  }
  // The extra 2 matches the one-pixel padding above and below that the Combo constructor sets.
  // Three visible entries of 30 give 92; ten give 302, cut to the default limit of 150.
  height = std::min(height + 2, owner->drop_height_);
  drop.bottom = drop.top + height;

  HWND combo_window = owner->GetWindow() ? owner->GetWindow()->GetHWND() : nullptr;
  ::MapWindowPoints(combo_window, HWND_DESKTOP, reinterpret_cast<POINT*>(&drop), 2);
  // The work area of the monitor the combo is on.
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(combo_window, MONITOR_DEFAULTTOPRIMARY), &info);
  if (drop.bottom > info.rcWork.bottom) {
    // Too low for the work area, so the rectangle is rebuilt above the combo. By now drop is in
    // screen coordinates; just its width is reused, and the new rectangle is mapped again.
    drop = RECT{combo.left, combo.top - height, drop.right - drop.left + combo.left, combo.top};
    ::MapWindowPoints(combo_window, HWND_DESKTOP, reinterpret_cast<POINT*>(&drop), 2);
  }

  Create(combo_window, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, true, drop);
  // Keeps the top-level window's caption drawn as active although the pop-up takes the focus.
  HWND top = hwnd_;
  while (HWND parent = ::GetParent(top)) top = parent;
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
}

LRESULT CComboWnd::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!owner_) return CallWindowProc(message, wparam, lparam);
  if (message == WM_CREATE) {
    inner_.AttachNativeWindow(hwnd_, IsLayeredWindow());
    root_box_ = new Box(new Layout());
    // The combo owns the list, so the root box must not delete it.
    root_box_->SetAutoDestroy(false);
    root_box_->Add(owner_->list_);
    inner_.AttachRoot(root_box_);
    if (owner_->GetWindow()) {
      inner_.SetWindowResourcePath(owner_->GetWindow()->GetWindowResourcePath());
    }
    closing_ = false;
    return 0;
  }
  if (message == WM_KILLFOCUS && reinterpret_cast<HWND>(wparam) != hwnd_ && !closing_) {
    // Set first so that a second focus loss cannot commit and release again. The close is posted,
    // so the window outlives this handler.
    closing_ = true;
    PostMessage(WM_CLOSE);
    int selection = owner_->list_->GetCurSel();
    if (selection >= 0) owner_->SetSelectedIndex(selection);
    ReleaseList();
  } else if (message == WM_CLOSE) {
    owner_->SetWindowAndParent(owner_->GetWindow(), owner_->GetParent(), false);
    owner_->PlaceAgain();
    owner_->SetFocus();
  }
  // Once closing starts the list has left the tree, so messages bypass the inner window.
  if (!closing_) {
    bool handled = false;
    LRESULT result = inner_.Route(message, wparam, lparam, handled);
    if (handled) return result;
  }
  return CallWindowProc(message, wparam, lparam);
}

// Does nothing when the list is not in the root box, so the focus handler and the combo's
// destructor may both call it.
void CComboWnd::ReleaseList() {
  if (!owner_ || !root_box_ || root_box_->GetItemIndex(owner_->list_) < 0) return;
  root_box_->Remove(owner_->list_);
  owner_->list_->SetWindowAndParent(nullptr, nullptr, false);
}

void CComboWnd::OnFinalMessage(HWND hwnd) {
  if (owner_) {
    owner_->drop_window_ = nullptr;
    owner_->Invalidate();
  }
  delete this;
}

Combo::Combo() : Box(new Layout()) {
  list_ = new ListBox(new VLayout());
  list_->GetLayout()->SetPadding(RECT{1, 1, 1, 1});
  list_->SetBkColor(L"bk_wnd_lightcolor");
  list_->SetBorderColor(L"combobox_border");
  list_->SetBorderSize(1);
  // Removing an entry must not delete it: Remove, RemoveAt and RemoveAll pass it to DeleteEntry
  // themselves.
  list_->SetAutoDestroy(false);
  list_->EnableScrollBar(true, false);
  list_->ApplyAttributeList(drop_box_attributes_);
  list_->AttachEvent(kEventSelect,
                     vbase::BindWeakMember(&Combo::OnSelectItem, this, std::placeholders::_1));
}

Combo::~Combo() {
  drop_box_attributes_.clear();
  if (drop_window_) {
    // The drop-down must not reach back to a combo that is gone.
    drop_window_->ReleaseList();
    // Cleared after ReleaseList, which needs it, and before DestroyWindow, whose messages would
    // otherwise reach the combo.
    drop_window_->owner_ = nullptr;
    ::DestroyWindow(drop_window_->GetHWND());
  }
  // The entries belong to the combo: the list deletes them with itself.
  list_->SetAutoDestroy(true);
  list_->SetDelayedDestroy(false);
  delete list_;
  list_ = nullptr;
}

// Leaves the deletion to the window when there is one, since the entry may still be handling the
// event that led to its removal.
void Combo::DeleteEntry(Control* entry) {
  if (window_) {
    window_->DeleteControlLater(entry);
  } else {
    delete entry;
  }
}

void Combo::Activate() {
  if (!IsActivatable() || drop_window_) return;
  drop_window_ = new CComboWnd();
  drop_window_->Init(this);
  if (window_) window_->SendNotify(this, kEventClick);
  Invalidate();
}

void Combo::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"dropbox") {
    drop_box_attributes_ = value;
    list_->ApplyAttributeList(value);
  } else if (name == L"vscrollbar") {
    // The list always has its vertical bar.
  } else if (name == L"dropboxsize") {
    // For "200,300" parsing stops at the comma and resumes behind it, giving width 200 and height
    // 300; "200" alone keeps the old height. A width of 0 makes the pop-up as wide as the combo.
    wchar_t* end = nullptr;
    drop_width_ = static_cast<int>(wcstol(value.c_str(), &end, 10));
    if (end && *end) drop_height_ = static_cast<int>(wcstol(end + 1, nullptr, 10));
  } else {
    Box::SetAttribute(name, value);
  }
}

int Combo::GetCount() const { return list_->GetCount(); }

bool Combo::Add(Control* control) {
  list_->Add(control);
  current_selection_ = list_->GetCurSel();
  return true;
}

bool Combo::Remove(Control* control) {
  bool removed = list_->Remove(control);
  current_selection_ = list_->GetCurSel();
  if (removed) DeleteEntry(control);
  return removed;
}

bool Combo::RemoveAt(size_t index) {
  Control* entry = list_->GetItemAt(index);
  bool removed = list_->RemoveAt(index);
  current_selection_ = list_->GetCurSel();
  if (removed) DeleteEntry(entry);
  return removed;
}

void Combo::RemoveAll() {
  std::vector<Control*> entries;
  for (int i = 0; i < list_->GetCount(); ++i) {
    entries.push_back(list_->GetItemAt(static_cast<size_t>(i)));
  }
  list_->RemoveAll();
  current_selection_ = -1;
  for (Control* entry : entries) DeleteEntry(entry);
}

std::wstring Combo::GetText() const {
  if (current_selection_ < 0) return std::wstring();
  auto* item = dynamic_cast<ListContainerElement*>(list_->GetItemAt(current_selection_));
  return item ? item->GetText() : std::wstring();
}

bool Combo::SetSelectedIndex(int index) {
  if (index >= list_->GetCount()) return false;
  // A negative index is accepted and means no selection; no event is sent.
  current_selection_ = index;
  return true;
}

bool Combo::OnSelectItem(EventArgs* event) {
  // Posted rather than sent, so the pop-up closes after this event has been handled.
  if (drop_window_) drop_window_->PostMessage(WM_KILLFOCUS);
  current_selection_ = list_->GetCurSel();
  if (window_) {
    window_->SendNotify(this, kEventSelect, static_cast<WPARAM>(current_selection_),
                        static_cast<LPARAM>(-1));
  }
  return true;
}

void Combo::PaintText(HDC dc) {
  if (current_selection_ < 0) return;
  auto* item = dynamic_cast<ListContainerElement*>(list_->GetItemAt(current_selection_));
  if (!item) return;
  // The closed combo takes padding, font and normal text colour from the selected entry.
  RECT padding = item->GetTextPadding();
  RECT rc = {rect_.left + padding.left, rect_.top + padding.top, rect_.right - padding.right,
             rect_.bottom - padding.bottom};
  std::wstring text = GetText();
  if (text.empty() || !item->GetOwner()) return;
  // An unknown colour name resolves to 0, which draws nothing.
  DWORD color = GlobalResources::GetTextColorValue(item->GetStateTextColor(kControlStateNormal));
  RenderHelper::DrawText(dc, rc, text, color, item->GetFont(), kComboTextStyle, 255);
}

}  // namespace ui
