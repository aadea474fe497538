// Content of the chat rich edits: embedding faces, pictures and file
// attachments as image objects, taking the content out again (text with
// face tags, items to send, the "Vel_RichEdit_Format" clipboard XML) and
// pasting that XML back. UI thread only; every function works on the rich
// edit's text services, which the caller keeps referenced.
#ifndef GUI_SESSION_RICHEDIT_RICH_EDIT_UTIL_H_
#define GUI_SESSION_RICHEDIT_RICH_EDIT_UTIL_H_

#include <stdint.h>
#include <windows.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "base/callback/closure.h"
#include "gui/session/richedit/image_ole_interface.h"
#include "ui/richedit/text_services_decl.h"

namespace vel_comp {

// Item types: of embedded objects, content items and the XML's "type".
enum RichEditItemType {
  RE_OLE_TYPE_TEXT = 0,
  RE_OLE_TYPE_FACE = 1,
  RE_OLE_TYPE_IMAGE = 2,
  RE_OLE_TYPE_IMAGELOADING = 3,
  RE_OLE_TYPE_FILE = 4,
  RE_OLE_TYPE_ERROR = 5,  // a content item not filled yet
};

// The name of the private clipboard format.
extern const wchar_t kRichEditClipboardFormat[];
// At most this many pictures and files in one rich edit; faces do not count.
const int kMaxImageItemsInEdit = 9;

struct RichEditContentItem {
  int32_t type = RE_OLE_TYPE_ERROR;
  std::wstring object_id;
  std::wstring text;        // a text run, or the object's item data
  std::wstring image_path;
  int32_t value = 0;
};

// Creates one image object from "image_ole.dll" beside the program; the
// library is loaded once and dropped again whenever creating fails.
bool CreateImageOleObject(IImageOleObject*& object);

// Inserts one image object at |position| (REO_CP_SELECTION for the
// selection). A tenth picture or file is refused: |too_many| (may be empty)
// is posted to the UI thread and false returned.
bool InsertCustomItemToRichEdit(ITextServices* services, const std::wstring& image_file,
                                const std::wstring& item_data, int item_type, int extra_number,
                                bool size_fixed, int width, int height, LONG position,
                                const vbase::StdClosure& too_many);
bool InsertFaceObjectToEdit(ITextServices* services, const std::wstring& image_file,
                            const std::wstring& face_tag);
bool InsertImageToEdit(ITextServices* services, const std::wstring& file_path, bool loading,
                       LONG position, const vbase::StdClosure& too_many);
// False when the same file is already in the edit (outside the selection).
bool InsertFileToEdit(ITextServices* services, const std::wstring& file_path,
                      const vbase::StdClosure& too_many);

// Appends the whole text with faces as their tags; pictures and files left
// out; line breaks as CR LF.
void GetRichEditTextWithFaceTags(ITextServices* services, std::wstring& text);
// Text runs (faces as tags) and the pictures and files between them.
void GetRichEditContentItems(ITextServices* services, std::vector<RichEditContentItem>& items);
// The plain text and the clipboard XML of [range.cpMin, range.cpMax); true
// when a face, picture or file was written.
bool WriteRichEditFormat(ITextServices* services, CHARRANGE range, std::wstring& plain_text,
                         std::wstring& xml);
// Inserts the clipboard XML's content at the selection. Pictures and files
// are taken only with |allow_images_and_files| and only when they name an
// existing local file; they are shown, never opened or run.
void PasteRichEditFormat(ITextServices* services, const std::string& xml_utf8,
                         bool allow_images_and_files, const vbase::StdClosure& too_many);

int GetRichEditRoomLeft(ITextServices* services);
int GetRichEditTextRange(ITextServices* services, const CHARRANGE* range, std::wstring& text);
void ReplaceRichEditSelection(ITextServices* services, const std::wstring& text);
int CountImageItemsInEdit(ITextServices* services);
bool IsFileInEdit(ITextServices* services, const std::wstring& file_path);
// "res\icons\" under the program folder + the icon of the file's extension.
std::wstring GetFileIconPath(const std::wstring& file_path);

}  // namespace vel_comp

#endif  // GUI_SESSION_RICHEDIT_RICH_EDIT_UTIL_H_
