// The OLE objects the client hands to the system for drags and the
// clipboard: an in-memory data object that stores any set of (format,
// medium) pairs, the drop source of a drag the client starts, and a holder
// of the shell's drag-image helper. UI thread only.
#ifndef GUI_SESSION_DRAGDROP_SDK_DATA_OBJECT_H_
#define GUI_SESSION_DRAGDROP_SDK_DATA_OBJECT_H_

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace vel_comp {

// A CF_HDROP block listing |paths| as wide text (any folder name survives,
// where an ANSI list loses what the code page cannot hold); null when out
// of memory. The caller owns it until handed over.
HGLOBAL MakeFileDropList(const std::vector<std::wstring>& paths);

// Created on the heap with one reference; the last Release frees every
// stored medium. Entries keep their order; a format stored twice keeps both
// and lookups find the first.
class SdkDataObject : public IDataObject {
 public:
  SdkDataObject() = default;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDataObject
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA** enumerator) override;

 private:
  struct Entry {
    FORMATETC format;
    STGMEDIUM medium;
  };

  virtual ~SdkDataObject();
  SdkDataObject(const SdkDataObject&) = delete;
  SdkDataObject& operator=(const SdkDataObject&) = delete;

  LONG refs_ = 1;
  std::vector<Entry> entries_;
};

// Copies |source| into |target|: handles duplicated for the clipboard
// format, stream and storage interfaces shared with a reference, anything
// else (TYMED_NULL included) without a handle.
void CopyStgMedium(CLIPFORMAT format, const STGMEDIUM& source, STGMEDIUM& target);

// The drop source of a drag started by the client: Escape cancels,
// releasing both mouse buttons drops; with a cursor it shows that cursor
// throughout.
class SdkDropSource : public IDropSource {
 public:
  explicit SdkDropSource(HCURSOR cursor) : cursor_(cursor) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override;
  STDMETHODIMP GiveFeedback(DWORD effect) override;

 private:
  virtual ~SdkDropSource() = default;

  ULONG refs_ = 1;
  HCURSOR cursor_ = nullptr;
};

// Holds the shell's drag-image helper for the code that sets a drag image;
// releases it when it goes out of scope.
class SdkDragSourceHelper {
 public:
  SdkDragSourceHelper();
  virtual ~SdkDragSourceHelper();
  SdkDragSourceHelper(const SdkDragSourceHelper&) = delete;
  SdkDragSourceHelper& operator=(const SdkDragSourceHelper&) = delete;

  // Gives |data| the shell's drag image of |bitmap| (the object's own
  // CF_BITMAP copy) grabbed at |offset|; false when the helper is missing.
  bool InitializeFromBitmap(HBITMAP bitmap, POINT offset, IDataObject* data);

 private:
  IDragSourceHelper* helper_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_DRAGDROP_SDK_DATA_OBJECT_H_
