// A user at a file bubble of this program's chat window: clicks its buttons
// where they show, saves through the dialog, and follows a download between
// any two tasks of the UI thread, so that every step of the progress can be
// seen and a cancel comes mid-way on any machine.
#ifndef GUI_SESSION_TEST_FILE_BUBBLE_DRIVER_H_
#define GUI_SESSION_TEST_FILE_BUBBLE_DRIVER_H_

#include <windows.h>

#include <set>
#include <string>

namespace ui {
class Control;
}  // namespace ui

namespace vel_comp {

class MsgBubbleFile;
class MsgBubbleItem;
class SessionBox;

namespace session_test {

// The control's middle in the window's client area, the list scrolled so
// that the newest row is in view. On the UI thread.
POINT MiddleOf(SessionBox* box, ui::Control* control);
// Restores the window, lays it out and scrolls the list to the newest row.
// On the UI thread.
void ShowNewest(SessionBox* box);
// A left click on the named control of |bubble|, the window restored and
// its list scrolled to the newest row. On the UI thread.
void ClickInBubble(SessionBox* box, MsgBubbleItem* bubble, const wchar_t* name);

// One download of a received file, started from one of its buttons.
struct FileDownload {
  const wchar_t* button = L"file_saveas";
  // Typed into the save dialog that the button opens; empty when the
  // button opens none.
  std::wstring save_to;
  bool cancel_halfway = false;
  // Taken just before the cancel, when given.
  const wchar_t* screenshot = nullptr;
};

// What the user saw of it.
struct DownloadSeen {
  bool saved_through_dialog = false;
  std::wstring proposed_name;  // the dialog's default name
  std::set<int> percents;      // progress shown while it ran
  bool ended = false;          // it started and was over within a minute
};

// Runs |download| on the bubble of the chat |session_id|. From the test's
// thread.
DownloadSeen DownloadFile(const std::string& session_id, MsgBubbleFile* bubble, const FileDownload& download);

// Saves the received file to |target| through the save dialog, which
// proposes |proposed_name|, cancels halfway, then downloads it again to the
// same place; checks what the bubble shows on the way and that progress
// moved. Reports failures to the running test. From the test's thread.
void SaveCancelThenDownloadAgain(const std::string& session_id, MsgBubbleFile* bubble, const std::wstring& target,
                                 const std::wstring& proposed_name, const wchar_t* screenshot = nullptr);

}  // namespace session_test
}  // namespace vel_comp

#endif  // GUI_SESSION_TEST_FILE_BUBBLE_DRIVER_H_
