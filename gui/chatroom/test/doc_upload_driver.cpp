#include "gui/chatroom/test/doc_upload_driver.h"

#include "app/test/login_test_support.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>
#include <windows.h>

#include "app/test/app_test_support.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/chatroom/doc_form.h"
#include "gui/chatroom/doc_item.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace vel_chatroom {

DocItem* UploadThroughFileDialog(DocForm* form, const std::wstring& path, std::wstring* first_tip) {
  DWORD ui_thread = 0;
  app_test::RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  // The user clicks what the window has painted.
  if (!app_test::WaitUntilSettled(form)) {
    ADD_FAILURE() << "the document list did not settle";
    return nullptr;
  }
  app_test::ClickControl(form, L"btn_upload");
  const HWND dialog = capture_test::FindFileDialog(ui_thread);
  if (!dialog) {
    ADD_FAILURE() << "no file dialog came";
    return nullptr;
  }
  if (!capture_test::TypeInFileDialog(dialog, path)) {
    ADD_FAILURE() << "the file dialog stayed open";
    return nullptr;
  }
  // The account may list documents of earlier uploads, whose list may come
  // after the new row: the row is found by its file's name.
  const std::string name = vbase::UTF16ToUTF8(path.substr(path.find_last_of(L'\\') + 1));
  DocItem* row = nullptr;
  app_test::WaitOnUiThreadUntil([&] {
    for (int i = 0; form->list_docs() && i < form->list_docs()->GetCount() && !row; ++i) {
      auto* item = dynamic_cast<DocItem*>(form->list_docs()->GetItemAt(i));
      if (item && item->doc().name == name) row = item;
    }
    if (row && first_tip) {
      auto* tip = dynamic_cast<ui::Label*>(form->FindSubControl(row, L"upload_prog_tip"));
      *first_tip = tip ? tip->GetText() : std::wstring();
    }
    return row != nullptr;
  });
  if (!row) ADD_FAILURE() << "no row of " << name;
  return row;
}

}  // namespace vel_chatroom
