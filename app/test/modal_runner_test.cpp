/*
 * Runs modal windows on threads of their own through AsyncModalRunnerManager and checks that these
 * threads end, their windows are deleted and the UI thread stays free meanwhile. A fake window
 * with a simple message loop covers the runner's life cycle; real file dialogs, driven from the
 * test thread by window messages, cover the results that reach the callbacks. DoModal and
 * CancelAll are called on the UI thread. An ended runner is removed by a later task there, so
 * tests wait for the count to fall, whereas CancelAll has finished when it returns.
 */
#include "app/modal_wnd/async_modal_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/modal_wnd/file_dialog_ex.h"
#include "app/test/app_test_support.h"

namespace app_test {
namespace {

// A modal window that runs a message loop until it is ended: by WM_QUIT, as
// the common dialogs end on it, or by the test's event.
class LoopingModalWindow : public ModalWndBase {
 public:
  // The counter belongs to the fixture and tells how many windows exist. It is changed with
  // interlocked calls because windows and test work on different threads.
  LoopingModalWindow(HANDLE finish_event, LONG* alive) : finish_event_(finish_event), alive_(alive) {
    ::InterlockedIncrement(alive_);
  }
  ~LoopingModalWindow() override { ::InterlockedDecrement(alive_); }

  void SyncShowModal() override {
    for (;;) {
      // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 means waiting
      // messages. The queue must then be emptied completely, since messages that were already seen
      // but left there would not wake this wait again.
      DWORD woken = ::MsgWaitForMultipleObjects(1, &finish_event_, FALSE, INFINITE, QS_ALLINPUT);
      if (woken == WAIT_OBJECT_0)
        return;
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
          return;
      }
    }
  }

 private:
  HANDLE finish_event_;
  LONG* alive_;
};

class ModalRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUiThread();
    // Manual reset, so one SetEvent ends every window that waits on it; an automatic event would
    // release just one.
    finish_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // Must come before the handle is closed, because windows that are still open wait on it.
    RunOnUiThread([] { AsyncModalRunnerManager::GetInstance()->CancelAll(); });
    ::CloseHandle(finish_);
  }

  size_t RunnerCount() { return AsyncModalRunnerManager::GetInstance()->RunnerCount(); }

  HANDLE finish_ = nullptr;
  LONG alive_ = 0;
};

TEST_F(ModalRunnerTest, ANullWindowStartsNoRunner) {
  RunOnUiThread([] { EXPECT_FALSE(AsyncModalRunnerManager::GetInstance()->DoModal(nullptr)); });
  EXPECT_EQ(0u, RunnerCount());
}

TEST_F(ModalRunnerTest, AnEndedWindowsRunnerIsRemovedOnTheUiThread) {
  RunOnUiThread([&] {
    EXPECT_TRUE(AsyncModalRunnerManager::GetInstance()->DoModal(
        new LoopingModalWindow(finish_, &alive_)));
    EXPECT_TRUE(AsyncModalRunnerManager::GetInstance()->DoModal(
        new LoopingModalWindow(finish_, &alive_)));
  });
  EXPECT_EQ(2u, RunnerCount());
  EXPECT_EQ(2, alive_);
  ::SetEvent(finish_);
  // The runner leaves the list through a task on the UI thread after its window has ended, so the
  // count does not fall at once.
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return RunnerCount() == 0; }));
  EXPECT_EQ(0, alive_);
}

// The event is never set here, so the windows can end only through what CancelAll does itself.
// Both counts are checked in the same task, which proves that it waited for the threads.
TEST_F(ModalRunnerTest, CancelAllEndsOpenWindowsAndJoinsTheirThreads) {
  RunOnUiThread([&] {
    AsyncModalRunnerManager* manager = AsyncModalRunnerManager::GetInstance();
    manager->DoModal(new LoopingModalWindow(finish_, &alive_));
    manager->DoModal(new LoopingModalWindow(finish_, &alive_));
    manager->CancelAll();
    // Nothing left, every window deleted once its thread had ended.
    EXPECT_EQ(0u, manager->RunnerCount());
    EXPECT_EQ(0, alive_);
  });
  FlushUiThread();  // the late removal tasks find nothing
  EXPECT_EQ(0u, RunnerCount());
}

// The file name box of a file dialog: a combo box, or an edit.
HWND FileNameBox(HWND dialog) {
  HWND box = ::GetDlgItem(dialog, 0x47c);
  return box ? box : ::GetDlgItem(dialog, 0x480);
}

// The file dialog's window on the runner thread, once it is up and shown.
HWND FindFileDialog(DWORD ui_thread_id) {
  HWND found = nullptr;
  // Gives the dialog at least 30 seconds to appear (3000 rounds with 10 ms between them) and
  // returns null after that.
  for (int round = 0; round < 3000 && !found; ++round) {
    HWND hwnd = nullptr;
    // Passing the last handle back continues the search behind it. The class #32770 is shared by
    // ordinary dialogs of all programs, so process, thread, visibility and the file name box
    // decide which one is meant.
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, L"#32770", nullptr)) != nullptr) {
      DWORD process = 0;
      DWORD thread = ::GetWindowThreadProcessId(hwnd, &process);
      if (process == ::GetCurrentProcessId() && thread != ui_thread_id &&
          ::IsWindowVisible(hwnd) && FileNameBox(hwnd))
        found = hwnd;
    }
    if (!found)
      ::Sleep(10);
  }
  return found;
}

class FileDialogTest : public ModalRunnerTest {
 protected:
  DWORD UiThreadId() {
    DWORD id = 0;
    RunOnUiThread([&] { id = ::GetCurrentThreadId(); });
    return id;
  }

  // Opens a dialog in |folder| and confirms |typed| in its file name box.
  std::vector<std::wstring> ChooseInOpenDialog(const std::wstring& folder, const wchar_t* typed,
                                               bool multi_select) {
    // Shared with the callback, which may outlive this call should the
    // dialog not end.
    auto chosen = std::make_shared<std::vector<std::wstring>>();
    RunOnUiThread([&] {
      CFileDialogEx* dialog = new CFileDialogEx();
      dialog->SetFilter({{L"All files(*.*)", L"*.*"}});
      // OPENFILENAME keeps only the pointer, so the text must live as long as the dialog. That is
      // why it is a member, which a test fills before calling this.
      dialog->ofn.lpstrInitialDir = initial_dir_.c_str();
      if (multi_select) {
        dialog->ofn.Flags |= OFN_ALLOWMULTISELECT;
        dialog->SetMultiSelect();
      }
      EXPECT_TRUE(dialog->ShowOpenDialogAsync(
          [chosen](BOOL ok, std::wstring path) {
            if (ok)
              chosen->push_back(path);
          }));
    });
    // Searched from the test thread, which leaves the UI thread free. Without a dialog there is
    // nothing to confirm, so the empty result is returned.
    HWND dialog = FindFileDialog(UiThreadId());
    EXPECT_NE(nullptr, dialog);
    if (!dialog)
      return *chosen;
    // The UI thread goes on handling tasks while the dialog is open.
    bool ui_ran = false;
    RunOnUiThread([&] { ui_ran = true; });
    EXPECT_TRUE(ui_ran);
    // The text is sent, so it is in the box before the posted OK is handled.
    HWND name_box = FileNameBox(dialog);

    ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The runner's end and the callbacks both pass through the UI thread; the flush lets tasks
    // still queued there run before the result is copied.
    EXPECT_TRUE(WaitOnUiThreadUntil([&] { return RunnerCount() == 0; }));
    FlushUiThread();
    return *chosen;
  }

  TempFolder temp_;
  std::wstring initial_dir_;
};

TEST_F(FileDialogTest, QuittingWithADialogOpenEndsWithoutHanging) {
  RunOnUiThread([&] {
    CFileDialogEx* dialog = new CFileDialogEx();
    EXPECT_TRUE(dialog->ShowSaveDialogAsync([](BOOL, std::wstring) {}));
  });
  ASSERT_NE(nullptr, FindFileDialog(UiThreadId()));
  EXPECT_EQ(1u, RunnerCount());
  RunOnUiThread([] { AsyncModalRunnerManager::GetInstance()->CancelAll(); });
  EXPECT_EQ(0u, RunnerCount());
}

TEST_F(FileDialogTest, AMultiSelectionGivesOneCallbackPerExistingFile) {
  initial_dir_ = temp_.path();
  // The temp path ends with a separator, as the file names are appended to it directly. The dialog
  // gets the folder without it.
  initial_dir_.pop_back();
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
    ASSERT_TRUE(WriteTextFile(temp_.path() + name, "x"));
  // Three names are typed but missing.txt was never written, so the callback must run twice, for
  // a.txt and c.txt, each time with a full path.
  std::vector<std::wstring> chosen =
      ChooseInOpenDialog(temp_.path(), L"\"a.txt\" \"missing.txt\" \"c.txt\"", true);
  std::vector<std::wstring> expected = {temp_.path() + L"a.txt", temp_.path() + L"c.txt"};
  EXPECT_EQ(expected, chosen);
}

// Multiple selection is on here too. Windows then returns a single choice as one full path, but
// several as the folder followed by the names, so this form needs its own check.
TEST_F(FileDialogTest, ASingleChoiceGivesItsFullPath) {
  initial_dir_ = temp_.path();
  initial_dir_.pop_back();
  ASSERT_TRUE(WriteTextFile(temp_.path() + L"one.txt", "x"));
  std::vector<std::wstring> chosen = ChooseInOpenDialog(temp_.path(), L"one.txt", true);
  EXPECT_EQ(std::vector<std::wstring>{temp_.path() + L"one.txt"}, chosen);
}

TEST(FileDialogFilterTest, FiltersAreListedInTheMapsOrder) {
  CFileDialogEx dialog;
  dialog.SetFilter({{L"Z images(*.png)", L"*.png"}, {L"A files(*.*)", L"*.*"}});
  const wchar_t* filter = dialog.ofn.lpstrFilter;
  // The list holds null characters, so its length must be given: 13 + 4 + 16 + 6 characters with
  // their terminators, plus the final null, make 40. The entries come out sorted by name, although
  // Z was given first.
  std::wstring listed(filter, 40);
  EXPECT_EQ(std::wstring(L"A files(*.*)\0*.*\0Z images(*.png)\0*.png\0\0", 40), listed);
}

TEST(FileDialogFilterTest, MultiSelectTwiceLeavesOneBigBuffer) {
  CFileDialogEx dialog;
  dialog.SetMultiSelect();
  dialog.SetMultiSelect();
  EXPECT_EQ(static_cast<DWORD>(CFileDialogEx::kMultiSelectBufferSize), dialog.ofn.nMaxFile);
  // The file buffer must no longer be the small one inside the dialog object, and the second call
  // must leave the size as it was, not add to it.
  EXPECT_NE(dialog.file_name, dialog.ofn.lpstrFile);
}

}  // namespace
}  // namespace app_test
