// The session window as a drop target and as the start of a box drag: a
// session box dragged from any session window is accepted as a move and,
// when dropped, recorded for the session manager, which moves the box here.
// A box drag starts when a tab (or the header of a window's only box) is
// pressed and the mouse moves more than 5 pixels. The window's side of a
// box leaving or joining it is here too.
#include "gui/session/session_form.h"

#include <shlguid.h>

#include <cstdlib>

#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_manager.h"
#include "gui/session/taskbar/taskbar_tab_item.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/core/event_args.h"

namespace vel_comp {

namespace {

const int kDragThreshold = 5;
const int kDragImageSize = 300;
// The cursor holds the picture at the middle of its top edge.
const int kDragGrabX = kDragImageSize / 2;
const int kDragGrabY = 0;

// True from the manager's OnBeforeDragSessionBox, which sets the dragged box, until
// OnAfterDragSessionBox clears it. The drop-target methods use it to tell a box drag from foreign
// data without looking into the data object.
bool BoxDragRunning() {
  SessionManager* manager = SessionManager::GetInstance();
  return manager->IsMergeMode() && manager->dragged_box() != nullptr;
}

}  // namespace

// Returns false when already registered as well as on failure. RegisterDragDrop needs a thread
// that has called OleInitialize.
bool SessionForm::InitDragDrop() {
  if (drop_registered_) return false;
  // The helper only draws the shell's drag images; without it the window
  // still takes session boxes.
  if (FAILED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                reinterpret_cast<void**>(&drop_helper_)))) {
    drop_helper_ = nullptr;
    VLOG_ERR(L"SessionForm::InitDragDrop Create CLSID_DragDropHelper faild");
  }
  if (FAILED(::RegisterDragDrop(GetHWND(), this))) {
    VLOG_ERR(L"SessionForm::InitDragDrop RegisterDragDrop faild");
    return false;
  }
  drop_registered_ = true;
  VLOG_APP(L"SessionForm::InitDragDrop succeed");
  return true;
}

// Copes with a half-finished InitDragDrop, because the registration and the helper are undone
// separately, and a second call finds nothing left to do. The handle must still name the window
// that was registered.
void SessionForm::UninitDragDrop(HWND hwnd) {
  if (drop_registered_) ::RevokeDragDrop(hwnd);
  drop_registered_ = false;
  if (drop_helper_) drop_helper_->Release();
  drop_helper_ = nullptr;
}

HRESULT SessionForm::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDropTarget) {
    *object = static_cast<IDropTarget*>(this);
    // The caller receives a counted reference, as COM requires of every successful QueryInterface.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SessionForm::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&drop_refs_)); }

ULONG SessionForm::Release() {
  // The window, not its references, decides when it goes.
  const LONG refs = ::InterlockedDecrement(&drop_refs_);
  // ULONG is unsigned, so a count of -1 would otherwise be reported as 4294967295.
  return refs > 0 ? static_cast<ULONG>(refs) : 0;
}

// OLE passes the allowed effects in through |effect| and reads the chosen one back from it. A
// running box drag is checked first, so the active box is not told about it.
HRESULT SessionForm::DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (BoxDragRunning()) {
    VLOG_APP(L"SessionForm::Drop receive a SessionBox");
    *effect = DROPEFFECT_MOVE;
  } else if (active_box_) {
    // Files, text and rich content belong to the active box's input.
    active_box_->OnDragEnter(data, key_state, point.x, point.y, *effect);
  } else {
    *effect = DROPEFFECT_NONE;
  }
  POINT pt = {point.x, point.y};
  // Called after the choice above, because the helper is given the final effect.
  if (drop_helper_) drop_helper_->DragEnter(GetHWND(), data, &pt, *effect);
  return S_OK;
}

HRESULT SessionForm::DragOver(DWORD key_state, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // DragOver receives no data object, so the kind of drag has to come from the manager's state
  // again.
  if (BoxDragRunning()) {
    *effect = DROPEFFECT_MOVE;
  } else if (active_box_) {
    active_box_->OnDragOver(key_state, *effect, point.x, point.y);
  } else {
    *effect = DROPEFFECT_NONE;
  }
  POINT pt = {point.x, point.y};
  if (drop_helper_) drop_helper_->DragOver(&pt, *effect);
  return S_OK;
}

HRESULT SessionForm::DragLeave() {
  // Mirrors DragEnter: the active box hears of the end only for drags that are passed on to it,
  // not for a box drag.
  if (!BoxDragRunning() && active_box_) active_box_->OnDragLeave();
  if (drop_helper_) drop_helper_->DragLeave();
  return S_OK;
}

HRESULT SessionForm::Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (BoxDragRunning()) {
    VLOG_APP(L"SessionForm::Drop drop a SessionBox");
    *effect = DROPEFFECT_MOVE;
    // Only the target is recorded here; the box moves in the manager's OnAfterDragSessionBox, once
    // DoDragDrop has returned. Dropping on the box's own window records that window too, and the
    // manager then just shows the box again.
    SessionManager::GetInstance()->set_drop_form(this);
  } else if (active_box_ && active_box_->CheckDropEnable(point.x, point.y)) {
    // A file list goes to the box's file handling, anything else into its input.
    active_box_->OnDrop(data, key_state, point.x, point.y, *effect);
  } else {
    // OLE calls Drop instead of DragLeave, so a box that refuses the drop must be told here that
    // the drag is over.
    if (active_box_) active_box_->OnDragLeave();
    *effect = DROPEFFECT_NONE;
  }
  POINT pt = {point.x, point.y};
  if (drop_helper_) drop_helper_->Drop(data, &pt, *effect);
  return S_OK;
}

bool SessionForm::OnMergeItemEvent(ui::EventArgs* event) { return OnDragGesture(event, false); }

bool SessionForm::OnBoxHeaderEvent(ui::EventArgs* event) { return OnDragGesture(event, true); }

// A press stores the start point, and the first move far enough from it starts the drag. Every
// path returns true, so the result doesn't tell whether a drag began.
bool SessionForm::OnDragGesture(ui::EventArgs* event, bool header) {
  if (!event || !SessionManager::GetInstance()->IsMergeMode()) return true;
  // With several boxes the tabs are the handles; a header then does nothing.
  if (header && (!session_box_tab_ || session_box_tab_->GetCount() != 1)) return true;
  if (event->type == ui::kEventMouseButtonDown) {
    drag_point_ = event->mouse_point;
    drag_started_ = false;
    return true;
  }
  // GetKeyState is negative while the key is down, so a move without the left button is ignored.
  // drag_started_ keeps further moves of the same press from queueing a second drag.
  if (event->type != ui::kEventMouseMove || drag_started_ || ::GetKeyState(VK_LBUTTON) >= 0) return true;
  // The axes are tested separately: a move by (5, 5) is still a click, while (6, 0) starts a drag.
  if (std::abs(event->mouse_point.x - drag_point_.x) <= kDragThreshold &&
      std::abs(event->mouse_point.y - drag_point_.y) <= kDragThreshold)
    return true;
  if (!active_box_ || !session_box_tab_) return true;
  drag_started_ = true;
  HBITMAP picture = GenerateDragImage(session_box_tab_->GetPos(true));
  // The active box is what gets dragged, whichever control sent the event. Its id is kept rather
  // than its pointer, since the box may be closed before the posted task runs.
  const std::string session_id = active_box_->GetSessionId();
  // DoDragDrop runs its own message loop: start it after this handler.
  auto alive = GetWeakFlag();
  vbase::ThreadManager::PostTask(0, [this, alive, session_id, picture]() {
    // The flag is tested first, because FindSessionBox needs this window to be alive.
    SessionBox* box = alive.expired() ? nullptr : FindSessionBox(vbase::UTF8ToUTF16(session_id));
    // DoDragSessionBox deletes the picture only when it returns true. If it refuses, or the box or
    // window is gone, the picture still belongs to this task.
    if (!box || !SessionManager::GetInstance()->DoDragSessionBox(box, picture, kDragGrabX, kDragGrabY)) {
      if (picture) ::DeleteObject(picture);
    }
  });
  return true;
}

// Draws the part |rect| of the window's background bitmap, scaled, into a square picture that the
// caller must delete. The result may be null.
HBITMAP SessionForm::GenerateDragImage(const RECT& rect) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  void* bits = nullptr;
  HBITMAP picture = CreatePictureBitmap(kDragImageSize, kDragImageSize, &bits);
  HBITMAP window_bitmap = GetBackgroundBitmap();
  // With nothing to copy, the picture is returned undrawn; if creating it failed, this returns
  // null, and the drag goes on without a picture.
  if (!picture || !window_bitmap || width < 1 || height < 1) return picture;
  // The scaled copy is centred across and starts at the top edge. A target 200 wide covers x = 50
  // to 250, so the grab point (150, 0) lies at the middle of its top.
  const SIZE target = FitPictureSize(kDragImageSize, kDragImageSize, width, height);
  HDC source = ::CreateCompatibleDC(GetPaintDC());
  HDC dest = ::CreateCompatibleDC(GetPaintDC());
  // The previous objects are put back before the DCs are deleted, because a bitmap still selected
  // into a DC can't be freely used or deleted.
  HGDIOBJ old_source = ::SelectObject(source, window_bitmap);
  HGDIOBJ old_dest = ::SelectObject(dest, picture);
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dest, (kDragImageSize - target.cx) / 2, 0, target.cx, target.cy, source, rect.left, rect.top, width,
               height, blend);
  ::GdiFlush();
  ::SelectObject(dest, old_dest);
  ::SelectObject(source, old_source);
  ::DeleteDC(dest);
  ::DeleteDC(source);
  return picture;
}

// Hides the box but leaves it in its window, so that OnAfterDragSessionBox can undo everything if
// the box stays. A window with a single box is hidden as a whole.
void SessionForm::OnBeforeDragSessionBox(const std::wstring& session_id) {
  if (!session_box_tab_ || !merge_list_) return;
  if (session_box_tab_->GetCount() <= 1) {
    ::ShowWindow(GetHWND(), SW_HIDE);
    return;
  }
  SessionBox* box = FindSessionBox(session_id);
  MergeItem* item = FindMergeItem(session_id);
  if (!box || !item) return;
  const int index = merge_list_->GetItemIndex(item);
  box->SetFadeVisible(false);
  item->SetFadeVisible(false);
  // The tab before the dragged one takes over, or the one after it when the first is dragged:
  // index 2 gives 1, and index 0 gives 1.
  ui::Control* neighbour = merge_list_->GetItemAt(index > 0 ? index - 1 : 1);
  if (neighbour) {
    SelectMergeItemQuietly(neighbour->GetName());
    SetActiveSessionBox(neighbour->GetName());
  }
  dragged_out_id_ = session_id;
}

// Undoes OnBeforeDragSessionBox when |done| is false, meaning the box stays in this window.
void SessionForm::OnAfterDragSessionBox(bool done) {
  drag_started_ = false;
  if (done || !session_box_tab_) return;
  if (session_box_tab_->GetCount() <= 1) {
    ::ShowWindow(GetHWND(), SW_SHOWNORMAL);
    return;
  }
  const std::wstring id = dragged_out_id_;
  dragged_out_id_.clear();
  SessionBox* box = FindSessionBox(id);
  MergeItem* item = FindMergeItem(id);
  if (!box || !item) return;
  box->SetFadeVisible(true);
  item->SetFadeVisible(true);
  SelectMergeItemQuietly(id);
  SetActiveSessionBox(id);
}

// Takes the box out without destroying it, so that another window can attach it. On success the
// caller must find it a new window, since this one no longer holds it.
bool SessionForm::DetachSessionBox(SessionBox* box) {
  if (!box || !merge_list_ || !session_box_tab_) return false;
  const std::wstring id = vbase::UTF8ToUTF16(box->GetSessionId());
  MergeItem* item = FindMergeItem(id);
  if (!item) return false;
  merge_list_->Remove(item);
  UnregisterTaskbarTab(box);
  // With auto-destroy on, Remove would delete the box that is about to move. The former setting is
  // restored for later removals.
  const bool auto_destroy = session_box_tab_->IsAutoDestroy();
  session_box_tab_->SetAutoDestroy(false);
  const bool removed = session_box_tab_->Remove(box);
  session_box_tab_->SetAutoDestroy(auto_destroy);
  if (!removed) return false;
  if (dragged_out_id_ == id) dragged_out_id_.clear();
  if (active_box_ == box) active_box_ = nullptr;
  if (merge_list_->GetCount() == 1) ShowMergeList(false);
  // A window without boxes closes, so the caller must not count on it afterwards; the manager
  // takes its box count before detaching for this reason.
  if (merge_list_->GetCount() == 0) {
    Close(1);
    return true;
  }
  // Usually a neighbour became active when the drag began. This covers the case where the detached
  // box was still the active one.
  if (!active_box_) {
    if (ui::Control* first = merge_list_->GetItemAt(0)) {
      SelectMergeItemQuietly(first->GetName());
      SetActiveSessionBox(first->GetName());
    }
  }
  AdjustFormSize();
  return true;
}

// The counterpart of DetachSessionBox. It refuses a session that this window already holds, as
// tabs and boxes are looked up by session id.
bool SessionForm::AttachSessionBox(SessionBox* box) {
  if (!box || !merge_list_ || !session_box_tab_) return false;
  const std::wstring id = vbase::UTF8ToUTF16(box->GetSessionId());
  if (FindMergeItem(id) || FindSessionBox(id)) return false;
  AddMergeItem(box->GetSessionId(), box->IsTeam());
  // A box hidden for its drag is shown again in its new window.
  box->SetVisibleQuietly(true);
  // Fading may have left the box partly transparent; 255 is fully opaque.
  box->SetAlpha(255);
  session_box_tab_->Add(box);
  OnBoxAdded(box);
  return true;
}

// The tab item and the box must both be in place already, because the item count decides the
// layout and both are then selected by id.
void SessionForm::OnBoxAdded(SessionBox* box) {
  const std::wstring id = vbase::UTF8ToUTF16(box->GetSessionId());
  RegisterTaskbarTab(box);
  AttachBoxHeaderHandler(box);
  // The tab list appears with the second box; DetachSessionBox hides it again when one is left.
  if (merge_list_->GetCount() > 1) {
    ShowMergeList(true);
  } else {
    active_box_ = box;
  }
  SelectMergeItemQuietly(id);
  SetActiveSessionBox(id);
  AdjustFormSize();
}

void SessionForm::AttachBoxHeaderHandler(SessionBox* box) {
  ui::Control* header = FindSubControl(box, L"btn_header");
  if (!header) return;
  // A box moved in from another window drops that window's handler.
  header->DetachEvent(ui::kEventAll);
  header->AttachEvent(ui::kEventAll, vbase::BindWeakMember(&SessionForm::OnBoxHeaderEvent, this, std::placeholders::_1));
}

void SessionForm::RegisterTaskbarTab(SessionBox* box) {
  if (box->taskbar_item() && taskbar_manager_.HasTaskbarList()) taskbar_manager_.RegisterTab(*box->taskbar_item());
}

// Must run before the box joins another window, which registers the same taskbar item with its own
// manager.
void SessionForm::UnregisterTaskbarTab(SessionBox* box) {
  if (box->taskbar_item()) taskbar_manager_.UnregisterTab(*box->taskbar_item());
}

void SessionForm::ShowMergeList(bool show) {
  if (merge_list_) merge_list_->SetFadeVisible(show);
}

}  // namespace vel_comp
