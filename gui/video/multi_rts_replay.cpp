/*
 * Plays several recorded whiteboards together on one clock, with a transparent layer for each
 * loaded file. Loading parses a file into members_ under its file name and adds a list row and a
 * layer for it. Start posts a repeating task to the UI thread; each tick moves position_ ahead
 * according to the chosen speed and hands every layer the operations that have come due. Buttons,
 * ticks and loading share position_, end_time_ and each member's index of its next operation, so
 * the clock and the indices have to be reset together, as Stop does.
 */
#include "gui/video/multi_rts_replay.h"

#include <cinttypes>
#include <cstdio>
#include <functional>

#include "app/modal_wnd/file_dialog_ex.h"
#include "app/thread_ids.h"
#include "base/file/file_path.h"
#include "base/file/file_util.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/video/board_layer_control.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_comp {

namespace {

const int kTimerMs = 100;
const int kSpeedCount = 5;  // X1, X2, X4, X8, X16
const int64_t kMaxRecordingBytes = 256LL * 1024 * 1024;

// |format| must hold exactly two %lld. The buffer has room for two numbers of 20 characters each
// and the short separators used here.
std::wstring SecondsText(const char* format, int64_t a, int64_t b) {
  char text[64];
  snprintf(text, sizeof(text), format, static_cast<long long>(a), static_cast<long long>(b));
  return vbase::UTF8ToUTF16(text);
}

// The language table's text with its two "%s" replaced, in order.
std::wstring FillText(const wchar_t* id, const std::wstring& first, const std::wstring& second) {
  return ui::StringUtil::FillByPosition(ui::MutiLanSupport::GetInstance()->GetStringById(id), {first, second});
}

void SetControlText(ui::Control* control, const std::wstring& text) {
  // The cast gives null for a missing control as well as for one that is no label, so callers pass
  // on the result of FindControl unchecked.
  if (auto* label = dynamic_cast<ui::Label*>(control)) label->SetText(text);
}

}  // namespace

const wchar_t MultiRtsReplay::kClassName[] = L"MultiRtsReplay";

ui::Control* MultiRtsReplay::CreateControl(const std::wstring& tag) {
  if (tag == L"BoardLayer") return new ui::BoardLayerControl();
  return nullptr;
}

void MultiRtsReplay::InitWindow() {
  const std::wstring title = L"多人白板回放";
  SetTaskbarTitle(title);
  SetControlText(FindControl(L"title"), title);

  using std::placeholders::_1;
  ui::Box* root = GetRoot();
  for (ui::EventType type : {ui::kEventClick, ui::kEventSelect, ui::kEventUnSelect})
    root->AttachBubbledEvent(type, vbase::BindWeakMember(&MultiRtsReplay::OnClicked, this, _1));

  // Any of these may be null when the skin lacks the control, and each later use allows for that.
  board_box_ = dynamic_cast<ui::Box*>(FindControl(L"board_box"));
  btn_start_ = FindControl(L"btn_start");
  btn_pause_ = FindControl(L"btn_pause");
  btn_stop_ = FindControl(L"btn_stop");
  time_pos_ = FindControl(L"time_pos");
  play_speed_ = dynamic_cast<ui::Combo*>(FindControl(L"play_speed"));

  if (play_speed_) {
    for (int i = 0; i < kSpeedCount; ++i) {
      auto* item = new ui::ListContainerElement();
      item->SetClass(L"listitem");
      item->SetFixedHeight(22);
      item->SetTextPadding(RECT{10, 1, 30, 1});
      item->SetUTF8Text("X" + std::to_string(1 << i));
      play_speed_->Add(item);
    }
    // Without an event: the speed is already 1.
    if (ui::ListBox* list = play_speed_->GetListBox()) list->SelectItem(0, false, false);
    play_speed_->SetSelectedIndex(0);
  }
  // Sets the state of the buttons, so it has to come after they have been looked up.
  Stop();
}

void MultiRtsReplay::OnFinalMessage(HWND hwnd) {
  // The repeating task captures this, so it is cancelled before the base class handles the
  // window's last message.
  timer_flag_.Cancel();
  WindowEx::OnFinalMessage(hwnd);
}

bool MultiRtsReplay::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return true;
  // Member rows carry file names, which may equal any control's name.
  if (dynamic_cast<ui::ListContainerElement*>(event->sender)) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"btn_load" && event->type == ui::kEventClick) {
    OnLoadClicked();
  } else if (name == L"btn_end" && event->type == ui::kEventClick) {
    // The tick adds at least 100 ms to this, which makes operations stamped exactly end_time_ due
    // too. With an end of 5000 at speed 1, position_ becomes 5100, all that remains is drawn, and
    // the tick then ends the playback.
    position_ = end_time_;
    OnTimer();
  } else if (name == L"btn_start" && event->type == ui::kEventClick) {
    Start();
  } else if (name == L"btn_pause" && event->type == ui::kEventClick) {
    Pause();
  } else if (name == L"btn_stop" && event->type == ui::kEventClick) {
    Stop();
  } else if (name == L"member_show") {
    auto* check = dynamic_cast<ui::CheckBox*>(event->sender);
    ui::Control* row = event->sender->GetParent();
    // The row is the list element named after the file, a box or two up.
    while (row && !dynamic_cast<ui::ListContainerElement*>(row)) row = row->GetParent();
    if (check && row) {
      // The row's name is the file name, and its UTF-8 form is the key of both members_ and
      // member_layers_.
      ui::BoardLayerControl* layer = GetMemberLayer(vbase::UTF16ToUTF8(row->GetName()));
      if (layer) layer->SetFadeVisible(check->IsSelected());
    }
  } else if (name == L"play_speed" && play_speed_) {
    const int index = play_speed_->GetCurSel();
    // The item's index gives the factor in step with the labels filled in by InitWindow: index 3
    // is X8. A running playback uses it from its next tick.
    if (index >= 0 && index < kSpeedCount) speed_ = 1 << index;
  }
  return true;
}

void MultiRtsReplay::OnLoadClicked() {
  Stop();
  CFileDialogEx* dialog = new CFileDialogEx();
  dialog->SetFilter({{L"文件格式(*.*)", L"*.*"}});
  dialog->ofn.hwndOwner = GetHWND();
  using std::placeholders::_1;
  using std::placeholders::_2;
  dialog->ShowOpenDialogAsync(vbase::BindWeakMember(&MultiRtsReplay::OnFileSelected, this, _1, _2));
}

BoardRecordResult MultiRtsReplay::ParseRecordFile(std::string bytes,
                                                  std::list<ui::MultiBoardOpInfo>& ops,
                                                  int64_t& first_time, int64_t& last_time) {
  ops.clear();
  BoardRecordResult result = ParseBoardRecords(bytes, ops);
  first_time = result.first_time;
  last_time = result.last_time;
  // The end is the largest time over all files loaded so far, taken from max_time because the
  // times in a file need not rise. Loading a shorter file does not lower it.
  if (result.max_time > end_time_) end_time_ = result.max_time;
  return result;
}

void MultiRtsReplay::OnFileSelected(BOOL chosen, std::wstring path) {
  if (!chosen) return;
  // Hours of a class take a few megabytes; anything far larger is no
  // recording and is not read into memory.
  const int64_t size = vbase::QueryFileSize(path);
  if (size > kMaxRecordingBytes) {
    VLOG_WAR(L"MultiRtsReplay: {0} is too large for a recording ({1} bytes)") << path << size;
    return;
  }
  std::string bytes;
  if (!vbase::ReadFileData(path, bytes)) return;
  std::wstring file_name;
  vbase::GetFileNameFromPath(path, file_name);
  // The folder is not part of the key, so loading a file with the same name replaces that member's
  // operations.
  const std::string name = vbase::UTF16ToUTF8(file_name);

  std::list<ui::MultiBoardOpInfo> ops;
  int64_t first = -1;
  int64_t last = 0;
  const BoardRecordResult result = ParseRecordFile(std::move(bytes), ops, first, last);
  // The index starts at 0 whatever the clock shows, so a member added at a later position catches
  // up in one tick with everything before it.
  members_[name] = std::make_pair(std::vector<ui::MultiBoardOpInfo>(ops.begin(), ops.end()), 0);

  // A damaged file plays up to the damage; the user learns where it ends.
  std::wstring tip;
  if (result.end != BoardRecordEnd::kComplete) {
    const std::wstring offset = std::to_wstring(result.bad_offset);
    tip = result.end == BoardRecordEnd::kTruncated
              ? FillText(L"STRID_REPLAY_FILE_TRUNCATED", file_name, offset)
              : FillText(L"STRID_REPLAY_FILE_BAD_RECORD", file_name, offset);
    VLOG_WAR(L"MultiRtsReplay: {0} ends at byte {1} ({2})")
        << path << static_cast<int64_t>(result.bad_offset)
        << std::wstring(result.end == BoardRecordEnd::kTruncated ? L"cut short" : L"record length below 8");
  }
  // The tip is empty for a whole file, which also removes a warning left by the one before.
  SetControlText(FindControl(L"load_tip"), tip);

  if (auto* list = dynamic_cast<ui::ListBox*>(FindControl(L"members_list"))) {
    ui::Control* row = nullptr;
    for (int i = 0; i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetName() == file_name) row = list->GetItemAt(i);
    }
    if (row) {
      // A known file keeps its row and layer; checking the box again brings back a layer the user
      // had hidden.
      if (auto* check = dynamic_cast<ui::CheckBox*>(FindSubControl(row, L"member_show")))
        check->Selected(true, true);
    } else {
      row = ui::GlobalResources::CreateBoxFromCachedXml(L"rts/multi_replay_member_item.xml");
      if (row) {
        list->Add(row);
        row->SetName(file_name);
        SetControlText(FindSubControl(row, L"name"), file_name);
        // Whole seconds, cut toward zero: 1500 and 62300 show as "1--62". A file without
        // operations has -1 and 0 and shows as "0--0".
        SetControlText(FindSubControl(row, L"time"), SecondsText("%lld--%lld", first / 1000, last / 1000));
      }
      // Creating the layer now stacks the layers in the order of loading. Left to the first tick,
      // they would be created in name order instead.
      GetMemberLayer(name);
    }
  }

  if (position_ >= end_time_) position_ = end_time_;
  ShowPosition();
}

// Finds the member's layer or creates it on first use, so callers need not know whether it exists.
// Null comes back when the skin has no board_box, and nothing is remembered then.
ui::BoardLayerControl* MultiRtsReplay::GetMemberLayer(const std::string& name) {
  auto it = member_layers_.find(name);
  if (it != member_layers_.end()) return it->second;
  if (!board_box_) return nullptr;
  auto* layer = new ui::BoardLayerControl();
  board_box_->AddAt(layer, 0);  // a newer member lies beneath the earlier ones
  layer->SetFixedWidth(ui::kSizeStretch);
  layer->SetFixedHeight(ui::kSizeStretch);
  member_layers_[name] = layer;
  return layer;
}

void MultiRtsReplay::SetButtons(bool start, bool pause, bool stop) {
  if (btn_start_) btn_start_->SetEnabled(start);
  if (btn_pause_) btn_pause_->SetEnabled(pause);
  if (btn_stop_) btn_stop_->SetEnabled(stop);
}

void MultiRtsReplay::Start() {
  // Without this a second start would leave two tasks running and the clock would move twice as
  // fast.
  timer_flag_.Cancel();
  // Position 0 means a start from the beginning, so old drawings go. After a pause the position is
  // above 0 and the layers keep what they show.
  if (position_ == 0) {
    for (auto& layer : member_layers_) layer.second->Clear();
  }
  vbase::ThreadManager::PostRepeatedTask(kThreadUI, timer_flag_.ToWeakCallback([this] { OnTimer(); }),
                                         vbase::TimeDelta::FromMilliseconds(kTimerMs),
                                         vbase::ThreadManager::kRepeatForever);
  SetButtons(false, true, true);
}

// Leaves position_ and the members' indices alone, so that Start goes on from the same operation.
void MultiRtsReplay::Pause() {
  timer_flag_.Cancel();
  SetButtons(true, false, true);
}

// Rewinds the clock and all indices together; resetting just one would skip or repeat operations.
// The layers are not cleared here, so the finished board stays visible until the next Start.
void MultiRtsReplay::Stop() {
  timer_flag_.Cancel();
  position_ = 0;
  for (auto& member : members_) member.second.second = 0;
  SetButtons(true, false, false);
}

void MultiRtsReplay::OnTimer() {
  // With a speed of 0 the clock would stand still and the playback would never end.
  if (speed_ < 1) speed_ = 1;
  // At X4 a tick covers 400 ms of the recording: from 1000 the clock goes to 1400, and operations
  // stamped up to 1399 become due.
  position_ += static_cast<int64_t>(speed_) * kTimerMs;
  for (auto& member : members_) {  // in name order
    ui::BoardLayerControl* layer = GetMemberLayer(member.first);
    const std::vector<ui::MultiBoardOpInfo>& ops = member.second.first;
    size_t& next = member.second.second;
    // Collected first so that the layer repaints once per tick. The loop stops at the first
    // operation not yet due, which keeps the file's order even where times step back: with times
    // 300 and 200, the second waits for the first.
    std::list<ui::MultiBoardOpInfo> due;
    while (next < ops.size() && ops[next].time < position_) due.push_back(ops[next++]);
    if (layer && !due.empty()) layer->ApplyDrawOps(due);
  }
  bool finished = false;
  if (position_ >= end_time_) {
    position_ = end_time_;
    finished = true;
  }
  // Shown before Stop sets position_ to 0, so the label keeps the end time after the playback,
  // such as "62/62" for an end of 62300.
  ShowPosition();
  if (finished) Stop();
}

void MultiRtsReplay::ShowPosition() {
  SetControlText(time_pos_, SecondsText("%lld/%lld", position_ / 1000, end_time_ / 1000));
}

}  // namespace vel_comp
