// One row of the document list: a document through its whole life, from
// the upload of a local file through the service's transcoding and the
// download of its page images to its choice for the classroom board. It
// shows the thumbnail, the title, the progress and failures in words, and
// offers the actions that fit the state. Service calls and local files go
// through the document manager; every callback is bound weakly, so results
// for a removed row are dropped.
#ifndef GUI_CHATROOM_DOC_ITEM_H_
#define GUI_CHATROOM_DOC_ITEM_H_

#include <cstdint>
#include <string>

#include "base/callback/weak_callback.h"
#include "gui/chatroom/transcode_animation_player.h"
#include "sdk/doc_trans.h"
#include "sdk/vos.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"

namespace ui {
class Control;
class Progress;
class TabBox;
struct EventArgs;
}  // namespace ui

namespace vel_chatroom {

class DocItem : public ui::ListContainerElement, public virtual vbase::SupportWeakCallback {
 public:
  // The states SetUploadState shows.
  enum UploadState {
    kPreparing = 0,
    kUploading = 1,
    kTranscoding = 2,
    kUploadFailed = 3,
    kTranscodeFailed = 4,
  };
  // Items of "tab_download_controls".
  enum DownloadTab {
    kDownloadChecking = 0,
    kDownloadButton = 1,
    kDownloading = 2,
    kDownloadRetry = 3,
    kDownloadUse = 4,
  };

  DocItem() = default;
  ~DocItem() override = default;

  virtual void InitControl();
  virtual void SetDocInfo(const vel::DocTransInfo& info, const std::string& upload_id);

  std::string GetDocId() const { return doc_.id; }
  const vel::DocTransInfo& doc() const { return doc_; }
  // The upload this row follows (empty for a listed document).
  const std::string& upload_id() const { return upload_id_; }

  void SetUploadState(int state);
  void OnUploadProgress(int64_t uploaded, int64_t total, const vel::ProgressData& progress);
  void OnUploadResult(int32_t code, const vel::UploadMediaResult& result);
  void OnTransNotify(int32_t code, const vel::DocTransInfo& info);
  void StartDownload();
  void OnPageDownloaded(const std::string& doc_id, int page, int32_t code,
                        const std::string& file_path, const std::string& call_id,
                        const std::string& res_id);
  void RefreshTitleAndThumbnail();
  void StartTranscodeAnimation();
  void FinishTranscodeAnimation();

  TranscodeAnimationPlayer& transcode_player() { return transcode_player_; }

 private:
  bool OnDownloadClicked(ui::EventArgs* event);
  bool OnUseClicked(ui::EventArgs* event);
  bool OnDeleteClicked(ui::EventArgs* event);
  bool OnUploadRetryClicked(ui::EventArgs* event);
  bool OnUploadCancelClicked(ui::EventArgs* event);
  void OnDeleteConfirmed(int answer);
  void OnTranscodeStep(int value);
  // Follows |upload_id| with this row's handlers; true while it runs.
  bool ObserveUpload(const std::string& upload_id);
  void ShowDownloadTab(int item);
  void ShowProgressBars(bool upload, bool transcode);
  // Takes the row out of its list, which destroys it after the event.
  void RemoveFromList();
  vel::DocTrans::DocInfoCallback DeletionResult(const std::string& operation);

  vel::DocTransInfo doc_;
  std::string upload_id_;
  ui::Control* doc_image_ = nullptr;
  ui::Label* doc_title_ = nullptr;
  ui::TabBox* tab_switch_ = nullptr;
  ui::TabBox* tab_download_controls_ = nullptr;
  ui::Button* btn_download_ = nullptr;
  ui::Button* btn_download_use_ = nullptr;
  ui::Button* btn_downloading_ = nullptr;
  ui::Button* btn_download_retry_ = nullptr;
  ui::TabBox* tab_upload_controls_ = nullptr;
  ui::Label* upload_prog_tip_ = nullptr;
  ui::Label* upload_error_tip_ = nullptr;
  ui::Button* btn_upload_retry_ = nullptr;
  ui::Button* btn_upload_cancel_ = nullptr;
  ui::Button* btn_delete_ = nullptr;
  ui::Progress* prog_upload_ = nullptr;
  ui::Progress* prog_transcode_ = nullptr;
  TranscodeAnimationPlayer transcode_player_;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_DOC_ITEM_H_
