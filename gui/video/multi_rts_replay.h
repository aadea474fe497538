// The replay window of recorded multi-party whiteboards. Each loaded file
// is one member's recorded board data; the file name is the member's name.
// Every member gets a transparent board layer, stacked in "board_box", and
// a row in "members_list"; a 100 ms timer advances the play position at the
// chosen speed and hands each member's due operations to its layer.
#ifndef GUI_VIDEO_MULTI_RTS_REPLAY_H_
#define GUI_VIDEO_MULTI_RTS_REPLAY_H_

#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "gui/video/board_record.h"
#include "gui/video/multi_board_op.h"

namespace ui {
class BoardLayerControl;
class Box;
class Combo;
class EventArgs;
}  // namespace ui

namespace vel_comp {

class MultiRtsReplay : public WindowEx {
 public:
  static const wchar_t kClassName[];  // also the window id: one replay window

  MultiRtsReplay() = default;
  ~MultiRtsReplay() override = default;

  std::wstring GetSkinFolder() override { return L"rts"; }
  std::wstring GetSkinFile() override { return L"multi_rts_replay.xml"; }
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override { return kClassName; }
  ui::Control* CreateControl(const std::wstring& tag) override;
  void InitWindow() override;
  void OnFinalMessage(HWND hwnd) override;

  // Loads one recording as if the file dialog had chosen it.
  void OnFileSelected(BOOL chosen, std::wstring path);
  void Start();
  void Pause();
  void Stop();
  void OnTimer();
  ui::BoardLayerControl* GetMemberLayer(const std::string& name);

  // Reads a recording; raises the window's end time to its last operation.
  BoardRecordResult ParseRecordFile(std::string bytes, std::list<ui::MultiBoardOpInfo>& ops,
                                    int64_t& first_time, int64_t& last_time);

  int64_t position() const { return position_; }
  int64_t end_time() const { return end_time_; }
  int speed() const { return speed_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  void OnLoadClicked();
  void ShowPosition();
  void SetButtons(bool start, bool pause, bool stop);

  ui::Box* board_box_ = nullptr;
  ui::Control* btn_start_ = nullptr;
  ui::Control* btn_pause_ = nullptr;
  ui::Control* btn_stop_ = nullptr;
  ui::Control* time_pos_ = nullptr;
  ui::Combo* play_speed_ = nullptr;

  vbase::WeakCallbackFlag timer_flag_;
  int64_t position_ = 0;
  int64_t end_time_ = 0;
  int speed_ = 1;
  // member name (UTF-8) -> (its operations, index of the next one to play)
  std::map<std::string, std::pair<std::vector<ui::MultiBoardOpInfo>, size_t>> members_;
  std::map<std::string, ui::BoardLayerControl*> member_layers_;
};

}  // namespace vel_comp

#endif  // GUI_VIDEO_MULTI_RTS_REPLAY_H_
