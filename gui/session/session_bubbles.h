// How a session box makes and talks to the rows of its message list: which
// row a message becomes, and the few operations the box needs of bubbles,
// notice cells and the typing cell. UI thread only.
#ifndef GUI_SESSION_SESSION_BUBBLES_H_
#define GUI_SESSION_SESSION_BUBBLES_H_

#include <string>

#include "sdk/msg_records.h"

namespace ui {
class ListBox;
class ListContainerElement;
class Control;
}  // namespace ui

namespace vel_comp {

class MsgBubbleItem;

enum class BubbleKind {
  kText,
  kImage,
  kAudio,
  kVideo,
  kLocation,
  kFile,
  kFinger,
  kSnapChat,
  kSticker,
  kUnknown,
  kNotice,        // team notifications, tips, custom notices
  kRecallNotice,  // the local notice that replaced a recalled message
};

// The row a message becomes in the list.
BubbleKind ClassifyMessage(const vel::IMMessage& msg);

// A new, empty bubble of the kind (never a notice kind).
MsgBubbleItem* CreateBubble(BubbleKind kind);
// Builds a bubble already filled from its row skin and placed in its list.
void InitBubble(MsgBubbleItem* bubble, bool right, const vel::IMMessage& msg, const std::string& session_id,
                int session_type, bool show_time);
// Shows |name| above the bubble, or hides the sender name.
void SetBubbleSenderName(MsgBubbleItem* bubble, const std::wstring& name, bool show);
bool IsBubbleSenderNameShown(MsgBubbleItem* bubble);

vel::IMMessage GetBubbleMessage(MsgBubbleItem* bubble);
bool IsBubbleOnRight(MsgBubbleItem* bubble);
void SetBubbleStatus(MsgBubbleItem* bubble, int status);
// The bubble's message takes the server's time.
void SetBubbleMessageTime(MsgBubbleItem* bubble, int64_t time);
void RefreshBubbleHeadImage(MsgBubbleItem* bubble);
void SetBubbleHeadImage(MsgBubbleItem* bubble, const std::wstring& path);
void SetBubbleDownloaded(MsgBubbleItem* bubble, bool success);
// Progress of an own file's upload; nothing for other kinds.
void SetBubbleUploadProgress(MsgBubbleItem* bubble, int64_t completed, int64_t total);
// Hides the marks and shows the loading mark while a download runs again.
void ShowBubbleLoading(MsgBubbleItem* bubble);
// Whether the bubble shows the loading mark for an attachment whose file is
// not here: it waits for a download.
bool BubbleAwaitsAttachment(MsgBubbleItem* bubble);
// The bubble of a list row, or null for other rows.
MsgBubbleItem* AsBubble(ui::Control* row);

// Notice cells: made from "session/cell_notice.xml"; |fixed_text| shows the
// body as it is.
ui::ListContainerElement* CreateNoticeCell();
void InitNoticeCell(ui::ListContainerElement* cell, const vel::IMMessage& msg, const std::string& session_id,
                    bool fixed_text);
bool IsNoticeCell(ui::Control* row);
int64_t GetNoticeCellTime(ui::Control* row);
void RefreshNoticeCell(ui::Control* row);

// The typing cell, appended to |list| and named "CELL_WRITING"; null when
// the list has no window yet.
ui::ListContainerElement* CreateWritingCell(ui::ListBox* list, const vel::IMMessage& msg);

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_BUBBLES_H_
