// The image object that chat rich edits embed for faces, pictures and file
// attachments, as the client sees it: the class lives in "image_ole.dll"
// beside the program. The slot order of IImageOleObject is the library's
// contract; slots the client never calls are kept as placeholders.
#ifndef GUI_SESSION_RICHEDIT_IMAGE_OLE_INTERFACE_H_
#define GUI_SESSION_RICHEDIT_IMAGE_OLE_INTERFACE_H_

#include <windows.h>
#include <ole2.h>

namespace vel_comp {

// {B0C73E85-1599-4705-BD6B-DB1DF767FC6D}
const CLSID kClsidImageOle = {
    0xb0c73e85, 0x1599, 0x4705, {0xbd, 0x6b, 0xdb, 0x1d, 0xf7, 0x67, 0xfc, 0x6d}};
// {FDEEBA15-2214-4AAA-8222-7354491BE26C}
const IID kIidImageOleObject = {
    0xfdeeba15, 0x2214, 0x4aaa, {0x82, 0x22, 0x73, 0x54, 0x49, 0x1b, 0xe2, 0x6c}};

struct IImageOleObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Unused1(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused2(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused3(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused4(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadImageFile(LPCWSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExtraNumber(int number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtraNumber(int* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetItemType(int type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemType(int* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImageFile(LPWSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused11(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused12(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused13(UINT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSizeRule(BOOL fixed, int width, int height) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF color) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused16(COLORREF*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetItemData(LPCWSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemData(LPWSTR* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTextFont(LPCWSTR font_name, int size, COLORREF color) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetObjectId(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectId(LPWSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemValue(int* value) = 0;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_RICHEDIT_IMAGE_OLE_INTERFACE_H_
