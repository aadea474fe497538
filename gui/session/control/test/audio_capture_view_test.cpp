// The voice recording panel in a window of its own, over the stand-in
// "vel_audio.dll": record, stop and send hands a playable WAV recording with
// its duration to the owner; cancelling leaves no file whatever the order of
// the stop report and the cancel; start failures show their tips.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/window_ex.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/audio_capture_view.h"
#include "module/audio/audio_manager.h"
#include "sdk/client.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/utils/multi_lang_support.h"

namespace {

// The id the panel is bound to. Completions have to carry it back, and a start report with another
// id has to be ignored.
const char kSession[] = "hshare-voice-session";

// One call of the panel's completion callback, its arguments copied so that a test can check them
// after the call has returned.
struct Completion {
  int code = 0;
  std::string session_id;
  std::string path;
  std::string ext;
  long size = 0;
  int duration = 0;
};

// The session box stand-in: a window that holds the panel.
class PanelHost : public vel_comp::WindowEx {
 public:
  std::wstring GetWindowClassName() const override { return L"AudioPanelHost"; }
  std::wstring GetWindowId() const override { return L"AudioPanelHost"; }
  std::wstring GetSkinFolder() override { return L""; }
  // Returns the markup itself instead of a file name. The panel starts hidden, so a test has to
  // call ShowControl before it can click anything.
  std::wstring GetSkinFile() override {
    return L"<Window size=\"500,120\"><VBox bkcolor=\"bk_wnd_lightcolor\"><Control height=\"28\"/>"
           L"<AudioCaptureView name=\"panel\" height=\"64\" visible=\"false\"/></VBox></Window>";
  }
  ui::Control* CreateControl(const std::wstring& tag) override {
    if (tag == L"AudioCaptureView") return new vel_comp::AudioCaptureView();
    return nullptr;
  }
  void InitWindow() override {
    // The panel's pictures live with the session skins.
    SetWindowResourcePath(L"session\\");
    panel = dynamic_cast<vel_comp::AudioCaptureView*>(FindControl(L"panel"));
    panel->InitControl(kSession, [this](int code, const std::string& sid, const std::string& path,
                                        const std::string& ext, long size, int duration) {
      completions.push_back(Completion{code, sid, path, ext, size, duration});
      // Noted inside the callback: a later look at the panel could not tell whether it was hidden
      // before the owner was told or only afterwards.
      panel_visible_at_completion = panel->IsVisible();
    });
  }

  vel_comp::AudioCaptureView* panel = nullptr;
  std::vector<Completion> completions;
  // Starts as true, so a test that expects false passes only if a completion has really written
  // it.
  bool panel_visible_at_completion = true;
};

std::wstring LangText(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// True for a folder too; a path whose attributes cannot be read counts as absent.
bool Exists(const std::string& utf8_path) {
  return ::GetFileAttributesW(vbase::UTF8ToUTF16(utf8_path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class AudioCaptureViewTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
  }

  void SetUp() override {
    folder_.reset(new app_test::TempFolder());
    bool ready = false;
    app_test::RunOnUiThread([&] {
      // Recordings are named by the SDK's message ids.
      ASSERT_TRUE(vel::Client::Init("hshare-test-key", "Velmora", "", vel::SDKConfig()));
      ready = vel_comp::AudioManager::GetInstance()->InitAudio(vbase::UTF16ToUTF8(folder_->path()));
      // Collects the paths straight from the library's stop reports, so the cancel test learns
      // which files were finished without relying on what the panel tells its owner.
      stop_reports_unregister_ = vel_comp::AudioManager::GetInstance()->RegStopCaptureCb(
          [this](int, const std::string&, const std::string&, const std::string& path, const std::string&, long,
                 int) { stop_report_paths_.push_back(path); });
      host_ = new PanelHost();
      host_->Create(nullptr, L"panel host", WS_POPUP, 0, false, RECT{100, 100, 600, 220});
      ::ShowWindow(host_->GetHWND(), SW_SHOWNOACTIVATE);
    });
    // An ASSERT inside the lambda leaves only the lambda. The flag then stays false, and this
    // check ends the set-up.
    ASSERT_TRUE(ready);
    ASSERT_NE(host_->panel, nullptr);
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      // The callback captures the fixture, so it is taken off before anything else is torn down.
      if (stop_reports_unregister_) stop_reports_unregister_();
      ::DestroyWindow(host_->GetHWND());
      vel_comp::CleanupAudioModule();  // finishes the library's work and its files
      vel::Client::Cleanup();
    });
    // Tasks still queued on the UI thread get their turn before the folder that holds the
    // recordings is released.
    app_test::FlushUiThread();
    folder_.reset();
  }

  // On the UI thread (inside waits).
  std::wstring TextNow(const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(host_->FindControl(name));
    return label ? label->GetText() : std::wstring();
  }
  // For the test body, where TextNow would read the label from the wrong thread. A missing label
  // gives an empty text, so comparing it with an expected tip fails instead of crashing.
  std::wstring Text(const wchar_t* name) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      auto* label = dynamic_cast<ui::Label*>(host_->FindControl(name));
      if (label) text = label->GetText();
    });
    return text;
  }
  // The name has to be that of a control in the window, because the lookup result is used
  // directly.
  bool Visible(const wchar_t* name) {
    bool visible = false;
    app_test::RunOnUiThread([&] { visible = host_->FindControl(name)->IsVisible(); });
    return visible;
  }
  bool Enabled(const wchar_t* name) {
    bool enabled = false;
    app_test::RunOnUiThread([&] { enabled = host_->FindControl(name)->IsEnabled(); });
    return enabled;
  }
  // A real click in the middle of a button, inside a task of the UI thread.
  void ClickNow(const wchar_t* name) {
    ::RedrawWindow(host_->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT rc = host_->FindControl(name)->GetPos();
    // The centre in client coordinates: a button at left 10, top 20, right 50, bottom 60 is hit at
    // (30, 40). SendMessage returns only after the window has handled each message.
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(host_->GetHWND(), WM_MOUSEMOVE, 0, at);
    ::SendMessageW(host_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(host_->GetHWND(), WM_LBUTTONUP, 0, at);
  }
  // Each call is a UI task of its own, so library reports may be handled between two clicks. Use
  // ClickNow twice in one task where that must not happen.
  void Click(const wchar_t* name) { app_test::RunOnUiThread([&] { ClickNow(name); }); }

  // Shows the panel and waits for the device report.
  void ShowReady() {
    app_test::RunOnUiThread([this] { host_->panel->ShowControl(); });
    // The tip and the time label are both awaited, since the checks below read the time text and
    // the start button in their ready state.
    ASSERT_TRUE(app_test::WaitLong([this] {
      auto* tip = dynamic_cast<ui::Label*>(host_->FindControl(L"tip_text"));
      return tip->GetText() == LangText(L"STRID_AUDIO_CAPTURE_READY") &&
             host_->FindControl(L"time_text")->IsVisible();
    }));
    EXPECT_EQ(Text(L"time_text"), L"[00:00]");
    EXPECT_TRUE(Enabled(L"btn_start_capture"));
  }
  void StartRecording() {
    Click(L"btn_start_capture");
    // The send button appearing is taken as the sign that recording has begun; a click alone does
    // not prove that.
    ASSERT_TRUE(app_test::WaitLong([this] { return host_->FindControl(L"btn_send_audio")->IsVisible(); }));
    EXPECT_FALSE(Visible(L"btn_start_capture"));
  }
  // Counted in a UI task because the callback appends to the vector on that thread.
  size_t Completions() {
    size_t count = 0;
    app_test::RunOnUiThread([&] { count = host_->completions.size(); });
    return count;
  }
  // The recordings left in the library's folder.
  int WavFiles() {
    int count = 0;
    std::error_code error;
    // Subfolders are searched too. With the error code argument, a folder that cannot be opened
    // gives an empty range and a count of 0 instead of an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_->path(), error))
      if (entry.path().extension() == L".wav") ++count;
    return count;
  }

  std::unique_ptr<app_test::TempFolder> folder_;
  PanelHost* host_ = nullptr;  // the window deletes itself
  vel_comp::UnregisterCallback stop_reports_unregister_;
  std::vector<std::string> stop_report_paths_;  // UI thread
};

TEST_F(AudioCaptureViewTest, RecordAndSendHandsAPlayableRecordingToTheOwner) {
  ShowReady();
  app_test::RunOnUiThread([this] { app_test::SaveScreenshot(host_, L"audio_capture_ready"); });
  StartRecording();
  // The elapsed time goes on while recording.
  ASSERT_TRUE(app_test::WaitLong([this] { return TextNow(L"time_text") == L"[00:01]"; }));
  app_test::RunOnUiThread([this] { app_test::SaveScreenshot(host_, L"audio_capture_recording"); });
  Click(L"btn_send_audio");
  ASSERT_TRUE(app_test::WaitLong([this] { return host_->completions.size() == 1; }));
  Completion done;
  // Copied on the UI thread, so the checks below can run in the test body without touching the
  // shared vector.
  app_test::RunOnUiThread([&] { done = host_->completions[0]; });
  EXPECT_EQ(done.code, 200);
  EXPECT_EQ(done.session_id, kSession);
  EXPECT_FALSE(Visible(L"panel"));
  EXPECT_FALSE(host_->panel_visible_at_completion);
  // Send was clicked only after the clock had shown [00:01], hence at least one full second.
  EXPECT_GE(done.duration, 1000);  // milliseconds
  ASSERT_TRUE(Exists(done.path));

  // A WAV file of 16-bit mono PCM whose data covers the reported duration.
  std::string wav = app_test::ReadTextFile(vbase::UTF8ToUTF16(done.path));
  // 44 bytes is the smallest PCM header: 12 for RIFF, 24 for the format chunk and 8 for the data
  // chunk's head. This also covers the fixed offsets read below.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(static_cast<long>(wav.size()), done.size);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Bytes 4 to 7 are skipped because they hold a size that differs with each recording.
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // The format chunk's body starts at byte 20. The fields are little-endian like the machine, so a
  // plain copy reads them, whatever their alignment.
  std::memcpy(&format, &wav[20], 2);
  std::memcpy(&channels, &wav[22], 2);
  std::memcpy(&rate, &wav[24], 4);
  std::memcpy(&bits, &wav[34], 2);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  ASSERT_GT(rate, 0u);
  // Searched for rather than assumed at byte 36, since other chunks may stand between the format
  // and the data.
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  uint32_t data_size = 0;
  std::memcpy(&data_size, &wav[data + 4], 4);
  // The data chunk has to end the file: with "data" at 36, the samples start at 44 and run to the
  // last byte.
  EXPECT_EQ(data + 8 + data_size, wav.size());
  // Two bytes make one mono sample: 32000 bytes at a rate of 16000 are 16000 samples, or 1000 ms.
  // The product is 32-bit and holds up to 4,294,967 samples, far more than this short recording.
  const long data_ms = static_cast<long>(data_size / 2 * 1000 / rate);
  EXPECT_NEAR(data_ms, done.duration, 100);
  // The test tone is not silence.
  int16_t peak = 0;
  // The bound on i + 1 keeps the two-byte copy inside the string even if the byte count is odd.
  for (size_t i = data + 8; i + 1 < wav.size(); i += 2) {
    int16_t sample = 0;
    std::memcpy(&sample, &wav[i], 2);
    if (sample > peak) peak = sample;
  }
  EXPECT_GT(peak, 1000);
}

// Cancelling, in each order of the user's cancel and the library's reports:
// the owner hears 100 once, the panel hides, and no recording stays.
TEST_F(AudioCaptureViewTest, CancelLeavesNoFileWhateverTheOrder) {
  struct Case {
    const char* what;
    std::function<void(AudioCaptureViewTest*)> act;
  } cases[] = {
      {"cancel while recording",
       [](AudioCaptureViewTest* t) {
         // Waits until recording has begun, so this cancel meets a running capture.
         t->StartRecording();
         t->Click(L"btn_calcel_capture");
       }},
      {"cancel after send, before the stop report",
       [](AudioCaptureViewTest* t) {
         t->StartRecording();
         // Both clicks share one UI task, so a stop report handled on that thread cannot come
         // between them.
         app_test::RunOnUiThread([t] {
           t->ClickNow(L"btn_send_audio");
           t->ClickNow(L"btn_calcel_capture");
         });
       }},
      {"cancel before the start report",
       [](AudioCaptureViewTest* t) {
         // StartRecording is not used here, as it would wait for the very report that the cancel
         // has to overtake.
         app_test::RunOnUiThread([t] {
           t->ClickNow(L"btn_start_capture");
           t->ClickNow(L"btn_calcel_capture");
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_test::RunOnUiThread([this] {
      // Results of the case before would otherwise satisfy the waits below at once.
      host_->completions.clear();
      stop_report_paths_.clear();
    });
    ShowReady();
    c.act(this);
    ASSERT_TRUE(app_test::WaitLong([this] { return !host_->completions.empty(); }));
    // Every recording the library finished is removed again.
    ASSERT_TRUE(app_test::WaitLong([this] {
      // With no stop report yet, the absence of files proves nothing: the library may still be
      // about to write one.
      if (stop_report_paths_.empty()) return false;
      for (const std::string& path : stop_report_paths_)
        if (Exists(path)) return false;
      // The library must also have let go of its session, so that the next case does not start
      // while a capture is still held.
      return vel_comp::AudioManager::GetInstance()->GetCaptureSid().empty();
    }));
    // Also finds a recording that no stop report named.
    EXPECT_EQ(WavFiles(), 0);
    // A second, unwanted completion could still be queued; it has to arrive before the count is
    // taken.
    app_test::FlushUiThread();
    ASSERT_EQ(Completions(), 1u);
    app_test::RunOnUiThread([this] {
      EXPECT_EQ(host_->completions[0].code, vel_comp::AudioCaptureView::kCancelledCode);
      EXPECT_EQ(host_->completions[0].session_id, kSession);
    });
    EXPECT_FALSE(Visible(L"panel"));
  }
}

TEST_F(AudioCaptureViewTest, StartFailuresShowTheirTips) {
  // A start result code and the string id of the tip it has to show.
  struct Case {
    int code;
    const wchar_t* tip;
  } cases[] = {{101, L"STRID_AUDIO_CAPTURE_RECORDER_FAILED"},
               {102, L"STRID_AUDIO_CAPTURE_PLAYING_NO_RECORD"},
               {103, L"STRID_AUDIO_CAPTURE_BUSY_RECORDING"},
               {104, L"STRID_AUDIO_CAPTURE_DEVICE_FAILED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ShowReady();
    // The report is fed to the panel by hand, so no real device failure is needed to reach each
    // code.
    app_test::RunOnUiThread([&] { host_->panel->OnStartCaptureCallback(kSession, c.code); });
    EXPECT_EQ(Text(L"tip_text"), LangText(c.tip));
    // Guards the comparison above, which would also hold if both texts were empty.
    EXPECT_FALSE(LangText(c.tip).empty());
    EXPECT_EQ(Text(L"time_text"), L"[00:00]");
    // The next round's ShowReady expects the button enabled again, so showing the panel has to
    // undo this state.
    EXPECT_FALSE(Enabled(L"btn_start_capture"));
    EXPECT_TRUE(Visible(L"panel"));  // a failed start leaves the panel up
    if (c.code == 102)
      app_test::RunOnUiThread([this] { app_test::SaveScreenshot(host_, L"audio_capture_failed"); });
    // Another session's report changes nothing.
    app_test::RunOnUiThread([&] { host_->panel->OnStartCaptureCallback("another-session", 101); });
    EXPECT_EQ(Text(L"tip_text"), LangText(c.tip));
    // Hides the panel so that the next code starts from a fresh ShowControl.
    app_test::RunOnUiThread([this] { host_->panel->SetFadeVisible(false); });
  }
  // Neither a failed start nor hiding the panel counts as an end of recording, so the owner hears
  // nothing.
  EXPECT_EQ(Completions(), 0u);
}

}  // namespace
