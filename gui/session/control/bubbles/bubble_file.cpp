/*
 * Shows a file message and runs its transfer. An own file is drawn from the message status, a
 * received one from the download flags and from whether file_path_ exists; ShowFileState turns
 * either into text, progress and buttons. A download goes from the save dialog through
 * OnSaveAsResult and StartDownload to FinishDownload, which moves the SDK's copy to file_path_ and
 * stores that path for InitInfo to read back. Cancelling or outgrowing the announced size just
 * sets a flag and asks for a stop; the state changes when the result arrives.
 */
#include "gui/session/control/bubbles/bubble_file.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "app/app_paths.h"
#include "app/modal_wnd/file_dialog_ex.h"
#include "app/modal_wnd/msgbox.h"
#include "base/file/file_path.h"
#include "base/log/log.h"
#include "base/util/string_printf.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/control/bubbles/runnable_file_type.h"
#include "module/msglog/msg_extend_db.h"
#include "module/service/lang_text.h"
#include "sdk/sdk_defines.h"
#include "sdk/talk.h"
#include "sdk/vos.h"

namespace vel_comp {
namespace {

const int kDownloadOk = 200;
// MAX_PATH counts the terminating null, which leaves 259 characters.
const size_t kMaxPathChars = MAX_PATH - 1;

std::wstring Text(const wchar_t* id, const wchar_t* fallback) {
  std::wstring text = LangText(id);
  return text.empty() ? fallback : text;
}

// The extension's letters, lower-case, without the dot; empty for none or
// for something that is not an extension (a folder part, too long).
std::wstring PlainExtension(const std::wstring& name) {
  std::wstring ext;
  if (!vbase::GetFileExtension(name, ext)) return L"";
  // The size includes the dot, so at most four letters pass: ".docx" is kept, ".torrent" is not.
  if (ext.find_first_of(L"\\/") != std::wstring::npos || ext.size() > 5) return L"";
  return vbase::MakeLowerString(ext.substr(1));
}

}  // namespace

MsgBubbleFile::~MsgBubbleFile() {
  // A copy in the history window (menu switched off) only shows an upload
  // that the session box runs: closing the history must not stop it.
  if (on_right_ && msg_.status == kMsgStatusSending && menu_enabled_) {
    vel::Talk::StopSendMsg(msg_.client_msg_id, msg_.type);
  }
  // Unlike the upload above, a download is stopped whether or not the menu is enabled, because
  // downloading_ is set by this bubble's own StartDownload.
  if (downloading_) vel::Vos::StopDownloadMedia(msg_);
}

std::wstring MsgBubbleFile::FormatFileSize(int64_t size) {
  const double kb = static_cast<double>(size) / 1024;
  // The comparisons are strict, so a unit starts just above its limit: 1024 bytes show as
  // "(1024B)" and 1536 as "(1.50KB)".
  if (kb / 1024 > 1) return vbase::StringPrintf(L"(%.2fMB)", kb / 1024);
  if (kb > 1) return vbase::StringPrintf(L"(%.2fKB)", kb);
  return vbase::StringPrintf(L"(%lldB)", static_cast<long long>(size));
}

std::wstring MsgBubbleFile::FileIconOf(const std::wstring& name) {
  static const std::map<std::wstring, std::wstring> kIcons = {
      {L"doc", L"icons/file_doc.png"},   {L"docx", L"icons/file_doc.png"},  {L"ppt", L"icons/file_ppt.png"},
      {L"pptx", L"icons/file_ppt.png"},  {L"xls", L"icons/file_excel.png"}, {L"xlsx", L"icons/file_excel.png"},
      {L"mp3", L"icons/file_mp3.png"},   {L"htm", L"icons/file_html.png"},  {L"html", L"icons/file_html.png"},
      {L"txt", L"icons/file_txt.png"},   {L"text", L"icons/file_txt.png"},  {L"pdf", L"icons/file_pdf.png"},
      {L"zip", L"icons/file_zip.png"},   {L"rar", L"icons/file_rar.png"}};
  // The lookup ignores case, as PlainExtension lowers the letters. An unknown type gives an empty
  // string, on which SetFileIcon leaves the present icon alone.
  const auto it = kIcons.find(PlainExtension(name));
  return it == kIcons.end() ? L"" : it->second;
}

// The namespace qualifier is needed: without it the name would find this method again and recurse
// without end.
bool MsgBubbleFile::IsRunnableFileType(const std::wstring& path) { return vel_comp::IsRunnableFileType(path); }

// Replaces, trims, then shortens: "a/b:c.txt. " becomes "a_b_c.txt". A name made of dots and
// blanks alone comes out empty.
std::wstring MsgBubbleFile::SafeFileName(const std::wstring& name) {
  std::wstring safe;
  for (wchar_t c : name) {
    if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c)) {
      safe += L'_';
    } else {
      safe += c;
    }
  }
  // Trailing dots and blanks would be dropped by Windows and change the type.
  while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' ')) safe.pop_back();
  // Cut from the front so that the extension survives: a name of 300 characters loses its first
  // 41.
  if (safe.size() > kMaxPathChars) safe.erase(0, safe.size() - kMaxPathChars);
  return safe;
}

void MsgBubbleFile::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  downloading_ = false;
  file_box_ = AddContent(new ui::Box(), L"session/file_right.xml", L"session/file_left.xml");
  // A control that the layout lacks, or one of another type after the cast, ends up null, so later
  // uses check the pointers first.
  auto find = [this](const wchar_t* name) { return FindSubControlByName(file_box_, name); };
  icon_ = find(L"file_image");
  name_label_ = dynamic_cast<ui::Label*>(find(L"file_info_name"));
  size_label_ = dynamic_cast<ui::Label*>(find(L"file_info_size"));
  progress_ = dynamic_cast<ui::Progress*>(find(L"http_progress"));
  status_text_ = dynamic_cast<ui::Label*>(find(L"http_status"));
  btn_saveas_ = find(L"file_saveas");
  btn_open_ = find(L"file_open");
  btn_opendocu_ = find(L"file_opendocu");
  btn_cancel_ = find(L"file_cancel");
  btn_reup_ = find(L"file_reup");
  btn_redl_ = find(L"file_redl");
  progress_area_ = find(L"progress_vertlayout");
  const struct {
    ui::Control* button;
    const wchar_t* text_id;
    const wchar_t* fallback;
  } buttons[] = {{btn_saveas_, L"STRID_SESSION_FILEBUBBLE_SAVEAS", L"另存为"},
                 {btn_open_, L"STRID_SESSION_FILEBUBBLE_OPEN", L"打开"},
                 {btn_opendocu_, L"STRID_SESSION_FILEBUBBLE_OPENDOCU", L"打开文件夹"},
                 {btn_cancel_, L"STRID_SESSION_FILEBUBBLE_CANCEL", L"取消"},
                 {btn_redl_, L"STRID_SESSION_FILEBUBBLE_REDL", L"重新下载"},
                 {btn_reup_, L"STRID_SESSION_FILEBUBBLE_REUP", L"重新发送"}};
  // The buttons share one handler, which tells them apart by control name; the names in
  // OnFileButtonClicked must match those looked up above.
  for (const auto& b : buttons) {
    auto* button = dynamic_cast<ui::Button*>(b.button);
    if (!button) continue;
    button->SetText(Text(b.text_id, b.fallback));
    button->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&MsgBubbleFile::OnFileButtonClicked, this,
                                                                 std::placeholders::_1));
  }
  if (icon_) icon_->SetBkImage(GetAppDirectory() + L"res/icons/file_default.png");
  AttachMenu(file_box_, [this] { ShowContextMenu(false, true, true); });
}

void MsgBubbleFile::InitInfo(const vel::IMMessage& msg) {
  vel::FileAttach attach;
  vel::IMMessage typed = msg;
  vel::Talk::ParseFileMessageAttach(typed, attach);
  file_name_ = attach.display_name;
  // A negative size becomes 0, and 0 switches off the size check in OnDownloadProgress.
  file_size_ = attach.size < 0 ? 0 : attach.size;
  url_ = attach.url;
  std::string stored;
  std::string extend;
  if (MsgExDB* db = MsgExDB::GetInstance()) {
    // Brings back the place that FinishDownload stored. Without a stored path file_path_ keeps its
    // value.
    if (db->QueryDataWithMsgId(msg.client_msg_id, stored, extend) && !stored.empty()) {
      file_path_ = vbase::UTF8ToUTF16(stored);
    }
  }
  cancelled_ = false;
  InitCommon(msg);
  if (file_name_.empty()) return;
  const std::wstring name = vbase::UTF8ToUTF16(file_name_);
  SetFileIcon(name);
  ShowFileName(name);
  if (size_label_) size_label_->SetText(FormatFileSize(file_size_));
  if (msg.status == kMsgStatusSending) {
    SetProgress(0);
    if (progress_area_) progress_area_->SetVisible(true);
  }
  // A read message keeps its marks to the list, but its file still shows
  // where it stands and what can be done with it.
  if (msg.status == kMsgStatusReceipt) ShowFileState();
}

void MsgBubbleFile::SetFileIcon(const std::wstring& name) {
  if (!icon_ || name.empty()) return;
  const std::wstring icon = FileIconOf(name);
  if (!icon.empty()) icon_->SetBkImage(GetAppDirectory() + L"res/" + icon);
}

void MsgBubbleFile::ShowFileName(const std::wstring& name) {
  if (!name_label_) return;
  std::wstring ext;
  vbase::GetFileExtension(name, ext);
  // Starts with the whole stem and drops one character a round. For "quarterly.docx" the tries are
  // "quarterly...docx", "quarterl...docx" and so on; n at 0 tries the suffix alone, and the loop
  // then ends even if that is still too wide.
  int n = static_cast<int>(name.size() - ext.size());
  const std::wstring suffix = ext.find(L'.') != std::wstring::npos ? L".." + ext : L"...";
  const SIZE unlimited = {9999, 9999};
  bool re_estimate = false;
  name_label_->SetText(name);
  // The estimate measures the text the label holds, so the text has to be set before each
  // measuring.
  int width = name_label_->EstimateText(unlimited, &re_estimate).cx;
  while (width > kMaxNameWidth && n >= 0) {
    name_label_->SetText(name.substr(0, static_cast<size_t>(n)) + suffix);
    width = name_label_->EstimateText(unlimited, &re_estimate).cx;
    --n;
  }
  name_label_->SetToolTipText(name);
}

void MsgBubbleFile::SetStatusText(const std::wstring& text) {
  if (status_text_) status_text_->SetText(text);
}

void MsgBubbleFile::SetMsgStatus(int status) {
  MsgBubbleItem::SetMsgStatus(status);
  msg_.status = status;
  ShowFileState();
}

void MsgBubbleFile::ShowFileState() {
  const int status = msg_.status;
  // Hide the lot first, so that a branch below names just the buttons it wants and none is left
  // over from the previous state.
  for (ui::Control* button : {btn_saveas_, btn_open_, btn_opendocu_, btn_cancel_, btn_redl_, btn_reup_}) {
    if (button) button->SetVisible(false);
  }
  auto show = [](ui::Control* control, bool visible) {
    if (control) control->SetVisible(visible);
  };
  if (on_right_) {
    const std::wstring local = vbase::UTF8ToUTF16(msg_.local_res_path);
    // Tested before the local file: a file that has been sent stays "sent" even if the user has
    // since deleted or moved it. A known url counts as sent whatever the status says.
    if (status == kMsgStatusSent || status == kMsgStatusReceipt || !url_.empty()) {
      show(progress_area_, false);
      SetStatusText(Text(L"STRID_SESSION_FILESTATUS_UPLOADED", L"已发送"));
    } else if (!IsExistingFile(local)) {
      // With the local file gone there is nothing to upload, so neither the upload button nor the
      // resend mark is offered.
      SetStatusText(Text(L"STRID_SESSION_FILESTATUS_PATH_ERROR", L"路径错误"));
      SetMarkVisible(BubbleMark::kResend, false);
    } else if (status == kMsgStatusSending) {
      show(progress_area_, true);
      show(btn_cancel_, true);
    } else if (status == kMsgStatusCancelled) {
      SetStatusText(Text(L"STRID_SESSION_FILESTATUS_SEND_CANCELLED", L"取消发送"));
      show(btn_reup_, true);
    } else {
      SetStatusText(Text(L"STRID_SESSION_FILESTATUS_UPLOADERROR", L"发送失败"));
      show(btn_reup_, true);
    }
    return;
  }
  // From here on the status is not looked at, which is why download events can pass 0 to
  // SetMsgStatus.
  if (downloading_) {
    show(progress_area_, true);
    SetStatusText(Text(L"STRID_SESSION_FILESTATUS_DOWNLOADING", L"正在下载"));
    show(btn_cancel_, true);
  } else if (download_failed_) {
    // Failure is tested before the file's existence: an older file at the chosen place must not
    // make a failed download look finished. The user can retry the same place or pick another.
    show(btn_redl_, true);
    show(btn_saveas_, true);
    SetStatusText(cancelled_ ? Text(L"STRID_SESSION_FILESTATUS_DOWNLOAD_CANCELLED", L"取消下载")
                             : Text(L"STRID_SESSION_FILESTATUS_DOWNLOADEDERROR", L"下载失败"));
  } else if (IsExistingFile(file_path_)) {
    show(progress_area_, false);
    show(btn_open_, true);
    show(btn_opendocu_, true);
    SetStatusText(Text(L"STRID_SESSION_FILESTATUS_DOWNLOADED", L"已下载"));
  } else {
    show(btn_saveas_, true);
    SetStatusText(Text(L"STRID_SESSION_FILESTATUS_UNDOWNLOADED", L"未下载"));
  }
}

bool MsgBubbleFile::OnFileButtonClicked(ui::EventArgs* args) {
  const std::wstring name = args->sender ? args->sender->GetName() : std::wstring();
  if (name == L"file_saveas") {
    SaveAs();
  } else if (name == L"file_open") {
    OpenFile();
  } else if (name == L"file_opendocu") {
    std::wstring folder;
    if (IsExistingFile(file_path_) && vbase::GetDirectoryFromPath(file_path_, folder)) {
      ShellOpenOnMiscThread(folder);
    }
  } else if (name == L"file_cancel") {
    if (on_right_) {
      vel::Talk::StopSendMsg(msg_.client_msg_id, msg_.type);
    } else {
      // Set before the stop is asked for, so that FinishDownload sees it however soon the result
      // comes. downloading_ stays set until then.
      cancelled_ = true;
      vel::Vos::StopDownloadMedia(msg_);
    }
  } else if (name == L"file_reup") {
    if (!IsExistingFile(vbase::UTF8ToUTF16(msg_.local_res_path))) {
      // Redraws through ShowFileState, which finds the file missing and, while there is no url,
      // shows the path error.
      SetMsgStatus(kMsgStatusSendFailed);
    } else {
      auto* progress = new vel::Talk::FileUpPrgCallback(
          ToWeakCallback([this](int64_t completed, int64_t total) { OnUploadProgress(completed, total); }));
      vel::Talk::SendMsg(msg_.ToJsonString(true), "", progress);
      SetMsgStatus(kMsgStatusSending);
    }
  } else if (name == L"file_redl") {
    // After a failure file_path_ still holds the place chosen before, so the retry need not ask
    // again.
    if (!file_path_.empty()) {
      StartDownload();
    } else {
      SaveAs();
    }
  } else {
    return true;
  }
  return false;
}

void MsgBubbleFile::OpenFile() {
  if (!IsExistingFile(file_path_)) return;
  // The message box answers later, so its callback holds its own copy of the path and does not
  // depend on the bubble or on a changed file_path_.
  const std::wstring path = file_path_;
  if (!IsRunnableFileType(path)) {
    ShellOpenOnMiscThread(path);
    return;
  }
  // A program or script from a chat runs with the user's rights: say so first.
  std::wstring warning = Text(L"STRID_SESSION_FILE_RUN_WARNING",
                              L"“%s”是可执行程序或脚本，打开它会在你的电脑上运行。只有确认来源可信时才打开，确定要打开吗？");
  std::wstring file_name;
  if (!vbase::GetFileNameFromPath(path, file_name)) file_name = path;
  warning = FillText(warning, {file_name});
  ui::Window* window = GetWindow();
  ShowMsgBox(window ? window->GetHWND() : nullptr, warning, Text(L"STRID_SESSION_TIP", L"提示"),
             Text(L"STRID_SESSION_FILEBUBBLE_OPEN", L"打开"), Text(L"STRID_SESSION_CANCEL", L"取消"),
             [path](MsgBoxRet ret) {
               // Checked again because the file may have vanished while the question was open.
               if (ret == kMsgBoxYes && IsExistingFile(path)) ShellOpenOnMiscThread(path);
             });
}

void MsgBubbleFile::SaveAs() {
  const std::wstring name = SafeFileName(vbase::UTF8ToUTF16(file_name_));
  auto* dialog = new CFileDialogEx();
  std::map<std::wstring, std::wstring> filters;
  filters[Text(L"STRID_SESSION_FILE_FORMAT", L"文件格式") + L"(*.*)"] = L"*.*";
  dialog->SetFilter(filters);
  dialog->SetFileName(name);
  std::wstring ext;
  if (vbase::GetFileExtension(name, ext) && ext.size() > 1) {
    // Skips the dot. wcsncpy adds no null when the text fills the count, hence the explicit
    // terminator on the next line.
    wcsncpy(dialog->default_extension, ext.c_str() + 1, CFileDialogEx::kDefaultExtensionSize - 1);
    dialog->default_extension[CFileDialogEx::kDefaultExtensionSize - 1] = L'\0';
  }
  ui::Window* window = GetWindow();
  dialog->ofn.hwndOwner = window ? window->GetHWND() : nullptr;
  dialog->ShowSaveDialogAsync(
      ToWeakCallback([this](BOOL ok, std::wstring path) { OnSaveAsResult(ok, path); }));
}

void MsgBubbleFile::OnSaveAsResult(BOOL ok, const std::wstring& path) {
  // A dismissed dialog leaves file_path_ and the view as they were.
  if (!ok || path.empty()) return;
  // Never write over a folder; a file there is the user's choice.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a path that does not
  // exist yet would pass for a folder and be refused.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  file_path_ = path;
  StartDownload();
}

void MsgBubbleFile::StartDownload() {
  // One download at a time. During a running one, a newly chosen file_path_ is still where
  // FinishDownload puts the file.
  if (url_.empty() || downloading_) return;
  // Flags are set before the request, because OnDownloadProgress ignores reports while
  // downloading_ is false.
  downloading_ = true;
  download_failed_ = false;
  oversized_ = false;
  percent_ = 0;
  // The local path is cleared in a copy, so msg_ keeps its own.
  vel::IMMessage msg = msg_;
  // The SDK writes its own copy; the bubble moves it to the chosen place.
  msg.local_res_path.clear();
  vel::Vos::DownloadMedia(
      msg,
      ToWeakCallback([this](vel::VELResCode code, const std::string& path, const std::string&,
                            const std::string&) { OnDownloadFileResult(code, path); }),
      ToWeakCallback([this](int64_t downloaded, int64_t total) { OnDownloadProgress(downloaded, total); }));
  // Also writes "0%" as the status text, which the redraw on the next line replaces with the
  // downloading text.
  SetProgress(0);
  SetMsgStatus(0);
}

void MsgBubbleFile::SetProgress(int percent) {
  percent_ = std::max(0, std::min(100, percent));
  if (progress_) progress_->SetValue(percent_);
  SetStatusText(vbase::StringPrintf(L"%d%%", percent_));
}

void MsgBubbleFile::OnUploadProgress(int64_t completed, int64_t total) {
  // The test avoids a division by zero while the total is unknown. 3 of 8 bytes give 37, as the
  // fraction is cut off.
  if (total > 0) SetProgress(static_cast<int>(completed * 100 / total));
}

void MsgBubbleFile::OnDownloadProgress(int64_t downloaded, int64_t total) {
  // Drops reports that come in after FinishDownload, which would overwrite the final status text
  // with a percentage.
  if (!downloading_) return;
  // A download larger than the message said is not the file that was sent.
  if (file_size_ > 0 && (total > file_size_ || downloaded > file_size_)) {
    // Remembered for OnDownloadFileResult, which then treats even a success code as a failure.
    oversized_ = true;
    vel::Vos::StopDownloadMedia(msg_);
    return;
  }
  if (total > 0) SetProgress(static_cast<int>(downloaded * 100.0 / total));
}

void MsgBubbleFile::OnDownloadFileResult(int code, const std::string& path) {
  // Kept for failures too, so that FinishDownload can delete what was left behind.
  downloaded_path_ = vbase::UTF8ToUTF16(path);
  FinishDownload(code == kDownloadOk && !oversized_);
}

void MsgBubbleFile::FinishDownload(bool success) {
  // A cancel wins over a success that was already on its way.
  download_failed_ = !(success && !cancelled_);
  downloading_ = false;
  // A reported success counts only if the file is really there.
  if (!download_failed_ && !IsExistingFile(downloaded_path_)) download_failed_ = true;
  if (!download_failed_ && downloaded_path_ != file_path_) {
    // The flags let the move replace a file the user chose to overwrite, and let it cross to
    // another volume by copying.
    if (!::MoveFileExW(downloaded_path_.c_str(), file_path_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      VLOG_ERR(L"MoveFileExW failed src={0} dest={1} err={2}") << downloaded_path_ << file_path_
                                                              << static_cast<int64_t>(::GetLastError());
      // Second try when the move fails: a plain copy, for paths within 259 characters. It also
      // overwrites, and leaves the SDK's copy where it is.
      if (downloaded_path_.size() > kMaxPathChars || file_path_.size() > kMaxPathChars ||
          !::CopyFileW(downloaded_path_.c_str(), file_path_.c_str(), FALSE)) {
        download_failed_ = true;
        VLOG_ERR(L"CopyFile failed");
      }
    }
  }
  // Stored only after the file has reached its place. Otherwise the leftover is deleted, unless
  // its path is the chosen place itself.
  if (!download_failed_) {
    if (MsgExDB* db = MsgExDB::GetInstance()) {
      db->InsertData(msg_.client_msg_id, vbase::UTF16ToUTF8(file_path_), "");
    }
  } else if (!downloaded_path_.empty() && downloaded_path_ != file_path_) {
    ::DeleteFileW(downloaded_path_.c_str());
  }
  // Must come before cancelled_ is cleared: ShowFileState reads the flag to choose between
  // "cancelled" and "failed". Clearing it afterwards keeps the next download from ending as
  // cancelled.
  SetMsgStatus(0);
  cancelled_ = false;
}

}  // namespace vel_comp
