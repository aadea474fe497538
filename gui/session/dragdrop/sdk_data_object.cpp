/*
 * Implements the COM objects behind OLE drag and drop and the clipboard: a data object backed by a
 * vector, a drop source, and a wrapper for the shell's drag-image helper. SetData appends an
 * entry, either taking over the caller's medium or copying it through CopyStgMedium. GetData
 * copies through the same function, so a reader gets a medium of its own to release. Stored media
 * are released in the destructor, which runs when the reference count reaches zero.
 */
#include "gui/session/dragdrop/sdk_data_object.h"

#include <shlwapi.h>

namespace vel_comp {

HGLOBAL MakeFileDropList(const std::vector<std::wstring>& paths) {
  // Each path ends in a zero; one more zero ends the list.
  size_t chars = 1;
  // For "C:\a" and "D:\bc" this gives 1 + 5 + 6 = 12 wide characters, placed right after the
  // DROPFILES header.
  for (const std::wstring& path : paths) chars += path.size() + 1;
  // The zeroed memory is needed: the copy loop writes no terminators, so the zero after each path
  // and the one closing the list are bytes it skips over.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  if (!block) return nullptr;
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
  if (!drop) {
    ::GlobalFree(block);
    return nullptr;
  }
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  wchar_t* list = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
  for (const std::wstring& path : paths) {
    memcpy(list, path.c_str(), path.size() * sizeof(wchar_t));
    list += path.size() + 1;
  }
  ::GlobalUnlock(block);
  return block;
}

void CopyStgMedium(CLIPFORMAT format, const STGMEDIUM& source, STGMEDIUM& target) {
  target.tymed = source.tymed;
  target.hGlobal = nullptr;
  switch (source.tymed) {
    case TYMED_HGLOBAL:
    case TYMED_FILE:
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // The handles share a union, so hGlobal also reads a bitmap or metafile handle.
      // OleDuplicateData goes by the clipboard format to choose how to copy, CF_BITMAP as a bitmap
      // for example.
      target.hGlobal = static_cast<HGLOBAL>(::OleDuplicateData(source.hGlobal, format, 0));
      break;
    case TYMED_ISTREAM:
      target.pstm = source.pstm;
      // Both media now point at one stream and so share its seek position.
      if (target.pstm) target.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      target.pstg = source.pstg;
      if (target.pstg) target.pstg->AddRef();
      break;
    default:
      break;
  }
  target.pUnkForRelease = source.pUnkForRelease;
  if (target.pUnkForRelease) target.pUnkForRelease->AddRef();
}

SdkDataObject::~SdkDataObject() {
  for (Entry& entry : entries_) {
    ::ReleaseStgMedium(&entry.medium);
    if (entry.format.ptd) ::CoTaskMemFree(entry.format.ptd);
  }
}

STDMETHODIMP SdkDataObject::QueryInterface(REFIID iid, void** object) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static const QITAB kTable[] = {QITABENT(SdkDataObject, IDataObject), {nullptr, 0}};
#pragma GCC diagnostic pop
  return ::QISearch(this, kTable, iid, object);
}

STDMETHODIMP_(ULONG) SdkDataObject::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) SdkDataObject::Release() {
  // The count is kept in a local because refs_ is gone once the object deletes itself.
  const LONG left = ::InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP SdkDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  medium->hGlobal = nullptr;
  for (const Entry& entry : entries_) {
    // tymed is a bit mask: a request for HGLOBAL or ISTREAM is met by an HGLOBAL entry. The aspect
    // and clipboard format must be equal; lindex and ptd are not compared.
    if ((entry.format.tymed & format->tymed) && entry.format.dwAspect == format->dwAspect &&
        entry.format.cfFormat == format->cfFormat) {
      CopyStgMedium(entry.format.cfFormat, entry.medium, *medium);
      return S_OK;
    }
  }
  return DV_E_FORMATETC;
}

STDMETHODIMP SdkDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP SdkDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  if (!(format->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
  // On a refusal the code comes from the last entry examined, and an empty object answers
  // DV_E_TYMED.
  HRESULT result = DV_E_TYMED;
  for (const Entry& entry : entries_) {
    if (entry.format.tymed & format->tymed) {
      if (entry.format.cfFormat == format->cfFormat) return S_OK;
      result = DV_E_CLIPFORMAT;
    } else {
      result = DV_E_TYMED;
    }
  }
  return result;
}

STDMETHODIMP SdkDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }

STDMETHODIMP SdkDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  if (format->tymed != medium->tymed) return E_FAIL;
  Entry entry;
  entry.format = *format;
  // The caller keeps its own target device; the entry needs a copy of it.
  if (format->ptd) {
    // tdSize covers the whole variable-length structure, including the names stored behind its
    // fixed fields. The destructor frees this block with CoTaskMemFree.
    entry.format.ptd = static_cast<DVTARGETDEVICE*>(::CoTaskMemAlloc(format->ptd->tdSize));
    if (!entry.format.ptd) return E_OUTOFMEMORY;
    memcpy(entry.format.ptd, format->ptd, format->ptd->tdSize);
  }
  if (release) {
    // Ownership moves with this plain copy, so the caller must not release the medium afterwards.
    // The error returns above take nothing over.
    entry.medium = *medium;
  } else {
    CopyStgMedium(format->cfFormat, *medium, entry.medium);
  }
  entries_.push_back(entry);
  return S_OK;
}

STDMETHODIMP SdkDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> formats;
  formats.reserve(entries_.size());
  for (const Entry& entry : entries_) formats.push_back(entry.format);
  return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.empty() ? nullptr : formats.data(),
                                 enumerator);
}

STDMETHODIMP SdkDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP SdkDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
STDMETHODIMP SdkDataObject::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

STDMETHODIMP SdkDropSource::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Plain arithmetic, unlike the interlocked count of the data object, so all references must be
// handled on one thread.
STDMETHODIMP_(ULONG) SdkDropSource::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) SdkDropSource::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP SdkDropSource::QueryContinueDrag(BOOL escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  if (key_state & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  return DRAGDROP_S_DROP;
}

STDMETHODIMP SdkDropSource::GiveFeedback(DWORD) {
  if (!cursor_) return DRAGDROP_S_USEDEFAULTCURSORS;
  ::SetCursor(cursor_);
  return S_OK;
}

SdkDragSourceHelper::SdkDragSourceHelper() {
  // Needs COM initialized on this thread. On failure the helper stays null and
  // InitializeFromBitmap returns false.
  if (::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                         reinterpret_cast<void**>(&helper_)) != S_OK) {
    helper_ = nullptr;
  }
}

SdkDragSourceHelper::~SdkDragSourceHelper() {
  if (helper_) helper_->Release();
}

bool SdkDragSourceHelper::InitializeFromBitmap(HBITMAP bitmap, POINT offset, IDataObject* data) {
  if (!helper_ || !bitmap || !data) return false;
  BITMAP info = {};
  if (!::GetObjectW(bitmap, sizeof(info), &info)) return false;
  SHDRAGIMAGE image = {};
  image.sizeDragImage.cx = info.bmWidth;
  image.sizeDragImage.cy = info.bmHeight;
  image.ptOffset = offset;
  image.hbmpDragImage = bitmap;
  image.crColorKey = 0xFF00FF;
  // The shell helper stores its private formats in the data object through SetData, so that method
  // must accept formats it does not know.
  return helper_->InitializeFromBitmap(&image, data) == S_OK;
}

}  // namespace vel_comp
