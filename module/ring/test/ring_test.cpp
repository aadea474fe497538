/*
 * Runs Ring against a real MCI window and the sound files beside the test program, first with no
 * window, then with a window that has no parent, then with an owner that hands mode notices back
 * to the ring. Results are read from the mode of the MCI window and from the text of the log file,
 * so a machine without a sound device or an MP3 decoder can still pass. The looping test has to
 * pump messages, because a replay starts only when a stop notice reaches the owner's window
 * procedure.
 */
#include "module/ring/ring.h"

#include <gtest/gtest.h>
#include <vfw.h>

#include <functional>

#include "base/file/file_util.h"
#include "base/log/log.h"
#include "base/test/log_file_test_util.h"
#include "base/test/temp_dir_test_util.h"

namespace {

// Dispatches this thread's messages for about the given time. The unsigned subtraction stays right
// when the tick count wraps: a start of 0xFFFFFFF0 and a reading of 0x10 give 0x20, which is 32
// ms.
void PumpFor(DWORD ms) {
  DWORD start = ::GetTickCount();
  MSG msg;
  while (::GetTickCount() - start < ms) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  }
}

// Asks the condition before it looks at the clock, so one that already holds returns true without
// pumping. The clock is read between rounds of about 10 ms, so a failure can come slightly after
// the limit.
bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > limit_ms) return false;
    PumpFor(10);
  }
  return true;
}

// An owner window that counts the mode notices and replays looping rings,
// the way the call window does.
struct Owner {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Owner* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages sent while the window is being created arrive before the constructor stores its
    // pointer; owner is null then and they take the default path.
    if (owner && message == MCIWNDM_NOTIFYMODE) {
      if (lparam == MCI_MODE_PLAY) ++owner->play_notices;
      if (lparam == MCI_MODE_STOP) ++owner->stop_notices;
      // The notice is counted before the ring hears of it, because a stop notice can start the
      // sound again from inside this call.
      owner->ring.OnNotifyMode(static_cast<LONG>(lparam));
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
  Owner() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RingTestOwner";
    ::RegisterClassW(&wc);
    hwnd = ::CreateWindowW(L"RingTestOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // The body runs before the members are destroyed, so a notice sent while the window goes down
  // still finds a living ring.
  ~Owner() { ::DestroyWindow(hwnd); }
  HWND hwnd = nullptr;
  vel_comp::Ring ring;
  int play_notices = 0;
  int stop_notices = 0;
};

// The result keeps its trailing backslash: C:\t\a.exe gives C:\t\. For a path without a backslash,
// npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

class RingTest : public ::testing::Test {
 protected:
  std::string Log() { return log_.Text(); }
  // Whether playing failed for want of a sound device, as logged.
  bool Silent() {
    // The log grows through the whole test, so after one logged failure this stays true until the
    // test ends.
    std::string log = Log();
    return log.find("no sound output device") != std::string::npos ||
           log.find("MCIWndPlay error") != std::string::npos;
  }
  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    // Moves on by one character, so overlapping matches would count too; the log phrases searched
    // for here cannot overlap themselves.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }
  // Whether the sound is under way, or its failure to play was logged.
  bool PlayedOrLogged(HWND mci) {
    return MCIWndGetMode(mci, nullptr, 0) == MCI_MODE_PLAY || Silent();
  }

  // Declared before the log, whose initializer takes its path from this folder; the reverse order
  // of destruction ends the log before the folder.
  vbase_test::ScopedTempDir folder_;
  vbase_test::ScopedLogFile log_{folder_.Path(L"test.log")};
};

// Init is not called, so Play returns before it stores the loop flag; that is why IsLoop is false
// although true was passed.
TEST_F(RingTest, WithoutAWindowEveryCallDoesNothing) {
  vel_comp::Ring ring;
  ring.Play(vel_comp::RING_NEW_MESSAGE, true);
  EXPECT_FALSE(ring.IsLoop());
  ring.Replay();
  ring.Stop();
  EXPECT_EQ(Log(), "");
}

TEST_F(RingTest, TheNewMessageSoundPlaysOrLogsItsFailureAndStopsCleanly) {
  vel_comp::Ring ring;
  ASSERT_TRUE(ring.Init(nullptr));
  ASSERT_NE(ring.mci_window(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(ring.mci_window()));
  ring.Play(vel_comp::RING_NEW_MESSAGE);
  // The wave file has to open on every machine; only playing it may fail.
  EXPECT_EQ(Log().find("MCIWndOpen error"), std::string::npos);
  EXPECT_TRUE(PlayedOrLogged(ring.mci_window()));
  // Playing again starts over: one sound at a time.
  ring.Play(vel_comp::RING_NEW_MESSAGE);
  EXPECT_TRUE(PlayedOrLogged(ring.mci_window()));
  ring.Stop();
  // Stop closes the file as well, so the check is for any mode but playing, not for the stopped
  // mode.
  EXPECT_NE(MCIWndGetMode(ring.mci_window(), nullptr, 0), MCI_MODE_PLAY);
  EXPECT_FALSE(ring.IsLoop());
}

TEST_F(RingTest, EveryCallSoundIsAnMp3ThatPlaysOrLogsWhyNot) {
  vel_comp::Ring ring;
  ASSERT_TRUE(ring.Init(nullptr));
  // In enum order but starting at type 1, hence the index type - 1: RING_VOIP_RING is 5 and reads
  // files[4].
  const wchar_t* const files[] = {L"voip_connecting.mp3", L"voip_no_response.mp3",
                                  L"voip_peer_busy.mp3", L"voip_peer_reject.mp3", L"voip_ring.mp3"};
  for (int type = vel_comp::RING_VOIP_CONNECTING; type <= vel_comp::RING_VOIP_RING; ++type) {
    SCOPED_TRACE(type);
    std::string data;
    ASSERT_TRUE(vbase::ReadFileData(ProgramFolder() + L"res\\audio\\" + files[type - 1], data));
    // Also guards the reads of data[0] and data[1] below.
    ASSERT_GT(data.size(), 1000u);
    // An ID3 tag or an MPEG audio frame header.
    EXPECT_TRUE(data.compare(0, 3, "ID3") == 0 ||
                (static_cast<unsigned char>(data[0]) == 0xFF && (data[1] & 0xE0) == 0xE0));
    // The log still holds the failures of earlier rounds, so the sum is compared before and after:
    // with 2 lines before, a sound that does not play must leave 3.
    int failures_before = Count(Log(), "MCIWndOpen error") + Count(Log(), "no sound output device") +
                          Count(Log(), "MCIWndPlay error");
    ring.Play(type);
    int failures = Count(Log(), "MCIWndOpen error") + Count(Log(), "no sound output device") +
                   Count(Log(), "MCIWndPlay error");
    // Played, or one line says why not (this machine's MCI may lack MP3).
    EXPECT_TRUE(MCIWndGetMode(ring.mci_window(), nullptr, 0) == MCI_MODE_PLAY ||
                failures == failures_before + 1);
    ring.Stop();
    EXPECT_NE(MCIWndGetMode(ring.mci_window(), nullptr, 0), MCI_MODE_PLAY);
  }
}

TEST_F(RingTest, AnUnknownTypeLogsItsOpenFailureOncePerPlay) {
  vel_comp::Ring ring;
  ASSERT_TRUE(ring.Init(nullptr));
  // The first value past the table of six files, then one below it. -1 is also what open_type_
  // holds when no file is open; Play's test for open_type_ >= 0 keeps it from passing as the sound
  // already open.
  ring.Play(6);
  ring.Play(-1);
  EXPECT_EQ(Count(Log(), "MCIWndOpen error"), 2);
  EXPECT_NE(MCIWndGetMode(ring.mci_window(), nullptr, 0), MCI_MODE_PLAY);
}

TEST_F(RingTest, ALoopingRingStopsWhenAsked) {
  Owner owner;
  ASSERT_TRUE(owner.ring.Init(owner.hwnd));
  owner.ring.Play(vel_comp::RING_NEW_MESSAGE, true);
  if (!Silent()) {
    // The first play notice comes from Play, the second from the replay that OnNotifyMode starts
    // after the stop notice.
    EXPECT_TRUE(owner.ring.IsLoop());
    // The short sound ends and starts again.
    EXPECT_TRUE(PumpUntil([&] { return owner.play_notices >= 2; }, 30000));
  } else {
    // Without a sound device nothing plays, so nothing loops.
    EXPECT_FALSE(owner.ring.IsLoop());
  }
  owner.ring.Stop();
  EXPECT_FALSE(owner.ring.IsLoop());
  int plays = owner.play_notices;
  // Gives a late stop notice time to arrive; with the loop flag cleared it must not start another
  // play.
  PumpFor(800);
  EXPECT_EQ(owner.play_notices, plays);
  EXPECT_NE(MCIWndGetMode(owner.ring.mci_window(), nullptr, 0), MCI_MODE_PLAY);
}

}  // namespace
