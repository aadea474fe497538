// Dragging a session box out of its window: the drag loop and what happens
// where the box was dropped (another session window takes it; the desktop
// gets a new window for it when its window holds others; its own window
// shows it again).
#include "gui/session/session_manager.h"

#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/util/unicode_conversion.h"
#include "gui/session/drag_form.h"
#include "gui/session/dragdrop/sdk_data_object.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"

namespace vel_comp {

namespace {

// Where a box dropped on the desktop opens its new window: the window's
// top-left corner lies this far left of and above the cursor.
const POINT kNewWindowOffset = {100, 20};

}  // namespace

bool SessionManager::DoDragSessionBox(SessionBox* box, HBITMAP picture, int grab_x, int grab_y) {
  if (!merge_mode_ || !box) return false;
  IDataObject* data = CreateDragDataObject(picture, grab_x, grab_y);
  if (!data) return false;
  auto* source = new SdkDropSource(::LoadCursorW(nullptr, IDC_ARROW));
  OnBeforeDragSessionBox(box, picture, grab_x, grab_y);
  DWORD effect = DROPEFFECT_NONE;
  ::DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  OnAfterDragSessionBox();
  if (picture) ::DeleteObject(picture);
  source->Release();
  data->Release();
  return true;
}

IDataObject* SessionManager::CreateDragDataObject(HBITMAP picture, int grab_x, int grab_y) {
  auto* data = new SdkDataObject();
  FORMATETC format = {};
  STGMEDIUM medium = {};
  format.dwAspect = DVASPECT_CONTENT;
  format.lindex = -1;
  if (own_drag_window_) {
    // The drag carries nothing: the target recognises a box drag from the
    // manager's state alone.
    format.cfFormat = CF_HDROP;
    format.tymed = TYMED_NULL;
    medium.tymed = TYMED_NULL;
    data->SetData(&format, &medium, TRUE);
    return data;
  }
  if (!picture) return data;
  format.cfFormat = CF_BITMAP;
  format.tymed = TYMED_GDI;
  medium.tymed = TYMED_GDI;
  medium.hBitmap = static_cast<HBITMAP>(::OleDuplicateData(picture, CF_BITMAP, 0));
  data->SetData(&format, &medium, TRUE);
  IDragSourceHelper* helper = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                   reinterpret_cast<void**>(&helper)))) {
    BITMAP info = {};
    ::GetObjectW(medium.hBitmap, sizeof(info), &info);
    SHDRAGIMAGE image = {};
    image.sizeDragImage = SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
    image.ptOffset = POINT{grab_x, grab_y};
    image.hbmpDragImage = medium.hBitmap;
    image.crColorKey = RGB(0xFF, 0x00, 0xFF);
    helper->InitializeFromBitmap(&image, data);
    helper->Release();
  }
  return data;
}

void SessionManager::OnBeforeDragSessionBox(SessionBox* box, HBITMAP picture, int grab_x, int grab_y) {
  dragged_box_ = box;
  drop_form_ = nullptr;
  if (box->session_form()) box->session_form()->OnBeforeDragSessionBox(vbase::UTF8ToUTF16(box->GetSessionId()));
  if (own_drag_window_ && CreateDragForm(picture, grab_x, grab_y)) StartDragFormHook();
}

void SessionManager::OnAfterDragSessionBox() {
  if (own_drag_window_) EndDragForm();
  SessionBox* box = dragged_box_;
  SessionForm* target = drop_form_;
  dragged_box_ = nullptr;
  drop_form_ = nullptr;
  if (!box || !box->session_form()) return;
  SessionForm* source = box->session_form();
  const int count = source->GetBoxCount();
  HWND source_hwnd = source->GetHWND();
  if (target) {
    if (target == source) {
      source->OnAfterDragSessionBox(false);
    } else {
      source->set_drag_started(false);
      if (source->DetachSessionBox(box)) target->AttachSessionBox(box);
    }
    if (count <= 1) return;
  } else if (count <= 1) {
    source->OnAfterDragSessionBox(false);
    return;
  } else {
    source->set_drag_started(false);
    if (source->DetachSessionBox(box)) {
      // The box left its window; the source window still holds others.
      SessionForm* form = NewSessionForm();
      if (form && form->AttachSessionBox(box)) {
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        RECT rc = {cursor.x - kNewWindowOffset.x, cursor.y - kNewWindowOffset.y, 0, 0};
        form->SetPos(rc, SWP_NOSIZE | SWP_NOZORDER);
      } else {
        // No new window: the box goes back where it came from.
        if (form) form->Close(1);
        source->AttachSessionBox(box);
      }
    }
  }
  // The control that started the drag never saw its button released.
  ::PostMessageW(source_hwnd, WM_LBUTTONUP, 0, 0);
}

}  // namespace vel_comp
