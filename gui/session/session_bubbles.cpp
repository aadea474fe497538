/*
 * Keeps the concrete bubble classes out of the session box's sight. A message is first classified
 * by its type and, for some types, its attachment; the kind then selects the class to create, and
 * InitBubble fills the new row. After that the box works on rows through the small functions here,
 * several of which use dynamic_cast and ignore a row of another class. Notice cells and the
 * writing cell have creation functions of their own.
 */
#include "gui/session/session_bubbles.h"

#include <json/json.h>

#include "gui/session/control/bubbles/bubble_audio.h"
#include "gui/session/control/bubbles/bubble_file.h"
#include "gui/session/control/bubbles/bubble_finger.h"
#include "gui/session/control/bubbles/bubble_image.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_notice.h"
#include "gui/session/control/bubbles/bubble_location.h"
#include "gui/session/control/bubbles/bubble_snapchat.h"
#include "gui/session/control/bubbles/bubble_sticker.h"
#include "gui/session/control/bubbles/bubble_text.h"
#include "gui/session/control/bubbles/bubble_unknown.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/bubble_video.h"
#include "gui/session/control/bubbles/bubble_writing.h"
#include "gui/session/session_box.h"
#include "module/service/session_util.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {

const int kMsgTypeText = 0;
const int kMsgTypeImage = 1;
const int kMsgTypeAudio = 2;
const int kMsgTypeVideo = 3;
const int kMsgTypeLocation = 4;
const int kMsgTypeNotification = 5;
const int kMsgTypeFile = 6;
const int kMsgTypeTip = 10;
const int kMsgTypeCustom = 100;

bool IsRecallAttach(const std::string& attach) {
  Json::Value value;
  // The order of the tests matters: jsoncpp throws when a number or string is indexed by name, or
  // when an object is read as a string. {"comment":1} is therefore simply no recall.
  return StringToJson(attach, value) && value.isObject() && value["comment"].isString() &&
         value["comment"].asString() == "is_recall_notification";
}

// Text that does not parse, or has no integer type, is an unknown bubble rather than an error.
// Type 4 is decided by its flag: {"type":4,"data":{"flag":1}} gives a notice, flag 0 gives text,
// and flag 2 or missing data gives unknown.
BubbleKind ClassifyCustom(const std::string& attach) {
  Json::Value value;
  if (!StringToJson(attach, value) || !value.isObject() || !value["type"].isInt()) return BubbleKind::kUnknown;
  switch (value["type"].asInt()) {
    case 1:
      return BubbleKind::kFinger;
    case 2:
      return BubbleKind::kSnapChat;
    case 3:
      return BubbleKind::kSticker;
    case 4: {
      const Json::Value& data = value["data"];
      if (!data.isObject() || !data["flag"].isInt()) return BubbleKind::kUnknown;
      if (data["flag"].asInt() == 0) return BubbleKind::kText;
      if (data["flag"].asInt() == 1) return BubbleKind::kNotice;
      return BubbleKind::kUnknown;
    }
    default:
      return BubbleKind::kUnknown;
  }
}

}  // namespace

// The type alone does not settle notifications and texts. A notification is a plain notice unless
// IsSpecialNotifyMsg picks it out; then, as with a text message, the recall mark in the attachment
// decides between a recall notice and a text bubble.
BubbleKind ClassifyMessage(const vel::IMMessage& msg) {
  switch (msg.type) {
    case kMsgTypeNotification:
      if (!IsSpecialNotifyMsg(msg.attach)) return BubbleKind::kNotice;
      return IsRecallAttach(msg.attach) ? BubbleKind::kRecallNotice : BubbleKind::kText;
    case kMsgTypeText:
      return IsRecallAttach(msg.attach) ? BubbleKind::kRecallNotice : BubbleKind::kText;
    case kMsgTypeTip:
      return BubbleKind::kNotice;
    case kMsgTypeImage:
      return BubbleKind::kImage;
    case kMsgTypeAudio:
      return BubbleKind::kAudio;
    case kMsgTypeVideo:
      return BubbleKind::kVideo;
    case kMsgTypeLocation:
      return BubbleKind::kLocation;
    case kMsgTypeFile:
      return BubbleKind::kFile;
    case kMsgTypeCustom:
      return ClassifyCustom(msg.attach);
    default:
      return BubbleKind::kUnknown;
  }
}

// kNotice and kRecallNotice have no case here and would come out as unknown bubbles; notice rows
// are made by CreateNoticeCell. The caller receives a bare new object that is in no list yet.
MsgBubbleItem* CreateBubble(BubbleKind kind) {
  switch (kind) {
    case BubbleKind::kText:
      return new MsgBubbleText();
    case BubbleKind::kImage:
      return new MsgBubbleImage();
    case BubbleKind::kSnapChat:
      return new MsgBubbleSnapChat();
    case BubbleKind::kVideo:
      return new MsgBubbleVideo();
    case BubbleKind::kAudio:
      return new MsgBubbleAudio();
    case BubbleKind::kFile:
      return new MsgBubbleFile();
    case BubbleKind::kLocation:
      return new MsgBubbleLocation();
    case BubbleKind::kFinger:
      return new MsgBubbleFinger();
    case BubbleKind::kSticker:
      return new MsgBubbleSticker();
    default:
      return new MsgBubbleUnknown();
  }
}

// InitControl sets up the row for its side before InitInfo fills it. The session id and type are
// assigned after InitInfo, so code in InitInfo cannot count on them.
void InitBubble(MsgBubbleItem* bubble, bool right, const vel::IMMessage& msg, const std::string& session_id,
                int session_type, bool show_time) {
  bubble->InitControl(right);
  bubble->InitInfo(msg);
  bubble->session_id_ = session_id;
  bubble->session_type_ = session_type;
  bubble->ShowTimeLabel(show_time);
}

void SetBubbleSenderName(MsgBubbleItem* bubble, const std::wstring& name, bool show) {
  auto* label = dynamic_cast<ui::Label*>(FindSubControlByName(bubble, L"sender_name"));
  if (!label) return;
  // A hidden label keeps its old text, so the name has to be passed again when it is shown.
  if (show) label->SetText(name);
  label->SetVisible(show);
}

bool IsBubbleSenderNameShown(MsgBubbleItem* bubble) {
  ui::Control* label = FindSubControlByName(bubble, L"sender_name");
  return label && label->IsVisible();
}

vel::IMMessage GetBubbleMessage(MsgBubbleItem* bubble) { return bubble->GetMessageRecord(); }

// Worked out from the message, not from the side that was given to InitBubble.
bool IsBubbleOnRight(MsgBubbleItem* bubble) { return IsBubbleRight(bubble->GetMessageRecord()); }

void SetBubbleStatus(MsgBubbleItem* bubble, int status) { bubble->SetMsgStatus(status); }

void SetBubbleMessageTime(MsgBubbleItem* bubble, int64_t time) { bubble->SetMessageTime(time); }

void RefreshBubbleHeadImage(MsgBubbleItem* bubble) { bubble->RefreshHeadImage(); }

void SetBubbleHeadImage(MsgBubbleItem* bubble, const std::wstring& path) {
  if (ui::Control* head = FindSubControlByName(bubble, L"msg_header_button")) {
    // A moving head picture is stopped before the new one is set.
    head->StopGifPlay();
    head->SetBkImage(path);
  }
}

void SetBubbleDownloaded(MsgBubbleItem* bubble, bool success) { bubble->OnDownloadCallback(success); }

void SetBubbleUploadProgress(MsgBubbleItem* bubble, int64_t completed, int64_t total) {
  if (auto* file = dynamic_cast<MsgBubbleFile*>(bubble)) file->OnUploadProgress(completed, total);
}

void ShowBubbleLoading(MsgBubbleItem* bubble) {
  bubble->ShowOnlyMark(BubbleMark::kLoading);
}

// True while the loading mark is visible and the resource is still needed. The mark may not exist,
// so the pointer is tested before its visibility.
bool BubbleAwaitsAttachment(MsgBubbleItem* bubble) {
  ui::Control* loading = bubble->ExistingMark(BubbleMark::kLoading);
  return loading && loading->IsVisible() && bubble->NeedDownloadResource();
}

MsgBubbleItem* AsBubble(ui::Control* row) { return dynamic_cast<MsgBubbleItem*>(row); }

// Returned as the list's base type, and InitNoticeCell casts it back. The skin is loaded here, so
// InitNoticeCell comes second; adding the cell to a list is left to the caller.
ui::ListContainerElement* CreateNoticeCell() {
  auto* cell = new MsgBubbleNotice();
  ui::GlobalResources::FillBoxFromCachedXml(cell, L"session/cell_notice.xml");
  return cell;
}

void InitNoticeCell(ui::ListContainerElement* cell, const vel::IMMessage& msg, const std::string& session_id,
                    bool fixed_text) {
  auto* notice = dynamic_cast<MsgBubbleNotice*>(cell);
  if (!notice) return;
  notice->InitControl();
  notice->InitInfo(msg, session_id, fixed_text);
}

bool IsNoticeCell(ui::Control* row) { return dynamic_cast<MsgBubbleNotice*>(row) != nullptr; }

// 0 also stands for a row that is not a notice cell.
int64_t GetNoticeCellTime(ui::Control* row) {
  auto* notice = dynamic_cast<MsgBubbleNotice*>(row);
  return notice ? notice->GetMessageRecord().timetag : 0;
}

void RefreshNoticeCell(ui::Control* row) {
  if (auto* notice = dynamic_cast<MsgBubbleNotice*>(row)) notice->RefreshNotice();
}

// Borrows the skin of a left-hand bubble and hides its time and sender name. Unlike
// CreateNoticeCell it adds the cell to the list itself, before InitControl, so the caller must not
// add it again. The name set at the end lets the row be found later.
ui::ListContainerElement* CreateWritingCell(ui::ListBox* list, const vel::IMMessage& msg) {
  auto* cell = new MsgBubbleWriting();
  ui::GlobalResources::FillBoxFromCachedXml(cell, L"session/bubble_left.xml");
  list->Add(cell);
  cell->InitControl(false);
  cell->InitInfo(msg);
  for (const wchar_t* name : {L"msg_time", L"sender_name"}) {
    if (ui::Control* label = FindSubControlByName(cell, name)) label->SetVisible(false);
  }
  cell->SetName(kCellWriting);
  return cell;
}

}  // namespace vel_comp
