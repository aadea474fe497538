/*
 * Maps a document record and the reports of running service calls onto the controls of one list
 * row. SetDocInfo is the entry: it stores the record and picks the view by its state, and for
 * state 1 it tries to attach to a running upload, whose progress and result then move the row to
 * transcoding or to a failure. OnTransNotify takes over from there and feeds the finished record
 * back into SetDocInfo. Page downloads start from a click and end in a check that the pages are
 * present. InitControl has to run first, because it fills the control pointers the other methods
 * use.
 */
#include "gui/chatroom/doc_item.h"

#include <cstdio>

#include "app/modal_wnd/msgbox.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/doc_form.h"
#include "module/doc/doc_manager.h"
#include "ui/box/tab_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/control/progress.h"
#include "ui/core/window.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_chatroom {

namespace {

// Transcoding runs on a scale of 0..10000 (hundredths of a percent).
const int kTranscodeEnd = 10000;
// The creeping run: long enough never to end by itself.
const int kTranscodeCreepMs = 3600000;
// The run from wherever the bar stands to its end. One second fits inside the two second delay
// below, so the bar can fill up before the row changes its view.
const int kTranscodeFinishMs = 1000;
// A transcoded row shows its download controls this long after the news.
const int64_t kShowTranscodedDelayUs = 2000000;
// The row's picture and the pages of StartDownload are requested with different quality values, so
// having one does not answer the check for the other.
const int kThumbnailQuality = 3;
const int kPageQuality = 1;

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// A language-table text with its placeholders filled in order.
std::wstring FormatText(const wchar_t* id) { return ui::StringUtil::FillByPosition(Text(id), {}); }

// A language-table text with one percentage ("%.1lf%%"), one decimal.
std::wstring FormatPercent(const wchar_t* id, double percent) {
  // One decimal is kept: an animation value of 4567 arrives here as 45.67 and is shown as 45.7.
  wchar_t number[32] = {};
  swprintf(number, 32, L"%.1f", percent);
  return ui::StringUtil::FillByPosition(Text(id), {number});
}

// Gives null when the row is in no window, the name is not found or the control has another type.
// The small helpers below accept null, so a layout without some control loses only that part of
// the display.
template <typename T>
T* FindIn(ui::Control* row, const wchar_t* name) {
  ui::Window* window = row->GetWindow();
  return window ? dynamic_cast<T*>(window->FindSubControl(row, name)) : nullptr;
}

void ShowControl(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void SelectTab(ui::TabBox* tab, int item) {
  if (tab) tab->SelectItem(item);
}

void SetLabel(ui::Label* label, const std::wstring& text) {
  if (label) label->SetText(text);
}

void SetProgress(ui::Progress* progress, double value) {
  if (progress) progress->SetValue(value);
}

}  // namespace

// Looks the controls up below this row and not in the whole window, so other rows may use the same
// names. The row must already sit in a window, otherwise the pointers stay null and no click is
// bound.
void DocItem::InitControl() {
  doc_image_ = FindIn<ui::Control>(this, L"doc_image");
  doc_title_ = FindIn<ui::Label>(this, L"doc_title");
  tab_switch_ = FindIn<ui::TabBox>(this, L"tab_switch");
  tab_download_controls_ = FindIn<ui::TabBox>(this, L"tab_download_controls");
  btn_download_ = FindIn<ui::Button>(this, L"btn_download");
  btn_download_use_ = FindIn<ui::Button>(this, L"btn_download_use");
  btn_downloading_ = FindIn<ui::Button>(this, L"btn_downloading");
  btn_download_retry_ = FindIn<ui::Button>(this, L"btn_download_retry");
  tab_upload_controls_ = FindIn<ui::TabBox>(this, L"tab_upload_controls");
  upload_prog_tip_ = FindIn<ui::Label>(this, L"upload_prog_tip");
  upload_error_tip_ = FindIn<ui::Label>(this, L"upload_error_tip");
  btn_upload_retry_ = FindIn<ui::Button>(this, L"btn_upload_retry");
  btn_upload_cancel_ = FindIn<ui::Button>(this, L"btn_upload_cancel");
  btn_delete_ = FindIn<ui::Button>(this, L"btn_delete");
  prog_upload_ = FindIn<ui::Progress>(this, L"prog_upload");
  prog_transcode_ = FindIn<ui::Progress>(this, L"prog_transcode");

  using std::placeholders::_1;
  auto bind = [this](ui::Button* button, bool (DocItem::*handler)(ui::EventArgs*)) {
    if (button) button->AttachEvent(ui::kEventClick, vbase::BindWeakMember(handler, this, _1));
  };
  bind(btn_download_, &DocItem::OnDownloadClicked);
  // Retry shares the handler of the first download, so it asks for all pages again and not just
  // for the one that failed.
  bind(btn_download_retry_, &DocItem::OnDownloadClicked);
  bind(btn_download_use_, &DocItem::OnUseClicked);
  bind(btn_delete_, &DocItem::OnDeleteClicked);
  bind(btn_upload_retry_, &DocItem::OnUploadRetryClicked);
  bind(btn_upload_cancel_, &DocItem::OnUploadCancelClicked);
}

// Runs again for the same row when transcoding is done, so it replaces the whole record and
// rebuilds the view. The upload id matters only in state 1; OnTransNotify passes an empty one with
// state 4. A state outside 1 to 5 leaves the tabs as they are.
void DocItem::SetDocInfo(const vel::DocTransInfo& info, const std::string& upload_id) {
  doc_ = info;
  // The control's name follows the document id, here and wherever the service hands the row a new
  // one.
  SetUTF8Name(doc_.id);
  RefreshTitleAndThumbnail();

  switch (doc_.state) {
    case 4: {
      upload_id_.clear();
      SelectTab(tab_switch_, 0);
      ShowProgressBars(false, false);
      // Set before the check is asked for, so that the tab chosen by the answer replaces this one
      // and not the other way round.
      ShowDownloadTab(kDownloadChecking);
      vel_comp::DocManager::GetInstance()->CheckDocPagesDownloaded(
          doc_, kPageQuality, 0, ToWeakCallback([this](bool all_present) {
            ShowDownloadTab(all_present ? kDownloadUse : kDownloadButton);
          }));
      break;
    }
    case 2:
      SelectTab(tab_switch_, 1);
      SetUploadState(kTranscoding);
      // Has to follow SetUploadState, which turns both bars on. Only the words remain, since no
      // animation was started on this path.
      ShowProgressBars(false, false);
      break;
    case 1:
      // A running upload wins over the record. Without one the stored status decides: 3 is what
      // OnUploadResult writes for code 200, so the file has arrived and transcoding is awaited;
      // other values show a failed upload that can be retried.
      if (ObserveUpload(upload_id)) {
        SelectTab(tab_switch_, 1);
        ShowProgressBars(true, true);
        SetUploadState(kPreparing);
      } else if (doc_.upload_status == 3) {
        SelectTab(tab_switch_, 1);
        SetUploadState(kTranscoding);
        ShowProgressBars(false, false);
      } else {
        SelectTab(tab_switch_, 1);
        ShowProgressBars(true, true);
        SetUploadState(kUploadFailed);
      }
      break;
    case 3:
    case 5:
      SelectTab(tab_switch_, 1);
      ShowProgressBars(true, true);
      SetUploadState(kTranscodeFailed);
      break;
    default:
      break;
  }
}

// The id is kept only while the upload runs. OnUploadCancelClicked relies on that: a non-empty id
// sends the cancel through the manager.
bool DocItem::ObserveUpload(const std::string& upload_id) {
  using namespace std::placeholders;
  const bool running = vel_comp::DocManager::GetInstance()->AddUploadObserver(
      upload_id, vbase::BindWeakMember(&DocItem::OnUploadResult, this, _1, _2),
      vbase::BindWeakMember(&DocItem::OnUploadProgress, this, _1, _2, _3));
  upload_id_ = running ? upload_id : std::string();
  return running;
}

// Changes the tip, the inner tab and the bars, but neither the record nor tab_switch_, which the
// caller must have set to the upload side. kUploading writes no text because OnUploadProgress does
// so right after.
void DocItem::SetUploadState(int state) {
  switch (state) {
    case kPreparing:
      SelectTab(tab_upload_controls_, 0);
      SetLabel(upload_prog_tip_, Text(L"STRID_DOC_PREPARE_UPLOAD"));
      ShowProgressBars(true, true);
      break;
    case kUploading:
      SelectTab(tab_upload_controls_, 0);
      ShowProgressBars(true, true);
      break;
    case kTranscoding:
      SelectTab(tab_upload_controls_, 0);
      SetLabel(upload_prog_tip_, Text(L"STRID_DOC_TRANSCODING"));
      ShowProgressBars(true, true);
      break;
    case kUploadFailed:
    case kTranscodeFailed:
      SelectTab(tab_upload_controls_, 1);
      SetLabel(upload_error_tip_, Text(state == kUploadFailed ? L"STRID_DOC_UPLOAD_FAILED"
                                                              : L"STRID_DOC_TRANSCODE_FAILED"));
      // Both bars go back to zero, so a retry does not begin with the fill of the failed attempt.
      SetProgress(prog_upload_, 0);
      SetProgress(prog_transcode_, 0);
      ShowProgressBars(false, true);
      break;
    default:
      break;
  }
}

// A total of 0 is dropped because the percentage divides by it. A report of 0 bytes marks the
// start and shows words instead of a number.
void DocItem::OnUploadProgress(int64_t uploaded, int64_t total, const vel::ProgressData& progress) {
  if (total == 0) return;
  if (uploaded == 0) {
    SetUploadState(kUploading);
    SetLabel(upload_prog_tip_, FormatText(L"STRID_DOC_UPLOADING_START"));
    // The service names the document in its first report.
    if (!progress.res_id.empty()) {
      doc_.id = progress.res_id;
      SetUTF8Name(doc_.id);
    }
    return;
  }
  // Computed in floating point to keep the fraction: 1 of 3 gives 33.3 in the text, while the bar
  // gets the whole number 33.
  const double percent = static_cast<double>(uploaded) * 100 / static_cast<double>(total);
  SetLabel(upload_prog_tip_, FormatPercent(L"STRID_DOC_UPLOADING", percent));
  SetProgress(prog_upload_, static_cast<int>(percent));
}

// Ends the following of the upload and records how it ended, which later steers a retry: status 2
// continues under the same document id, 0 and 3 begin a new upload. Code 200 without a resource id
// still counts as failed, since there is no document to wait for.
void DocItem::OnUploadResult(int32_t code, const vel::UploadMediaResult& result) {
  upload_id_.clear();
  if (code == 0) {
    doc_.upload_status = 0;
    SetUploadState(kUploadFailed);
  } else if (code == 200) {
    doc_.upload_status = 3;
    if (result.res_id.empty()) {
      SetUploadState(kUploadFailed);
    } else {
      doc_.id = result.res_id;
      SetUTF8Name(doc_.id);
      SetUploadState(kTranscoding);
      StartTranscodeAnimation();
    }
  } else {
    doc_.upload_status = 2;
    SetUploadState(kUploadFailed);
  }
}

// Transcoding news brings states but no percentage, so the bar is moved by time alone until
// OnTransNotify reports the end.
void DocItem::StartTranscodeAnimation() {
  transcode_player_.Reset();
  transcode_player_.SetStartValue(0);
  transcode_player_.SetEndValue(kTranscodeEnd);
  transcode_player_.SetTotalMillSeconds(kTranscodeCreepMs);
  transcode_player_.SetCallback(vbase::BindWeakMember(&DocItem::OnTranscodeStep, this,
                                                      std::placeholders::_1));
  transcode_player_.StartFromBeginning();
}

void DocItem::FinishTranscodeAnimation() {
  // Read before Reset, so the finish continues from the point the creeping run has reached and the
  // bar does not jump.
  const int value = transcode_player_.GetCurrentValue();
  transcode_player_.Reset();
  // Also the mark by which OnTranscodeStep tells the finish from the creeping run and lets it pass
  // 99 percent.
  transcode_player_.SetLinear(true);
  transcode_player_.SetStartValue(value);
  transcode_player_.SetEndValue(kTranscodeEnd);
  transcode_player_.SetTotalMillSeconds(kTranscodeFinishMs);
  transcode_player_.SetCallback(vbase::BindWeakMember(&DocItem::OnTranscodeStep, this,
                                                      std::placeholders::_1));
  transcode_player_.StartFromBeginning();
}

void DocItem::OnTranscodeStep(int value) {
  const double percent = value / 100.0;
  SetProgress(prog_transcode_, percent);
  SetLabel(upload_prog_tip_, FormatPercent(L"STRID_DOC_TRANSCODING_PROGRESS", percent));
  // The creeping run stops just short of the end; only the finish reaches it.
  if (percent > 99.0 && transcode_player_.IsPlaying() && !transcode_player_.IsLinear())
    transcode_player_.Reset();
}

void DocItem::OnTransNotify(int32_t code, const vel::DocTransInfo& info) {
  if (code != 200) {
    // Stopped before the failure is shown; a later step would fill the bar that SetUploadState has
    // just emptied.
    transcode_player_.Reset();
    SetUploadState(kTranscodeFailed);
    return;
  }
  doc_.state = info.state;
  switch (info.state) {
    case 1:
    case 2:
      SetUploadState(kTranscoding);
      break;
    case 3:
    case 5:
      transcode_player_.Reset();
      SetUploadState(kTranscodeFailed);
      break;
    case 4: {
      FinishTranscodeAnimation();
      // Copied, because the reference ends with this call and the task reads the record two
      // seconds later.
      vel::DocTransInfo record = info;
      vbase::ThreadManager::PostDelayedTask(
          kThreadUI, ToWeakCallback([this, record]() { SetDocInfo(record, std::string()); }),
          vbase::TimeDelta::FromMicroseconds(kShowTranscodedDelayUs));
      break;
    }
    default:
      break;
  }
}

// Asks for each page on its own, counting from 1. The id and page are bound into the callback, so
// a result can be matched to its document. With no pages nothing is requested and the tab stays.
void DocItem::StartDownload() {
  using namespace std::placeholders;
  for (int page = 1; page <= doc_.page_num; ++page) {
    vel_comp::DocManager::GetInstance()->DownloadPage(
        doc_, page, kPageQuality,
        vbase::BindWeakMember(&DocItem::OnPageDownloaded, this, doc_.id, page, _1, _2, _3, _4));
    ShowDownloadTab(kDownloading);
  }
}

// Runs once per page, in whatever order the results come. A success does not mean the document is
// complete, so the whole set is checked each time: with five pages, the early answers usually find
// some absent and change nothing.
void DocItem::OnPageDownloaded(const std::string& doc_id, int page, int32_t code,
                               const std::string& file_path, const std::string& call_id,
                               const std::string& res_id) {
  // The row may have taken another document id since the request; such results no longer concern
  // it.
  if (doc_id != doc_.id) return;
  if (code != 200) {
    ShowDownloadTab(kDownloadRetry);
    return;
  }
  vel_comp::DocManager::GetInstance()->CheckDocPagesDownloaded(
      doc_, kPageQuality, 0, ToWeakCallback([this](bool all_present) {
        if (!all_present) return;
        ShowDownloadTab(kDownloadUse);
        RefreshTitleAndThumbnail();
      }));
}

// The title changes at once, the picture only when page 1 proves present. The download's own
// result is ignored in favour of that check, so a failed request still shows a picture that is
// already there.
void DocItem::RefreshTitleAndThumbnail() {
  if (doc_title_) doc_title_->SetUTF8Text(doc_.name);
  if (doc_.page_num <= 0) return;
  vel_comp::DocManager* manager = vel_comp::DocManager::GetInstance();
  auto show_thumbnail = ToWeakCallback([this](bool present) {
    if (!present || !doc_image_) return;
    doc_image_->SetBkImage(vel_comp::DocManager::GetInstance()->GetPagePath(doc_, 1, kThumbnailQuality));
  });
  // The nested callback carries its own copy, so the check concerns the document that was
  // requested and needs nothing from the row.
  const vel::DocTransInfo record = doc_;
  manager->DownloadPage(
      doc_, 1, kThumbnailQuality,
      ToWeakCallback([record, show_thumbnail](int32_t, const std::string&, const std::string&,
                                               const std::string&) {
        vel_comp::DocManager::GetInstance()->CheckDocPagesDownloaded(record, kThumbnailQuality, 1,
                                                                      show_thumbnail);
      }));
}

bool DocItem::OnDownloadClicked(ui::EventArgs*) {
  StartDownload();
  return true;
}

bool DocItem::OnUseClicked(ui::EventArgs*) {
  vel_comp::DocManager::GetInstance()->InvokeSelectDoc(doc_);
  if (ui::Window* window = GetWindow()) window->Close(1);
  return true;
}

bool DocItem::OnDeleteClicked(ui::EventArgs*) {
  ui::Window* window = GetWindow();
  ShowMsgBox(window ? window->GetHWND() : nullptr, Text(L"STRID_DOC_DELETE_CONFIRM"),
             Text(L"STRID_DOC_DELETE_TITLE"), Text(L"STRID_DOC_DELETE"), Text(L"STRID_DOC_CANCEL"),
             ToWeakCallback([this](MsgBoxRet answer) { OnDeleteConfirmed(answer); }));
  return true;
}

// The row goes without waiting for the service's answer. RemoveFromList stays last, because the
// calls before it still read the record.
void DocItem::OnDeleteConfirmed(int answer) {
  if (answer != kMsgBoxYes) return;
  vel::DocTrans::DelInfo(doc_.id, std::string(), DeletionResult("download_delete"));
  vel_comp::DocManager::GetInstance()->DeleteDocLocalFiles(doc_);
  RemoveFromList();
}

bool DocItem::OnUploadCancelClicked(ui::EventArgs*) {
  // The row's own upload is stopped by the document manager, also before
  // the service has named the document: otherwise a cancel in that moment
  // stopped nothing and the document came back in the next list.
  if (!upload_id_.empty()) {
    vel_comp::DocManager::GetInstance()->CancelUpload(upload_id_);
  } else if (!doc_.id.empty()) {
    // No upload is followed, but the service knows the document, so it is stopped and deleted by
    // its id. With neither id there is nothing to undo and just the row goes.
    vel::Vos::StopUploadEx(doc_.id, std::string());
    vel::DocTrans::DelInfo(doc_.id, std::string(), DeletionResult("upload_cancel"));
  }
  RemoveFromList();
  return true;
}

bool DocItem::OnUploadRetryClicked(ui::EventArgs*) {
  std::string path, name;
  int source_type = 0;
  // The local file may have gone since the first attempt. Without it no retry is possible, so the
  // service's record and the row are removed as well.
  if (!CheckDocFile(vbase::UTF8ToUTF16(doc_.file_path), &path, &name, &source_type)) {
    ui::Window* window = GetWindow();
    ShowMsgBox(window ? window->GetHWND() : nullptr, Text(L"STRID_DOC_FILE_MISSING"),
               Text(L"STRID_DOC_ERROR"), Text(L"STRID_DOC_CONFIRM"), std::wstring(), MsgBoxCallback());
    if (!doc_.id.empty())
      vel::DocTrans::DelInfo(doc_.id, std::string(), DeletionResult("retry_cannot_find_file"));
    RemoveFromList();
    return true;
  }
  vel_comp::DocManager* manager = vel_comp::DocManager::GetInstance();
  std::string upload_id;
  // A result code other than 0 and 200 left status 2, which continues with the known id. Status 3
  // means the upload went through and what followed failed, so the old record is deleted and an
  // empty id asks for a new document.
  if (doc_.upload_status != 3 && doc_.upload_status != 0) {
    // The upload itself failed: the service's task takes it up again.
    upload_id = manager->UploadDoc(doc_.id, path, name, source_type);
  } else {
    if (!doc_.id.empty())
      vel::DocTrans::DelInfo(doc_.id, std::string(), DeletionResult("retry_transcode_faild"));
    upload_id = manager->UploadDoc(std::string(), path, name, source_type);
  }
  // If the manager does not report the upload as running, the failure view stays and the user can
  // press retry again.
  if (ObserveUpload(upload_id)) {
    SelectTab(tab_switch_, 1);
    ShowProgressBars(true, true);
    SetUploadState(kPreparing);
  }
  return true;
}

vel::DocTrans::DocInfoCallback DocItem::DeletionResult(const std::string& operation) {
  // Deletion results are only logged; the manager outlives every row.
  const std::string doc_id = doc_.id;
  // Holds copies and no pointer to the row, since callers remove the row right after asking for
  // the deletion.
  return [doc_id, operation](int32_t code, const vel::DocTransInfo& info) {
    vel_comp::DocManager::GetInstance()->OnDeleteDocInfoCallback(doc_id, operation, code, info);
  };
}

void DocItem::ShowDownloadTab(int item) { SelectTab(tab_download_controls_, item); }

void DocItem::ShowProgressBars(bool upload, bool transcode) {
  ShowControl(prog_upload_, upload);
  ShowControl(prog_transcode_, transcode);
}

// The player stops first, so no step reaches a row that has left its list. Callers must treat this
// as their last use of the row.
void DocItem::RemoveFromList() {
  transcode_player_.Reset();
  if (ui::Box* list = GetParent()) list->Remove(this);
}

}  // namespace vel_chatroom
