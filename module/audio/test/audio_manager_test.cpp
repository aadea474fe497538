// The audio manager over the stand-in "vel_audio.dll": the library's reports
// reach the manager's observers on the UI thread, in order, and the manager
// keeps its playing and recording ids as the reports say.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/framework/framework_thread.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "module/audio/audio_manager.h"

namespace vel_comp {
namespace {

// Bounds each wait, so a report that never comes fails the test instead of hanging it.
const auto kWaitLimit = std::chrono::seconds(60);

// Plays the part of the client's UI thread: it registers as thread 0, the number the audio
// callbacks post to, so their tasks run here.
class TestUiThread : public vbase::FrameworkThread {
 public:
  TestUiThread() : vbase::FrameworkThread("TestUiThread") {}
  DWORD id() const { return id_; }

 protected:
  void Init() override {
    // Taken on the new thread itself, so tests can compare it with the thread an observer ran on.
    id_ = GetCurrentThreadId();
    vbase::ThreadManager::RegisterThread(0);
  }
  void Cleanup() override { vbase::ThreadManager::UnregisterThread(); }

 private:
  DWORD id_ = 0;
};

TestUiThread* g_ui_thread = nullptr;

// Runs |work| on the UI thread and waits until it has run.
void OnUi(const std::function<void()>& work) {
  // Must not be called from the UI thread, which would then wait for a task only it can run. The
  // wait is also what lets the task use the caller's work by reference.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(vbase::ThreadManager::PostTask(0, [&work, done] {
    work();
    SetEvent(done);
  }));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 60000));
  CloseHandle(done);
}

// T has to be default-constructible, and callers name it because it cannot be deduced from a
// lambda. If the task cannot be posted, the result stays value-initialised, false for a bool.
template <typename T>
T FromUi(const std::function<T()>& work) {
  T result{};
  OnUi([&] { result = work(); });
  return result;
}

// One observer call as the test saw it. The observers fill it by position, so the field order
// matters: {"start", code, sid} sets the first three fields, and a stop report the first eight.
struct Report {
  std::string kind;  // "start", "stop", "cancel", "devices"
  int code = 0;
  std::string session_id;
  std::string message_id;
  std::string path;
  std::string ext;
  long size = 0;
  int duration = 0;
  std::wstring devices;
  DWORD thread = 0;
  std::string capture_sid_seen;  // the manager's capture id while the observer ran
  bool cancel_accepted = false;
};

// One UI thread and one start of the library serve the whole suite, while observers are registered
// anew for each test. They add to reports_ on the UI thread and the test thread waits for them
// there, so mutex_ guards the vector.
class AudioManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_ui_thread) return;
    g_ui_thread = new TestUiThread;  // lives as long as the test program
    g_ui_thread->Start();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run side by side out of each other's folder.
    folder_ = std::wstring(temp) + L"vel_audio_manager_test_" + std::to_wstring(GetCurrentProcessId());
    init_ok_ = FromUi<bool>([] { return AudioManager::GetInstance()->InitAudio(vbase::UTF16ToUTF8(folder_)); });
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so files that cannot be removed do not
    // disturb the end of the suite.
    std::filesystem::remove_all(folder_, ignored);
  }

  void SetUp() override {
    ASSERT_TRUE(init_ok_);
    // The manager's observer tables belong to thread 0, so registration goes there too.
    OnUi([this] {
      AudioManager* manager = AudioManager::GetInstance();
      unregister_.push_back(manager->RegStartCaptureCb([this](const std::string& sid, int code) {
        Add({"start", code, sid});
      }));
      unregister_.push_back(manager->RegStopCaptureCb(
          [this](int code, const std::string& sid, const std::string& cid, const std::string& path,
                 const std::string& ext, long size, int duration) {
            Report r{"stop", code, sid, cid, path, ext, size, duration};
            // Cancels while the manager is still notifying, which works only because it notes the
            // finished session and file before it calls the observers.
            if (cancel_in_stop_) r.cancel_accepted = AudioManager::GetInstance()->CancelCapture(sid, path);
            Add(r);
          }));
      unregister_.push_back(manager->RegCancelCaptureCb([this](const std::string& sid, int code) {
        Add({"cancel", code, sid});
      }));
      unregister_.push_back(manager->RegEnumCaptureDeviceCb([this](int code, const wchar_t* devices) {
        Report r{"devices", code};
        r.devices = devices ? devices : L"";
        Add(r);
      }));
    });
  }
  void TearDown() override {
    OnUi([this] {
      // The observers hold this fixture and the manager outlives it, so they must go before the
      // fixture does. The ids are cleared too, since the same manager serves the next test.
      for (auto& unregister : unregister_) unregister();
      AudioManager::GetInstance()->ClearCaptureInfo();
      AudioManager::GetInstance()->ClearPlayInfo();
    });
  }

  void Add(Report report) {
    report.thread = GetCurrentThreadId();
    // Read inside the observer, on the UI thread, so it shows the ids as they stand during the
    // notification rather than afterwards.
    report.capture_sid_seen = AudioManager::GetInstance()->GetCaptureSid();
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
  }
  // Waits for |count| reports in all.
  std::vector<Report> WaitReports(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // On a time-out the reports so far are returned, and there may be more than asked for; tests
    // therefore check the size before they index.
    changed_.wait_for(lock, kWaitLimit, [&] { return reports_.size() >= count; });
    return reports_;
  }

  bool StartCapture(const std::string& sid, const std::string& cid, const wchar_t* device = nullptr) {
    // Each test recording uses format 0, a limit of 180 seconds and volume 0; a null device names
    // no particular microphone.
    return FromUi<bool>([&] { return AudioManager::GetInstance()->StartCapture(sid, cid, 0, 180, 0, device); });
  }
  bool StopCapture(const std::string& sid) {
    return FromUi<bool>([&] { return AudioManager::GetInstance()->StopCapture(sid); });
  }
  std::string CaptureSid() {
    return FromUi<std::string>([] { return AudioManager::GetInstance()->GetCaptureSid(); });
  }

  static std::wstring folder_;
  static bool init_ok_;
  std::vector<UnregisterCallback> unregister_;
  bool cancel_in_stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

std::wstring AudioManagerTest::folder_;
bool AudioManagerTest::init_ok_ = false;

typedef bool(__cdecl* NoArgFn)();

TEST_F(AudioManagerTest, RecordingReportsReachTheObserversInOrderOnTheUiThread) {
  // The manager has no method for listing devices, so the library is called directly; its answer
  // still comes through the manager's observers.
  ASSERT_TRUE(FromUi<bool>([] { return CallAudioFunction<NoArgFn>("vel_audio_enum_capture_device"); }));
  ASSERT_TRUE(StartCapture("session-a", "voice-1"));
  // Waits for the devices and start reports before stopping, so the stop meets a recording that
  // has really begun and the order is fixed: devices, start, stop.
  ASSERT_EQ(2u, WaitReports(2).size());
  ASSERT_TRUE(StopCapture("session-a"));
  const std::vector<Report> reports = WaitReports(3);
  ASSERT_EQ(3u, reports.size());

  EXPECT_EQ("devices", reports[0].kind);
  EXPECT_EQ(200, reports[0].code);
  EXPECT_NE(std::wstring::npos, reports[0].devices.find(L"velmora_tone"));
  EXPECT_EQ("start", reports[1].kind);
  EXPECT_EQ(200, reports[1].code);
  EXPECT_EQ("session-a", reports[1].session_id);
  EXPECT_EQ("stop", reports[2].kind);
  EXPECT_EQ(200, reports[2].code);
  EXPECT_EQ("session-a", reports[2].session_id);
  EXPECT_EQ("voice-1", reports[2].message_id);
  EXPECT_EQ("wav", reports[2].ext);
  // A plain PCM WAV header takes 44 bytes (12 + 24 + 8), so a larger file also holds samples.
  EXPECT_GT(reports[2].size, 44);
  EXPECT_TRUE(std::filesystem::exists(vbase::UTF8ToUTF16(reports[2].path)));
  for (const Report& r : reports) EXPECT_EQ(g_ui_thread->id(), r.thread) << r.kind;
  EXPECT_EQ("", CaptureSid());
}

TEST_F(AudioManagerTest, CancelAfterTheStopReportRemovesTheRecording) {
  // The recording panel's cancel: stop, then cancel the reported file from
  // the stop observer.
  cancel_in_stop_ = true;
  ASSERT_TRUE(StartCapture("session-b", "voice-2"));
  ASSERT_EQ(1u, WaitReports(1).size());
  ASSERT_TRUE(StopCapture("session-b"));
  const std::vector<Report> reports = WaitReports(3);
  ASSERT_EQ(3u, reports.size());
  EXPECT_EQ("stop", reports[1].kind);
  EXPECT_TRUE(reports[1].cancel_accepted);
  EXPECT_EQ("cancel", reports[2].kind);
  EXPECT_EQ(200, reports[2].code);
  EXPECT_FALSE(std::filesystem::exists(vbase::UTF8ToUTF16(reports[1].path)));
  // Another session cannot cancel it, nor a second time.
  EXPECT_FALSE(FromUi<bool>([&] { return AudioManager::GetInstance()->CancelCapture("session-b", reports[1].path); }));
}

TEST_F(AudioManagerTest, OneRecordingAtATimeAndOnlyItsSessionStopsIt) {
  ASSERT_TRUE(StartCapture("session-c", "voice-3"));
  // All three refusals rest on capture_sid_ still being "session-c": it blocks a new start and
  // differs from the session that asks to stop or cancel. None of them reaches the library.
  EXPECT_FALSE(StartCapture("session-d", "voice-4"));
  EXPECT_FALSE(StopCapture("session-d"));
  EXPECT_FALSE(FromUi<bool>([] { return AudioManager::GetInstance()->CancelCapture("session-d", "x.wav"); }));
  EXPECT_EQ("session-c", CaptureSid());
  ASSERT_TRUE(StopCapture("session-c"));
  // Just the start and the stop of session-c are expected, as refused calls produce no report.
  const std::vector<Report> reports = WaitReports(2);
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("voice-3", reports[1].message_id);
}

TEST_F(AudioManagerTest, AFailedStartIsHeardBeforeTheIdsAreForgotten) {
  // Starting returns true even though the device does not exist; the failure arrives only as a
  // report, here with code 104.
  ASSERT_TRUE(StartCapture("session-e", "voice-5", L"no such microphone"));
  const std::vector<Report> reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(104, reports[0].code);
  EXPECT_EQ("session-e", reports[0].session_id);
  EXPECT_EQ("session-e", reports[0].capture_sid_seen);
  // Queued behind the task that delivered the report, so it runs after the ids were cleared,
  // whereas the observer still saw "session-e".
  EXPECT_EQ("", CaptureSid());
}

TEST_F(AudioManagerTest, StopAndCancelNoticesFollowTheirRules) {
  ASSERT_TRUE(StartCapture("session-f", "voice-6"));
  ASSERT_EQ(1u, WaitReports(1).size());
  // Calls the report methods directly, as the audio callbacks would, to feed them cases the
  // library would not produce on request.
  OnUi([] {
    AudioManager* manager = AudioManager::GetInstance();
    // No message id: nothing at all.
    manager->InvokeStopCaptureCallback(200, "session-f", "", "p.wav", "wav", 1, 1);
    // Another recording: heard, the running one's ids stay.
    manager->InvokeStopCaptureCallback(200, "session-x", "voice-x", "x.wav", "wav", 1, 1);
  });
  // The start and the notice for session-x make two; the one without a message id was dropped
  // before any observer was called.
  std::vector<Report> reports = WaitReports(2);
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("session-x", reports[1].session_id);
  EXPECT_EQ("session-f", CaptureSid());
  // A failed cancel notice still ends the recording's ids.
  OnUi([] { AudioManager::GetInstance()->InvokeCancelCaptureCallback(105); });
  reports = WaitReports(3);
  ASSERT_EQ(3u, reports.size());
  EXPECT_EQ("cancel", reports[2].kind);
  EXPECT_EQ("session-f", reports[2].session_id);
  EXPECT_EQ("", CaptureSid());
  // The library's recording still runs: end it directly.
  ASSERT_TRUE(FromUi<bool>([] { return CallAudioFunction<NoArgFn>("vel_audio_stop_capture"); }));
  EXPECT_EQ(4u, WaitReports(4).size());
}

TEST_F(AudioManagerTest, PlaybackWithoutASoundDeviceForgetsThePlayingVoice) {
  // With a sound output the voice would really play and the failure this test waits for would not
  // come.
  if (waveOutGetNumDevs() > 0) GTEST_SKIP() << "this machine has a sound output";
  // Records a short voice first, so that playback gets an existing file and can fail only for want
  // of a device.
  ASSERT_TRUE(StartCapture("session-g", "voice-7"));
  ASSERT_EQ(1u, WaitReports(1).size());
  ASSERT_TRUE(StopCapture("session-g"));
  const std::vector<Report> reports = WaitReports(2);
  ASSERT_EQ(2u, reports.size());
  const std::string path = reports[1].path;

  ASSERT_TRUE(FromUi<bool>([&] { return AudioManager::GetInstance()->PlayAudio(path, "session-g", "voice-7", 0); }));
  // Holds whether or not the failure report has already run: the playing id is then either
  // "session-g" or empty, and neither equals "session-other".
  EXPECT_FALSE(FromUi<bool>([] { return AudioManager::GetInstance()->StopPlayAudio("session-other"); }));
  // The failure report clears the playing ids on the UI thread.
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  std::string playing = "session-g";
  // The fixture registers no playback observer, so the id is polled every 10 ms through the UI
  // thread until it is empty or the limit passes.
  while (!playing.empty() && std::chrono::steady_clock::now() < deadline) {
    Sleep(10);
    playing = FromUi<std::string>([] { return AudioManager::GetInstance()->GetPlaySid(); });
  }
  EXPECT_EQ("", playing);
}

}  // namespace
}  // namespace vel_comp
