// The in-memory data object read back through IDataObject as a drop target
// or the clipboard would: file lists with wide paths, the text formats and
// the private rich-edit format the chat writes, an empty file-list entry
// and a bitmap as the session drag stores them; its lookup rules; and the
// drop source's decisions.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "gui/session/dragdrop/sdk_data_object.h"
#include "gui/session/richedit/rich_edit_ole_callback.h"
#include "gui/session/richedit/rich_edit_util.h"

namespace vel_comp {
namespace {

// Registered formats come as UINT but fit the 16-bit CLIPFORMAT, hence the cast. The -1 is lindex,
// which asks for all of the data rather than one page.
FORMATETC Format(UINT format, DWORD tymed, DWORD aspect = DVASPECT_CONTENT) {
  return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, aspect, -1, tymed};
}

HGLOBAL GlobalText(const std::string& text) {
  // The extra byte holds the terminating zero that c_str() supplies, so a reader can find the end
  // of the text. The caller owns the block.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
  ::GlobalUnlock(block);
  return block;
}

// Stores a copy of |text| under |format| (the object keeps its own copy).
void Put(IDataObject* data, UINT format, const std::string& text) {
  FORMATETC etc = Format(format, TYMED_HGLOBAL);
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalText(text);
  // With FALSE the block still belongs to this helper, which frees it below. A failed ASSERT
  // leaves only Put, not the test that called it.
  ASSERT_EQ(S_OK, data->SetData(&etc, &medium, FALSE));
  ::GlobalFree(medium.hGlobal);
}

std::string Get(IDataObject* data, UINT format, DWORD tymed = TYMED_HGLOBAL, HRESULT* result = nullptr) {
  FORMATETC etc = Format(format, tymed);
  STGMEDIUM medium = {};
  const HRESULT got = data->GetData(&etc, &medium);
  if (result) *result = got;
  if (got != S_OK) return "<none>";
  std::string text = ReadGlobalText(medium.hGlobal);
  ::ReleaseStgMedium(&medium);
  return text;
}

// Owns the reference the object is created with and gives it up at the end of the scope, also when
// an ASSERT leaves the test early. The object cannot be a plain local, as its destructor is
// private.
class DataObject {
 public:
  DataObject() : object_(new SdkDataObject()) {}
  ~DataObject() { object_->Release(); }
  IDataObject* operator->() const { return object_; }
  IDataObject* get() const { return object_; }

 private:
  IDataObject* object_;
};

TEST(SdkDataObjectTest, AFileListWithWidePathsReadsBackThroughTheShell) {
  const std::vector<std::wstring> paths = {L"C:\\用户\\文档\\报告 2026.pdf", L"D:\\Ελληνικά\\фото.png",
                                           L"C:\\plain.txt"};
  DataObject data;
  FORMATETC etc = Format(CF_HDROP, TYMED_HGLOBAL);
  STGMEDIUM medium = {};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = MakeFileDropList(paths);
  ASSERT_NE(nullptr, medium.hGlobal);
  ASSERT_EQ(S_OK, data->SetData(&etc, &medium, TRUE));  // the object owns it now

  ASSERT_EQ(S_OK, data->QueryGetData(&etc));
  STGMEDIUM read = {};
  ASSERT_EQ(S_OK, data->GetData(&etc, &read));
  // An HDROP is the handle of the CF_HDROP memory block itself, so the medium's handle can be
  // passed to the shell directly.
  HDROP drop = static_cast<HDROP>(read.hGlobal);
  // The index 0xFFFFFFFF asks for the number of files. A wrong header offset or a misplaced
  // terminator in the list would show here as a different count.
  ASSERT_EQ(paths.size(), ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  for (UINT i = 0; i < paths.size(); ++i) {
    wchar_t path[1024] = {};
    ::DragQueryFileW(drop, i, path, 1024);
    EXPECT_EQ(paths[i], path);
  }
  ::ReleaseStgMedium(&read);
}

TEST(SdkDataObjectTest, TheChatsTextFormatsAndTheSessionDragsEntriesReadBack) {
  DataObject data;
  // Registering a name that is already registered returns the same number, so this matches the
  // format under which other code stores rich text.
  const UINT rich = ::RegisterClipboardFormatW(kRichEditClipboardFormat);
  const std::wstring text = L"你好 Lily[微笑]";
  ASSERT_EQ(S_OK, SetDataObjectText(data.get(), CF_TEXT, text));
  ASSERT_EQ(S_OK, SetDataObjectText(data.get(), CF_UNICODETEXT, text));
  ASSERT_EQ(S_OK, SetDataObjectText(data.get(), rich, L"<RichEditFormat>的</RichEditFormat>"));
  // The drag of a session box: an empty file-list entry without a medium,
  // and its picture as a bitmap.
  FORMATETC empty = Format(CF_HDROP, TYMED_NULL);
  STGMEDIUM none = {};
  // SetData requires the same tymed in the format and the medium, so both say TYMED_NULL.
  // CopyStgMedium then leaves the stored entry without a handle.
  none.tymed = TYMED_NULL;
  ASSERT_EQ(S_OK, data->SetData(&empty, &none, FALSE));
  HDC screen = ::GetDC(nullptr);
  // Width and height differ so that swapping them would fail the size checks further down.
  HBITMAP picture = ::CreateCompatibleBitmap(screen, 40, 30);
  ::ReleaseDC(nullptr, screen);
  FORMATETC bitmap_format = Format(CF_BITMAP, TYMED_GDI);
  STGMEDIUM bitmap = {};
  bitmap.tymed = TYMED_GDI;
  bitmap.hBitmap = picture;
  ASSERT_EQ(S_OK, data->SetData(&bitmap_format, &bitmap, FALSE));
  ::DeleteObject(picture);  // the object keeps its own duplicate

  STGMEDIUM unicode = {};
  FORMATETC unicode_format = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  ASSERT_EQ(S_OK, data->GetData(&unicode_format, &unicode));
  EXPECT_EQ(text, static_cast<const wchar_t*>(::GlobalLock(unicode.hGlobal)));
  ::GlobalUnlock(unicode.hGlobal);
  ::ReleaseStgMedium(&unicode);
  // The wide text was stored as UTF-8: the one character between the tags reads back as the three
  // bytes E7 9A 84.
  EXPECT_EQ("<RichEditFormat>\xE7\x9A\x84</RichEditFormat>", Get(data.get(), rich));
  // CF_TEXT is in the ANSI code page: what it holds converts back.
  const std::string ansi = Get(data.get(), CF_TEXT);
  wchar_t wide[64] = {};
  ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 64);
  std::string expected_ansi(64, '\0');
  // The length -1 makes the conversion count the terminating zero, which the - 1 takes off again.
  // Converting here with the same code page keeps the expectation right on systems whose code page
  // lacks some of these characters.
  expected_ansi.resize(::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &expected_ansi[0], 64, nullptr, nullptr) - 1);
  EXPECT_EQ(expected_ansi, ansi);

  FORMATETC empty_query = Format(CF_HDROP, TYMED_NULL);
  // TYMED_NULL is 0, so the mask test fails even against the CF_HDROP entry stored with that same
  // value.
  EXPECT_EQ(DV_E_TYMED, data->QueryGetData(&empty_query))
      << "a TYMED_NULL request shares no bit with any entry";
  STGMEDIUM copy = {};
  ASSERT_EQ(S_OK, data->GetData(&bitmap_format, &copy));
  BITMAP info = {};
  ASSERT_NE(0, ::GetObjectW(copy.hBitmap, sizeof(info), &info));
  EXPECT_EQ(40, info.bmWidth);
  EXPECT_EQ(30, info.bmHeight);
  ::ReleaseStgMedium(&copy);

  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &formats));
  std::vector<UINT> order;
  FORMATETC one;
  while (formats->Next(1, &one, nullptr) == S_OK) order.push_back(one.cfFormat);
  formats->Release();
  // Entries are listed in the order they were stored. The CF_HDROP entry appears too, although no
  // GetData request can match its zero tymed.
  EXPECT_EQ((std::vector<UINT>{CF_TEXT, CF_UNICODETEXT, rich, CF_HDROP, CF_BITMAP}), order);
  EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_SET, &formats));
  // The pointer still held the released enumerator; EnumFormatEtc clears it before it refuses the
  // direction.
  EXPECT_EQ(nullptr, formats);
}

TEST(SdkDataObjectTest, LookupRules) {
  DataObject data;
  FORMATETC text = Format(CF_TEXT, TYMED_HGLOBAL);
  EXPECT_EQ(E_INVALIDARG, data->GetData(&text, nullptr));
  STGMEDIUM out = {};
  EXPECT_EQ(DV_E_FORMATETC, data->GetData(&text, &out)) << "nothing stored";
  // QueryGetData starts from DV_E_TYMED and has no entry to change it, while GetData has a single
  // code for every failed lookup.
  EXPECT_EQ(DV_E_TYMED, data->QueryGetData(&text)) << "nothing stored";

  Put(data.get(), CF_TEXT, "first");
  Put(data.get(), CF_TEXT, "second");
  EXPECT_EQ("first", Get(data.get(), CF_TEXT)) << "a format stored twice is found first";
  // One shared bit is enough: the mask also names a stream, yet the stored memory block matches.
  EXPECT_EQ("first", Get(data.get(), CF_TEXT, TYMED_HGLOBAL | TYMED_ISTREAM));
  HRESULT result = S_OK;
  Get(data.get(), CF_TEXT, TYMED_ISTREAM, &result);
  EXPECT_EQ(DV_E_FORMATETC, result);
  FORMATETC thumbnail = Format(CF_TEXT, TYMED_HGLOBAL, DVASPECT_THUMBNAIL);
  EXPECT_EQ(DV_E_FORMATETC, data->GetData(&thumbnail, &out)) << "another aspect finds nothing";
  // The thumbnail aspect lacks the content bit, so QueryGetData refuses it before looking at the
  // entries. GetData instead compares the aspect entry by entry and reports that nothing matched.
  EXPECT_EQ(DV_E_DVASPECT, data->QueryGetData(&thumbnail));

  FORMATETC other = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  // Both stored entries share the HGLOBAL bit with the request but hold CF_TEXT, so the clipboard
  // format is what is reported.
  EXPECT_EQ(DV_E_CLIPFORMAT, data->QueryGetData(&other));
  FORMATETC stream = Format(CF_TEXT, TYMED_ISTREAM);
  EXPECT_EQ(DV_E_TYMED, data->QueryGetData(&stream));
  EXPECT_EQ(E_INVALIDARG, data->QueryGetData(nullptr));

  STGMEDIUM mismatched = {};
  mismatched.tymed = TYMED_GDI;
  EXPECT_EQ(E_FAIL, data->SetData(&text, &mismatched, FALSE));
  // The null check comes before the tymed comparison, so the mismatched medium plays no part in
  // this answer.
  EXPECT_EQ(E_INVALIDARG, data->SetData(nullptr, &mismatched, FALSE));
  EXPECT_EQ(E_INVALIDARG, data->SetData(&text, nullptr, FALSE));

  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  // COM identity: asking for IUnknown must give the object's one identity pointer. The successful
  // query added a reference, which the next line returns.
  EXPECT_EQ(static_cast<IUnknown*>(data.get()), unknown);
  unknown->Release();
  void* drop_source = nullptr;
  EXPECT_EQ(E_NOINTERFACE, data->QueryInterface(IID_IDropSource, &drop_source));
}

TEST(SdkDropSourceTest, EscapeCancelsAHeldButtonContinuesReleasingDrops) {
  struct Case {
    BOOL escape;
    DWORD keys;
    HRESULT expected;
  };
  // Escape wins with or without a button held. Either button alone keeps the drag going, and Shift
  // or Ctrl do not count as buttons, so with only those down the drop happens.
  const Case cases[] = {
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {TRUE, 0, DRAGDROP_S_CANCEL},
      {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_RBUTTON | MK_SHIFT, S_OK},
      {FALSE, MK_SHIFT | MK_CONTROL, DRAGDROP_S_DROP},
      {FALSE, 0, DRAGDROP_S_DROP},
  };
  // A system cursor loaded this way is shared and needs no destroying. The source starts with one
  // reference, so the single Release below deletes it.
  auto* source = new SdkDropSource(::LoadCursorW(nullptr, IDC_ARROW));
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, source->QueryContinueDrag(c.escape, c.keys)) << c.escape << " " << c.keys;
  EXPECT_EQ(S_OK, source->GiveFeedback(DROPEFFECT_COPY));
  source->Release();
  auto* plain = new SdkDropSource(nullptr);
  // Without a cursor of its own the source tells OLE to show the standard ones for the effect.
  EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, plain->GiveFeedback(DROPEFFECT_MOVE));
  plain->Release();
}

}  // namespace
}  // namespace vel_comp
