// vel_audio.dll through its C functions, as the client calls it.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_audio_api.h"

namespace {

// The limit only bounds a failing test: Wait returns as soon as the report is in, so a long limit
// costs nothing when tests pass.
const auto kWaitLimit = std::chrono::seconds(60);

// The callbacks fill this by position, so the order of the fields matters: inserting or moving one
// changes what the brace lists below set.
struct Event {
  std::string kind;  // "start_play", "stop_play", "start_capture", "stop_capture", "cancel", "devices"
  int code = 0;
  std::string session_id;
  std::string message_id;
  std::string path;
  std::string ext;
  int32_t size = 0;
  int32_t duration = 0;
  std::wstring devices;
  DWORD thread = 0;
};

// Collects the library's reports from its thread.
class Inbox {
 public:
  // Runs inside the library's callback, so the thread id taken here is that of the reporting
  // thread, which the tests compare with their own.
  void Add(Event event) {
    event.thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // The first report of |kind| after the |skip| earlier ones of that kind.
  bool Wait(const std::string& kind, Event* out, size_t skip = 0) {
    // Reports stay in the list after they are read, so a repeated Wait finds the same one again
    // unless skip grows. On a timeout the result is false and *out keeps its old value.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] {
      size_t seen = 0;
      for (const Event& e : events_) {
        // seen goes up only on a match of kind. With skip 1 the first match compares 0 with 1 and
        // is passed over, and the second compares 1 with 1 and is copied out.
        if (e.kind == kind && seen++ == skip) {
          *out = e;
          return true;
        }
      }
      return false;
    });
  }
  // Counts what has arrived so far and does not wait, so a count of zero means something only
  // after a report or call that would have come later.
  size_t Count(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Event& e : events_) n += e.kind == kind;
    return n;
  }
  std::vector<std::string> Kinds() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> kinds;
    for (const Event& e : events_) kinds.push_back(e.kind);
    return kinds;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// The C callbacks carry no user pointer, so they find the running test's inbox through this
// global. It must be set before a report can arrive and cleared only after uninit.
Inbox* g_inbox = nullptr;

// Building a std::string from a null pointer is undefined, so a null from the library is recorded
// as an empty string.
std::string Str(const char* s) { return s ? s : ""; }

// The callback gets the path before the ids, while Event holds it after them, hence the changed
// order in the brace list.
void VEL_AUDIO_CALL OnStartPlay(int code, const char* path, const char* sid, const char* cid) {
  g_inbox->Add({"start_play", code, Str(sid), Str(cid), Str(path)});
}
void VEL_AUDIO_CALL OnStopPlay(int code, const char* path, const char* sid, const char* cid) {
  g_inbox->Add({"stop_play", code, Str(sid), Str(cid), Str(path)});
}
void VEL_AUDIO_CALL OnStartCapture(int code) { g_inbox->Add({"start_capture", code}); }
void VEL_AUDIO_CALL OnStopCapture(int code, const char* sid, const char* cid, const char* path, const char* ext,
                                  int32_t size, int32_t duration) {
  g_inbox->Add({"stop_capture", code, Str(sid), Str(cid), Str(path), Str(ext), size, duration});
}
void VEL_AUDIO_CALL OnCancel(int code) { g_inbox->Add({"cancel", code}); }
void VEL_AUDIO_CALL OnDevices(int code, const wchar_t* devices) {
  Event e{"devices", code};
  e.devices = devices ? devices : L"";
  g_inbox->Add(e);
}

// UTF-16 never needs more units than UTF-8 needs bytes, so the input's size is room enough; a
// two-byte letter, for example, becomes one unit. The resize then cuts the string to the units
// written.
std::wstring Wide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                                 static_cast<int>(out.size())));
  return out;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened gives an empty vector, which ParseHeader turns into a header with
// riff false.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = _wfopen(Wide(path).c_str(), L"rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

// ASSERT_TRUE leaves only this helper, not the test that called it. The folder must exist already,
// since opening a file does not create one.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = _wfopen(Wide(path).c_str(), L"wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Reads a little-endian number from its highest byte down: the bytes 80 3E give 3E first, then
// 3E80, which is 16000. The caller makes sure that at + bytes lies within the vector.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// The fields of a canonical 44-byte WAV header.
struct WavHeader {
  bool riff = false;
  uint32_t riff_size = 0, format = 0, channels = 0, rate = 0, byte_rate = 0, bits = 0, data_size = 0;
};

// Accepts only the layout with "data" at offset 36, directly after a 16-byte format chunk. Shorter
// input returns with riff false and all numbers zero, so callers check riff before the other
// fields.
WavHeader ParseHeader(const std::vector<uint8_t>& b) {
  WavHeader h;
  if (b.size() < 44) return h;
  h.riff = !memcmp(&b[0], "RIFF", 4) && !memcmp(&b[8], "WAVEfmt ", 8) && !memcmp(&b[36], "data", 4);
  h.riff_size = Le(b, 4, 4);
  h.format = Le(b, 20, 2);
  h.channels = Le(b, 22, 2);
  h.rate = Le(b, 24, 4);
  h.byte_rate = Le(b, 28, 4);
  h.bits = Le(b, 34, 2);
  h.data_size = Le(b, 40, 4);
  return h;
}

// Gives each test its own data folder and a freshly started library whose callbacks feed inbox_.
// Tests make a request, wait for its report and then look at the file, because a call's result
// tells only whether the request was taken.
class AudioLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_inbox = &inbox_;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep runs at the same time, and tests within one run, out
    // of each other's files.
    folder_ = std::wstring(temp) + L"vel_audio_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              Wide(info->name());
    // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor. The length of -1 makes
    // the conversion include the terminating zero.
    char utf8[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, folder_.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
    folder_utf8_ = utf8;
    vel_audio_reg_start_play_cb(OnStartPlay);
    vel_audio_reg_stop_play_cb(OnStopPlay);
    vel_audio_reg_start_capture_cb(OnStartCapture);
    vel_audio_reg_stop_capture_cb(OnStopCapture);
    vel_audio_reg_cancel_audio_cb(OnCancel);
    vel_audio_reg_enum_capture_device_cb(OnDevices);
    // A fatal failure in SetUp makes gtest skip the test's body, so no test runs against a library
    // that did not start.
    ASSERT_TRUE(vel_audio_init_module(folder_utf8_.c_str()));
  }
  void TearDown() override {
    // Some tests have called uninit themselves by now, so the result is not checked. The call
    // comes before g_inbox is cleared because a callback would go through that pointer, and before
    // the folder is removed because a recording may still have its file open.
    vel_audio_uninit_module();
    g_inbox = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Records for |ms| of wall time and returns the stop report.
  Event Record(const std::string& cid, int wait_ms) {
    // Both waits take the first report of their kind, so a second Record in one test would return
    // the first recording's stop report. The checks are EXPECT because gtest's ASSERT macros need
    // a function that returns void.
    Event started, stopped;
    EXPECT_TRUE(vel_audio_start_capture("sid", cid.c_str(), kVelAudioFormatWav, 180, 0, nullptr));
    EXPECT_TRUE(inbox_.Wait("start_capture", &started));
    EXPECT_EQ(kVelAudioOk, started.code);
    Sleep(wait_ms);  // the recording's length, not a wait for the library
    EXPECT_TRUE(vel_audio_stop_capture());
    EXPECT_TRUE(inbox_.Wait("stop_capture", &stopped));
    return stopped;
  }

  std::string AudioFolder() const { return folder_utf8_ + "\\audio\\"; }

  Inbox inbox_;
  std::wstring folder_;
  std::string folder_utf8_;
};

TEST_F(AudioLibraryTest, TwoSecondRecordingIsATwoSecondWavFile) {
  typedef std::chrono::steady_clock Clock;
  // The clock is read on both sides of each call, since the exact moment within a call at which
  // recording starts or stops is not known.
  const auto before_start = Clock::now();
  ASSERT_TRUE(vel_audio_start_capture("sid1", "msg-2s", kVelAudioFormatWav, 180, 0, nullptr));
  const auto after_start = Clock::now();
  Event started;
  ASSERT_TRUE(inbox_.Wait("start_capture", &started));
  EXPECT_EQ(kVelAudioOk, started.code);
  Sleep(2000);  // the recording's length
  const auto before_stop = Clock::now();
  ASSERT_TRUE(vel_audio_stop_capture());
  const auto after_stop = Clock::now();
  Event stopped;
  ASSERT_TRUE(inbox_.Wait("stop_capture", &stopped));

  // The recording spans the two calls: no shorter than the time between
  // them, no longer than from before the first to after the second.
  auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  // If the start call takes 5 ms, the stop call begins 2010 ms later and takes 3 ms, then inner is
  // 2010 and outer 2018, and durations from 2009 to 2019 pass. The one millisecond on each side
  // allows for rounding.
  const long long inner = ms(before_stop - after_start), outer = ms(after_stop - before_start);
  EXPECT_EQ(kVelAudioOk, stopped.code);
  EXPECT_EQ("sid1", stopped.session_id);
  EXPECT_EQ("msg-2s", stopped.message_id);
  EXPECT_EQ("wav", stopped.ext);
  EXPECT_GE(stopped.duration, 2000);
  EXPECT_GE(stopped.duration, inner - 1);
  EXPECT_LE(stopped.duration, outer + 1);

  const std::vector<uint8_t> bytes = ReadFile(stopped.path);
  ASSERT_EQ(static_cast<size_t>(stopped.size), bytes.size());
  const WavHeader h = ParseHeader(bytes);
  ASSERT_TRUE(h.riff);
  EXPECT_EQ(1u, h.format);
  EXPECT_EQ(1u, h.channels);
  EXPECT_EQ(16u, h.bits);
  // One channel of 16-bit samples takes two bytes per sample.
  EXPECT_EQ(h.rate * 2, h.byte_rate);
  EXPECT_EQ(bytes.size() - 44, h.data_size);
  // The RIFF length leaves out its own tag and length field, 8 bytes: with 64000 bytes of samples
  // the file has 64044 and the field holds 64036.
  EXPECT_EQ(bytes.size() - 8, h.riff_size);
  const double seconds = static_cast<double>(h.data_size) / h.byte_rate;
  // Checks the reported duration against the one that the file's samples amount to; at 16000
  // samples a second the tolerance is 32 samples.
  EXPECT_NEAR(stopped.duration / 1000.0, seconds, 0.002);
  EXPECT_GE(seconds, 2.0);

  // The samples are the tone, not silence.
  int peak = 0;
  // The cast to int16_t brings back the sign, so FFFF counts as -1 and not 65535. The condition i
  // + 1 keeps the two-byte read inside the file.
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(Le(bytes, i, 2)))));
  EXPECT_GT(peak, 3000);
  // Reports come from the library's thread, never from the caller's.
  EXPECT_NE(GetCurrentThreadId(), stopped.thread);
  EXPECT_EQ(started.thread, stopped.thread);
}

TEST_F(AudioLibraryTest, RecordingStopsByItselfAtTheLengthLimit) {
  ASSERT_TRUE(vel_audio_start_capture("sid", "limited", kVelAudioFormatWav, 1, 0, nullptr));
  Event stopped;
  ASSERT_TRUE(inbox_.Wait("stop_capture", &stopped));
  EXPECT_EQ(kVelAudioOk, stopped.code);
  // The limit cuts the recording at an exact sample count: 1 second is 16000 samples of 2 bytes,
  // 32000 in all, and the header makes it 32044.
  EXPECT_EQ(1000, stopped.duration);
  EXPECT_EQ(44 + 16000 * 2, stopped.size);
  EXPECT_FALSE(vel_audio_stop_capture()) << "nothing is left to stop";
}

TEST_F(AudioLibraryTest, CancelRemovesTheRecordedFile) {
  const Event stopped = Record("to-cancel", 200);
  ASSERT_EQ(kVelAudioOk, stopped.code);
  ASSERT_TRUE(FileExists(stopped.path));
  ASSERT_TRUE(vel_audio_cancel_audio(stopped.path.c_str()));
  Event cancelled;
  ASSERT_TRUE(inbox_.Wait("cancel", &cancelled));
  EXPECT_EQ(kVelAudioOk, cancelled.code);
  // Looked at right after the report, so the file has to be gone before the library reports the
  // cancel.
  EXPECT_FALSE(FileExists(stopped.path));
  EXPECT_FALSE(vel_audio_cancel_audio(stopped.path.c_str())) << "a file is cancelled once";
}

TEST_F(AudioLibraryTest, CancelDuringARecordingEndsItWithoutAStopReport) {
  Event started, cancelled;
  ASSERT_TRUE(vel_audio_start_capture("sid", "running", kVelAudioFormatWav, 180, 0, nullptr));
  // Waiting for the start report makes sure that the cancel meets a running recording.
  ASSERT_TRUE(inbox_.Wait("start_capture", &started));
  // No stop report has named the file yet, so the test builds the path itself: the message id plus
  // ".wav" in the audio folder.
  const std::string path = AudioFolder() + "running.wav";
  ASSERT_TRUE(vel_audio_cancel_audio(path.c_str()));
  ASSERT_TRUE(inbox_.Wait("cancel", &cancelled));
  EXPECT_EQ(kVelAudioOk, cancelled.code);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(vel_audio_stop_capture());
  EXPECT_EQ(0u, inbox_.Count("stop_capture"));
}

TEST_F(AudioLibraryTest, CancelNeverRemovesFilesTheLibraryDidNotRecord) {
  // This file lies in the right folder with the right extension, so only the library's knowledge
  // of its own recordings can tell it apart.
  const std::string other = AudioFolder() + "not-a-recording.wav";
  WriteFile(other, {1, 2, 3});
  EXPECT_FALSE(vel_audio_cancel_audio(other.c_str()));
  // The two steps up lead out of the audio folder and out of the test's folder, into the temporary
  // folder above.
  EXPECT_FALSE(vel_audio_cancel_audio((AudioFolder() + "..\\..\\elsewhere.txt").c_str()));
  EXPECT_TRUE(FileExists(other));
}

TEST_F(AudioLibraryTest, MessageIdsThatAreNotPlainNamesStayInTheAudioFolder) {
  const Event stopped = Record("..\\..\\escape", 50);
  ASSERT_EQ(kVelAudioOk, stopped.code);
  // rfind with position 0 tries only the start of the string, so a result of 0 means that the path
  // begins with the audio folder.
  EXPECT_EQ(0u, stopped.path.rfind(AudioFolder(), 0)) << stopped.path;
  EXPECT_EQ(std::string::npos, stopped.path.find("..")) << stopped.path;
  EXPECT_TRUE(FileExists(stopped.path));
}

TEST_F(AudioLibraryTest, PlaybackWithoutASoundDeviceReportsTheFailure) {
  if (waveOutGetNumDevs() > 0) GTEST_SKIP() << "this machine has a sound output";
  // A real recording is played, so the file is good and the missing device is the one thing left
  // to fail.
  const Event recorded = Record("to-play", 100);
  ASSERT_EQ(kVelAudioOk, recorded.code);
  ASSERT_TRUE(vel_audio_play_audio(recorded.path.c_str(), "sid-p", "cid-p", 0));
  Event report;
  ASSERT_TRUE(inbox_.Wait("start_play", &report));
  EXPECT_EQ(kVelAudioPlayDeviceFailed, report.code);
  EXPECT_EQ("sid-p", report.session_id);
  EXPECT_EQ("cid-p", report.message_id);
  EXPECT_EQ(recorded.path, report.path);
  EXPECT_NE(GetCurrentThreadId(), report.thread);
  EXPECT_FALSE(vel_audio_stop_play_audio()) << "nothing plays after a failed start";
  EXPECT_EQ(0u, inbox_.Count("stop_play"));
}

TEST_F(AudioLibraryTest, FilesThatAreNotWavPcmFailToPlay) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
  };
  // The expected code is the file's, not the device's, even on a machine without a sound output.
  const std::vector<Case> cases = {
      {"missing.wav", {}},
      {"voice.amr", {'#', '!', 'A', 'M', 'R', '\n', 0x3c, 0x48}},
      {"short.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    const std::string path = folder_utf8_ + "\\" + c.name;
    if (!c.bytes.empty()) WriteFile(path, c.bytes);
    ASSERT_TRUE(vel_audio_play_audio(path.c_str(), "sid", c.name, 1));
    Event report;
    // Earlier cases leave their reports in the inbox, so the third case has to skip two.
    ASSERT_TRUE(inbox_.Wait("start_play", &report, n++));
    EXPECT_EQ(kVelAudioFileFailed, report.code) << c.name;
    EXPECT_EQ(c.name, report.message_id);
  }
}

TEST_F(AudioLibraryTest, RefusedRecordingsReportTheirCause) {
  struct Case {
    const char* cid;
    int format;
    const wchar_t* device;
    int code;
  };
  const std::vector<Case> cases = {
      {"unknown-device", kVelAudioFormatWav, L"no such microphone", kVelAudioCaptureDeviceFailed},
      {"unknown-format", 7, nullptr, kVelAudioRecorderFailed},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    // An unknown device or format does not fail the call: it returns true, and the cause comes as
    // the code of the start report.
    ASSERT_TRUE(vel_audio_start_capture("sid", c.cid, c.format, 180, 0, c.device));
    Event report;
    ASSERT_TRUE(inbox_.Wait("start_capture", &report, n++));
    EXPECT_EQ(c.code, report.code) << c.cid;
    EXPECT_FALSE(vel_audio_stop_capture()) << c.cid << ": no recording runs";
  }
  // A second recording while one runs is refused and leaves the first alone.
  Event first, second, stopped;
  ASSERT_TRUE(vel_audio_start_capture("sid", "first", kVelAudioFormatWav, 180, 0, VEL_AUDIO_TONE_DEVICE_ID));
  // n goes on from the cases above, which used 0 and 1, so this wait skips two start reports and
  // the one for "second" skips three.
  ASSERT_TRUE(inbox_.Wait("start_capture", &first, n++));
  EXPECT_EQ(kVelAudioOk, first.code);
  ASSERT_TRUE(vel_audio_start_capture("sid", "second", kVelAudioFormatWav, 180, 0, nullptr));
  ASSERT_TRUE(inbox_.Wait("start_capture", &second, n++));
  EXPECT_EQ(kVelAudioBusyRecording, second.code);
  ASSERT_TRUE(vel_audio_stop_capture());
  ASSERT_TRUE(inbox_.Wait("stop_capture", &stopped));
  // The refused request must not replace the ids of the running recording.
  EXPECT_EQ("first", stopped.message_id);
}

TEST_F(AudioLibraryTest, DeviceListNamesTheToneMicrophone) {
  ASSERT_TRUE(vel_audio_enum_capture_device());
  Event report;
  ASSERT_TRUE(inbox_.Wait("devices", &report));
  EXPECT_EQ(kVelAudioOk, report.code);
  // Searches for the id instead of comparing the whole list, because the other devices differ from
  // machine to machine.
  EXPECT_NE(std::wstring::npos, report.devices.find(VEL_AUDIO_TONE_DEVICE_ID)) << report.devices.size();
  EXPECT_EQ(L'[', report.devices.front());
  EXPECT_NE(GetCurrentThreadId(), report.thread);
}

TEST_F(AudioLibraryTest, RequestsWithoutIdsOrAfterUninitAreRefused) {
  EXPECT_FALSE(vel_audio_start_capture("", "cid", 0, 180, 0, nullptr));
  // A request without an id fails in the call itself, unlike an unknown device, which is accepted
  // and reported later.
  EXPECT_FALSE(vel_audio_start_capture("sid", nullptr, 0, 180, 0, nullptr));
  EXPECT_FALSE(vel_audio_play_audio("x.wav", "sid", "", 0));
  EXPECT_FALSE(vel_audio_stop_play_audio());
  EXPECT_FALSE(vel_audio_stop_capture());
  ASSERT_TRUE(vel_audio_uninit_module());
  EXPECT_FALSE(vel_audio_enum_capture_device());
  EXPECT_FALSE(vel_audio_start_capture("sid", "cid", 0, 180, 0, nullptr));
  EXPECT_FALSE(vel_audio_init_module(""));
  EXPECT_TRUE(vel_audio_init_module(folder_utf8_.c_str())) << "the library starts again";
}

TEST_F(AudioLibraryTest, UninitFinishesARunningRecordingsFile) {
  Event started;
  ASSERT_TRUE(vel_audio_start_capture("sid", "unfinished", kVelAudioFormatWav, 180, 0, nullptr));
  ASSERT_TRUE(inbox_.Wait("start_capture", &started));
  ASSERT_TRUE(vel_audio_uninit_module());
  // Read as soon as uninit returns, so uninit must have completed the file by then. A header still
  // holding the zero length written at opening would fail the size check below.
  const std::vector<uint8_t> bytes = ReadFile(AudioFolder() + "unfinished.wav");
  const WavHeader h = ParseHeader(bytes);
  ASSERT_TRUE(h.riff);
  EXPECT_EQ(bytes.size() - 44, h.data_size);
  EXPECT_EQ(0u, inbox_.Count("stop_capture"));
}

}  // namespace
