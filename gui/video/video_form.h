// The window of a one-to-one audio or video call. The video manager creates
// it for an outgoing call or an invitation and drives it with the SDK's
// events; the window shows the peer and the call's status, the two video
// pictures while talking, the tool bar (volumes, camera, recording, beauty
// filter, switching between audio and video, hanging up), and an end page
// before it closes itself. video_form.cpp holds the layout and the
// controls, video_form_flow.cpp the call flow.
#ifndef GUI_VIDEO_VIDEO_FORM_H_
#define GUI_VIDEO_VIDEO_FORM_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "module/ring/ring.h"
#include "base/synchronization/lock.h"
#include "module/video/beauty_filter.h"
#include "module/video/video_frame_store.h"
#include "module/video/video_windows.h"
#include "gui/video/bitmap_control.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/control/slider.h"


namespace vel_comp {

class VideoForm : public WindowEx, public VideoChatWindow {
 public:
  // Call statuses.
  enum Status {
    kStatusNone = 0,
    kStatusCalling = 1,
    kStatusWaiting = 2,
    kStatusRinging = 3,
    kStatusConnecting = 4,
    kStatusTalking = 5,
    kStatusNoAnswer = 6,
    kStatusPeerBusy = 7,
    kStatusPeerRefused = 8,
  };
  // Why the end page is shown.
  enum EndReason {
    kEndNone = 0,
    kEndSelfConfirmed = 1,
    kEndSelfHangup = 2,
    kEndPeerHangup = 3,
    kEndSyncAccept = 4,
    kEndSyncRefuse = 5,
    kEndConnectFailed = 8,
    kEndNoAnswer = 9,
    kEndPeerBusy = 10,
    kEndPeerRefused = 11,
    kEndStartFailed = 12,
  };

  // The call's time-outs and end-page delays, in milliseconds.
  struct Timeouts {
    int waiting = 45000;   // the caller waits for an answer
    int answer = 60000;    // an invitation waits for this side
    int connect = 17000;   // after accepting, until connected
    int end_short = 3000;  // the end page stays up
    int end_long = 6000;   // ... after a tone
  };
  // Tests shorten the time-outs; the product keeps the defaults.
  static void SetTimeoutsForTesting(const Timeouts& timeouts);
  static const Timeouts& timeouts();

  explicit VideoForm(const std::string& session_id);
  ~VideoForm() override;
  // Tests run the beauty filter of a video call without one.
  void StartBeautyFilterForTesting() {
    SetIsVideo(true);
    SetCustomVideo(true);
  }

  // WindowEx
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  std::wstring GetSkinFolder() override { return L"video"; }
  std::wstring GetSkinFile() override { return L"videoform.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // VideoChatWindow: the entry points of the video manager.
  bool IsInCall() const override { return in_call_; }
  int64_t GetChannelId() const override { return channel_id_; }
  void SetStatus(int status) override { status_ = status; }
  void StartCalling(bool video) override;
  void StartReceiving(int64_t channel_id, bool video) override;
  void OnStartChatResult(bool ok, int64_t channel_id) override;
  void OnPeerRefused() override;
  void OnControlNotify(int type) override;
  void OnConnectResult(bool ok) override;
  void ChangeToTalking() override;
  void OnNetStatus(int code) override;
  void OnRecordMp4Closed(int status, const std::string& file) override;
  void EnterEndCallPage(int reason) override;
  void OnAudioDeviceStatus(uint32_t status) override;
  void OnVideoDeviceStatus(uint32_t status) override;
  void OnVideoDeviceStarted(bool ok) override;
  void RefreshAudioButtons() override;

  // Read by tests and by the screens that sit beside the call.
  int status() const { return status_; }
  int end_reason() const { return end_reason_; }
  bool is_video() const { return is_video_; }
  bool peer_big() const { return peer_big_; }
  const std::string& session_id() const { return session_id_; }
  // The file last chosen for recording.
  const std::wstring& record_path() const { return record_path_; }
  // How many disk checks ran during this window's recordings.
  int disk_checks() const { return disk_checks_; }

  // "%02d:%02d" below an hour, else "%02d:%02d:%02d"; negative counts as 0.
  static std::wstring FormatCallTime(int64_t seconds);
  // Whether the drive of |path| has at least 100 MB free; false for a path
  // without a drive letter or a failed query.
  static bool HasEnoughDiskSpace(const std::wstring& path);

 private:
  // Layout and controls (video_form.cpp).
  void FindControls();
  bool OnNotify(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);
  bool OnSelected(ui::EventArgs* event);
  bool OnPreviewHover(ui::EventArgs* event);
  void ShowPage(int page);
  void SetTitle();
  void AdjustWindowSize();
  void UpdateCameraButton();
  void ShowCloseConfirm();
  void ShowRecordTip(const std::wstring& tip1, const std::wstring& tip2, const std::wstring& tip3);
  void ShowVolumePopup(bool capture);
  void SwapPhotos();
  void ForgetPicture(ui::BitmapControl* screen);
  ui::BitmapControl* PeerScreen() const;
  ui::BitmapControl* OwnScreen() const;
  ui::Label* TipOf(ui::BitmapControl* screen) const;

  // Call flow (video_form_flow.cpp).
  void ChangeStatus(int status);
  void StartWaitingTimeout();
  void OnWaitingTimeout();
  void AcceptInvitation();
  void ShowTip(const wchar_t* text_id);
  void OnVideoRequestAnswer(MsgBoxRet ret);
  void AcceptVideoRequest();
  void SwitchToVideo();
  void SwitchToAudio();
  void ChangeToVideoLayout();
  void ChangeToAudioLayout();
  void OnCameraChecked(bool checked);
  void UpdateCallTime();
  void StartRecordDialog();
  void OnRecordFileChosen(BOOL ok, const std::wstring& path);
  void OnRecordStarted(bool ok, const std::wstring& path);
  void CheckDiskSpace(const std::wstring& path);
  void RefreshScreens();
  void SetCustomVideo(bool on);
  // Sets |is_video_| and tells the beauty filter's task.
  void SetIsVideo(bool video);
  bool StartVideoDevice();
  void StopVideoDevice();
  bool StartAudioDevices();
  void StopAudioDevices();
  void SendControl(int type);

  // Controls.
  ui::Box* status_page_ = nullptr;
  ui::Box* confirm_page_ = nullptr;
  ui::Box* video_page_ = nullptr;
  ui::Box* volumn_page_ = nullptr;
  ui::Control* headicon_ = nullptr;
  ui::Label* friend_name_ = nullptr;
  ui::Label* chat_status_ = nullptr;
  ui::Label* time_tick_ = nullptr;
  ui::BitmapControl* photo_screen_ = nullptr;
  ui::BitmapControl* photo_preview_ = nullptr;
  ui::Box* box_video_preview_ = nullptr;
  ui::Control* video_border_ = nullptr;
  ui::Button* swap_photo_ = nullptr;
  ui::Label* camera_page_tip_ = nullptr;
  ui::Label* camera_page_tip2_ = nullptr;
  ui::Label* camera_opening_ = nullptr;
  ui::Label* camera_closed_ = nullptr;
  ui::Box* hbox_camera_fail_ = nullptr;
  ui::Control* netstat_ = nullptr;
  ui::Button* microphone_ = nullptr;
  ui::Button* speaker_ = nullptr;
  ui::Slider* input_volumn_ = nullptr;
  ui::Slider* output_volumn_ = nullptr;
  ui::Box* vbox_of_input_volumn_ = nullptr;
  ui::Box* vbox_of_output_volumn_ = nullptr;
  ui::CheckBox* camera_ = nullptr;
  ui::Button* record_start_ = nullptr;
  ui::Button* record_stop_ = nullptr;
  ui::Button* face_open_ = nullptr;
  ui::Button* face_close_ = nullptr;
  ui::Button* into_video_ = nullptr;
  ui::Button* into_audio_ = nullptr;
  ui::Button* stop_chat_ = nullptr;
  ui::Button* complete_ = nullptr;
  ui::Button* refuse_ = nullptr;
  ui::Button* rotate_ = nullptr;
  ui::Box* vbox_video_audio_tip_ = nullptr;
  ui::Label* label_of_tip_ = nullptr;
  ui::Box* record_tip_box_ = nullptr;
  ui::Label* record_tips_[4] = {nullptr, nullptr, nullptr, nullptr};
  ui::Label* recording_tip_ = nullptr;
  ui::Box* end_call_page_ = nullptr;
  ui::Label* end_call_tip_ = nullptr;
  ui::Label* end_call_why_ = nullptr;
  ui::Label* caption_ = nullptr;
  ui::Button* minbtn_ = nullptr;
  ui::Button* maxbtn_ = nullptr;
  ui::Button* restorebtn_ = nullptr;
  ui::Button* close_btn_ = nullptr;

  std::string session_id_;
  int status_ = kStatusNone;
  bool is_video_ = false;
  bool custom_video_ = false;
  int64_t channel_id_ = 0;
  int end_reason_ = kEndNone;
  bool peer_big_ = true;
  bool camera_on_ = true;
  bool peer_camera_on_ = true;
  vbase::WeakCallbackFlag call_timer_flag_;
  vbase::WeakCallbackFlag waiting_timeout_flag_;
  vbase::WeakCallbackFlag answer_timeout_flag_;
  vbase::WeakCallbackFlag connect_timeout_flag_;
  vbase::WeakCallbackFlag record_tip_flag_;
  vbase::WeakCallbackFlag disk_check_flag_;
  int disk_checks_ = 0;
  vbase::WeakCallbackFlag screen_refresh_flag_;
  vbase::WeakCallbackFlag custom_video_flag_;
  bool is_caller_ = true;
  bool camera_reported_ = false;
  bool to_video_pending_ = false;
  bool maximized_ = false;
  Ring ring_;
  bool recording_ = false;
  std::wstring record_path_;
  bool in_call_ = false;
  int64_t talk_start_seconds_ = 0;
  DWORD last_ring_replay_ = 0;
  // The beauty filter's work on the screen-capture thread. Its repeating
  // task holds it, so a run that passed its flag check just as the window
  // went still works on live memory, takes the lock and finds itself off.
  struct BeautyJob {
    void Run();
    vbase::Lock lock;
    bool on = false;     // the filter is chosen (|custom_video_|)
    bool video = false;  // the call is a video call (|is_video_|)
    BeautyFilter filter;
    // The filtered own picture, painted by the window.
    std::shared_ptr<VideoFrameStore> frames = std::make_shared<VideoFrameStore>();
  };
  std::shared_ptr<BeautyJob> beauty_ = std::make_shared<BeautyJob>();
};

// Hands the video manager the factories of the call and settings windows.
void RegisterVideoWindows();

}  // namespace vel_comp

#endif  // GUI_VIDEO_VIDEO_FORM_H_
