// The classroom: one top-level window per chat room, for the teacher (the
// room's creator) and for every student. It owns the state of a class in
// progress. The lobby creates it hidden and starts the room entry; the
// chat-room callbacks and the lobby find it through the windows manager
// under the class name "ChatroomForm" and the decimal room id.
//
// Its operations are spread over several files: the window itself
// (chatroom_form.cpp), the road into the room (chatroom_form_enter.cpp),
// the class in progress — chat, members, audio/video, commands, board and
// documents (chatroom_form_meeting.cpp) — and the drop target
// (chatroom_form_drop.cpp).
#ifndef GUI_CHATROOM_CHATROOM_FORM_H_
#define GUI_CHATROOM_CHATROOM_FORM_H_

#include <oleidl.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "module/service/service_observers.h"
#include "module/video/video_frame_store.h"
#include "sdk/chatroom.h"
#include "sdk/doc_trans.h"
#include "gui/chatroom/vchat_room_wait.h"
#include "gui/video/multi_board_op.h"

#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/control/option.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace ui {
class BoardLayerControl;
}  // namespace ui

namespace vel_comp {
class ScreenCaptureTool;
}  // namespace vel_comp

namespace vel_chatroom {

class BoardImage;
class BoardToolBox;

class ChatroomForm : public vel_comp::WindowEx, public IDropTarget {
 public:
  static const wchar_t kClassName[];
  // Close code telling OnClose that the room is already left.
  static const UINT kCloseRoomLeft = 10;
  // How often an entry answered with 10001 is tried again before the
  // window gives up, and the pause before each new try.
  static const int kMaxEnterRetries = 3;
  static const int kEnterRetryDelayMs = 1000;

  explicit ChatroomForm(int64_t room_id);
  ~ChatroomForm() override;

  // Window base.
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  std::wstring GetZipFileName() const override { return L"chatroom.zip"; }
  ui::Control* CreateControl(const std::wstring& tag) override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"chatroom.xml"; }
  std::wstring GetWindowId() const override;
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }

  virtual bool OnNotify(ui::EventArgs* event);
  virtual bool OnClicked(ui::EventArgs* event);

  // "room" followed by the creator: the session id of the class's
  // audio/video room.
  std::string GetVChatRoomName() const;
  // Closes the window once and, when |text| is not empty, shows it over
  // the lobby.
  void CloseWithTip(const std::wstring& text);
  void UpdateMaxRestoreButtons(bool maximized);
  bool OnSelChanged(ui::EventArgs* event);
  bool OnInputReturn(ui::EventArgs* event);
  void OnExitConfirmed(MsgBoxRet result);

  // The road into the room.
  void RequestEnter(int64_t room_id);
  void OnChatRoomRequestEnterCallback(int code, const std::string& enter_data);
  void ShowEnterError(int code);
  void EnterRoom(const std::string& enter_data);
  void OnEnter(int code, const ChatRoomInfo& info);
  // An entry answered with 10001: a fresh entry after a pause, a few times
  // at most, then the entry failure.
  void RetryEnter();
  void ApplyRoomInfo(const ChatRoomInfo& info, bool english);
  // "房间号：<room id>" (or "Room: <room id>") on the title bar and the task bar.
  void ShowRoomTitle(bool english);
  void OnLinkConditionChanged(int condition);

  // The class in progress (chat, members, meeting, commands, board).
  void OnReceiveMsg(const ChatRoomMessage& message);
  void OnRoomNotification(const ChatRoomNotification& notification, bool history);
  void QueryMembers();
  void QueryHistory();
  void MeetingInit();
  void UpdateSpeakers(const std::string& account, bool add);
  void EndLocalDevices();
  void SetMainVideo(bool on);
  void HangupBoard();
  // A student who came before the teacher's board joins it soon after.
  void WaitForTeacherBoard();

  // Main-screen mode: whiteboard or the teacher's video (chatroom_form_main_screen.cpp).
  void CreateCaptureTool();
  void CloseCaptureTool();
  void ShowCaptureSourcePicker();
  void OnCaptureSourceChosen(HWND window, bool area);
  void SendMainScreenMode(bool video);
  void ApplyMainScreenMode(bool video);
  // The "fullScreenType" of a room extension; false when it has none.
  static bool ParseMainScreenMode(const std::string& ext, bool* video);
  const ChatRoomInfo& room_info() const { return room_info_; }

  // Whiteboard (chatroom_form_board.cpp).
  void StartMeetingBoard();
  void StartBoard();
  void CreateBoard();
  void OnCreateBoard(int code);
  void JoinBoard();
  void OnJoinBoard(int code, const std::string& session_id, int64_t channel_id,
                   const std::string& custom_info);
  void OnBoardConnect(const std::string& session_id, int channel_type, int code,
                      const std::string& json);
  void OnBoardMemberChange(const std::string& session_id, int channel_type,
                           const std::string& account, int code);
  void OnBoardData(const std::string& session_id, int channel_type, const std::string& account,
                   const std::string& data);
  void OnBoardDrawOp(ui::MultiBoardOpInfo op);
  void FlushBoardData();
  void FlushBoardDataSoon();
  void SendBoardQuery();
  // A member asks the teacher for the board a moment from now (once, however
  // often it is called meanwhile).
  void QueryTeacherBoardSoon();
  void SendBoardSync(std::string account);
  void OnBoardSync(const std::string& account, const std::list<ui::MultiBoardOpInfo>& ops);
  void ApplyMemberOps(const std::string& account, const std::list<ui::MultiBoardOpInfo>& ops);
  void OnBoardReset(const std::string& account, const std::list<ui::MultiBoardOpInfo>& ops);
  void RemoveMemberBoard(const std::string& account);
  void ClearAllBoards();
  ui::BoardLayerControl* GetBoardLayer(const std::string& account);
  void UpdateBoardTools();
  void SetPenColor(int index);
  // Mouse input on the own layer while drawing is allowed; true when used.
  bool HandleBoardInput(ui::EventArgs* event);
  // The set-up of the board: the own layer's sender, the pen colour and
  // the document choice (end of InitWindow).
  void InitBoard();
  // Clicks on the board's and the documents' buttons, by control name.
  void OnBoardClicked(const std::wstring& name);
  bool board_joined() const { return board_joined_; }
  const std::string& board_session_id() const { return board_session_id_; }
  const std::string& board_send_buffer() const { return board_send_buffer_; }
  size_t member_board_count() const { return member_boards_.size(); }
  // Whether a join of the board, or of the audio/video room, that the
  // link's loss failed while the link stayed up is to go again.
  bool board_link_rejoin_pending() const { return board_link_rejoin_pending_; }
  bool vchat_link_rejoin_pending() const { return vchat_link_rejoin_pending_; }
  // Whether the last join of the audio/video room connected.
  bool vchat_connected() const { return vchat_connected_; }
  // The member layers by account (read by tests; GetBoardLayer creates).
  const std::map<std::string, ui::Control*>& member_boards() const { return member_boards_; }

  // Documents on the board (chatroom_form_docs.cpp).
  void ShowDocForm();
  void OnDocSelected(const vel::DocTransInfo& doc);
  void SetCurrentDoc(const std::string& id, int page_count);
  void OnDocInfo(int code, const vel::DocTransInfo& info);
  void ShowDocPage(int page, bool resend);
  void OnPageDownloaded(const std::string& id, int page, int code);
  const vel::DocTransInfo& current_doc() const { return current_doc_; }
  int current_page() const { return current_page_; }
  void OnRoomCommand(const std::string& sender, const std::string& attach);
  // Commands that came before the room information (kept until it is here).
  size_t early_command_count() const { return early_commands_.size(); }
  void SendText();
  // The speaking-mode dialog's choice.
  void OnSpeakModeSelected(bool audio, bool video, bool board);

  // Room chat (chatroom_form_chat.cpp).
  void AddMsgItem(const ChatRoomMessage& message, bool history);
  void ShowText(const std::wstring& text, const std::wstring& sender, bool history);
  void ShowNotice(const std::wstring& text, bool history);
  void ShowJsb(int value, const std::wstring& sender, bool history);
  void SendJsb();
  // Sends one room message and remembers it until its acknowledgement.
  void SendRoomMessage(int msg_type, const std::string& attach);
  // The acknowledgement of a message sent from this window.
  void OnSendMsgAck(int code, const std::string& client_msg_id);
  void ShowHistory(const std::list<ChatRoomMessage>& messages);
  const std::set<std::string>& pending_sends() const { return pending_sends_; }

  // Member list (chatroom_form_members.cpp).
  void AddMemberItems(const std::list<ChatRoomMemberInfo>& members);
  ui::ListContainerElement* FindMemberRow(const std::string& account);
  void SetMemberManager(const std::string& account, bool is_manager);
  void SetMemberBlacklisted(const std::string& account, bool value);
  void SetMemberMuted(const std::string& account, bool value);
  void SetMemberFixed(const std::string& account, bool fixed);
  void SetMemberTempMuted(const std::string& account, bool muted, int64_t duration);
  void RemoveMember(const std::string& account);
  void OnUserPhotoReady(int type, const std::string& account, const std::wstring& path);
  bool OnOnlineMembersSelected(ui::EventArgs* event);
  void OnChatLinkClicked(const std::wstring& text);
  bool OnMemberRowMenu(ui::EventArgs* event);
  // The teacher's or a manager's menu on one member, named by account.
  void OpenMemberMenu(const std::string& account);
  void ShowMemberMenu(const ChatRoomMemberInfo& member, bool caller_is_creator);
  bool OnMenuKick(ui::EventArgs* event);
  bool OnMenuRejectSpeak(const std::string& account, ui::EventArgs* event);
  void OnKickMemberResult(int code);
  const std::string& menu_account() const { return menu_account_; }

  // Commands (chatroom_form_commands.cpp).
  void SendRoomCommand(const std::string& json);
  void SendMemberCommand(const std::string& account, const std::string& json);
  std::string MakeCommand(int command, const std::vector<std::string>* uids) const;
  void RequestSpeak();
  void WithdrawSpeak();
  void GrantSpeak(const std::string& account);
  void StopMemberSpeak(const std::string& account, bool update_list);
  void SendSpeakerList(const std::string& target);
  void AskSpeakerList();
  void OnSpeakerListWaitEnd();
  // Handles the commands that came before the room information.
  void HandleEarlyCommands();

  // Speakers (chatroom_form_speakers.cpp).
  bool IsSpeaker(const std::string& account) const;
  bool IsRequesting(const std::string& account) const;
  bool UpdateSpeakers(bool add, const std::string& account, bool refresh_row);
  bool UpdateSpeakRequests(bool add, const std::string& account, bool refresh_row);
  void SetSpeakers(const std::vector<std::string>& speakers);
  void SetOwnSpeaker(bool add);
  void UpdateOwnSpeakState(bool force);
  bool RefreshMemberTools(const std::string& account);
  void UpdateMemberTools(ui::Control* row);
  int GetVolumeLevel(const std::string& account) const;
  void OnSpeakModeChosen(bool microphone, bool camera, bool board);
  const std::vector<std::string>& speakers() const { return speakers_; }
  const std::vector<std::string>& speak_requests() const { return speak_requests_; }
  bool is_speaker() const { return is_speaker_; }
  bool speakers_received() const { return speakers_received_; }

  // Audio and video (chatroom_form_vchat.cpp).
  // The client's link to the service is back ({"link": true}): the class
  // rejoins audio/video and the board, whose memberships went with the
  // old link, and the board catches up with the teacher's.
  void OnLinkChange(const Json::Value& notice);
  void StartVChat();
  void OnJoinVChatRoom(int code, int64_t channel_id);
  // A member entered the room: a join that found no audio/video room yet
  // tries again at once (the member's lobby has made it), also when the
  // member came while the join was still on its way.
  void OnMemberEnteredForVChat();
  // After a join of the board or of the audio/video room (|what|, for the
  // log) failed with |code|: nothing while the link is down (its return
  // joins), and a join the link's loss failed while the link stayed up goes
  // again after |delay_ms| (bound to |owner|, |*pending| until then) unless
  // the link is down by then or the window closes. False when the service
  // refused it: the user is to be asked.
  bool SettleJoinFailedByTheLink(int code, const std::string& what, vbase::SupportWeakCallback* owner, bool* pending,
                                 int delay_ms, const std::function<void()>& join);
  void OnRetryVChatAnswer(MsgBoxRet result);
  void OnVChatConnect(int code);
  void OnVChatMemberChange(const std::string& account, bool joined);
  void OnVChatVolume(int own_volume, const std::map<std::string, int>& volumes);
  void SetLocalDevices(bool microphone, bool camera);
  void RefreshVideoScreens();
  // Ends the pictures' refresh: the frame listener and the timeout check.
  void StopVideoRefresh();
  void UpdateSpeakerScreens();
  void UpdateScreenAvTools();
  const std::map<std::string, int>& member_volumes() const { return member_volumes_; }

  // Read by tests and by the lobby.
  int64_t room_id() const { return room_id_; }
  bool is_creator() const { return is_creator_; }
  bool entered() const { return entered_; }
  bool closing() const { return closing_; }
  const std::string& creator_id() const { return creator_id_; }
  const std::map<std::string, ChatRoomMemberInfo>& members() const { return members_; }
  void set_multispot_exit(bool value) { multispot_exit_ = value; }
  bool multispot_exit() const { return multispot_exit_; }

  // IDropTarget: the classroom is never registered for drops; every
  // operation forwards to a helper that nothing sets.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD key_state, POINTL pt,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD key_state, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD key_state, POINTL pt,
                                 DWORD* effect) override;
  bool IsPointInInputEdit(int x, int y);
  void CheckDroppedFiles(HDROP drop);

 private:
  ui::BoardLayerControl* OwnBoardLayer() const;
  std::string BoardConferenceName() const;
  ui::Box* BoardLayerBox() const;
  // The account is the room's creator or a member of the room.
  bool IsBoardPeer(const std::string& account) const;
  void ShowConfirm(const std::wstring& content_zh, const std::wstring& content_en,
                   const std::wstring& yes_zh, const std::function<void()>& on_yes);
  void SetControlVisible(ui::Control* control, bool visible);
  void SetControlVisible(const wchar_t* name, bool visible);
  void ShowSpeakButtons(bool request, bool cancel, bool stop);
  // The emoticon button: the picker (emoticons only) above it, and its
  // choice into the input.
  void ShowEmojiPicker();
  void OnEmojiSelected(const std::wstring& tag);
  void OnEmojiClosed();
  // Adds |mask| to the rich edit's event mask.
  static void AddEventMask(ui::RichEdit* edit, DWORD mask);
  void InstallOleCallback(ui::RichEdit* edit, bool read_only);

  int show_teacher_video_ = 0;
  int capture_source_set_ = 0;
  int64_t room_id_ = 0;
  std::string room_enter_info_;
  ui::Label* name_label_ = nullptr;
  ui::TabBox* list_tab_ = nullptr;
  ui::RichEdit* input_edit_ = nullptr;
  ui::Option* btn_face_ = nullptr;
  ui::RichEdit* intercommunicate_list_ = nullptr;
  ui::ListBox* online_members_list_ = nullptr;
  ui::Control* empty_members_list_ = nullptr;
  bool entered_ = false;
  std::string creator_id_;
  std::map<std::string, ChatRoomMemberInfo> managers_;
  std::map<std::string, ChatRoomMemberInfo> members_;
  std::map<std::string, std::string> nick_names_;
  std::string menu_account_;
  std::string kick_account_;
  int64_t history_end_time_ = 0;
  int64_t online_refresh_time_ = 0;
  bool creator_item_on_top_ = false;
  bool history_loading_ = false;
  IDropTarget* drop_helper_ = nullptr;
  IRichEditOleCallback* ole_callback_ = nullptr;  // the chat's, held by its text services
  std::list<vel_comp::UnregisterCallback> unregister_callbacks_;
  std::map<std::string, vbase::WeakCallbackFlag> member_timers_;
  ChatRoomInfo room_info_;
  bool room_muted_ = false;
  vbase::WeakCallbackFlag speak_grant_flag_;
  bool is_creator_ = false;
  bool speakers_received_ = false;
  // Commands that came before the room information named the teacher, who
  // answers a newcomer's entry with the speaker list at once: handled once
  // it has come (ApplyRoomInfo).
  std::vector<std::pair<std::string, std::string>> early_commands_;
  bool is_speaker_ = false;
  bool camera_on_ = false;
  bool microphone_on_ = false;
  bool board_enabled_ = false;
  bool closing_ = false;
  bool multispot_exit_ = false;
  bool meeting_inited_ = false;
  std::string board_custom_info_;
  int64_t vchat_channel_id_ = 0;
  bool vchat_connected_ = false;
  VChatRoomWait vchat_room_wait_;  // joins again while the room is not there yet
  ui::Button* speek_request_ = nullptr;
  ui::Button* speek_requestcancel_ = nullptr;
  ui::Button* speek_stopspeek_ = nullptr;
  ui::Option* option_online_members_ = nullptr;
  ui::Control* new_request_ = nullptr;
  vbase::WeakCallbackFlag video_refresh_flag_;
  int video_frame_listener_ = 0;  // the frame store's id of the refresh's listener
  vbase::WeakCallbackFlag vchat_retry_flag_;  // guards the one pending join retry
  bool vchat_link_rejoin_pending_ = false;     // a join the link's loss failed goes again soon
  ui::Control* video_show_ = nullptr;
  ui::Control* video_screens_[4] = {nullptr, nullptr, nullptr, nullptr};
  ui::Control* video_screen_main_ = nullptr;
  std::vector<std::string> speakers_;
  std::vector<std::string> speak_requests_;
  std::map<std::string, int> member_volumes_;
  vbase::WeakCallbackFlag capture_timer_flag_;
  // Shared with the capture tool and the hand-over task on the
  // screen-capture thread, which keep it while they run.
  std::shared_ptr<vel_comp::VideoFrameStore> capture_frames_ =
      std::make_shared<vel_comp::VideoFrameStore>();
  HWND capture_hwnd_ = nullptr;
  vel_comp::ScreenCaptureTool* screen_capture_tool_ = nullptr;  // a window; deletes itself
  std::weak_ptr<vbase::WeakFlag> capture_tool_alive_;  // expires when the tool is gone
  bool capture_area_ = false;
  ui::Button* screen_select_ = nullptr;
  ui::Button* screen_select_center_ = nullptr;
  vbase::WeakCallbackFlag meeting_timer_flag_;
  ui::Control* main_show_ = nullptr;
  ui::TabBox* main_show_tab_ = nullptr;
  ui::Control* board_box_ = nullptr;
  ui::Control* toolbar_ = nullptr;
  ui::Control* color_bar_ = nullptr;
  ui::Control* master_title_ = nullptr;
  ui::Control* member_title_ = nullptr;
  ui::Label* mode_text_ = nullptr;
  ui::Label* mode_text_tip_ = nullptr;
  ui::Control* my_board_ = nullptr;
  ui::Control* board_bg_ = nullptr;
  ui::Button* sign_mode_ = nullptr;
  ui::Button* pen_mode_ = nullptr;
  ui::Button* board_back_ = nullptr;
  ui::Button* board_clear_ = nullptr;
  ui::Control* file_page_ = nullptr;
  ui::Control* file_info_ = nullptr;
  ui::Control* file_close_ = nullptr;
  std::map<std::string, ui::Control*> member_boards_;
  BoardToolBox* board_tool_box_ = nullptr;
  ui::Control* pen_color_ = nullptr;
  bool board_joined_ = false;
  std::string board_send_buffer_;
  std::string board_session_id_;
  int pen_tool_ = 0;
  HICON pen_cursor_ = nullptr;
  HICON no_cursor_ = nullptr;
  HICON sign_cursor_ = nullptr;
  BoardImage* doc_image_ = nullptr;
  ui::Control* page_left_ = nullptr;
  ui::Control* page_right_ = nullptr;
  ui::Label* file_page_label_ = nullptr;
  vel::DocTransInfo current_doc_;
  int current_page_ = 0;
  bool may_draw_ = false;
  // Operations of a member's board sync whose last packet has not arrived.
  std::map<std::string, std::list<ui::MultiBoardOpInfo>> board_sync_ops_;
  bool board_flush_started_ = false;
  // Pen moves wait for a flush at most this long after the first of them.
  vbase::WeakCallbackFlag board_flush_flag_;
  bool board_flush_due_ = false;
  bool board_joining_ = false;  // a conference join awaits its answer
  bool board_link_rejoin_pending_ = false;  // a join the link's loss failed goes again soon
  bool board_wait_pending_ = false;  // a join after the teacher's board is posted
  // The teacher's board connected once: a later connect (a relink, a
  // restarted service) keeps what the class has drawn.
  bool board_connected_before_ = false;
  vbase::WeakCallbackFlag board_query_flag_;  // guards the one pending query for the teacher's board
  // Client ids of messages sent from this window and not yet acknowledged.
  std::set<std::string> pending_sends_;
  // Every account seen under a nick: a nick clicked in the chat opens a menu
  // only when it names exactly one account.
  std::map<std::string, std::set<std::string>> nick_accounts_;

  int enter_retries_ = 0;        // entries answered with 10001 so far
  bool members_querying_ = false;
  bool members_requery_ = false;  // a change arrived while a query ran
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_CHATROOM_FORM_H_
