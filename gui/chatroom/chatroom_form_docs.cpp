// Documents on the classroom board: the current document and page, the page
// image under the board layers (from its local file or after a download),
// the page label and paging buttons, and the teacher's page command that
// every member's client follows.
#include "gui/chatroom/chatroom_form.h"

#include <algorithm>

#include "app/windows_manager/windows_manager.h"
#include "base/file/file_util.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/board_command.h"
#include "gui/chatroom/board_tool_box.h"
#include "gui/chatroom/doc_form.h"
#include "gui/video/board_layer_control.h"
#include "module/doc/doc_manager.h"
#include "sdk/rts.h"

namespace vel_chatroom {

namespace {

// Keeps one current document and page and draws that page under the board. A choice by the teacher
// enters through OnDocSelected, while SetCurrentDoc starts from an id and asks for the rest. Both
// lead to ShowDocPage, which draws a local file or starts a download whose end calls it again.
// Such redraws pass |resend| as false, so the page command is not sent twice.
const int kPageQuality = 1;
const int kPngPages = 11;

}  // namespace

void ChatroomForm::ShowDocForm() {
  vel_comp::WindowsManager::ShowOrActivate<DocForm>(DocForm::kClassName);
}

void ChatroomForm::OnDocSelected(const vel::DocTransInfo& doc) {
  current_doc_ = doc;
  ShowDocPage(1, true);
  if (ui::BoardLayerControl* own = OwnBoardLayer())
    own->Clear();
}

// Fills in what is known so far; OnDocInfo replaces it when the full information comes. An empty
// id means no document and asks for nothing.
void ChatroomForm::SetCurrentDoc(const std::string& id, int page_count) {
  current_doc_.id = id;
  current_doc_.page_num = page_count;
  current_doc_.url_prefix.clear();
  current_doc_.pic_type = kPngPages;
  if (id.empty())
    return;
  vel::DocTrans::GetInfo(id, "", ToWeakCallback([this](int32_t code, const vel::DocTransInfo& info) {
                           OnDocInfo(code, info);
                         }));
}

void ChatroomForm::OnDocInfo(int code, const vel::DocTransInfo& info) {
  // An answer for a document that has since been replaced is dropped by its id.
  if (code != 200 || info.id != current_doc_.id)
    return;
  current_doc_ = info;
  ShowDocPage(current_page_, false);
}

void ChatroomForm::ShowDocPage(int page, bool resend) {
  // One value for the whole process: the id of the teacher's previous page
  // command.
  static std::string last_sent_doc_id;
  const int old_page = current_page_;
  // Clamped to 0..page_num: of 12 pages, 15 becomes 12 and -1 becomes 0. Page 0 stands for no
  // document, which is also the result while the page count is 0.
  current_page_ = std::max(0, std::min(page, static_cast<int>(current_doc_.page_num)));
  if (!is_creator_)  // the board's mode text shows the page numbers
    ApplyMainScreenMode(main_show_tab_ && main_show_tab_->GetCurSel() == 1);

  if (current_page_ == 0) {
    SetControlVisible(doc_image_, false);
    SetCurrentDoc("", 0);
  } else {
    if (file_page_label_) {
      file_page_label_->SetText(std::to_wstring(current_page_) + L"/" +
                                std::to_wstring(current_doc_.page_num) + L"页");
    }
    if (page_left_)
      page_left_->SetEnabled(current_page_ > 1);
    if (page_right_)
      page_right_->SetEnabled(current_page_ < current_doc_.page_num);
    const std::wstring path =
        vel_comp::DocManager::GetInstance()->GetPagePath(current_doc_, current_page_, kPageQuality);
    if (!path.empty() && vbase::QueryFileSize(path) > 0) {
      if (doc_image_) {
        doc_image_->SetBkImage(path);
        doc_image_->ArrangeAncestor();
      }
      SetControlVisible(doc_image_, true);
    } else {
      SetControlVisible(doc_image_, false);
      // Captured by value, so that OnPageDownloaded can tell whether this page is still the one
      // wanted.
      const std::string id = current_doc_.id;
      const int requested = current_page_;
      vel_comp::DocManager::GetInstance()->DownloadPage(
          current_doc_, current_page_, kPageQuality,
          ToWeakCallback([this, id, requested](int32_t code, const std::string&, const std::string&,
                                               const std::string&) {
            OnPageDownloaded(id, requested, code);
          }));
    }
  }

  if (is_creator_ && resend) {
    // Compares the page after clamping: asking for 13 while on the last page, 12, of the same
    // document is no change. The command is sent even then, with the last argument true.
    const bool changed = current_doc_.id != last_sent_doc_id || current_page_ != old_page;
    if (changed)
      last_sent_doc_id = current_doc_.id;
    vel::Rts::SendData(board_session_id_,
                       FormatDocPageCommand(current_doc_.id, current_page_,
                                            static_cast<int>(current_doc_.page_num), !changed));
  }
  UpdateBoardTools();
}

// A late download of a page already left is not drawn; for the current one ShowDocPage looks for
// the local file again.
void ChatroomForm::OnPageDownloaded(const std::string& id, int page, int code) {
  if (code != 200 || id != current_doc_.id || page != current_page_)
    return;
  ShowDocPage(page, false);
}

}  // namespace vel_chatroom
