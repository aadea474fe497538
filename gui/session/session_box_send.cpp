// Sending from a session box: what the user composed becomes messages that
// are handed to the SDK first, so they are on their way while the user's own
// bubbles (being sent) are built and shown; resending and showing forwarded
// messages. The SDK's answers come as posted tasks, after the bubble exists.
#include "gui/session/session_box.h"

#include <windows.h>

#include <gdiplus.h>

#include <string>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "base/file/file_util.h"
#include "base/time/time.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/session/session_bubbles.h"
#include "gui/session/session_manager.h"
#include "module/service/session_util.h"
#include "sdk/talk.h"
#include "sdk/vos.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// Builds outgoing messages and shows them as bubbles in the sending state. PackageMsg comes first
// for new messages, because it creates the id under which the later result, upload progress and
// download answers find the bubble. Text, pictures and files each add their own content, and the
// SDK and the bubble get the same id and time. AddSendingMsg is the common last step on screen and
// decides on the time label. Forwarding makes a separate copy per receiver and needs no open
// session box for it.
const int kMsgTypeText = 0;
const int kMsgTypeImage = 1;
const int kMsgTypeFile = 6;
const int64_t kBytesPerMb = 1048576;

// Time is cut to whole seconds and then scaled, so the last three digits are 000: 1700000000
// seconds becomes 1700000000000. Two messages sent within one second carry equal times.
int64_t NowWholeSecondsMs() { return vbase::Time::Now().ToTimeT() * 1000; }

// The picture's size as GDI+ reads it; 0 x 0 when it cannot.
void ReadImageSize(const std::wstring& path, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  Gdiplus::GpImage* image = nullptr;
  // GDI+ must have been started in the process; otherwise loading does not return Ok and the size
  // stays 0 x 0.
  if (Gdiplus::DllExports::GdipLoadImageFromFile(path.c_str(), &image) != Gdiplus::Ok || !image) return;
  UINT w = 0, h = 0;
  Gdiplus::DllExports::GdipGetImageWidth(image, &w);
  Gdiplus::DllExports::GdipGetImageHeight(image, &h);
  // GDI+ keeps the file locked until the image is disposed, so without this the picture could not
  // be replaced or deleted afterwards.
  Gdiplus::DllExports::GdipDisposeImage(image);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
}

// The low 32 bits of a file's size as a signed number; -1 when missing.
int32_t FileSize32(const std::wstring& path) {
  const int64_t size = vbase::QueryFileSize(path);
  // Sizes from 2 GiB upward wrap: 3221225472 bytes (3 GiB) becomes -1073741824, and 4 GiB plus 10
  // bytes becomes 10.
  return size < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFF));
}

}  // namespace

// Empty and missing files are both refused, and the limit itself is still allowed: with limit_mb
// 15, a file of exactly 15728640 bytes passes. The product is 64-bit, so a limit such as 4096 does
// not overflow.
bool CheckFileSize(const std::wstring& path, int limit_mb) {
  const int64_t size = vbase::QueryFileSize(path);
  return size > 0 && size <= static_cast<int64_t>(limit_mb) * kBytesPerMb;
}

// Fills in what all kinds of messages share. The caller adds type, content and attachment, and
// must do so after this call if it needs the new id, as SendImage does for its file name.
void SessionBox::PackageMsg(vel::IMMessage& msg) {
  msg.session_type = static_cast<vel::VELSessionType>(session_type_);
  msg.receiver_accid = session_id_;
  msg.sender_accid = LoginSession::GetInstance()->GetAccount();
  msg.client_msg_id = GenerateUuid();
  msg.msg_setting.resend_flag = 0;
  msg.timetag = NowWholeSecondsMs();
  msg.status = kLogStatusSending;
}

void SessionBox::AddSendingMsg(const vel::IMMessage& msg) {
  last_typing_notice_ = 0;
  RemoveWritingCell();
  bool show_time = false;
  // Zero means that no message has set a time yet: the first one gets a label and also sets
  // farst_msg_time_. Later ones get a label only when at least kTimeLabelGapMs has passed since
  // the last counted message.
  if (last_msg_time_ != 0) {
    show_time = msg.timetag >= last_msg_time_ + kTimeLabelGapMs;
  } else {
    farst_msg_time_ = msg.timetag;
    show_time = true;
  }
  // Notices do not move the reference time, so the gap for the next label is still measured from
  // the last ordinary message.
  if (!IsNoticeMsg(msg)) last_msg_time_ = msg.timetag;
  ShowMsg(msg, false, show_time);
  ScrollToEnd();
}

void SessionBox::SendText(const std::string& text) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.type = kMsgTypeText;
  msg.content = text;
  vel::MessageSetting setting;
  // Mentions go into the setting handed to the SDK, and only for teams; the text itself is sent
  // unchanged.
  if (IsTeam()) ApplyMentions(text, mentions_, setting);
  vel::Talk::SendMsg(vel::Talk::CreateTextMessage(msg.receiver_accid, msg.session_type, msg.client_msg_id,
                                                  msg.content, setting, msg.timetag));
  AddSendingMsg(msg);
}

void SessionBox::SendImage(const std::wstring& path) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.type = kMsgTypeImage;
  const std::wstring folder = GetCurrentUserImagePath();
  vbase::CreateDirectoryRecursively(folder.c_str());
  // The copy is named by the message id, which keeps pictures sent twice apart. The parts are
  // joined without a separator, so the folder path has to end with one.
  const std::wstring copy = folder + vbase::UTF8ToUTF16(msg.client_msg_id);
  // Large pictures go shrunk and anything but PNG and GIF as JPEG.
  GenerateUploadImage(path, copy);
  // A file no decoder could type is still sent, as it is.
  if (::GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES) vbase::CopyFileTo(path, copy);
  msg.local_res_path = vbase::UTF16ToUTF8(copy);
  vel::ImageAttach image;
  // Hash, size and dimensions are read from the copy, not the original, because the copy is what
  // gets uploaded and may have been shrunk or converted.
  image.md5 = GetFileMd5(copy);
  image.size = FileSize32(copy);
  ReadImageSize(copy, &image.width, &image.height);
  msg.attach = image.ToJsonString();
  vel::Talk::SendMsg(vel::Talk::CreateImageMessage(msg.receiver_accid, msg.session_type, msg.client_msg_id, image,
                                                   msg.local_res_path, vel::MessageSetting(), msg.timetag));
  AddSendingMsg(msg);
}

void SessionBox::SendFile(const std::wstring& path) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.type = kMsgTypeFile;
  msg.local_res_path = vbase::UTF16ToUTF8(path);
  vel::FileAttach file;
  file.md5 = GetFileMd5(path);
  file.size = FileSize32(path);
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  file.display_name = vbase::UTF16ToUTF8(name);
  // The search runs on the name alone, so a dot in a folder is not taken for an extension.
  // C:\v1.2\a.tar.gz gives the name a.tar.gz and the extension .gz, dot included; a name without a
  // dot leaves the extension unset.
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) file.file_extension = vbase::UTF16ToUTF8(name.substr(dot));
  msg.attach = file.ToJsonString();
  const std::string id = msg.client_msg_id;
  // The callback keeps the id and looks the bubble up on each report, since the bubble does not
  // exist yet when the send starts and may be gone before the upload ends.
  auto* progress = new vel::Talk::FileUpPrgCallback(ToWeakCallback([this, id](int64_t completed, int64_t total) {
    if (MsgBubbleItem* bubble = FindBubble(id)) SetBubbleUploadProgress(bubble, completed, total);
  }));
  vel::Talk::SendMsg(vel::Talk::CreateFileMessage(msg.receiver_accid, msg.session_type, msg.client_msg_id, file,
                                                  msg.local_res_path, vel::MessageSetting(), msg.timetag),
                     "", progress);
  AddSendingMsg(msg);
}

// The message keeps its client_msg_id, so the SDK's answer is matched as for the first attempt.
// The caller's object is changed too: it carries the resend flag and the new time afterwards.
void SessionBox::ReSendMsg(vel::IMMessage& msg) {
  msg.msg_setting.resend_flag = 1;
  msg.status = kLogStatusSending;
  msg.timetag = NowWholeSecondsMs();
  vel::Talk::SendMsg(msg.ToJsonString(true));
  AddSendingMsg(msg);
}

void SessionBox::AddRetweetMsg(const vel::IMMessage& msg) {
  // The download may be started before the bubble is built: its answer arrives as a later task and
  // finds the bubble by id.
  if (!IsImageResourceExist(msg)) DownloadAttachmentOf(msg);
  AddSendingMsg(msg);
}

void SessionBox::DownloadAttachmentOf(const vel::IMMessage& msg) {
  const std::string id = msg.client_msg_id;
  vel::Vos::DownloadMedia(msg, ToWeakCallback([this, id](vel::VELResCode code, const std::string&,
                                                         const std::string&, const std::string&) {
                            OnDownloadCallback(id, code == vel::kVELResSuccess);
                          }));
}

void SessionBox::OnRetweetMessage(const vel::IMMessage& msg) {
  // An open selection only comes forward and keeps the message it was opened for.
  ContactSelectForm::Show(ContactSelectForm::kRetweetMessage, {},
                          ToWeakCallback([this, msg](const std::list<std::string>& accounts,
                                                     const std::list<std::string>& teams) {
                            OnSelectRetweetTargets(msg, accounts, teams);
                          }),
                          true);
}

void SessionBox::OnSelectRetweetTargets(const vel::IMMessage& msg, const std::list<std::string>& accounts,
                                        const std::list<std::string>& teams) {
  // The source is serialized once, and each receiver then gets its own copy with a new id and
  // time. Sharing one id would make the answers for different receivers indistinguishable.
  const std::string source = msg.ToJsonString(true);
  auto forward = [&](const std::string& receiver, vel::VELSessionType type) {
    const std::string copy =
        vel::Talk::CreateRetweetMsg(source, GenerateUuid(), type, receiver, msg.msg_setting, NowWholeSecondsMs());
    // An empty string means that no copy could be made; that receiver is skipped and the others
    // are still served.
    if (!copy.empty()) SendRetweetMessage(copy, receiver);
  };
  for (const std::string& account : accounts) forward(account, vel::kVELSessionTypeP2P);
  for (const std::string& tid : teams) forward(tid, vel::kVELSessionTypeTeam);
}

void SendRetweetMessage(const std::string& msg_json, const std::string& receiver) {
  vel::IMMessage msg;
  // Text that cannot be parsed is dropped before anything is shown or sent.
  if (!vel::ParseMessageString(msg_json, msg)) return;
  msg.sender_accid = LoginSession::GetInstance()->GetAccount();
  // An open chat shows the copy being sent; no chat is opened for it.
  if (SessionBox* box = SessionManager::GetInstance()->FindSessionBox(receiver)) box->AddRetweetMsg(msg);
  vel::Talk::SendMsg(msg_json);
}

}  // namespace vel_comp
