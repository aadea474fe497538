// One conversation, one-to-one or team, as a page of a session window: the
// header (title, head image, call buttons), the message list with its
// bubbles, history pages and typing cell, the input with its tool bar and,
// in advanced teams, the member panel. The box shows what arrives, sends
// what the user composes and follows send results, read receipts, recalls
// and downloads. UI thread only; SDK results reach it through the session
// callbacks or through closures bound weakly to it.
#ifndef GUI_SESSION_SESSION_BOX_H_
#define GUI_SESSION_SESSION_BOX_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/callback/weak_callback.h"
#include "gui/session/at_mention_rules.h"
#include "module/service/chat_session_links.h"
#include "module/video/video_callback.h"
#include "sdk/msg_records.h"
#include "sdk/talk_records.h"
#include "sdk/team_records.h"
#include "sdk/user_records.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/box.h"

#include <ole2.h>
#include <shellapi.h>

namespace ui {
class RichEdit;
}  // namespace ui

namespace vel_comp {

class MsgBubbleItem;
class SessionForm;
class AudioCaptureView;
class AtlistForm;
class AtMeView;

class TaskbarTabItem;

// Message log status of own messages.
enum SessionLogStatus {
  kLogStatusFailedToo = 3,
  kLogStatusSending = 4,
  kLogStatusFailed = 5,
  kLogStatusSent = 6,
  kLogStatusRead = 7,
  kLogStatusCancelled = 9,
};

// Names of the special cells of the message list.
extern const wchar_t kCellLoadMore[];
extern const wchar_t kCellLoadMoreButton[];
extern const wchar_t kCellWriting[];
extern const wchar_t kTipLink[];
extern const wchar_t kTipLeave[];

// Time gap after which a bubble shows its time label again.
const int64_t kTimeLabelGapMs = 300000;
// Messages in one history page.
const size_t kHistoryPageSize = 20;

// Whether each message of a history page (newest first) shows its time:
// the oldest one does, and any other one whose time is at least
// kTimeLabelGapMs after the next older message that is not a notice.
std::vector<bool> HistoryTimeLabels(const std::vector<vel::IMMessage>& page);
// Whether |path| is accepted as a file to send: it exists, is not empty and
// is not larger than |limit_mb| megabytes.
bool CheckFileSize(const std::wstring& path, int limit_mb);
// The language table's text of |id|; |fallback| when the table has none.
std::wstring SessionLangText(const wchar_t* id, const wchar_t* fallback);
// The refusal text of a file that is empty or over |limit_mb| megabytes.
std::wstring FileSizeRefusalText(int limit_mb);
// Whether a typing notice may be sent at |now| (seconds) after the last
// one at |last|: never twice within 5 seconds; a clock that went back
// behind |last| starts over.
bool TypingNoticeDue(int64_t last, int64_t now);
// Sends a forwarded copy (SDK message JSON) to |receiver|; the receiver's
// chat, when open, shows it being sent.
void SendRetweetMessage(const std::string& msg_json, const std::string& receiver);

class SessionBox : public ui::VBox, public SessionBoxLink, public AttachmentDownloadReceiver {
 public:
  SessionBox(const std::string& session_id, int session_type);
  ~SessionBox() override;

  void SetWindowAndParent(ui::Window* window, ui::Box* parent, bool init) override;

  // Binds the skin's controls and registers for notices.
  virtual void InitSessionBox();
  // Detaches from services before the window closes the box.
  virtual void UninitSessionBox();

  std::string GetSessionId() const { return session_id_; }
  int GetSessionType() const { return session_type_; }
  bool IsTeam() const { return session_type_ == 1; }
  bool IsValid() const { return valid_; }
  bool IsAdvancedTeam() const;
  SessionForm* session_form() const { return session_form_; }

  // ---- message list and history ----
  void QueryHistoryMsgs(bool first);
  void ShowHistoryMsgs(const std::vector<vel::IMMessage>& msgs) override;
  void AddNewMsg(const vel::IMMessage& msg, bool create) override;
  // The bubble factory: null for notices, repeats and messages without id.
  MsgBubbleItem* ShowMsg(const vel::IMMessage& msg, bool first, bool show_time);
  void OnReceiveWritingNotify(const vel::IMMessage& msg) override;
  void ShowWriting(const vel::IMMessage& msg);
  void CancelWriting();
  // Takes the "writing" cell out of the list if it shows.
  void RemoveWritingCell();

  // ---- sending ----
  void PackageMsg(vel::IMMessage& msg);
  void AddSendingMsg(const vel::IMMessage& msg);
  void SendText(const std::string& text);
  void SendImage(const std::wstring& path);
  void SendFile(const std::wstring& path);
  void ReSendMsg(vel::IMMessage& msg);
  void AddRetweetMsg(const vel::IMMessage& msg);
  // Fetches the attachment of |msg| for its bubble, which hears the result.
  void DownloadAttachmentOf(const vel::IMMessage& msg);
  // Forwarding: the contact selection for |msg|, then a copy to each chosen
  // account and team.
  void OnRetweetMessage(const vel::IMMessage& msg);
  void OnSelectRetweetTargets(const vel::IMMessage& msg, const std::list<std::string>& accounts,
                              const std::list<std::string>& teams);

  // ---- results, receipts, recall and downloads ----
  void OnSendMsgResult(const std::string& msg_id, int code, int64_t msg_timetag) override;
  void UpdateReceiptMark() override;
  bool PlaceReceiptMark();
  bool GetLastNeedSendReceiptMsg(vel::IMMessage& msg);
  void OnRecallMsg(int code, const vel::RecallMsgNotify& notify) override;
  // Removes a bubble or notice cell of the list; the index it had, or -1.
  int RemoveMsgItemIndex(const std::string& msg_id);
  void RemoveMsgItem(const std::string& msg_id) override { RemoveMsgItemIndex(msg_id); }
  int FindIndexByMsgTime(int64_t time);
  std::wstring GetRecallNoticeText(const std::string& sender, const std::string& nickname);
  void OnDownloadCallback(const std::string& msg_id, bool success) override;
  // Deletes a message from the list and the message log; a failed log
  // deletion brings it back with a tip.
  void DeleteMsg(const vel::IMMessage& msg);

  // ---- header and user updates ----
  bool IsFileTransPhone() const;
  void RefreshTitleAndHeader();
  void SetTitleName(const std::wstring& name);
  void SetHeaderPhoto(const std::wstring& path);
  std::wstring GetTitleName() const;
  std::wstring GetHeaderPhoto() const;

  // ---- team members and receipts ----
  void QueryTeamInfo() override;
  void QueryTeamMembers() override;
  vel::TeamMemberProperty GetTeamMemberInfo(const std::string& accid) override;
  void SendReceipt(bool check_view);
  void ShowMemberPanel(bool show);
  void SetInputMute(bool muted);

  // ---- the user's side ----
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  void CheckInputBeforeClose(int& cancel);
  void OnBtnSend();
  void AddTip(int kind);
  void OnActivate();
  void OnWndSizeMax(bool maximized);
  bool IsSelfSession() const { return IsFileTransPhone(); }

  // ---- @-mentions (session_box_at.cpp) ----
  // Drives the @-list from a key-down (Backspace, Enter, Up, Down) or from
  // a character already in the input; true when the key is consumed.
  bool HandleAtKey(WPARAM code, bool is_char);
  bool HandleAtMouseWheel(WPARAM wparam);
  // Hides a shown @-list; whether it was shown.
  bool HideAtListForm();
  void OnSelectAtItem(const std::string& account);
  // Up to five accounts that wrote last, newest first, the user excluded.
  void GetLastFiveSenders(std::list<std::string>& accounts);
  // Friend alias, else team card name, else the user's name.
  std::wstring GetShowName(const std::string& account);
  AtlistForm* FindAtListForm() const;
  AtMeView* at_me_view() const { return at_me_view_; }
  const MentionMap& mentions() const { return mentions_; }
  bool at_scroll_running() const { return at_scroll_running_; }

  // ---- tool bar and pickers (session_box_toolbar.cpp) ----
  // The tool bar's buttons by name; false when |name| is none of them (or
  // a screenshot already runs).
  bool OnToolBarClicked(const std::wstring& name, bool& handled);
  void OnBtnImage(bool burn_after_reading);
  void OnImageSelected(bool burn_after_reading, BOOL ok, const std::wstring& path);
  void OnBtnFile();
  void OnBtnJsb();
  void OnAudioCaptureComplete(int code, const std::string& session_id, const std::string& file_path,
                              const std::string& file_ext, long file_size, int duration);
  void OnBtnEmoji();
  void OnEmotionSelected(const std::wstring& face_tag);
  void OnEmotionSelectedSticker(const std::wstring& catalog, const std::wstring& name);
  void OnEmotionClosed();
  void OnBtnAudio();
  void OnBtnVideo();
  void OnBtnRts();
  void DoClip();
  void OnClipCallback(bool ok, const std::wstring& path);
  bool OnBtnInvite(ui::EventArgs* event);
  void OnInviteSelected(const std::list<std::string>& accounts, const std::list<std::string>& team_ids);
  bool OnBtnHeaderClick(ui::EventArgs* event);
  void OnBtnCustomMsg();
  // Custom messages of the tool bar, shown as sending and sent.
  void SendAudio(const std::string& path, const std::string& ext, long size, int duration);
  void SendSnapChat(const std::wstring& path);
  void SendJsb(const std::string& attach);
  void SendSticker(const std::string& catalog, const std::string& chartlet);

  // ---- voice playback reports, dropped and pasted files (session_box_drop.cpp) ----
  void OnPlayAudioCallback(const std::string& msg_id, int code);
  void OnStopAudioCallback(const std::string& msg_id);
  // The session window's drop target, for its active box; screen points.
  HRESULT OnDragEnter(IDataObject* data, DWORD key_state, int x, int y, DWORD& effect);
  HRESULT OnDragOver(DWORD key_state, DWORD& effect, int x, int y);
  void OnDragLeave();
  HRESULT OnDrop(IDataObject* data, DWORD key_state, int x, int y, DWORD& effect);
  void OnFileSelected(BOOL ok, const std::wstring& path);
  bool CheckDropEnable(int x, int y);
  void OnDropFile(HDROP files);
  // A drop of content where the input has no drop target of its own; the
  // effect it had. False when the data holds nothing the input takes.
  bool InsertDroppedContent(IDataObject* data, DWORD& effect);
  // Ctrl+V in the input: the client's own content, files, a picture or text.
  void PasteClipboard();

  // ---- taskbar tab (session_box_taskbar.cpp) ----
  // The box's own taskbar button; null where Windows has none.
  TaskbarTabItem* taskbar_item() const { return taskbar_item_; }
  // Both also tell the taskbar that the box's pictures are stale.
  void SetPos(RECT rc) override;
  void Invalidate() override;

  // For tests and benchmarks.
  ui::ListBox* msg_list() const { return msg_list_; }
  ui::RichEdit* input_edit() const { return input_edit_; }
  const std::list<MsgBubbleItem*>& bubbles_in_order() const { return bubbles_in_order_; }
  MsgBubbleItem* FindBubble(const std::string& msg_id) const;
  std::string receipt_msg_id() const { return receipt_msg_id_; }
  int64_t last_typing_notice() const { return last_typing_notice_; }

 private:
  // Installs the input's OLE callback and takes its drop target.
  void InitInputOle();
  // Handlers of the skin's events.
  bool OnNotify(ui::EventArgs* event);
  bool OnClicked(ui::EventArgs* event);
  // The profile window of |accid|, as a member of this team in a team chat.
  void ShowProfileOf(const std::string& accid);
  bool OnSelChanged(ui::EventArgs* event);
  bool OnInputEditEnter(ui::EventArgs* event);
  // The head image: a team's information window once the team is known.
  void OnBubbleNotice(MsgBubbleItem* bubble, int code);
  // Voice to text of a voice message; the words are shown in a message box.
  void RequestAudioText(const vel::IMMessage& msg);
  void OnAudioToTextResult(int code, const std::string& text);
  void OnTextChanged();
  void SendTypingNotice();

  // Header and user updates.
  void OnUserInfoChange(const std::list<vel::UserNameCard>& cards);
  void RefreshMsgsOfUser(const vel::UserNameCard& card);
  void OnPhotoReady(int type, const std::string& id, const std::wstring& path);
  void RefreshBubbleHeaders(const std::string& accid, const std::wstring& path);
  void OnLinkNotify(const Json::Value& notice);

  // Team part.
  void OnGetTeamInfoCb(const std::string& tid, const vel::TeamInfo& info);
  void OnGetTeamMemberCb(const std::string& tid, int count, const std::list<vel::TeamMemberProperty>& members);
  void AddTeamMemberRow(const vel::TeamMemberProperty& member);
  void SetMemberMute(const std::string& accid, bool muted, bool team_wide);
  void OnTeamMemberAdd(const std::string& tid, const vel::TeamMemberProperty& member);
  void OnTeamMemberRemove(const std::string& tid, const std::string& uid);
  void OnTeamMemberChange(const std::string& tid_uid, const std::string& name);
  void OnTeamAdminSet(const std::string& tid, const std::string& uid, bool admin);
  void OnTeamOwnerChange(const std::string& tid, const std::string& uid);
  void OnTeamNameChange(const vel::TeamInfo& info);
  void OnTeamRemove(const std::string& tid);
  void OnTeamMemberMute(const std::string& tid, const std::string& uid, bool muted);
  void ShowAnnouncement(const Json::Value& notices);
  void EnterTeamHandle();
  void LeaveTeamHandle();
  void DismissTeamHandle();
  void RefreshMemberNameInMsgs(const std::string& accid);
  std::wstring SenderName(const std::string& accid);

  // Recall.
  void WriteMsglogCallback(int code, const std::string& msg_id, const vel::IMMessage& notice, int index,
                           bool at_end);
  void InsertNoticeCell(const vel::IMMessage& msg, int index, bool fixed_text);

  // @-mentions (session_box_at.cpp).
  void InitAtMentions();
  void UninitAtMentions();
  LRESULT HandleAtMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  void AddAtMeMsg(const vel::IMMessage& msg);
  bool OnAtMeViewClicked(ui::EventArgs* event);
  bool OnCloseAtMeView(ui::EventArgs* event);
  void ScrollToAtMeMsg(const std::wstring& bubble_name);
  void StartScrollAnimation(int y, const std::wstring& bubble_name);
  void OnScrollTimer(const std::wstring& bubble_name);
  void FinishScrollAnimation();
  POINT AtCaretPoint();
  void ShowAtList(AtlistForm* form, POINT point, bool with_last_five);

  bool ListAtEnd() const;
  // The list's row of |name| (a message's client id or a cell's name), or
  // null: only the rows are looked at, never the controls inside them.
  ui::Control* FindListRow(const std::wstring& name) const;
  void ScrollToEnd();
  bool IsActiveInFront() const;

  ui::Control* btn_max_restore_ = nullptr;
  ui::Label* label_title_ = nullptr;
  ui::Label* label_tid_ = nullptr;
  bool header_enabled_ = false;
  ui::Button* btn_header_ = nullptr;
  ui::Button* btn_invite_ = nullptr;
  ui::Box* msg_content_ = nullptr;
  ui::ListBox* msg_list_ = nullptr;
  ui::Button* btn_face_ = nullptr;
  ui::Button* btn_capture_audio_ = nullptr;
  ui::Button* btn_send_ = nullptr;
  ui::RichEdit* input_edit_ = nullptr;
  ui::Button* btn_new_broad_ = nullptr;
  ui::RichEdit* re_broad_ = nullptr;
  ui::Label* label_member_ = nullptr;
  ui::Button* btn_refresh_member_ = nullptr;
  ui::ListBox* member_list_ = nullptr;
  std::map<std::string, vel::TeamMemberProperty> team_members_;
  bool team_part_ = false;
  AudioCaptureView* audio_capture_ = nullptr;
  SessionForm* session_form_ = nullptr;
  std::string session_id_;
  int session_type_ = 0;
  vel::TeamInfo team_info_;
  bool team_muted_ = false;
  bool valid_ = true;
  bool first_show_ = true;
  bool receipt_mark_placed_ = false;
  int64_t last_msg_time_ = 0;
  int64_t farst_msg_time_ = 0;
  bool writing_shown_ = false;
  vbase::WeakCallbackFlag writing_timer_;
  int64_t last_typing_notice_ = 0;
  std::string receipt_msg_id_;
  bool receipt_pending_ = false;
  std::map<std::string, MsgBubbleItem*> id_bubble_pair_;
  std::list<MsgBubbleItem*> bubbles_in_order_;
  std::list<std::function<void()>> unregister_callbacks_;

  // @-mentions.
  AtMeView* at_me_view_ = nullptr;
  MentionMap mentions_;
  vbase::WeakCallbackFlag at_scroll_flag_;
  bool at_scroll_running_ = false;
  bool at_scroll_up_ = false;
  int at_scroll_step_ = 0;
  // The character of a key-down the @-list consumed (Return, Backspace).
  WPARAM at_swallowed_char_ = 0;

  // The input's own OLE drop target (referenced), for the session window's
  // drops; null when the text services give none.
  IDropTarget* input_drop_target_ = nullptr;
  // Whether the data dragged over the window holds what the input takes
  // (files, the client's own content, text); read where the input has no
  // drop target of its own.
  bool drag_has_content_ = false;
  // An invitation waits for its team before the chat with the peer closes.
  bool invite_pending_ = false;

  TaskbarTabItem* taskbar_item_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_BOX_H_
