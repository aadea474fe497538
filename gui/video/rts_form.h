// The window of a one-to-one whiteboard session with one peer: the outgoing
// or incoming invitation with its buttons, the connection progress, then the
// drawing board with undo, clear, a display filter and the "speak" switch.
// Strokes travel as short text commands over the session's data channel;
// only the session's peer may draw on this board or send it notices.
#ifndef GUI_VIDEO_RTS_FORM_H_
#define GUI_VIDEO_RTS_FORM_H_

#include <list>
#include <string>

#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "gui/video/board_control.h"
#include "module/rts/rts_window.h"
#include "sdk/msg_records.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"

namespace vel_comp {

class RtsForm : public WindowEx, public RtsWindow {
 public:
  // Channel-type bits.
  static const int kDataChannel = 1;

  RtsForm(int channel_types, const std::string& peer, const std::string& session_id);
  ~RtsForm() override;

  // WindowEx
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override { return window_id_; }
  std::wstring GetSkinFolder() override { return L"rts"; }
  std::wstring GetSkinFile() override { return L"rts.xml"; }
  ui::Control* CreateControl(const std::wstring& tag) override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnFinalMessage(HWND hwnd) override;

  // RtsWindow
  std::string GetSessionId() const override { return session_id_; }
  int GetChannelTypes() const override { return channel_types_; }
  void StartInvite(bool caller) override;
  void OnAckNotify(const std::string& session_id, bool accept) override;
  void OnSyncAckNotify(const std::string& session_id, bool accept) override;
  void OnConnectNotify(const std::string& session_id, int channel_type, int code) override;
  void OnMemberNotify(const std::string& session_id, int channel_type, const std::string& account,
                      int change_type) override;
  void OnHangupNotify(const std::string& session_id) override;
  void OnRecvData(const std::string& session_id, int channel_type, const std::string& account,
                  const std::string& data) override;
  void OnControlNotify(const std::string& session_id, const std::string& account,
                       const std::string& info) override;

  // The operations of a received data-channel text: cut at ";" (text after
  // the last one is dropped), each piece read as "type:x,y".
  static std::list<ui::DrawOpInfo> ParseBoardData(const std::string& data);
  // One operation in the wire format, "%d:%f,%f;".
  static std::string FormatDrawOp(const ui::DrawOpInfo& op);

  ui::BoardControl* board() const { return board_; }
  bool connected() const { return connected_; }
  bool closing() const { return closing_; }
  int show_type() const { return show_type_; }

 private:
  bool OnEvent(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);
  void OnStartResult(const std::string& bound_session_id, int code, const std::string& new_session_id);
  void OnAckResult(int code, const std::string& session_id);
  void OnDrawOp(ui::DrawOpInfo op);
  void OnSessionStarted(int code, const std::string& new_session_id);
  void ShowBoardPage();
  void UpdatePeerInfo();
  void CloseLater();
  void OnWaitTimeout();
  void SetStatusText(const wchar_t* text_id);
  void FlushSendBuffer();
  void OnBoardData(const std::string& data);
  void OnCloseRequest();
  void SetSpeakVisible(bool visible);
  void StartAudioCapture();
  void StopAudioCapture();
  void StartAudioPlayback();
  void StopAudioPlayback();
  void SendBoardStartMsg();
  void InsertBoardEndMsg();
  vel::IMMessage MakeBoardMarker(int flag, int status) const;
  bool FromPeer(const std::string& session_id, const std::string& account) const;

  bool started_ = false;
  bool awaiting_answer_ = false;
  bool connected_ = false;
  bool closing_ = false;
  int channel_types_ = 0;
  std::string peer_;
  std::string session_id_;
  std::wstring window_id_;
  std::string send_buffer_;
  ui::Label* chat_status_ = nullptr;
  ui::Label* chat_status2_ = nullptr;
  ui::Label* ctrl_notify_ = nullptr;
  ui::BoardControl* board_ = nullptr;
  ui::CheckBox* speak_ = nullptr;
  int show_type_ = 0;
  vbase::WeakCallbackFlag notify_flag_;  // the 3-second control notice
};

// Hands the whiteboard session manager the factory of this window.
void RegisterRtsWindows();

}  // namespace vel_comp

#endif  // GUI_VIDEO_RTS_FORM_H_
