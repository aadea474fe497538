// The device settings window: an audio page (speaker and microphone with
// their devices, volumes, mute and automatic microphone volume) and a video
// page (camera choice and a live preview). While open it holds the devices
// it uses under its own user bit, so that closing it, or switching a
// device off in it, leaves a call or a class that uses the same device
// running. The video manager opens it and forwards device events to it.
#ifndef GUI_VIDEO_VIDEO_SETTING_FORM_H_
#define GUI_VIDEO_VIDEO_SETTING_FORM_H_

#include <cstdint>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "gui/video/bitmap_control.h"
#include "module/video/video_windows.h"
#include "ui/box/tab_box.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/control/option.h"
#include "ui/control/slider.h"

namespace vel_comp {

class VideoSettingForm : public WindowEx, public VideoSettingWindow {
 public:
  VideoSettingForm();
  ~VideoSettingForm() override;

  // WindowEx
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  std::wstring GetSkinFolder() override { return L"video"; }
  std::wstring GetSkinFile() override { return L"video_setting.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // VideoSettingWindow
  void ShowAudioPage() override { ShowPage(false); }
  void OnVideoDeviceStarted(bool ok) override { OnCameraStarted(ok); }
  void OnVideoDeviceStatus(uint32_t status) override { OnCameraStatus(status); }
  void RefreshAudioDevices() override { OnMicrophoneChanged(); }
  void RefreshVolumes() override;

  void ShowPage(bool video);
  void OnCameraStarted(bool ok);
  void OnCameraStatus(uint32_t status);
  void OnMicrophoneChanged();

 private:
  enum DeviceKind { kOutput, kMicrophone, kCamera };

  bool OnNotify(ui::EventArgs* event);
  bool OnPageOption(ui::EventArgs* event);
  bool OnCheck(ui::EventArgs* event);
  void FillDeviceList(DeviceKind kind);
  void InitSpeaker();
  void InitMicrophone(bool start);
  void InitCamera(bool start);
  void StartMicrophone(const std::string& path);
  void StartSpeaker(const std::string& path);
  void StartCamera(const std::string& path);
  void PaintPreview();
  void ClearPreview();
  static std::string CurrentPath(ui::Combo* combo);
  static void Select(ui::CheckBox* box, bool selected);

  ui::TabBox* tab_ = nullptr;
  ui::Option* option_audio_ = nullptr;
  ui::Option* option_video_ = nullptr;
  ui::CheckBox* open_output_ = nullptr;
  ui::Combo* output_audio_ = nullptr;
  ui::CheckBox* output_silent_ = nullptr;
  ui::Slider* output_volumn_ = nullptr;
  ui::CheckBox* open_input_ = nullptr;
  ui::Combo* input_audio_ = nullptr;
  ui::CheckBox* input_silent_ = nullptr;
  ui::Slider* input_volumn_ = nullptr;
  ui::CheckBox* auto_input_volumn_ = nullptr;
  ui::CheckBox* open_video_ = nullptr;
  ui::Combo* input_video_ = nullptr;
  ui::BitmapControl* video_show_ = nullptr;
  ui::Control* camera_fail_ = nullptr;
  ui::Control* error_notice_ = nullptr;

  bool camera_running_ = false;
  vbase::WeakCallbackFlag preview_timer_flag_;
};

}  // namespace vel_comp

#endif  // GUI_VIDEO_VIDEO_SETTING_FORM_H_
