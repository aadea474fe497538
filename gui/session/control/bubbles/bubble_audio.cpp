/*
 * Shows a voice message and steers its playback. Filling in a message works out its length and the
 * path of its file, and the box becomes clickable when the file is there or ShowReceiveMarks
 * returns true. A click merely asks the audio manager to play or stop; playing_ changes when the
 * started and stopped reports come back, and the one-second timer counts between the two. A
 * missing file with a usable path counts as needing a download, whose success resolves the path
 * again.
 */
#include "gui/session/control/bubbles/bubble_audio.h"

#include <cstdio>
#include <cstring>

#include "app/app_paths.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/audio/audio_manager.h"
#include "module/service/session_util.h"
#include "sdk/msglog.h"
#include "sdk/talk.h"

namespace vel_comp {
namespace {

const int kSubStatusPlayed = 21;
const unsigned char kAmrHeader[6] = {0x23, 0x21, 0x41, 0x4D, 0x52, 0x0A};
// A "dur" beyond this is not a voice message's length (a day).
const int64_t kMaxDurationMs = 24LL * 3600 * 1000;

// Whether the file starts with the AMR header; false as well when it cannot
// be read, which |readable| tells apart.
bool IsAmrFile(const std::wstring& path, bool* readable) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  *readable = file != nullptr;
  if (!file) return false;
  unsigned char head[6] = {};
  const size_t read = fread(head, 1, sizeof(head), file);
  fclose(file);
  // A file shorter than the header gives a short read and counts as not AMR, though it is still
  // readable.
  return read == sizeof(head) && memcmp(head, kAmrHeader, sizeof(head)) == 0;
}

}  // namespace

int MsgBubbleAudio::RoundDuration(int64_t ms) {
  if (ms <= 0) return 0;
  // Clamped before the cast, so the result is at most 86400 and fits an int. Below that, 1499
  // gives 1 and 1500 gives 2.
  if (ms > kMaxDurationMs) ms = kMaxDurationMs;
  return static_cast<int>(ms / 1000 + (ms % 1000 >= 500 ? 1 : 0));
}

void MsgBubbleAudio::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  audio_box_ = AddClickableContent(
      L"session/audio_right.xml", L"session/audio_left.xml", [this] { OnAudioClicked(nullptr); },
      [this] { ShowContextMenu(false, true, true); });
  audio_icon_ = FindSubControlByName(audio_box_, L"audio_icon");
  play_icon_ = FindSubControlByName(audio_box_, L"play_icon");
  time_label_ = dynamic_cast<ui::Label*>(FindSubControlByName(audio_box_, L"tip_time"));
}

void MsgBubbleAudio::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  if (audio_box_) audio_box_->SetEnabled(false);
  ParseDuration();
  ResolveAudioPath();
  // The marks are asked for just when the file is missing, since the first test ends the condition
  // otherwise.
  if (IsExistingFile(audio_path_) || ShowReceiveMarks(static_cast<int>(msg.rescode), false)) {
    if (audio_box_) audio_box_->SetEnabled(true);
  }
  // One's own voice needs no reminder to listen to it.
  SetMarkVisible(BubbleMark::kPlay, !on_right_ && msg.sub_status != kSubStatusPlayed);
}

void MsgBubbleAudio::ParseDuration() {
  Json::Value attach;
  // On a parse failure duration_, the label and the margin stay as they were.
  if (!StringToJson(msg_.attach, attach) || !attach.isObject()) {
    VLOG_ERR(L"parse audio msg attach error: {0}") << msg_.attach;
    return;
  }
  const Json::Value& dur = attach["dur"];
  // A missing or non-numeric "dur" counts as 0. A value of 75400 gives 75 seconds, and the box
  // then widens by 60 pixels.
  duration_ = dur.isNumeric() ? RoundDuration(dur.asInt64()) : 0;
  ShowSeconds(duration_);
  // Longer messages get a wider play box, one pixel a second, within bounds
  // so that a forged length cannot push the bubble off the list.
  ui::Control* play_box = FindSubControlByName(audio_box_, L"audio_play_box");
  if (!play_box) return;
  const int widen = duration_ < kMaxWidenSeconds ? duration_ : kMaxWidenSeconds;
  RECT margin = play_box->GetMargin();
  if (IsBubbleRight(msg_)) {
    margin.left += widen;
  } else {
    margin.right += widen;
  }
  play_box->SetMargin(margin);
}

void MsgBubbleAudio::ShowSeconds(int seconds) {
  if (time_label_) time_label_->SetText(std::to_wstring(seconds) + L"\"");
}

void MsgBubbleAudio::ResolveAudioPath() {
  audio_path_ = vbase::UTF8ToUTF16(msg_.local_res_path);
  if (IsExistingFile(audio_path_)) return;
  vel::AudioAttach attach;
  vel::Talk::ParseAudioMessageAttach(msg_, attach);
  // Only a digest may name the file: anything else could lead outside the
  // voice folder.
  if (!IsMd5Text(attach.md5)) {
    // An empty path makes NeedDownloadResource answer false, so no download is asked for without a
    // proper digest.
    audio_path_.clear();
    return;
  }
  // Set even when no file is there yet: this non-empty path is what makes NeedDownloadResource
  // answer true.
  audio_path_ = GetCurrentUserAudioPath() + vbase::UTF8ToUTF16(attach.md5);
}

bool MsgBubbleAudio::NeedDownloadResource() { return !audio_path_.empty() && !IsExistingFile(audio_path_); }

bool MsgBubbleAudio::OnAudioClicked(ui::EventArgs*) {
  if (playing_) {
    // playing_ stays set until OnPlayStopped, so the icons and the count follow the report and not
    // the click.
    AudioManager::GetInstance()->StopPlayAudio(session_id_);
    return true;
  }
  // The file may have arrived since the path was last resolved, so look once more before giving
  // up.
  if (!IsExistingFile(audio_path_)) ResolveAudioPath();
  if (!IsExistingFile(audio_path_)) {
    VLOG_ERR(L"Audio not exist: {0}") << audio_path_;
    return false;
  }
  bool readable = false;
  const bool amr = IsAmrFile(audio_path_, &readable);
  if (!readable) return false;
  AudioManager::GetInstance()->PlayAudio(vbase::UTF16ToUTF8(audio_path_), session_id_, msg_.client_msg_id,
                                         amr ? 1 : 0);
  return true;
}

void MsgBubbleAudio::OnPlayStarted() {
  playing_ = true;
  if (audio_icon_) audio_icon_->SetVisible(false);
  if (play_icon_) play_icon_->SetVisible(true);
  elapsed_ = 0;
  ShowSeconds(0);
  // Listened to only once it really plays: a voice that failed to start
  // keeps its unplayed mark.
  if (msg_.sub_status != kSubStatusPlayed) {
    // The result is not waited for. The local copy is changed right after, so a replay does not
    // write the status again.
    vel::MsgLog::SetSubStatusAsync(msg_.client_msg_id, vel::MsgLog::SetSubStatusCallback());
    msg_.sub_status = kSubStatusPlayed;
  }
  SetMarkVisible(BubbleMark::kPlay, false);
  // A second start report without a stop between would otherwise leave two timers, counting two
  // seconds at a time.
  timer_flag_.Cancel();
  vbase::ThreadManager::PostRepeatedTaskToCurrentThread(timer_flag_.ToWeakCallback([this] { OnPlayTick(); }),
                                                        vbase::TimeDelta::FromMicroseconds(1000000),
                                                        vbase::ThreadManager::kRepeatForever);
}

void MsgBubbleAudio::OnPlayTick() {
  ++elapsed_;
  ShowSeconds(elapsed_);
}

void MsgBubbleAudio::OnPlayStopped() {
  playing_ = false;
  if (play_icon_) play_icon_->SetVisible(false);
  if (audio_icon_) audio_icon_->SetVisible(true);
  // Puts the full length back in place of the count, which is not tied to duration_ and may have
  // ended below or above it.
  ShowSeconds(duration_);
  timer_flag_.Cancel();
}

void MsgBubbleAudio::OnDownloadCallback(bool success) {
  HideStatusMarks();
  if (success) {
    ResolveAudioPath();
    if (audio_box_) audio_box_->SetEnabled(true);
  } else {
    ShowDownloadFailed();
  }
}

}  // namespace vel_comp
