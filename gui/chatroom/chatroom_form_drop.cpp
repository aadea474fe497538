// The classroom carries a drop target, but it is never registered with OLE
// and its helper is never made: dragging onto the classroom shows the
// no-drop cursor and dropping does nothing. The operations forward to the
// helper as a registered window would.
#include "gui/chatroom/chatroom_form.h"

#include <shellapi.h>

#include <vector>

#include "app/modal_wnd/msgbox.h"

namespace vel_chatroom {

namespace {

// The limit is inclusive: 15 * 1024 * 1024 = 15,728,640 bytes still passes, and one byte more is
// refused.
const int64_t kMaxDroppedFileSize = 0xF00000;  // 15 MB

}  // namespace

HRESULT ChatroomForm::QueryInterface(REFIID iid, void** object) {
  if (!drop_helper_)
    return E_NOINTERFACE;
  return drop_helper_->QueryInterface(iid, object);
}

// The count belongs to the helper; the form keeps none, so the 0 returned without a helper says
// nothing about the form's own lifetime.
ULONG ChatroomForm::AddRef() { return drop_helper_ ? drop_helper_->AddRef() : 0; }

ULONG ChatroomForm::Release() { return drop_helper_ ? drop_helper_->Release() : 0; }

HRESULT ChatroomForm::DragEnter(IDataObject* data, DWORD key_state, POINTL pt, DWORD* effect) {
  if (!drop_helper_)
    return E_FAIL;
  return drop_helper_->DragEnter(data, key_state, pt, effect);
}

HRESULT ChatroomForm::DragOver(DWORD key_state, POINTL pt, DWORD* effect) {
  if (!drop_helper_)
    return E_FAIL;
  // Narrowed before forwarding, so outside the input box the helper starts from "no drop".
  if (effect && !IsPointInInputEdit(pt.x, pt.y))
    *effect = DROPEFFECT_NONE;
  return drop_helper_->DragOver(key_state, pt, effect);
}

HRESULT ChatroomForm::DragLeave() { return drop_helper_ ? drop_helper_->DragLeave() : E_FAIL; }

// A file list is handled here and never reaches the helper's Drop; other data, or a failed
// GetData, goes on to the helper.
HRESULT ChatroomForm::Drop(IDataObject* data, DWORD key_state, POINTL pt, DWORD* effect) {
  if (!drop_helper_)
    return E_FAIL;
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (data && SUCCEEDED(data->GetData(&format, &medium))) {
    // With TYMED_HGLOBAL the handle itself is the HDROP. It must be read before ReleaseStgMedium
    // gives the memory up.
    CheckDroppedFiles(static_cast<HDROP>(medium.hGlobal));
    ::ReleaseStgMedium(&medium);
    // Ends the helper's drag without letting it process the files a second time.
    drop_helper_->DragLeave();
    return S_OK;
  }
  return drop_helper_->Drop(data, key_state, pt, effect);
}

bool ChatroomForm::IsPointInInputEdit(int x, int y) {
  if (!input_edit_)
    return false;
  RECT rc = input_edit_->GetPos();
  // GetPos is relative to the window while OLE passes screen coordinates, so both corners are
  // converted before comparing. The edges count as inside.
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ::ClientToScreen(GetHWND(), &corners[0]);
  ::ClientToScreen(GetHWND(), &corners[1]);
  return x >= corners[0].x && x <= corners[1].x && y >= corners[0].y && y <= corners[1].y;
}

void ChatroomForm::CheckDroppedFiles(HDROP drop) {
  bool refused = false;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[1024] = {};
    if (::DragQueryFileW(drop, i, path, 1024) == 0)
      continue;
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &attributes)) {
      refused = true;
      continue;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined: high 1 and low 0
    // give 4,294,967,296.
    const int64_t size = (static_cast<int64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    if (size < 1 || size > kMaxDroppedFileSize)
      refused = true;
  }
  // One message covers the whole drop, however many files were refused.
  if (refused)
    ShowMsgBox(GetHWND(), L"暂时只支持小于15MB的非空文件", L"提示", L"确定", L"", MsgBoxCallback());
}

}  // namespace vel_chatroom
