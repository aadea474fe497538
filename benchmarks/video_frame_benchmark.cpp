// Video frames through the frame store, measured side by side in one run:
//  1. a 1280x720 I420 frame scaled to 960x540 and converted to ARGB by the
//     store, against the same two libyuv calls made directly;
//  2. one 640x480 camera encoded as a client sends it: time per frame;
//  3. four 640x480 camera streams of the local cloud's synthetic cameras at
//     15 frames a second (VP8 on the way) received by this client and drawn
//     into four 320x240 pictures at 15 fps: the CPU time of that (nothing is
//     painted) as a share of one core, and the decoded pictures' PSNR
//     against the frames their senders drew, and one stream's bit rate
//     from the bytes of the packets received (goal at most 600 kbit/s).
//     The four senders run in a child process (this program with --peers),
//     so only the receiving client is measured.
// The second needs the local service: build/<dir>/bin/video_frame_benchmark is
// run by the target run_video_frame_benchmark, which starts it.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/test/app_test_support.h"
#include "libyuv/convert_argb.h"
#include "libyuv/scale.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/media/i420_frame.h"
#include "localcloud/libs/media/video_sender.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/frame_helpers.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "module/video/video_frame_store.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- 1. Scaled conversion through the store against libyuv ----------------

void ScaledConversion() {
  const int src_w = 1280, src_h = 720, dst_w = 960, dst_h = 540;
  std::vector<uint8_t> frame(vel_comp::I420FrameSize(src_w, src_h));
  localcloud::vchat_pattern::Draw(frame.data(), src_w, src_h, 7, 1);
  std::vector<uint8_t> out(vel_comp::ArgbFrameSize(dst_w, dst_h));
  std::vector<uint8_t> scaled(vel_comp::I420FrameSize(dst_w, dst_h));

  vel_comp::VideoFrameStore store;
  store.SetClockForTesting([] { return int64_t(1000000); });  // the frame never ages
  store.AddVideoFrame(true, frame.data(), frame.size(), src_w, src_h, "", 0);

  auto through_store = [&] {
    int64_t stamp = 0;
    int w = dst_w, h = dst_h;
    store.GetVideoFrame(&stamp, out.data(), out.size(), &w, &h, false, true, "");
  };
  auto direct = [&] {
    const uint8_t* u = frame.data() + src_w * src_h;
    const uint8_t* v = u + (src_w / 2) * (src_h / 2);
    uint8_t* su = scaled.data() + dst_w * dst_h;
    uint8_t* sv = su + (dst_w / 2) * (dst_h / 2);
    libyuv::I420Scale(frame.data(), src_w, u, src_w / 2, v, src_w / 2, src_w, src_h, scaled.data(), dst_w, su,
                      dst_w / 2, sv, dst_w / 2, dst_w, dst_h, libyuv::kFilterBox);
    libyuv::I420ToARGB(scaled.data(), dst_w, su, dst_w / 2, sv, dst_w / 2, out.data(), dst_w * 4, dst_w, dst_h);
  };
  // Alternating rounds; the best round of each counts.
  const int kRounds = 7, kCalls = 60;
  double best_store = 1e9, best_direct = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) direct();
    Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kCalls; ++i) through_store();
    Clock::time_point t2 = Clock::now();
    best_direct = std::min(best_direct, Seconds(t1 - t0) / kCalls);
    best_store = std::min(best_store, Seconds(t2 - t1) / kCalls);
  }
  printf("I420 1280x720 -> ARGB 960x540: store %.3f ms, libyuv %.3f ms, ratio %.2f (goal <= 1.20)\n",
         best_store * 1000, best_direct * 1000, best_store / best_direct);
}

// ---- 2. One camera encoded as a client sends it -----------------------------

void CameraEncoding() {
  const int width = 640, height = 480, fps = 15, frames = 150;
  std::vector<uint8_t> frame(localcloud::vchat_pattern::I420Size(width, height));
  localcloud::media::VideoSender sender(fps);
  localcloud::protocol::VideoPacket header;
  localcloud::media::Vp8Encoder::Packet packet;
  uint64_t bytes = 0;
  double busy = 0;
  for (int i = 0; i < frames; ++i) {
    localcloud::vchat_pattern::Draw(frame.data(), width, height, 7, static_cast<uint32_t>(i));
    const Clock::time_point t0 = Clock::now();
    if (sender.Encode(frame.data(), width, height, int64_t{1000} * i / fps, &header, &packet))
      bytes += packet.bytes.size();
    busy += Seconds(Clock::now() - t0);
  }
  printf("one 640x480 camera encoded (VP8, default rate): %.2f ms per frame, %.1f %% of one core at 15 fps, "
         "%.0f kbit/s\n",
         busy / frames * 1000, busy / frames * fps * 100, bytes * 8.0 / frames * fps / 1000);
}

// ---- 3. Four camera streams into four pictures ------------------------------

const char kLesson[] = "hmbench";

int64_t ProcessCpuTime100ns() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

// The parent's signal that the senders may stop.
std::wstring StopEventName(DWORD parent_id) { return L"velmora_video_bench_stop_" + std::to_wstring(parent_id); }

DWORD GetParentId() {
  const wchar_t* value = _wgetenv(L"VELMORA_BENCH_PARENT");
  return value ? static_cast<DWORD>(_wtoi(value)) : 0;
}

// Bytes of the packets the received pictures came in (the library names
// them in each picture's JSON), counted on the way to the frame store.
std::atomic<uint64_t> g_received_bytes{0};

void __cdecl CountAndStoreRemoteFrame(uint64_t time, const char* data, uint32_t size, uint32_t width,
                                      uint32_t height, const char* json, const void* user_data) {
  if (const char* bytes = json ? std::strstr(json, "\"bytes\":") : nullptr)
    g_received_bytes += std::strtoull(bytes + 8, nullptr, 10);
  vel_comp::OnReceiveVideoDataCallback(time, data, size, width, height, json, user_data);
}

void VEL_CALL OnIgnoredRoom(int, int64_t, const char*, const void*) {}
void VEL_CALL OnIgnoredStart(int, bool, const char*, const void*) {}

// The child: the lesson's four students each join the room and send their
// camera at 640x480 until the parent ends the process.
int RunPeers() {
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf(kLesson);
  const std::string room = std::to_string(lesson.room_id);
  std::vector<std::unique_ptr<localcloud::testing::Standin>> peers;
  for (const char* student : {"hmbench_s", "hmbench_s2", "hmbench_s3", "hmbench_s4"}) {
    auto peer = std::make_unique<localcloud::testing::Standin>(std::string(student) + "_bench");
    if (!peer->Init(localcloud::testing::Service().link) || peer->SignIn(student, kLesson) != 200) {
      fprintf(stderr, "peer %s could not sign in\n", student);
      return 1;
    }
    peer->Vel<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    peer->Vel<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnIgnoredRoom, nullptr);
    peer->Vel<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(
        kVelVchatDeviceVideo, "", 15, "{\"width\":640,\"height\":480}", OnIgnoredStart, nullptr);
    peers.push_back(std::move(peer));
  }
  // Until the parent has measured (at most a minute); the peers then sign
  // out and remove their library copies.
  HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, StopEventName(GetParentId()).c_str());
  WaitForSingleObject(stop, 60000);
  if (stop) CloseHandle(stop);
  return 0;
}

void FourStreams() {
  if (!localcloud::testing::Service().ok) {
    printf("four 640x480 streams: skipped (no local service; run the target run_video_frame_benchmark)\n");
    return;
  }
  app_test::EnsureUiThread();
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf(kLesson);
  if (media_test::InitBindingAndSignIn(lesson).empty()) {
    printf("four 640x480 streams: the client could not sign in\n");
    return;
  }
  vel::VChat::Init("");
  vel::VChat::SetCbFunc(&vel_comp::OnVChatEventCallback);
  vel::VChat::SetVideoDataCb(false, &CountAndStoreRemoteFrame);
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  const std::string room = std::to_string(lesson.room_id);
  std::atomic<int> joined{0};
  std::set<std::string> members;
  app_test::RunOnUiThread([&] {
    manager->SetRoomCallbacks(nullptr, [&](const std::string& account, bool in) { if (in) members.insert(account); },
                              nullptr);
    manager->CreateRoom(room, "", [&, room](int, int64_t, const std::string&) {
      manager->JoinRoom(room, "", "bench", [&](int code, int64_t, const std::string&) { joined = code; });
    });
  });
  for (int i = 0; i < 500 && joined == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (joined != 200) {
    printf("four 640x480 streams: the client could not join the room (%d)\n", joined.load());
    return;
  }

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --peers";
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, StopEventName(GetCurrentProcessId()).c_str());
  SetEnvironmentVariableW(L"VELMORA_BENCH_PARENT", std::to_wstring(GetCurrentProcessId()).c_str());
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
    printf("four 640x480 streams: the senders did not start\n");
    CloseHandle(stop);
    return;
  }

  // Four pictures, read at 15 fps on the UI thread as painters do.
  struct Picture {
    std::string account;
    int64_t stamp = 0;
    int updates = 0;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 240 * 4);
    // The whole decoded frame, compared with the frame its sender drew.
    int64_t full_stamp = 0;
    std::vector<uint8_t> full = std::vector<uint8_t>(640 * 480 * 4);
    std::vector<uint8_t> sent = std::vector<uint8_t>(640 * 480 * 3 / 2);
    double psnr_sum = 0;
    int compared = 0;
  };
  std::vector<Picture> pictures;
  auto refresh = [&] {
    app_test::RunOnUiThread([&] {
      if (pictures.size() < 4) {
        for (const std::string& account : members) {
          if (std::none_of(pictures.begin(), pictures.end(), [&](const Picture& p) { return p.account == account; }))
            pictures.push_back(Picture{account});
        }
      }
      for (Picture& p : pictures) {
        int w = 320, h = 240;
        if (manager->frame_store()->GetVideoFrame(&p.stamp, p.pixels.data(), p.pixels.size(), &w, &h, false, true,
                                                  p.account))
          ++p.updates;
        int full_w = 0, full_h = 0;
        uint32_t sender = 0, counter = 0;
        if (manager->frame_store()->GetVideoFrame(&p.full_stamp, p.full.data(), p.full.size(), &full_w, &full_h,
                                                  false, false, p.account) &&
            full_w == 640 && full_h == 480 &&
            localcloud::vchat_pattern::Decode(p.full.data(), p.sent.size(), 640, 480, &sender, &counter)) {
          localcloud::vchat_pattern::Draw(p.sent.data(), 640, 480, sender, counter);
          p.psnr_sum += localcloud::media::I420Psnr(p.full.data(), p.sent.data(), 640, 480);
          ++p.compared;
        }
      }
    });
  };
  const auto frame_interval = std::chrono::microseconds(1000000 / 15);
  // Warm-up: until all four streams draw.
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < give_up) {
    refresh();
    if (pictures.size() == 4 &&
        std::all_of(pictures.begin(), pictures.end(), [](const Picture& p) { return p.updates > 5; }))
      break;
    std::this_thread::sleep_for(frame_interval);
  }
  if (pictures.size() < 4) {
    printf("four 640x480 streams: only %zu streams arrived\n", pictures.size());
  } else {
    for (Picture& p : pictures) {
      p.updates = 0;
      p.psnr_sum = 0;
      p.compared = 0;
    }
    const uint64_t bytes0 = g_received_bytes.load();
    const int64_t cpu0 = ProcessCpuTime100ns();
    const Clock::time_point t0 = Clock::now();
    Clock::time_point next = t0;
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
      refresh();
      next += frame_interval;
      std::this_thread::sleep_until(next);
    }
    const double wall = Seconds(Clock::now() - t0);
    const double cpu = (ProcessCpuTime100ns() - cpu0) / 1e7;
    double fps = 0, psnr_sum = 0;
    int compared = 0;
    for (const Picture& p : pictures) {
      fps += p.updates / wall;
      psnr_sum += p.psnr_sum;
      compared += p.compared;
    }
    const double psnr = compared > 0 ? psnr_sum / compared : 0;
    const double kbps = (g_received_bytes.load() - bytes0) * 8.0 / wall / 4 / 1000;
    // This program paints nothing: its CPU share is the receiving, decoding
    // and scaling alone, not a client's against its goal (the classroom
    // benchmark measures painting clients).
    printf("four 640x480 VP8 streams at 15 fps into four 320x240 pictures: %.1f %% of one core for receiving, "
           "decoding and scaling (no paint, so no client goal), %.1f pictures/s per stream; PSNR of %d pictures "
           "received against the frames sent %.1f dB (goal >= 32, ratio %.2f)\n",
           cpu / wall * 100, fps / 4, compared, psnr, psnr / 32.0);
    printf("bit rate of one 640x480 stream at 15 fps (default quality and rate), from the packets received: "
           "%.0f kbit/s (goal <= 600, ratio %.2f)\n",
           kbps, kbps / 600.0);
  }
  SetEvent(stop);
  if (WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 0);
  CloseHandle(stop);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  app_test::RunOnUiThread([&] {
    manager->SetRoomCallbacks(nullptr, nullptr, nullptr);
    manager->EndChat("bench");
  });
  media_test::SignOutAndCleanup();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--peers") return RunPeers();
  ScaledConversion();
  CameraEncoding();
  FourStreams();
  return 0;
}
