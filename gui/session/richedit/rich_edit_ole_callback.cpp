/*
 * Carries chat content between rich edits and the clipboard or a drag. On copy, GetClipboardData
 * has WriteRichEditFormat produce plain text and XML from the range and stores them with
 * SetDataObjectText. On paste or drop, QueryAcceptData fetches the XML block, reads it with
 * ReadGlobalText and gives it to PasteRichEditFormat. Both directions depend on format_, the id
 * registered in the constructor, and on services_, which must still be alive when the control
 * calls.
 */
#include "gui/session/richedit/rich_edit_ole_callback.h"

#include <cstring>

#include "base/util/unicode_conversion.h"
#include "gui/session/dragdrop/sdk_data_object.h"
#include "gui/session/richedit/image_ole_interface.h"
#include "gui/session/richedit/rich_edit_util.h"

namespace vel_comp {

namespace {

std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string ansi(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &ansi[0], size, nullptr, nullptr);
  return ansi;
}

HGLOBAL GlobalCopy(const void* bytes, size_t size) {
  // OLE transfers in TYMED_HGLOBAL use movable memory, which has to be locked to get a pointer.
  // The caller owns the returned block.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (!block) return nullptr;
  void* target = ::GlobalLock(block);
  if (!target) {
    ::GlobalFree(block);
    return nullptr;
  }
  memcpy(target, bytes, size);
  ::GlobalUnlock(block);
  return block;
}

}  // namespace

HRESULT SetDataObjectText(IDataObject* data, UINT format, const std::wstring& text) {
  if (!data) return E_INVALIDARG;
  HGLOBAL block = nullptr;
  if (format == CF_UNICODETEXT) {
    // "hi" takes (2 + 1) * 2 = 6 bytes here, the terminator included.
    block = GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  } else {
    const std::string narrow = format == CF_TEXT ? ToAnsi(text) : vbase::UTF16ToUTF8(text);
    block = GlobalCopy(narrow.c_str(), narrow.size() + 1);
  }
  if (!block) return E_OUTOFMEMORY;
  FORMATETC etc = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  medium.pUnkForRelease = nullptr;
  // FALSE leaves the block with this function, which frees it whether SetData succeeds or not, so
  // the data object has to keep its own copy.
  const HRESULT result = data->SetData(&etc, &medium, FALSE);
  ::GlobalFree(block);
  return result;
}

std::string ReadGlobalText(HGLOBAL block) {
  if (!block) return std::string();
  // GlobalSize may be larger than what was asked for, so the search for a zero sets the length and
  // the size is only the upper bound.
  const SIZE_T size = ::GlobalSize(block);
  const char* bytes = static_cast<const char*>(::GlobalLock(block));
  if (!bytes) return std::string();
  // Another program's block need not end in a zero.
  const void* end = memchr(bytes, 0, size);
  std::string text(bytes, end ? static_cast<const char*>(end) - bytes : size);
  ::GlobalUnlock(block);
  return text;
}

// Registering one name gives the same id throughout the session, so content copied in one rich
// edit is recognised in another.
IRichEditOleCallbackEx::IRichEditOleCallbackEx(ITextServices* services, const vbase::StdClosure& callback)
    : format_(::RegisterClipboardFormatW(kRichEditClipboardFormat)), services_(services), callback_(callback) {}

STDMETHODIMP IRichEditOleCallbackEx::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IRichEditOleCallback)) {
    *object = static_cast<IRichEditOleCallback*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) IRichEditOleCallbackEx::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) IRichEditOleCallbackEx::Release() {
  const ULONG left = --refs_;
  // The count starts at 0, so the first holder must call AddRef; the release that brings it back
  // to 0 deletes the object.
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP IRichEditOleCallbackEx::GetNewStorage(LPSTORAGE*) { return E_NOTIMPL; }

STDMETHODIMP IRichEditOleCallbackEx::GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* document,
                                                       LPOLEINPLACEFRAMEINFO) {
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  return S_OK;
}

STDMETHODIMP IRichEditOleCallbackEx::ShowContainerUI(BOOL) { return S_OK; }

STDMETHODIMP IRichEditOleCallbackEx::QueryInsertObject(LPCLSID clsid, LPSTORAGE, LONG) {
  return clsid && IsEqualCLSID(*clsid, kClsidImageOle) ? S_OK : E_NOTIMPL;
}

STDMETHODIMP IRichEditOleCallbackEx::DeleteObject(LPOLEOBJECT) { return S_OK; }

STDMETHODIMP IRichEditOleCallbackEx::QueryAcceptData(LPDATAOBJECT data, CLIPFORMAT*, DWORD operation, BOOL really,
                                                     HGLOBAL) {
  // The control also asks without really importing; S_OK lets it go on, and nothing is inserted
  // yet.
  if (!data || !really || (operation != RECO_PASTE && operation != RECO_DROP)) return S_OK;
  FORMATETC etc = {static_cast<CLIPFORMAT>(format_), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (data->GetData(&etc, &medium) != S_OK) return S_OK;
  if (medium.tymed != TYMED_HGLOBAL) {
    ::ReleaseStgMedium(&medium);
    return S_OK;
  }
  const std::string xml = ReadGlobalText(medium.hGlobal);
  PasteRichEditFormat(services_, xml, accept_images_and_files_, callback_);
  ::ReleaseStgMedium(&medium);
  // A success code other than S_OK tells the control that the data has been dealt with, so it does
  // not import it a second time.
  return S_FALSE;
}

STDMETHODIMP IRichEditOleCallbackEx::ContextSensitiveHelp(BOOL) { return S_OK; }

STDMETHODIMP IRichEditOleCallbackEx::GetClipboardData(CHARRANGE* range, DWORD, LPDATAOBJECT* data) {
  if (!services_ || !range || !data) return E_NOTIMPL;
  std::wstring plain_text;
  std::wstring xml;
  const bool has_objects = WriteRichEditFormat(services_, *range, plain_text, xml);
  // E_NOTIMPL has the control build its own data object.
  if (plain_text.empty() && !has_objects) return E_NOTIMPL;
  if (!*data) *data = new SdkDataObject();
  SetDataObjectText(*data, CF_TEXT, plain_text);
  SetDataObjectText(*data, CF_UNICODETEXT, plain_text);
  // Without objects the private format is left out, so a later paste goes through the control's
  // own text import.
  if (has_objects) SetDataObjectText(*data, format_, xml);
  return S_OK;
}

STDMETHODIMP IRichEditOleCallbackEx::GetDragDropEffect(BOOL, DWORD, LPDWORD) { return E_NOTIMPL; }

STDMETHODIMP IRichEditOleCallbackEx::GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU* menu) {
  if (menu) *menu = nullptr;
  return S_OK;
}

}  // namespace vel_comp
