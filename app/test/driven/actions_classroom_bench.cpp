// Named actions of the classroom benchmark (benchmarks/classroom_benchmark):
// what a user does that the agent's clicks cannot name (one pointer step
// on the board) and the client's own record of when things arrived and
// were drawn. Times are
// milliseconds of QueryPerformanceCounter, which every process of the
// machine shares, so the benchmark compares them with its own.
//   bench_clock          {"now"}
//   bench_cpu            {"cpu_ms", "now"}: the client's own CPU time
//   bench_video_watch    from now notes every frame the SDK hands over
//                        (sender and number decoded from the synthetic
//                        camera's strip): the own camera's with the time it
//                        was made, the others' with the time they arrived;
//                        and every frame number that the classroom's own
//                        paints put into its four pictures (read back from
//                        the window's painted picture), with the paint's time
//                        and, from the volume events, whose voices sounded
//   bench_video_report   {"stop"}: those counts (with the first missing
//                        frame numbers of each stream), "made", "arrived"
//                        and "paints" as [sender, number, t], per picture
//                        its frames painted; "pictures" the accounts and
//                        sizes of the pictures that show a frame; "voices"
//                        the volume events in which each member (and
//                        "self", this side) was heard, of "volume_events"
//   bench_chat_watch     from now notes each received room message that
//                        starts with "bench:" at the classroom's first
//                        paint after its chat showed it
//   bench_chat_received  {"stop"}: those notes, text and time
//   bench_board_watch    {"ops"}: from now notes each board message at the
//                        classroom's first paint after it was drawn; with
//                        "ops" its pen operations as well
//   bench_board_received those notes (and forgets them)
//   bench_pointer        {"phase": "down"|"move"|"up", "x", "y"}: one mouse
//                        step on the own board layer at fractions of it
//   bench_board_query    asks the teacher for the whole board, as a
//                        latecomer does after joining
#include <windows.h>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "app/test/driven/shared_clock.h"
#include "app/thread_ids.h"
#include "base/callback/weak_callback.h"
#include "base/framework/thread_manager.h"
#include "gui/chatroom/board_command.h"
#include "gui/chatroom/chatroom_callback.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/video/bitmap_control.h"
#include "gui/video/board_layer_control.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/video_callback.h"
#include "sdk/chatroom.h"
#include "sdk/json_util.h"
#include "sdk/vchat.h"

namespace app_test {
namespace {

AgentActionRegistration bench_clock("bench_clock", [](const Json::Value&) {
  Json::Value reply;
  reply["now"] = SharedClockMs();
  return reply;
});

// This process's CPU time; Wine answers GetProcessTimes for the calling
// process only.
AgentActionRegistration bench_cpu("bench_cpu", [](const Json::Value&) {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  Json::Value reply;
  reply["cpu_ms"] = (value(kernel) + value(user)) / 1e4;
  reply["now"] = SharedClockMs();
  return reply;
});

// ---- Video ---------------------------------------------------------------

namespace pattern = localcloud::vchat_pattern;

struct Stream {
  uint32_t first = 0;
  uint32_t last = 0;
  int frames = 0;
  int missing = 0;       // numbers skipped between two frames
  int out_of_order = 0;  // a number not above the one before
  std::vector<uint32_t> missing_numbers;  // the first of them
};

const size_t kMissingNumbersKept = 100;
// Frames timed per watch, for each of the camera, the arrivals and the
// paints: a minute of four streams at 15 a second, and a bound.
const size_t kTimedFramesKept = 4 * 15 * 60;

// A numbered frame of a sender and when something happened to it.
struct TimedFrame {
  uint32_t sender = 0;
  uint32_t counter = 0;
  double t = 0;
};

Json::Value TimedFramesReply(const std::vector<TimedFrame>& frames) {
  Json::Value list(Json::arrayValue);
  for (const TimedFrame& frame : frames) {
    Json::Value entry(Json::arrayValue);
    entry.append(frame.sender);
    entry.append(frame.counter);
    entry.append(frame.t);
    list.append(entry);
  }
  return list;
}

// Every frame the SDK hands over: the own camera's as it is made (the
// stand-in's camera hands each frame to the capture callback as soon as it
// is drawn) and the others' as they arrive.
class FrameLog {
 public:
  void Add(const char* data, uint32_t size, uint32_t width, uint32_t height, bool captured) {
    if (!on_)
      return;
    const double now = SharedClockMs();
    uint32_t sender = 0, counter = 0;
    const bool read = pattern::Decode(reinterpret_cast<const uint8_t*>(data), size, static_cast<int>(width),
                                      static_cast<int>(height), &sender, &counter);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!read) {
      ++unreadable_;
      return;
    }
    std::vector<TimedFrame>& timed = captured ? made_ : arrived_;
    if (timed.size() < kTimedFramesKept)
      timed.push_back({sender, counter, now});
    Stream& stream = streams_[sender];
    if (stream.frames == 0) {
      stream.first = stream.last = counter;
    } else if (counter <= stream.last) {
      ++stream.out_of_order;
    } else {
      stream.missing += static_cast<int>(counter - stream.last - 1);
      for (uint32_t n = stream.last + 1; n < counter && stream.missing_numbers.size() < kMissingNumbersKept; ++n)
        stream.missing_numbers.push_back(n);
      stream.last = counter;
    }
    ++stream.frames;
  }
  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_.clear();
    made_.clear();
    arrived_.clear();
    unreadable_ = 0;
    on_ = true;
  }
  void Stop() { on_ = false; }
  Json::Value Report() {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value value(Json::objectValue);
    value["unreadable"] = unreadable_;
    value["streams"] = Json::Value(Json::objectValue);
    for (const auto& entry : streams_) {
      Json::Value stream;
      stream["first"] = entry.second.first;
      stream["last"] = entry.second.last;
      stream["frames"] = entry.second.frames;
      stream["missing"] = entry.second.missing;
      stream["out_of_order"] = entry.second.out_of_order;
      stream["missing_numbers"] = Json::Value(Json::arrayValue);
      for (uint32_t n : entry.second.missing_numbers)
        stream["missing_numbers"].append(n);
      value["streams"][std::to_string(entry.first)] = stream;
    }
    value["made"] = TimedFramesReply(made_);
    value["arrived"] = TimedFramesReply(arrived_);
    return value;
  }

 private:
  std::mutex mutex_;
  volatile bool on_ = false;
  int unreadable_ = 0;
  std::map<uint32_t, Stream> streams_;
  std::vector<TimedFrame> made_;     // own camera frames, when drawn
  std::vector<TimedFrame> arrived_;  // the others' frames, when handed over
};

FrameLog& Frames() {
  static FrameLog log;
  return log;
}

void __cdecl CountCaptured(uint64_t time, const char* data, uint32_t size, uint32_t width,
                           uint32_t height, const char* json, const void* user_data) {
  Frames().Add(data, size, width, height, true);
  vel_comp::OnCaptureVideoDataCallback(time, data, size, width, height, json, user_data);
}

void __cdecl CountReceived(uint64_t time, const char* data, uint32_t size, uint32_t width,
                           uint32_t height, const char* json, const void* user_data) {
  Frames().Add(data, size, width, height, false);
  vel_comp::OnReceiveVideoDataCallback(time, data, size, width, height, json, user_data);
}

// The volume events (every 500 ms) since the watch began: in how many each
// member's voice was heard, and this side's own, on the way to the video
// manager.
struct VoiceLog {
  std::mutex mutex;
  bool on = false;
  int events = 0;
  std::map<std::string, int> heard;  // account, or "self"
};

VoiceLog& Voices() {
  static VoiceLog log;
  return log;
}

void __cdecl CountVoices(int type, int64_t channel_id, int code, const char* json, const void* user_data) {
  const int kVolumeEvent = 15;
  if (type == kVolumeEvent && json) {
    Json::Value volume;
    if (vel::ParseJsonText(json, volume) && volume.isObject() && volume["audio_volume"].isObject()) {
      const Json::Value& levels = volume["audio_volume"];
      VoiceLog& log = Voices();
      std::lock_guard<std::mutex> lock(log.mutex);
      if (log.on) {
        ++log.events;
        if (levels["self"]["status"].asInt() > 0)
          ++log.heard["self"];
        for (const Json::Value& member : levels["receiver"]) {
          if (member["status"].asInt() > 0)
            ++log.heard[member["uid"].asString()];
        }
      }
    }
  }
  vel_comp::OnVChatEventCallback(type, channel_id, code, json, user_data);
}

// What one picture has painted since the watch began: each frame number
// that appears in the window's painted picture, with the paint's time.
struct PaintedPicture {
  std::string account;
  bool read = false;  // a strip was read at the last paint
  uint32_t sender = 0;
  uint32_t counter = 0;  // read at the last paint
  uint32_t last = 0;     // highest number painted
  int frames = 0;
  int wrong_sender = 0;
  int out_of_order = 0;
  int unreadable = 0;  // paints of a picture with a frame and no strip
};

PaintedPicture g_painted[4];
std::vector<TimedFrame> g_paints;

ui::BitmapControl* PictureOf(vel_chatroom::ChatroomForm* form, int index) {
  return dynamic_cast<ui::BitmapControl*>(form->FindControl(L"video_screen_" + std::to_wstring(index)));
}

// Reads the strip of the frame |picture| shows from |form|'s back buffer,
// which holds what the window's paints last drew (a bottom-up 32-bit
// bitmap of the client area; the picture copies its pixels into it
// centred in the control).
bool ReadPaintedStrip(vel_chatroom::ChatroomForm* form, const ui::BitmapControl* picture, uint32_t* sender,
                      uint32_t* counter) {
  const uint8_t* bits = static_cast<const uint8_t*>(form->GetBackgroundBits());
  BITMAP bitmap = {};
  if (!bits || ::GetObjectW(form->GetBackgroundBitmap(), sizeof(bitmap), &bitmap) != sizeof(bitmap) ||
      bitmap.bmBitsPixel != 32)
    return false;
  const RECT rc = picture->GetPos();
  const int left = rc.left + (rc.right - rc.left - picture->frame_width) / 2;
  const int top = rc.top + (rc.bottom - rc.top - picture->frame_height) / 2;
  auto luma_at = [&](int x, int y) {
    const int px = left + x, py = top + y;
    if (px < 0 || py < 0 || px >= bitmap.bmWidth || py >= bitmap.bmHeight)
      return 0;
    const uint8_t* bgra = bits + static_cast<size_t>(bitmap.bmHeight - 1 - py) * bitmap.bmWidthBytes +
                          static_cast<size_t>(px) * 4;
    return (66 * bgra[2] + 129 * bgra[1] + 25 * bgra[0] + 128) / 256 + 16;  // BT.601
  };
  return pattern::DecodeLuma(picture->frame_width, picture->frame_height, luma_at, sender, counter);
}

void NotePaintedPictures(double painted_at) {
  vel_chatroom::ChatroomForm* form = Classroom();
  for (int i = 0; form && i < 4; ++i) {
    ui::BitmapControl* picture = PictureOf(form, i);
    PaintedPicture& painted = g_painted[i];
    if (!picture)
      continue;
    if (painted.account != picture->account)
      painted = PaintedPicture{picture->account};
    uint32_t sender = 0, counter = 0;
    if (!picture->IsVisible() || picture->frame_width <= 0) {
      painted.read = false;
      continue;
    }
    if (!ReadPaintedStrip(form, picture, &sender, &counter)) {
      ++painted.unreadable;
      painted.read = false;
      continue;
    }
    if (painted.read && sender == painted.sender && counter == painted.counter)
      continue;  // this paint did not change the picture
    painted.read = true;
    painted.sender = sender;
    painted.counter = counter;
    if (sender != pattern::SenderId(picture->account)) {
      ++painted.wrong_sender;
      continue;
    }
    if (painted.frames > 0 && counter <= painted.last) {
      ++painted.out_of_order;
      continue;
    }
    painted.last = counter;
    ++painted.frames;
    if (g_paints.size() < kTimedFramesKept)
      g_paints.push_back({sender, counter, painted_at});
  }
}

AgentActionRegistration bench_video_watch("bench_video_watch", [](const Json::Value&) {
  static bool counting = false;
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form)
    return Failure("no classroom");
  if (!counting) {
    counting = true;
    vel::VChat::SetVideoDataCb(true, &CountCaptured);
    vel::VChat::SetVideoDataCb(false, &CountReceived);
    vel::VChat::SetCbFunc(&CountVoices);
  }
  Frames().Start();
  {
    std::lock_guard<std::mutex> lock(Voices().mutex);
    Voices().on = true;
    Voices().events = 0;
    Voices().heard.clear();
  }
  // What the pictures show now is not counted, only what paints after.
  for (PaintedPicture& painted : g_painted)
    painted = PaintedPicture();
  NotePaintedPictures(0);
  for (PaintedPicture& painted : g_painted) {
    PaintedPicture shown = painted;
    painted = PaintedPicture{shown.account, shown.read, shown.sender, shown.counter, shown.counter};
  }
  g_paints.clear();
  WatchPaints(form->GetHWND(), "video", &NotePaintedPictures);
  return Json::Value(Json::objectValue);
});

AgentActionRegistration bench_video_report("bench_video_report", [](const Json::Value& args) {
  vel_chatroom::ChatroomForm* form = Classroom();
  if (args["stop"].asBool()) {
    Frames().Stop();
    std::lock_guard<std::mutex> lock(Voices().mutex);
    Voices().on = false;
    if (form)
      WatchPaints(form->GetHWND(), "video", nullptr);
  }
  Json::Value reply = Frames().Report();
  reply["painted"] = Json::Value(Json::arrayValue);
  for (const PaintedPicture& painted : g_painted) {
    Json::Value entry;
    entry["account"] = painted.account;
    entry["frames"] = painted.frames;
    entry["wrong_sender"] = painted.wrong_sender;
    entry["out_of_order"] = painted.out_of_order;
    entry["unreadable"] = painted.unreadable;
    reply["painted"].append(entry);
  }
  reply["paints"] = TimedFramesReply(g_paints);
  {
    std::lock_guard<std::mutex> lock(Voices().mutex);
    reply["volume_events"] = Voices().events;
    reply["voices"] = Json::Value(Json::objectValue);
    for (const auto& entry : Voices().heard)
      reply["voices"][entry.first] = entry.second;
  }
  reply["pictures"] = Json::Value(Json::arrayValue);
  for (int i = 0; form && i < 4; ++i) {
    ui::BitmapControl* picture = PictureOf(form, i);
    Json::Value entry;
    entry["account"] = picture ? picture->account : std::string();
    entry["width"] = picture ? picture->frame_width : 0;
    entry["height"] = picture ? picture->frame_height : 0;
    entry["visible"] = picture && picture->IsVisible();
    reply["pictures"].append(entry);
  }
  return reply;
});

// ---- Chat ----------------------------------------------------------------

const char kChatMark[] = "bench:";
TimedNotes g_chat_notes;
std::vector<std::string> g_chat_shown;  // shown in the chat, not painted yet
bool g_chat_watching = false;

AgentActionRegistration bench_chat_watch("bench_chat_watch", [](const Json::Value&) {
  static bool tapped = false;
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form)
    return Failure("no classroom");
  if (!tapped) {
    tapped = true;
    vel_chatroom::ChatRoom::RegReceiveMsgCb(
        [](int64_t room_id, const vel_chatroom::ChatRoomMessage& message) {
          // The classroom's handling is posted first; the note runs right
          // after it on the UI thread, and the window's next paint shows it.
          vel_chatroom::ChatroomCallback::OnReceiveMsgCallback(room_id, message);
          if (message.msg_attach.compare(0, sizeof(kChatMark) - 1, kChatMark) != 0)
            return;
          const std::string text = message.msg_attach;
          vbase::ThreadManager::PostTask(kThreadUI, [text] {
            if (g_chat_watching)
              g_chat_shown.push_back(text);
          });
        });
  }
  WatchPaints(form->GetHWND(), "chat", [](double painted_at) {
    for (const std::string& text : g_chat_shown)
      g_chat_notes.emplace_back(text, painted_at);
    g_chat_shown.clear();
  });
  g_chat_notes.clear();
  g_chat_shown.clear();
  g_chat_watching = true;
  return Json::Value(Json::objectValue);
});

AgentActionRegistration bench_chat_received("bench_chat_received", [](const Json::Value& args) {
  if (args["stop"].asBool())
    g_chat_watching = false;
  return TimedNotesReply(g_chat_notes);
});

// ---- Board ---------------------------------------------------------------

struct BoardNote {
  double t = 0;
  std::string from;
  size_t size = 0;
  std::string sync_account;  // of a sync packet
  bool sync_last = false;
  size_t layer_ops = 0;      // the sync account's layer after a sync packet
  std::list<ui::MultiBoardOpInfo> ops;  // pen operations, when asked for
};

std::vector<BoardNote> g_board_notes;
std::vector<BoardNote> g_board_drawn;  // drawn on the board, not painted yet
bool g_board_with_ops = false;

AgentActionRegistration bench_board_watch("bench_board_watch", [](const Json::Value& args) {
  static std::string tapped_session;
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form || form->board_session_id().empty())
    return Failure("the board is not joined");
  g_board_notes.clear();
  g_board_drawn.clear();
  g_board_with_ops = args["ops"].asBool();
  WatchPaints(form->GetHWND(), "board", [](double painted_at) {
    for (BoardNote& note : g_board_drawn) {
      note.t = painted_at;
      g_board_notes.push_back(std::move(note));
    }
    g_board_drawn.clear();
  });
  const std::string session = form->board_session_id();
  if (tapped_session == session)
    return Json::Value(Json::objectValue);
  const bool tapped = TapBoardMessages(session, [](const std::string& account, const std::string& data) {
    vel_chatroom::ChatroomForm* form = Classroom();
    if (!form)
      return;
    BoardNote note;  // timed by the window's next paint
    note.from = account;
    note.size = data.size();
    // Only the head of a message is read for its sync header.
    std::list<ui::MultiBoardOpInfo> head = vel_chatroom::ParseBoardCommands(data.substr(0, data.find(';') + 1));
    if (!head.empty() && head.front().type == ui::kBoardOpSyncHeader) {
      note.sync_account = head.front().sync_account;
      note.sync_last = head.front().sync_last;
      if (note.sync_last) {
        if (ui::BoardLayerControl* layer = form->GetBoardLayer(note.sync_account))
          note.layer_ops = layer->GetAllDrawOps().size();
      }
    }
    if (g_board_with_ops) {
      for (const ui::MultiBoardOpInfo& op : vel_chatroom::ParseBoardCommands(data)) {
        if (op.type == ui::kBoardOpPenDown || op.type == ui::kBoardOpPenMove || op.type == ui::kBoardOpPenUp)
          note.ops.push_back(op);
      }
    }
    g_board_drawn.push_back(std::move(note));
  });
  if (!tapped)
    return Failure("the board session has no callbacks");
  tapped_session = session;
  return Json::Value(Json::objectValue);
});

AgentActionRegistration bench_board_received("bench_board_received", [](const Json::Value&) {
  Json::Value reply;
  reply["messages"] = Json::Value(Json::arrayValue);
  for (const BoardNote& note : g_board_notes) {
    Json::Value entry;
    entry["t"] = note.t;
    entry["from"] = note.from;
    entry["size"] = static_cast<Json::UInt>(note.size);
    if (!note.sync_account.empty()) {
      entry["sync"] = note.sync_account;
      entry["last"] = note.sync_last;
      entry["layer_ops"] = static_cast<Json::UInt>(note.layer_ops);
    }
    if (!note.ops.empty()) {
      Json::Value ops(Json::arrayValue);
      for (const ui::MultiBoardOpInfo& op : note.ops) {
        Json::Value value(Json::arrayValue);
        value.append(op.type);
        value.append(op.x);
        value.append(op.y);
        ops.append(value);
      }
      entry["ops"] = ops;
    }
    reply["messages"].append(entry);
  }
  g_board_notes.clear();
  return reply;
});

AgentActionRegistration bench_pointer("bench_pointer", [](const Json::Value& args) {
  vel_chatroom::ChatroomForm* form = Classroom();
  ui::Control* board = form ? form->FindControl(L"my_board") : nullptr;
  if (!board)
    return Failure("no board");
  const RECT rc = board->GetPos();
  const POINT point = {rc.left + static_cast<LONG>(args["x"].asDouble() * (rc.right - rc.left - 1)),
                       rc.top + static_cast<LONG>(args["y"].asDouble() * (rc.bottom - rc.top - 1))};
  const LPARAM at = MAKELPARAM(point.x, point.y);
  const std::string phase = args["phase"].asString();
  HWND hwnd = form->GetHWND();
  Json::Value reply;
  reply["t"] = SharedClockMs();
  if (phase == "down") {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  } else if (phase == "move") {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at);
  } else if (phase == "up") {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
  } else {
    return Failure("unknown phase");
  }
  return reply;
});

AgentActionRegistration bench_board_query("bench_board_query", [](const Json::Value&) {
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form || form->is_creator() || !form->board_joined())
    return Failure("no student's board");
  Json::Value reply;
  reply["t"] = SharedClockMs();
  form->SendBoardQuery();
  return reply;
});

}  // namespace
}  // namespace app_test
