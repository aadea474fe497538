/*
 * Builds, reads, copies and pastes rich edit content that mixes text with embedded image objects.
 * Object insertions end in InsertCustomItemToRichEdit, which creates an object from image_ole.dll,
 * fills in its type and data and gives it to the control. For reading, ForEachTextRunAndObject
 * splits the fetched text at the objects, and its callers turn the pieces into plain text, items
 * or XML. PasteRichEditFormat rebuilds content from that XML through the same insertion functions.
 * The library handle is shared by all calls without a lock, so they belong on one thread.
 */
#include "gui/session/richedit/rich_edit_util.h"

#include <richole.h>
#include <tinyxml.h>

#include "app/app_paths.h"
#include "base/framework/thread_manager.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "module/emoji/emoji_info.h"

namespace vel_comp {

// Copy and paste find each other only through this registered name; after a change, content copied
// under the old name is no longer recognised.
const wchar_t kRichEditClipboardFormat[] = L"Vel_RichEdit_Format";

namespace {

const int kThreadUI = 0;
// A COLORREF is laid out as 0x00BBGGRR, so this is red 0x1A, green 0x30 and blue 0x47.
const COLORREF kFileTextColor = 0x47301A;
const int kFileFontSize = 20;

// "image_ole.dll" stays loaded once an object was created from it.
HMODULE g_image_ole_module = nullptr;

typedef HRESULT(STDAPICALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, void**);

void UnloadImageOle() {
  if (g_image_ole_module)
    ::FreeLibrary(g_image_ole_module);
  // Clearing the handle makes the next CreateImageOleObject load the library again.
  g_image_ole_module = nullptr;
}

LRESULT Send(ITextServices* services, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  services->TxSendMessage(message, wparam, lparam, &result);
  return result;
}

// With a reference the caller releases; null when the rich edit has none.
IRichEditOle* GetRichEditOle(ITextServices* services) {
  if (!services)
    return nullptr;
  IRichEditOle* ole = nullptr;
  Send(services, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  return ole;
}

LONG TextLength(ITextServices* services) {
  return static_cast<LONG>(Send(services, WM_GETTEXTLENGTH, 0, 0));
}

// The whole text; each embedded object holds one character position in it.
std::wstring WholeText(ITextServices* services) {
  CHARRANGE all = {0, TextLength(services)};
  std::wstring whole;
  GetRichEditTextRange(services, &all, whole);
  return whole;
}

CHARRANGE GetSelection(ITextServices* services) {
  CHARRANGE range = {0, 0};
  Send(services, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

std::wstring WithCrLf(std::wstring text) {
  // A CR LF already there would gain a second LF; rich edits hold bare CRs.
  vbase::StringReplaceAll(L"\r", L"\r\n", text);
  return text;
}

std::wstring CopyObjectText(IImageOleObject* object,
                            HRESULT (STDMETHODCALLTYPE IImageOleObject::*getter)(LPWSTR*)) {
  // A getter that sets nothing leaves the pointer null, which gives an empty string.
  LPWSTR text = nullptr;
  (object->*getter)(&text);
  return text ? std::wstring(text) : std::wstring();
}

int ItemTypeOf(IImageOleObject* object) {
  // Keeps a defined value if the getter sets none.
  int type = RE_OLE_TYPE_ERROR;
  object->GetItemType(&type);
  return type;
}

// The object at one character position, when there is one. |ours| is null
// for a foreign object.
class ObjectAt {
 public:
  ObjectAt(IRichEditOle* ole, LONG position) {
    REOBJECT reobject = {};
    reobject.cbStruct = sizeof(REOBJECT);
    reobject.cp = position;
    // A position holding plain text ends here with both pointers null, so the destructor releases
    // nothing.
    if (ole->GetObject(REO_IOB_USE_CP, &reobject, REO_GETOBJ_POLEOBJ) != S_OK)
      return;
    present_ = true;
    ole_object_ = reobject.poleobj;
    // A foreign object stays present with ours_ null, so a text run is still split at its position
    // although its content is not read.
    if (ole_object_ && IsEqualCLSID(reobject.clsid, kClsidImageOle)) {
      ole_object_->QueryInterface(kIidImageOleObject, reinterpret_cast<void**>(&ours_));
    }
  }
  ~ObjectAt() {
    if (ours_)
      ours_->Release();
    if (ole_object_)
      ole_object_->Release();
  }
  ObjectAt(const ObjectAt&) = delete;
  ObjectAt& operator=(const ObjectAt&) = delete;

  bool present() const { return present_; }
  IImageOleObject* ours() const { return ours_; }

 private:
  bool present_ = false;
  IOleObject* ole_object_ = nullptr;
  IImageOleObject* ours_ = nullptr;
};

// Splits `text`, read from the edit from character position `first` on, into
// the runs of plain text and the objects embedded between them, in order.
// `on_object` gets null for an object that is not one of ours.
template <typename OnText, typename OnObject>
void ForEachTextRunAndObject(IRichEditOle* ole, const std::wstring& text, LONG first, OnText on_text,
                             OnObject on_object) {
  // start is the index after the last object seen. With first = 10, five characters and an object
  // at position 12, the object is found at i = 2: characters 0 and 1 go to on_text, the object to
  // on_object, start becomes 3, and the last two characters follow after the loop.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Index and control position match only while the text has one character per position. Line
    // breaks must therefore be widened to CR LF in the callbacks, after the split, and not before
    // it.
    ObjectAt at(ole, first + static_cast<LONG>(i));
    if (!at.present())
      continue;
    if (start < i)
      on_text(text.substr(start, i - start));
    start = i + 1;
    on_object(at.ours());
  }
  if (start < text.size())
    on_text(text.substr(start));
}

std::wstring ExtensionOf(const std::wstring& path) {
  size_t dot = path.rfind(L'.');
  // A path without a dot, or with the dot as its last character, gives an empty extension.
  if (dot == std::wstring::npos || dot + 1 >= path.size())
    return std::wstring();
  return path.substr(dot + 1);
}

// Pasted data may come from any program: only an existing file on a local
// drive ("X:\..."), never a share, a device or a folder, is taken.
bool IsLocalFile(const std::wstring& path) {
  // "C:\" alone has 3 characters, so at least one more is needed. The length is tested first,
  // which keeps the index accesses within the string.
  if (path.size() < 4 || path[1] != L':' || path[2] != L'\\' || !iswalpha(path[0]))
    return false;
  // GetDriveTypeW wants the root with its backslash, such as "C:\". A share mapped to a drive
  // letter passes the test above and is refused here.
  if (::GetDriveTypeW(path.substr(0, 3).c_str()) == DRIVE_REMOTE)
    return false;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_DEVICE))
    return false;
  // Reserved names ("C:\nul", "C:\dir\con.png") name devices whatever
  // their folder and extension: only what opens as a disk file is one.
  HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // The handle was opened with no access rights and full sharing: that is enough to ask for its
  // type and does not get in the way of programs using the file.
  if (file == INVALID_HANDLE_VALUE)
    return false;
  const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  ::CloseHandle(file);
  return disk;
}

bool HasPictureExtension(const std::wstring& path) {
  std::wstring extension = ExtensionOf(path);
  // Lowercases the copy, so "A.PNG" is taken as "png".
  for (wchar_t& ch : extension) ch = towlower(ch);
  return extension == L"png" || extension == L"jpg" || extension == L"jpeg" ||
         extension == L"gif" || extension == L"bmp";
}

// TinyXML trims the text of elements unless told otherwise; pasted text
// keeps its blanks.
class ScopedKeepXmlWhiteSpace {
 public:
  // The setting is static in TinyXML and holds for every document in the program, so the old value
  // is put back as soon as the parse is over.
  ScopedKeepXmlWhiteSpace() : old_(TiXmlBase::IsWhiteSpaceCondensed()) {
    TiXmlBase::SetCondenseWhiteSpace(false);
  }
  ~ScopedKeepXmlWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(old_); }

 private:
  bool old_;
};

std::wstring FileFontName() {
  // Zeroed first: if the version call fails, the major version stays 0 and the second font is
  // chosen.
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::GetVersionExW(&version);
#pragma GCC diagnostic pop
  // Major version 6 began with Windows Vista, which brought the first of these fonts.
  return version.dwMajorVersion >= 6 ? L"微软雅黑" : L"新宋体";
}

}  // namespace

// Asks the library's DllGetClassObject for the class factory directly, so the class needs no entry
// in the registry. On success the caller owns one reference; on failure object is null.
bool CreateImageOleObject(IImageOleObject*& object) {
  object = nullptr;
  if (!g_image_ole_module) {
    // The file name is appended directly, so GetAppDirectory must end in a separator. Naming the
    // directory keeps Windows from looking for the library along its search path.
    g_image_ole_module = ::LoadLibraryW((GetAppDirectory() + L"image_ole.dll").c_str());
    if (!g_image_ole_module)
      return false;
  }
  auto get_class_object = reinterpret_cast<GetClassObjectProc>(
      reinterpret_cast<void*>(::GetProcAddress(g_image_ole_module, "DllGetClassObject")));
  if (!get_class_object) {
    UnloadImageOle();
    return false;
  }
  IClassFactory* factory = nullptr;
  HRESULT result =
      get_class_object(kClsidImageOle, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (result == S_OK && factory) {
    result = factory->CreateInstance(nullptr, kIidImageOleObject, reinterpret_cast<void**>(&object));
  }
  // The factory is needed only for the one CreateInstance call; the object lives on without it.
  if (factory)
    factory->Release();
  if (result != S_OK || !object) {
    if (object)
      object->Release();
    object = nullptr;
    UnloadImageOle();
    return false;
  }
  return true;
}

bool InsertCustomItemToRichEdit(ITextServices* services, const std::wstring& image_file,
                                const std::wstring& item_data, int item_type, int extra_number,
                                bool size_fixed, int width, int height, LONG position,
                                const vbase::StdClosure& too_many) {
  if (!services)
    return false;
  // Types from RE_OLE_TYPE_IMAGE up share one limit. They are counted in the control itself, so no
  // separate counter has to follow what the user deletes.
  if (item_type >= RE_OLE_TYPE_IMAGE && CountImageItemsInEdit(services) >= kMaxImageItemsInEdit) {
    // Posted and not called directly, so the closure runs only after this insertion and its
    // caller, a paste for instance, have returned to the message loop.
    if (too_many)
      vbase::ThreadManager::PostTask(kThreadUI, too_many);
    return false;
  }
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return false;
  IImageOleObject* object = nullptr;
  IOleObject* ole_object = nullptr;
  IOleClientSite* site = nullptr;
  CLSID clsid = {};
  // Each step needs the one before it, and the chain stops at the first failure. All pointers
  // start as null, so the releases at the end fit whatever stage was reached.
  bool ready = CreateImageOleObject(object) &&
               object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole_object)) == S_OK &&
               ole_object && ole_object->GetUserClassID(&clsid) == S_OK &&
               ole->GetClientSite(&site) == S_OK && site;
  bool inserted = false;
  if (ready) {
    REOBJECT reobject = {};
    reobject.cbStruct = sizeof(REOBJECT);
    // With REO_CP_SELECTION the object takes the place of the current selection; other values are
    // character positions.
    reobject.cp = position;
    // Must be the image object's own class id: ObjectAt compares it with kClsidImageOle to tell
    // the client's objects from foreign ones.
    reobject.clsid = clsid;
    reobject.poleobj = ole_object;
    reobject.pstg = nullptr;
    reobject.polesite = site;
    // A zero size leaves it to the control to ask the object for its extent.
    reobject.sizel.cx = 0;
    reobject.sizel.cy = 0;
    reobject.dvaspect = DVASPECT_CONTENT;
    reobject.dwFlags = REO_BELOWBASELINE;
    reobject.dwUser = 0;
    ole_object->SetClientSite(site);

    // The object is filled in before InsertObject, so the control gets it complete. The item data
    // is what the reading functions return later: the tag of a face or the path of a picture or
    // file.
    object->SetItemData(item_data.c_str());
    object->SetItemType(item_type);
    object->SetExtraNumber(extra_number);
    std::wstring file = image_file;
    if (item_type == RE_OLE_TYPE_FILE) {
      object->SetTextFont(FileFontName().c_str(), kFileFontSize, kFileTextColor);
      // InsertFileToEdit passes no image, so the icon is chosen here from the extension of the
      // path in item_data.
      if (file.empty())
        file = GetFileIconPath(item_data);
      object->SetBackColor(0xFFFFFF);
    } else if (item_type == RE_OLE_TYPE_IMAGELOADING && file.empty()) {
      file = GetAppDirectory() + L"res\\icons\\loading.gif";
    }
    object->SetSizeRule(size_fixed ? TRUE : FALSE, width, height);
    object->LoadImageFile(file.c_str());
    // A fresh id for each insertion tells two objects with the same path apart;
    // GetRichEditContentItems reports it as object_id.
    object->SetObjectId(vbase::UTF8ToUTF16(GenerateUuid()).c_str());

    ::OleSetContainedObject(ole_object, TRUE);
    inserted = ole->InsertObject(&reobject) == S_OK;
  }
  // The control takes its own references when it accepts the object, so these are given up in
  // either case. After a failed insertion this lets the object go.
  if (site)
    site->Release();
  if (ole_object)
    ole_object->Release();
  if (object)
    object->Release();
  ole->Release();
  return inserted;
}

bool InsertFaceObjectToEdit(ITextServices* services, const std::wstring& image_file,
                            const std::wstring& face_tag) {
  return InsertCustomItemToRichEdit(services, image_file, face_tag, RE_OLE_TYPE_FACE, 0, true, 24,
                                    0, REO_CP_SELECTION, vbase::StdClosure());
}

bool InsertImageToEdit(ITextServices* services, const std::wstring& file_path, bool loading,
                       LONG position, const vbase::StdClosure& too_many) {
  // While loading, the image name is left empty so that the loading animation is shown, but the
  // item data already holds the real path.
  return InsertCustomItemToRichEdit(services, loading ? std::wstring() : file_path, file_path,
                                    loading ? RE_OLE_TYPE_IMAGELOADING : RE_OLE_TYPE_IMAGE, 0,
                                    false, 150, 150, position, too_many);
}

bool InsertFileToEdit(ITextServices* services, const std::wstring& file_path,
                      const vbase::StdClosure& too_many) {
  // A file can be in the edit only once. False here means a duplicate, and too_many is not posted
  // for it.
  if (IsFileInEdit(services, file_path))
    return false;
  return InsertCustomItemToRichEdit(services, std::wstring(), file_path, RE_OLE_TYPE_FILE, 0,
                                    false, 200, 150, REO_CP_SELECTION, too_many);
}

void GetRichEditTextWithFaceTags(ITextServices* services, std::wstring& text) {
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return;
  // Tags and runs are appended to text, which is not cleared first. Pictures, files and foreign
  // objects add nothing.
  const std::wstring whole = WholeText(services);
  ForEachTextRunAndObject(
      ole, whole, 0, [&text](const std::wstring& run) { text += WithCrLf(run); },
      [&text](IImageOleObject* object) {
        if (object && ItemTypeOf(object) == RE_OLE_TYPE_FACE)
          text += WithCrLf(CopyObjectText(object, &IImageOleObject::GetItemData));
      });
  ole->Release();
}

void GetRichEditContentItems(ITextServices* services, std::vector<RichEditContentItem>& items) {
  items.clear();
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return;
  const std::wstring whole = WholeText(services);
  std::wstring pending;
  // Text and face tags gather in pending until another object or the end comes. "hi", a face
  // "[smile]", a picture and "bye" give three items: the text "hi[smile]", the picture and the
  // text "bye".
  auto flush_text = [&items, &pending] {
    if (pending.empty())
      return;
    RichEditContentItem item;
    item.type = RE_OLE_TYPE_TEXT;
    item.text = pending;
    items.push_back(item);
    pending.clear();
  };
  ForEachTextRunAndObject(
      ole, whole, 0, [&pending](const std::wstring& run) { pending += WithCrLf(run); },
      [&items, &pending, &flush_text](IImageOleObject* object) {
        // Returns without flushing, so the text on both sides of a foreign object joins into one
        // item.
        if (!object)
          return;
        int type = ItemTypeOf(object);
        if (type == RE_OLE_TYPE_FACE) {
          pending += WithCrLf(CopyObjectText(object, &IImageOleObject::GetItemData));
          return;
        }
        // The text before the object has to be stored first, or the items would be out of order.
        flush_text();
        RichEditContentItem item;
        item.type = type;
        item.object_id = CopyObjectText(object, &IImageOleObject::GetObjectId);
        item.text = CopyObjectText(object, &IImageOleObject::GetItemData);
        item.image_path = CopyObjectText(object, &IImageOleObject::GetImageFile);
        int value = 0;
        object->GetItemValue(&value);
        item.value = value;
        items.push_back(item);
      });
  // Stores the text after the last object, which no later object would flush.
  flush_text();
  ole->Release();
}

bool WriteRichEditFormat(ITextServices* services, CHARRANGE range, std::wstring& plain_text,
                         std::wstring& xml) {
  plain_text.clear();
  xml.clear();
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return false;
  std::wstring range_text;
  GetRichEditTextRange(services, &range, range_text);

  TiXmlDocument document;
  // LinkEndChild hands a node to its parent. Once root is linked to the document below, the
  // document deletes the entire tree, so nothing is deleted by hand.
  TiXmlElement* root = new TiXmlElement("RichEditFormat");
  bool wrote_object = false;
  auto add_text = [root, &plain_text](const std::wstring& run) {
    std::wstring text = WithCrLf(run);
    // The same CR LF text goes into both results, so the plain text and the XML agree on line
    // breaks.
    plain_text += text;
    TiXmlElement* element = new TiXmlElement("EditElement");
    element->SetAttribute("type", RE_OLE_TYPE_TEXT);
    element->LinkEndChild(new TiXmlText(vbase::UTF16ToUTF8(text)));
    root->LinkEndChild(element);
  };
  auto add_object = [root, &plain_text, &wrote_object](IImageOleObject* object) {
    if (!object)
      return;
    int type = ItemTypeOf(object);
    if (type == RE_OLE_TYPE_FACE) {
      std::wstring tag = WithCrLf(CopyObjectText(object, &IImageOleObject::GetItemData));
      plain_text += tag;
      TiXmlElement* element = new TiXmlElement("EditElement");
      element->SetAttribute("type", RE_OLE_TYPE_FACE);
      element->SetAttribute("facetag", vbase::UTF16ToUTF8(tag));
      root->LinkEndChild(element);
      wrote_object = true;
    } else if (type == RE_OLE_TYPE_IMAGE || type == RE_OLE_TYPE_FILE) {
      TiXmlElement* element = new TiXmlElement("EditElement");
      element->SetAttribute("type", type);
      element->SetAttribute(
          "filepath", vbase::UTF16ToUTF8(CopyObjectText(object, &IImageOleObject::GetItemData)));
      root->LinkEndChild(element);
      // In plain text one blank stands for a picture or file, which keeps the words around it
      // apart; its path appears only in the XML.
      plain_text += L" ";
      wrote_object = true;
    }
  };
  // The range may start anywhere, so cpMin is passed to turn text indexes back into control
  // positions.
  ForEachTextRunAndObject(ole, range_text, range.cpMin, add_text, add_object);
  document.LinkEndChild(root);
  TiXmlPrinter printer;
  document.Accept(&printer);
  xml = vbase::UTF8ToUTF16(printer.CStr());
  ole->Release();
  return wrote_object;
}

void PasteRichEditFormat(ITextServices* services, const std::string& xml_utf8,
                         bool allow_images_and_files, const vbase::StdClosure& too_many) {
  if (!services || xml_utf8.empty())
    return;
  TiXmlDocument document;
  {
    // Only the parse needs the setting, so the scope ends right after it and the insertions below
    // run with the old one.
    ScopedKeepXmlWhiteSpace keep_blanks;
    document.Parse(xml_utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
  }
  if (document.Error())
    return;
  TiXmlNode* root = document.FirstChild("RichEditFormat");
  if (!root)
    return;
  for (TiXmlNode* node = root->FirstChild(); node; node = node->NextSibling()) {
    TiXmlElement* element = node->ToElement();
    if (!element || element->ValueStr() != "EditElement")
      continue;
    // Measured again for each element, because every insertion uses up room and the first may also
    // replace a selection.
    int room = GetRichEditRoomLeft(services);
    if (room < 1)
      break;
    int type = 0;
    if (element->QueryIntAttribute("type", &type) != TIXML_SUCCESS)
      type = 0;
    // A missing or unreadable type was set to 0 above and has to pass the same range test as any
    // other number.
    if (type < RE_OLE_TYPE_TEXT || type > RE_OLE_TYPE_FILE)
      continue;
    if (!allow_images_and_files && type >= RE_OLE_TYPE_IMAGE)
      continue;
    if (type == RE_OLE_TYPE_TEXT) {
      const TiXmlNode* child = element->FirstChild();
      if (!child)
        continue;
      std::wstring text = vbase::UTF8ToUTF16(child->ValueStr());
      // With room for 5 and a text of 8, the first 5 UTF-16 units go in and the paste ends there,
      // so nothing follows a text that was cut short.
      bool cut = static_cast<int>(text.size()) > room;
      if (cut)
        text.resize(room);
      ReplaceRichEditSelection(services, text);
      if (cut)
        break;
      continue;
    }
    // A loading placeholder is not pasted; WriteRichEditFormat does not write one either.
    if (type == RE_OLE_TYPE_IMAGELOADING)
      continue;
    if (type == RE_OLE_TYPE_FACE) {
      const char* tag = element->Attribute("facetag");
      std::wstring file;
      // The picture's name comes from the client's own emoji table and not from the pasted data. A
      // face with an unknown tag is dropped.
      if (tag && emoji::GetEmojiFileByTag(vbase::UTF8ToUTF16(tag), file)) {
        InsertFaceObjectToEdit(services, GetAppDirectory() + L"res\\emoji\\" + file,
                               vbase::UTF8ToUTF16(tag));
      }
      continue;
    }
    const char* path_attribute = element->Attribute("filepath");
    if (!path_attribute)
      continue;
    std::wstring path = vbase::UTF8ToUTF16(path_attribute);
    if (!IsLocalFile(path))
      continue;
    // A "picture" that is no picture file is shown as a file to send.
    if (type == RE_OLE_TYPE_IMAGE && HasPictureExtension(path))
      InsertImageToEdit(services, path, false, REO_CP_SELECTION, too_many);
    else
      InsertFileToEdit(services, path, too_many);
  }
}

int GetRichEditRoomLeft(ITextServices* services) {
  int limit = static_cast<int>(Send(services, EM_GETLIMITTEXT, 0, 0));
  CHARRANGE all = {0, TextLength(services)};
  std::wstring text;
  int length = GetRichEditTextRange(services, &all, text);
  CHARRANGE selection = GetSelection(services);
  // Selected text does not count, since an insertion replaces it. With a limit of 100, 90
  // characters in the control and 15 of them selected, 100 - (90 - 15) = 25 are left.
  if (selection.cpMax > selection.cpMin)
    length -= selection.cpMax - selection.cpMin;
  return limit - length;
}

int GetRichEditTextRange(ITextServices* services, const CHARRANGE* range, std::wstring& text) {
  text.clear();
  // An empty or reversed range ends here, which also keeps a negative length out of the buffer
  // size below.
  if (!services || !range || range->cpMin >= range->cpMax)
    return 0;
  // Positions 4 to 9 span 5 characters and get a buffer of 6, because EM_GETTEXTRANGE writes a
  // terminator after the text.
  std::vector<wchar_t> buffer(range->cpMax - range->cpMin + 1, L'\0');
  TEXTRANGEW text_range = {};
  text_range.chrg = *range;
  text_range.lpstrText = buffer.data();
  int copied = static_cast<int>(Send(services, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&text_range)));
  text.assign(buffer.data());
  return copied;
}

void ReplaceRichEditSelection(ITextServices* services, const std::wstring& text) {
  // TRUE lets the user undo the replacement. With nothing selected, the text goes in at the caret.
  if (services)
    Send(services, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

int CountImageItemsInEdit(ITextServices* services) {
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return 0;
  int count = 0;
  LONG length = TextLength(services);
  for (LONG i = 0; i < length; ++i) {
    // Looks at each position because an object takes up exactly one; foreign objects are left out
    // of the count.
    ObjectAt at(ole, i);
    if (at.ours() && ItemTypeOf(at.ours()) >= RE_OLE_TYPE_IMAGE)
      ++count;
  }
  ole->Release();
  return count;
}

bool IsFileInEdit(ITextServices* services, const std::wstring& file_path) {
  IRichEditOle* ole = GetRichEditOle(services);
  if (!ole)
    return false;
  CHARRANGE selection = GetSelection(services);
  bool found = false;
  LONG length = TextLength(services);
  for (LONG i = 0; i < length && !found; ++i) {
    // Objects in the selection are about to be replaced.
    if (i >= selection.cpMin && i < selection.cpMax)
      continue;
    ObjectAt at(ole, i);
    // ours() must be tested first, as it is null for plain text and foreign objects. The item data
    // of a file is the path it was inserted with.
    found = at.ours() && ItemTypeOf(at.ours()) == RE_OLE_TYPE_FILE &&
            CopyObjectText(at.ours(), &IImageOleObject::GetItemData) == file_path;
  }
  ole->Release();
  return found;
}

std::wstring GetFileIconPath(const std::wstring& file_path) {
  static const struct {
    const wchar_t* extension;
    const wchar_t* icon;
  } kIcons[] = {
      {L"doc", L"file_doc.png"},   {L"docx", L"file_doc.png"},  {L"ppt", L"file_ppt.png"},
      {L"pptx", L"file_ppt.png"},  {L"xls", L"file_excel.png"}, {L"xlsx", L"file_excel.png"},
      {L"mp3", L"file_mp3.png"},   {L"htm", L"file_html.png"},  {L"html", L"file_html.png"},
      {L"txt", L"file_txt.png"},   {L"text", L"file_txt.png"},  {L"pdf", L"file_pdf.png"},
      {L"zip", L"file_zip.png"},   {L"rar", L"file_rar.png"},
  };
  std::wstring extension = ExtensionOf(file_path);
  // Stays in use when the path has no extension or the table does not list it. "a.docx" matches
  // the second entry and gets file_doc.png.
  const wchar_t* icon = L"file_default.png";
  for (const auto& entry : kIcons) {
    if (extension == entry.extension) {
      icon = entry.icon;
      break;
    }
  }
  return GetAppDirectory() + L"res\\icons\\" + icon;
}

}  // namespace vel_comp
