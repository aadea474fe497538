// The client program itself, started from a copy in a folder of its own
// whose skins tell the English and the Chinese ones apart by size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/test/app_test_support.h"

namespace app_test {
namespace {

// Far apart, so that whatever frame or shadow the toolkit adds, a window
// narrower than kSkinWidthBoundary came from the Chinese skins.
const int kDefaultLoginWidth = 300;
// Must stay at or above kSkinWidthBoundary, as LoginSkins takes anything narrower for the Chinese
// skins.
const int kEnglishLoginWidth = 600;
// Halfway between the two widths, so 150 pixels are left on either side: a 300 wide login window
// may gain up to 149 pixels of frame and still count as Chinese.
const int kSkinWidthBoundary = 450;

// kNoWindow is the answer when no login window appeared; it equals neither of the skins a test
// expects, so the comparison fails too.
enum Skins { kChineseSkins, kEnglishSkins, kNoWindow };

// A minimal login skin, an empty box in a window of the given width: LoginSkin(600) gives
// size="600,301".
std::string LoginSkin(int width) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"" + std::to_string(width) +
         ",301\" shadowattached=\"false\"><VBox/></Window>\n";
}

// Gives each test a program folder and a job object of its own. Programs are started inside the
// job, which lets the helpers tell their windows from those of other programs, count the processes
// and end them all, including any that the client starts itself.
class VelmoraProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"velmora.exe").c_str(),
                            (folder_ + L"velmora.exe").c_str(), FALSE));
    // Both themes are built from the test data's default theme; only login.xml is written anew, so
    // that its width alone tells them apart.
    const std::wstring data = ProgramFolder() + L"app_test_data\\themes\\default\\";
    for (const wchar_t* theme : {L"default", L"enus"}) {
      // CreateDirectoryW makes one level at a time, so parents come first. The results are not
      // checked: "themes" exists already in the second round, and a folder that is really absent
      // makes the copies below fail.
      std::wstring dir = folder_ + L"themes\\" + theme + L"\\";
      ::CreateDirectoryW((folder_ + L"themes").c_str(), nullptr);
      ::CreateDirectoryW(dir.c_str(), nullptr);
      ::CreateDirectoryW((dir + L"login").c_str(), nullptr);
      ::CreateDirectoryW((dir + L"msgbox").c_str(), nullptr);
      ASSERT_TRUE(::CopyFileW((data + L"global.xml").c_str(), (dir + L"global.xml").c_str(), FALSE));
      ASSERT_TRUE(::CopyFileW((data + L"msgbox\\msgbox.xml").c_str(),
                              (dir + L"msgbox\\msgbox.xml").c_str(), FALSE));
      int width = std::wstring(theme) == L"enus" ? kEnglishLoginWidth : kDefaultLoginWidth;
      ASSERT_TRUE(WriteTextFile(dir + L"login\\login.xml", LoginSkin(width)));
    }
    job_ = ::CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(nullptr, job_);
  }

  void TearDown() override {
    ::TerminateJobObject(job_, 1);
    // Terminating the job does not wait for its processes, and a running program's file cannot be
    // deleted, so they must be gone before the temporary folder is.
    WaitUntilAllEnded();
    ::CloseHandle(job_);
  }

  void Launch(const std::wstring& arguments) {
    // The quotes keep a folder name with spaces in one piece. The command is a local string
    // because CreateProcessW needs a command line buffer it may write to.
    std::wstring command = L"\"" + folder_ + L"velmora.exe\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Started suspended so that it is in the job before it runs any code; a process it starts
    // later then belongs to the job as well.
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                 nullptr, folder_.c_str(), &startup, &process));
    ASSERT_TRUE(::AssignProcessToJobObject(job_, process.hProcess));
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  // A visible top-level window of |class_name| of a program in the job.
  HWND FindJobWindow(const wchar_t* class_name) {
    HWND hwnd = nullptr;
    // Passing the previous handle continues the search behind that window, so windows of the same
    // class in other programs are stepped over.
    while ((hwnd = ::FindWindowExW(nullptr, hwnd, class_name, nullptr)) != nullptr) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(hwnd, &pid);
      // The window or its process may end during the search. The process then cannot be opened,
      // in_job stays FALSE and the search goes on.
      HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
      BOOL in_job = FALSE;
      if (process) {
        ::IsProcessInJob(process, job_, &in_job);
        ::CloseHandle(process);
      }
      if (in_job && ::IsWindowVisible(hwnd))
        return hwnd;
    }
    return nullptr;
  }

  HWND WaitForWindow(const wchar_t* class_name) {
    // 3000 rounds with a 20 ms pause give a slow start at least 60 seconds; a window that is found
    // ends the wait at once.
    for (int round = 0; round < 3000; ++round) {
      if (HWND hwnd = FindJobWindow(class_name))
        return hwnd;
      ::Sleep(20);
    }
    return nullptr;
  }

  // ActiveProcesses counts what runs now, while TotalProcesses also counts processes that have
  // ended, which is how the tests notice a relaunch.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    ::QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof(info),
                                nullptr);
    return info;
  }

  bool WaitUntilAllEnded() {
    for (int round = 0; round < 3000; ++round) {
      if (Accounting().ActiveProcesses == 0)
        return true;
      ::Sleep(20);
    }
    return false;
  }

  // The outer width, with any frame, which is why the callers compare it with a boundary and not
  // with the skin's exact size.
  int WindowWidth(HWND hwnd) {
    RECT rect = {};
    ::GetWindowRect(hwnd, &rect);
    return rect.right - rect.left;
  }

  // Opens the login window with |arguments|, tells its skins and closes it.
  Skins LoginSkins(const std::wstring& arguments) {
    // A fatal failure inside Launch ends only Launch; the missing window is then reported below.
    Launch(arguments);
    HWND login = WaitForWindow(L"LoginForm");
    EXPECT_NE(nullptr, login);
    if (!login)
      return kNoWindow;
    Skins skins = WindowWidth(login) < kSkinWidthBoundary ? kChineseSkins : kEnglishSkins;
    ::PostMessageW(login, WM_CLOSE, 0, 0);
    // Closing the login window ends the program.
    EXPECT_TRUE(WaitUntilAllEnded());
    return skins;
  }

  TempFolder temp_;
  // Ends with a backslash, as file names are appended to it directly.
  std::wstring folder_;
  HANDLE job_ = nullptr;
};

TEST_F(VelmoraProcessTest, TheEnglishSwitchLoadsTheEnglishSkins) {
  EXPECT_EQ(kEnglishSkins, LoginSkins(L"/QIRA_LANG enus"));
}

// The result expected here does not depend on the user's language, unlike the one without a
// switch.
TEST_F(VelmoraProcessTest, TheSwitchIsCaseSensitive) {
  EXPECT_EQ(kChineseSkins, LoginSkins(L"/QIRA_LANG ENUS"));
}

TEST_F(VelmoraProcessTest, WithoutSwitchTheSkinsFollowTheUsersLanguage) {
  // The language default is applied before the skins are chosen.
  Skins expected = ::GetUserDefaultLangID() == 2052 ? kChineseSkins : kEnglishSkins;
  EXPECT_EQ(expected, LoginSkins(L""));
}

TEST_F(VelmoraProcessTest, AfterACrashTheCrashPromptComesBeforeTheLoginWindow) {
  // The blank in the path is written as %20, so the switch's value contains no space.
  Launch(L"/AppCrash C:\\users\\John%20Doe\\20260102_030405.dmp");
  HWND prompt = WaitForWindow(L"MsgBox");
  ASSERT_NE(nullptr, prompt);
  // Looked up once, without waiting, while the prompt is still open: the login window must not be
  // there yet.
  EXPECT_EQ(nullptr, FindJobWindow(L"LoginForm"));
  // Cancelled: the login window follows.
  ::PostMessageW(prompt, WM_CLOSE, 0, 0);
  HWND login = WaitForWindow(L"LoginForm");
  ASSERT_NE(nullptr, login);
  ::PostMessageW(login, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntilAllEnded());
  // One process in total: the login window came from the program that showed the prompt, not from
  // a new one.
  EXPECT_EQ(1u, Accounting().TotalProcesses);
}

TEST_F(VelmoraProcessTest, TheRestartSwitchRelaunchesOnceWithoutItself) {
  Launch(L"/Restart true /Account ann /ExitWhy 2");
  HWND login = WaitForWindow(L"LoginForm");
  ASSERT_NE(nullptr, login);
  ::PostMessageW(login, WM_CLOSE, 0, 0);
  // The relaunched program shows its login window; closing it ends all.
  HWND relaunched = nullptr;
  // The first login window may still be closing and be found again, so the search repeats until a
  // different handle turns up.
  for (int round = 0; round < 3000 && !relaunched; ++round) {
    HWND found = WaitForWindow(L"LoginForm");
    if (found && found != login)
      relaunched = found;
    else
      ::Sleep(20);
  }
  ASSERT_NE(nullptr, relaunched);
  ::PostMessageW(relaunched, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntilAllEnded());
  // The first program and its one successor. A successor that still had the restart switch would
  // start a third.
  EXPECT_EQ(2u, Accounting().TotalProcesses);
}

}  // namespace
}  // namespace app_test
