// The row of one chat message: the sender's head image, the time, the
// message's status marks and a bubble box that each kind fills with its own
// content. Clicks and menu choices reach the owner (the session box or the
// history window) as bubble notices: event kEventNotify whose wParam is a
// BubbleNoticeCode. UI thread only; every handler a bubble hands out is
// bound weakly, so it does nothing once the row is gone.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_ITEM_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_ITEM_H_

#include <functional>
#include <string>

#include "sdk/msg_records.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"

namespace vel_comp {

// wParam of a bubble notice.
enum BubbleNoticeCode {
  kBubbleNoticeResend = 0,        // "status_resend" clicked
  kBubbleNoticeReload = 1,        // "status_reload" clicked: download again
  kBubbleNoticeDelete = 2,        // menu "delete"
  kBubbleNoticeAudioToText = 3,   // menu "transform"
  kBubbleNoticeShowProfile = 4,   // "msg_header_button" clicked
  kBubbleNoticeRetweet = 5,       // menu "retweet"
  kBubbleNoticeRecall = 6,        // menu "recall"
};

// Message log status values the marks follow.
enum BubbleMsgStatus {
  kMsgStatusFailedToo = 3,  // shown as send failed
  kMsgStatusSending = 4,
  kMsgStatusSendFailed = 5,
  kMsgStatusSent = 6,
  kMsgStatusReceipt = 7,  // read by the peer
  kMsgStatusCancelled = 9,
};

// Receive result codes of an incoming attachment.
enum AttachmentReceiveCode {
  kAttachmentComing = 0,
  kAttachmentComingToo = 200,
  kAttachmentDownloadFailed = 10414,
  kAttachmentAvailable = 10417,
};

// The status marks beside a bubble, made on first need: most rows never
// show one, and a long chat holds thousands of rows.
enum class BubbleMark {
  kSending,     // "status_sending"
  kResend,      // "status_resend"
  kSendFailed,  // "status_send_failed"
  kLoading,     // "status_loading"
  kReload,      // "status_reload"
  kLoadFailed,  // "status_load_failed"
  kReceipt,     // "status_receipt"
  kPlay,        // "play_status": a voice message not listened to yet
  kCount,
};

class MsgBubbleItem : public ui::ListContainerElement {
 public:
  MsgBubbleItem() = default;

  // Finds the row's controls; each kind then builds its content.
  virtual void InitControl(bool on_right);
  // Shows a message: copy, control name, head image, status mark.
  virtual void InitInfo(const vel::IMMessage& msg);
  // Shows exactly the mark of |status| (none for unlisted values).
  virtual void SetMsgStatus(int status);
  // Whether the attachment's file is missing locally.
  virtual bool NeedDownloadResource() { return false; }
  // Result of an attachment download the owner ran for this bubble.
  virtual void OnDownloadCallback(bool success) {}
  virtual void OnMenuCopy() {}
  virtual void RequestDelete();
  virtual void RequestAudioToText();

  vel::IMMessage GetMessageRecord() const { return msg_; }
  // The server's time, once the message is acknowledged.
  void SetMessageTime(int64_t time) { msg_.timetag = time; }
  std::string GetSenderAccount() const { return msg_.sender_accid; }
  void ShowTimeLabel(bool show);
  void RefreshHeadImage();
  // Hides every mark but the unplayed one of voice messages.
  void HideStatusMarks();
  // Shows one mark after hiding the others.
  void ShowOnlyMark(BubbleMark mark);
  // An attachment that did not arrive: the failed mark with the button
  // that fetches it again.
  void ShowDownloadFailed();
  // Shows or hides one mark; a mark is made only to be shown.
  void SetMarkVisible(BubbleMark mark, bool visible);
  // The mark if it was made, else null.
  ui::Control* ExistingMark(BubbleMark mark) const { return marks_[static_cast<int>(mark)]; }
  // The right-click menu; nothing while the menu is switched off.
  void ShowContextMenu(bool copy, bool recall, bool retweet);

  // Written by the owner after InitInfo.
  std::string session_id_;
  int session_type_ = 0;
  bool menu_enabled_ = true;

 protected:
  // Raises a bubble notice through this row's own dispatch.
  void RaiseNotice(BubbleNoticeCode code);
  // Raises a bubble notice through the window's notify routine.
  void NotifyOwner(BubbleNoticeCode code);
  // Step 1 to 4 of showing any message.
  void InitCommon(const vel::IMMessage& msg);
  // Whether the owning list is scrolled to its end; and scrolling it there.
  bool IsListAtEnd() const;
  void ScrollListToEnd();
  ui::ListBox* OwnerList() const;
  // The reload button: asks the owner to fetch the attachment again.
  virtual void OnReloadClicked() { RaiseNotice(kBubbleNoticeReload); }
  // Whether the menu offers "transform"; the voice bubble says yes.
  virtual bool OffersAudioToText() const { return false; }
  // Fills |content| from the side's skin and adds it to the bubble box.
  template <typename Content>
  Content* AddContent(Content* content, const wchar_t* right_skin, const wchar_t* left_skin) {
    FillContent(content, right_skin, left_skin);
    return content;
  }
  // Right-clicks on |content| run |on_menu| (bound weakly).
  void AttachMenu(ui::Control* content, const std::function<void()>& on_menu);
  // Fills a clickable content box from the side's skin into the bubble box;
  // |on_click| and |on_menu| (bound weakly) answer its click and right-click.
  ui::ButtonBox* AddClickableContent(const wchar_t* right_skin, const wchar_t* left_skin,
                                     const std::function<void()>& on_click,
                                     const std::function<void()>& on_menu);
  // The marks of an attachment whose file is not here yet, by its receive
  // code: true when the code says it is there all the same. An unknown code
  // is logged and, with |unknown_failed|, shown as failed.
  bool ShowReceiveMarks(int rescode, bool unknown_failed);
  // Fetches |url| once at a time, with the loading mark while it runs;
  // |done| gets the result code and the local file (bound weakly).
  void DownloadAttachment(const std::string& url,
                          const std::function<void(int code, const std::wstring& path)>& done);

  ui::Box* bubble_box_ = nullptr;
  ui::Label* msg_time_ = nullptr;
  ui::Control* msg_header_button_ = nullptr;
  ui::Label* sender_name_ = nullptr;
  vel::IMMessage msg_;
  bool on_right_ = false;
  bool downloading_ = false;

 private:
  // Makes the side's marks, beside the bubble box in the row.
  void MakeMarks();
  ui::Control* marks_[static_cast<int>(BubbleMark::kCount)] = {};
  bool marks_made_ = false;
  void FillContent(ui::Box* content, const wchar_t* right_skin, const wchar_t* left_skin);
  bool OnBubbleClicked(ui::EventArgs* args);
  bool OnMenuItemSelected(ui::EventArgs* args);
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_ITEM_H_
