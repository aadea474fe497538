// The message history window: the server's copy of one chat's history,
// newest page first, 20 messages a page, in the same bubbles as the session
// box but without their menu. One window serves every session; opening it
// for another session replaces its content. UI thread only.
#ifndef GUI_SESSION_MSG_RECORD_H_
#define GUI_SESSION_MSG_RECORD_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "sdk/msg_records.h"
#include "sdk/sdk_defines.h"
#include "sdk/team_records.h"
#include "ui/control/label.h"

namespace ui {
class EventArgs;
class ListBox;
}  // namespace ui

namespace vel_comp {

class MsgBubbleItem;

class MsgRecordForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "MsgRecordForm", also its id
  // The row shown at the top while an older page loads.
  static const wchar_t kLoadingCell[];

  // Brings the history window forward (or opens it) and shows the history
  // of the session; null after logout.
  static MsgRecordForm* ShowMsgRecord(const std::string& session_id, int session_type);

  MsgRecordForm() = default;
  ~MsgRecordForm() override = default;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"session"; }
  std::wstring GetSkinFile() override { return L"msg_record.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // Loads the history of the session unless it is shown already.
  void RefreshRecord(const std::string& session_id, int session_type);
  // Voice playback started from this window (code 200) or failed, and
  // stopped.
  void OnPlayAudioCallback(const std::string& msg_id, int code);
  void OnStopAudioCallback(const std::string& msg_id);

  // For tests.
  ui::ListBox* msg_list() const { return msg_list_; }
  std::string session_id() const { return session_id_; }
  bool has_more() const { return has_more_; }
  bool loading() const { return loading_; }
  MsgBubbleItem* FindBubble(const std::string& msg_id) const;

 private:
  void QueryOnlineMsg();
  void QueryMsgOnlineCallback(vel::VELResCode code, const std::string& id, vel::VELSessionType type,
                              const vel::QueryMsglogResult& result);
  void OnGetTeamMembers(const std::string& tid, int count, const std::list<vel::TeamMemberProperty>& members);
  void ShowMsgs(const std::vector<vel::IMMessage>& msgs);
  void ShowMsg(const vel::IMMessage& msg, bool show_time);
  void ShowLoadingTip(bool show);
  void DownloadResource(MsgBubbleItem* bubble);
  void OnDownloadCallback(vel::VELResCode code, const std::string& msg_id);
  bool OnNotify(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);
  void OnMaxRestore(bool maximized);
  std::wstring SenderName(const std::string& accid) const;

  ui::Label* title_ = nullptr;
  ui::Control* btn_max_restore_ = nullptr;
  ui::ListBox* msg_list_ = nullptr;
  std::string session_id_;
  int session_type_ = 0;
  bool first_page_ = true;
  int64_t last_time_ = 0;
  int64_t last_server_id_ = 0;
  bool has_more_ = true;
  bool loading_ = false;
  std::map<std::string, MsgBubbleItem*> bubbles_;
  std::map<std::string, vel::TeamMemberProperty> team_members_;
  std::list<std::function<void()>> unregister_callbacks_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_MSG_RECORD_H_
