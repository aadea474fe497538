// The bubble of a file message: an icon by the file's type, the name cut to
// fit, the size, a progress bar and up to two buttons. One's own file
// follows its upload (cancel, upload again); a received file is downloaded
// when the user picks a place for it, with progress and cancel, and then
// opens (asking first for programs and scripts) or shows its folder. The
// place is kept for the message, so the file shows as downloaded again
// after a restart. Transfers still running stop with the bubble.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FILE_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FILE_H_

#include <cstdint>
#include <string>

#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/control/progress.h"

namespace vel_comp {

class MsgBubbleFile : public MsgBubbleItem {
 public:
  // Names wider than this are cut with "..." before the extension.
  static const int kMaxNameWidth = 235;

  MsgBubbleFile() = default;
  ~MsgBubbleFile() override;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
  // Also redraws the whole file view; 0 redraws after download events.
  void SetMsgStatus(int status) override;

  // "(12.34MB)", "(5.00KB)" or "(12B)".
  static std::wstring FormatFileSize(int64_t size);
  // The icon under "res/" for a file name, empty for the default one.
  static std::wstring FileIconOf(const std::wstring& name);
  // Programs, scripts and shortcuts: opening them runs something.
  static bool IsRunnableFileType(const std::wstring& path);
  // A file name from a message made safe as a proposed name to save under:
  // no folders, no reserved or control characters, at most 259 characters.
  static std::wstring SafeFileName(const std::wstring& name);

  // Starts downloading to |path| as if the user had chosen it in the save
  // dialog (the dialog's own result goes here too).
  void OnSaveAsResult(BOOL ok, const std::wstring& path);
  // Progress of the upload of one's own file, from whoever sent it.
  void OnUploadProgress(int64_t completed, int64_t total);

  std::wstring GetFilePath() const { return file_path_; }
  bool is_downloading() const { return downloading_; }
  int progress_percent() const { return percent_; }

 private:
  // The status text, progress and buttons for the message's status.
  void ShowFileState();
  void SetFileIcon(const std::wstring& name);
  void ShowFileName(const std::wstring& name);
  void SetProgress(int percent);
  void SetStatusText(const std::wstring& text);
  bool OnFileButtonClicked(ui::EventArgs* args);
  void SaveAs();
  void StartDownload();
  void OpenFile();
  void OnDownloadProgress(int64_t downloaded, int64_t total);
  void OnDownloadFileResult(int code, const std::string& path);
  void FinishDownload(bool success);

  std::wstring file_path_;
  std::wstring downloaded_path_;
  std::string file_name_;
  int64_t file_size_ = 0;
  std::string url_;
  int percent_ = 0;
  bool download_failed_ = false;
  bool cancelled_ = false;
  // The download outgrew the size the message announced.
  bool oversized_ = false;

  ui::Box* file_box_ = nullptr;
  ui::Control* icon_ = nullptr;
  ui::Label* name_label_ = nullptr;
  ui::Label* size_label_ = nullptr;
  ui::Control* progress_area_ = nullptr;
  ui::Progress* progress_ = nullptr;
  ui::Label* status_text_ = nullptr;
  ui::Control* btn_saveas_ = nullptr;
  ui::Control* btn_open_ = nullptr;
  ui::Control* btn_opendocu_ = nullptr;
  ui::Control* btn_cancel_ = nullptr;
  ui::Control* btn_redl_ = nullptr;
  ui::Control* btn_reup_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_FILE_H_
