// A teacher uploading a document from the document list window: the
// upload button, the common file dialog with the path typed into it, and
// the new row that the chosen file makes.
#ifndef GUI_CHATROOM_TEST_DOC_UPLOAD_DRIVER_H_
#define GUI_CHATROOM_TEST_DOC_UPLOAD_DRIVER_H_

#include <string>

namespace vel_chatroom {

class DocForm;
class DocItem;

// Clicks "btn_upload" of |form| (on this process's UI thread), types |path|
// into the file dialog that opens and presses Enter, then waits for the
// row of that file. |first_tip| gets the row's upload text as the row
// first showed it. Null when no dialog came, it stayed open or no row came.
DocItem* UploadThroughFileDialog(DocForm* form, const std::wstring& path, std::wstring* first_tip = nullptr);

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_TEST_DOC_UPLOAD_DRIVER_H_
