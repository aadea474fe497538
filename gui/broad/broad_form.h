// The team announcement editor: a title and a content published into the
// team's information, after the team's earlier announcements. One window
// per team, which names the team it publishes to.
#ifndef GUI_BROAD_BROAD_FORM_H_
#define GUI_BROAD_BROAD_FORM_H_

#include <cstdint>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "sdk/team_records.h"
#include "ui/control/label.h"

namespace ui {
class Control;
class EventArgs;
class RichEdit;
}  // namespace ui

namespace vel_comp {

// The team's announcement text with one more announcement after the
// earlier ones; the oldest ones make room when the text would pass
// |max_bytes|. An announcement field that is not a list starts afresh.
std::string AppendAnnouncement(const std::string& announcements, const std::string& title,
                               const std::string& content, const std::string& creator, int64_t time,
                               size_t max_bytes);

class BroadForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "BroadForm"
  // The most the team's announcement field holds, in bytes.
  static const size_t kMaxAnnouncementBytes;

  // Brings the editor of |tid| forward, or opens one.
  static BroadForm* ShowBroadForm(const std::string& tid);

  BroadForm() = default;
  ~BroadForm() override = default;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"broad"; }
  std::wstring GetSkinFile() override { return L"broad.xml"; }
  std::wstring GetWindowId() const override;

  // The team the editor publishes to; set before the window is created.
  void SetTid(const std::string& tid);
  const std::string& tid() const { return tid_; }

 private:
  bool OnNotify(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);
  void Publish(const std::string& title, const std::string& content, const vel::TeamInfo& team_info);
  void OnUpdateBroadCallback(const vel::TeamEvent& event);

  std::string tid_;
  ui::RichEdit* re_title_ = nullptr;
  ui::RichEdit* re_content_ = nullptr;
  ui::Label* error_1_ = nullptr;
  ui::Label* error_2_ = nullptr;
  ui::Control* commit_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_BROAD_BROAD_FORM_H_
