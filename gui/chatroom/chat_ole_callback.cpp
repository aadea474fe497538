/*
 * Answers the questions a rich edit asks its host about embedded objects, the clipboard and
 * dragging. The object is reference counted and starts with one reference, which belongs to its
 * creator. The read-only flag given at construction decides whether data is accepted, and the
 * calls for in-place editing, help and menus are declined.
 */
#include "gui/chatroom/chat_ole_callback.h"

namespace vel_chatroom {

HRESULT ChatOleCallback::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IRichEditOleCallback) {
    *object = static_cast<IRichEditOleCallback*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ChatOleCallback::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

// The count is kept in a local because the members are gone after the delete.
ULONG ChatOleCallback::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

HRESULT ChatOleCallback::GetNewStorage(LPSTORAGE* storage) {
  if (!storage)
    return E_INVALIDARG;
  *storage = nullptr;
  // Objects live in memory only, as long as the chat shows them.
  ILockBytes* bytes = nullptr;
  HRESULT result = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
  if (FAILED(result))
    return result;
  // The storage holds its own reference to the lock bytes, so the one taken here is released
  // whether or not the call succeeded. TRUE above frees the memory with the last reference.
  result = ::StgCreateDocfileOnILockBytes(
      bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, storage);
  bytes->Release();
  return result;
}

HRESULT ChatOleCallback::GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*, LPOLEINPLACEFRAMEINFO) {
  return E_NOTIMPL;
}

HRESULT ChatOleCallback::ShowContainerUI(BOOL) { return E_NOTIMPL; }

// S_OK lets the insertion go ahead, which the embedded pictures need.
HRESULT ChatOleCallback::QueryInsertObject(LPCLSID, LPSTORAGE, LONG) { return S_OK; }

HRESULT ChatOleCallback::DeleteObject(LPOLEOBJECT) { return S_OK; }

HRESULT ChatOleCallback::QueryAcceptData(LPDATAOBJECT, CLIPFORMAT* format, DWORD, BOOL, HGLOBAL) {
  if (read_only_)
    return E_FAIL;
  // Pasted or dropped content arrives as plain text.
  if (format)
    *format = CF_UNICODETEXT;
  return S_OK;
}

HRESULT ChatOleCallback::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT ChatOleCallback::GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT*) {
  return E_NOTIMPL;  // the text services copy the selection themselves
}

// When drag is false, effect arrives holding the proposed effects and is narrowed in place: copy
// and move (3) becomes copy (1), and move alone (2) becomes none.
HRESULT ChatOleCallback::GetDragDropEffect(BOOL drag, DWORD, LPDWORD effect) {
  // The chat is no drop target; dragging out of either edit copies.
  if (effect)
    *effect = drag ? DROPEFFECT_COPY : (read_only_ ? DROPEFFECT_NONE : *effect & DROPEFFECT_COPY);
  return S_OK;
}

HRESULT ChatOleCallback::GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU* menu) {
  if (menu)
    *menu = nullptr;
  return E_NOTIMPL;
}

}  // namespace vel_chatroom
