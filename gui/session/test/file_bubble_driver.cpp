/*
 * Drives a file bubble by sending mouse messages to the chat window and watches the download that
 * follows. Clicks and reads of the bubble run on the UI thread, while the save dialog and the
 * waiting are handled from the calling thread. A click first scrolls the list, then finds the
 * control by name and turns its layout position into a client point. The last function chains two
 * downloads, and the second relies on the path chosen in the first.
 */
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include "gui/session/test/file_bubble_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/session/control/bubbles/bubble_file.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/test/session_test_support.h"
#include "module/service/lang_text.h"
#include "ui/box/list_box.h"

namespace vel_comp {
namespace session_test {

using app_test::RunOnUiThread;

// The control's middle in the window's client area, the list scrolled so
// that the newest row is in view.
POINT MiddleOf(SessionBox* box, ui::Control* control) {
  // The control's rectangle does not include the list's scrolling, so the offset is taken off: a
  // top of 900 and a bottom of 940 with the list scrolled by 700 give y = 920 - 700 = 220.
  const RECT rc = control->GetPos();
  const SIZE scroll = box->msg_list()->GetScrollPos();
  return POINT{(rc.left + rc.right) / 2 - scroll.cx, (rc.top + rc.bottom) / 2 - scroll.cy};
}

void ShowNewest(SessionBox* box) {
  ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
  Form()->SetArrange(true);
  ::RedrawWindow(Form()->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Comes after the forced redraw, so that the scroll works on the new layout rather than on the
  // one before the newest row.
  box->msg_list()->ScrollToBottom();
  ::SendMessageW(Form()->GetHWND(), WM_PAINT, 0, 0);
}

namespace {

void LeftClick(HWND hwnd, POINT at) {
  const LPARAM point = MAKELPARAM(at.x, at.y);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
  // The press may already have closed the window, so the release is sent only if it still exists.
  if (::IsWindow(hwnd)) ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
}

}  // namespace

void ClickInBubble(SessionBox* box, MsgBubbleItem* bubble, const wchar_t* name) {
  ShowNewest(box);
  ui::Control* control = FindSubControlByName(bubble, name);
  // A failed assertion leaves only this function: the caller runs on without a click having been
  // made.
  ASSERT_NE(control, nullptr) << vbase::UTF16ToUTF8(name);
  ASSERT_TRUE(control->IsVisible()) << vbase::UTF16ToUTF8(name);
  LeftClick(Form()->GetHWND(), MiddleOf(box, control));
}

DownloadSeen DownloadFile(const std::string& session_id, MsgBubbleFile* bubble, const FileDownload& download) {
  DownloadSeen seen;
  DWORD ui_thread = 0;
  RunOnUiThread([&] {
    ui_thread = ::GetCurrentThreadId();
    ClickInBubble(Box(session_id), bubble, download.button);
  });
  if (!download.save_to.empty()) {
    seen.saved_through_dialog = capture_test::SaveThroughFileDialog(ui_thread, download.save_to, &seen.proposed_name);
    if (!seen.saved_through_dialog) return seen;
  }
  // Looked at between any two tasks of the UI thread (no pause).
  bool started = false;
  bool cancel = download.cancel_halfway;
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  while (!seen.ended && ::GetTickCount64() < deadline) {
    RunOnUiThread([&] {
      if (!bubble->is_downloading()) {
        // Not downloading means ended only once a look has seen it running; before that the loop
        // keeps waiting, up to the 60 second deadline.
        seen.ended = started;
        return;
      }
      started = true;
      seen.percents.insert(bubble->progress_percent());
      // Halfway means the first look with progress above zero: looks of 0, 0 and 5 cancel at 5.
      // The flag is cleared first, so the click is made once.
      if (cancel && bubble->progress_percent() > 0) {
        cancel = false;
        if (download.screenshot) app_test::SaveScreenshot(Form(), download.screenshot);
        ClickInBubble(Box(session_id), bubble, L"file_cancel");
      }
    });
  }
  return seen;
}

void SaveCancelThenDownloadAgain(const std::string& session_id, MsgBubbleFile* bubble, const std::wstring& target,
                                 const std::wstring& proposed_name, const wchar_t* screenshot) {
  FileDownload save_as;
  save_as.save_to = target;
  save_as.cancel_halfway = true;
  save_as.screenshot = screenshot;
  const DownloadSeen cancelled = DownloadFile(session_id, bubble, save_as);
  ASSERT_TRUE(cancelled.saved_through_dialog);
  EXPECT_EQ(cancelled.proposed_name, proposed_name);
  ASSERT_TRUE(cancelled.ended) << "the download ended";
  RunOnUiThread([&] {
    EXPECT_EQ(LabelOf(bubble, L"http_status"), LangText(L"STRID_SESSION_FILESTATUS_DOWNLOAD_CANCELLED"));
    EXPECT_TRUE(FindSubControlByName(bubble, L"file_redl")->IsVisible());
    EXPECT_TRUE(FindSubControlByName(bubble, L"file_saveas")->IsVisible());
    EXPECT_FALSE(IsExistingFile(target));
  });

  FileDownload again;
  // With save_to left empty no dialog is awaited; the path check at the end shows that the first
  // target was kept.
  again.button = L"file_redl";
  const DownloadSeen resumed = DownloadFile(session_id, bubble, again);
  ASSERT_TRUE(resumed.ended) << "the download ended";
  // Twenty steps of 256 KB; a busy machine may run several reports between
  // two looks, so only a moving bar is asked for, not every step.
  std::set<int> seen = cancelled.percents;
  seen.insert(resumed.percents.begin(), resumed.percents.end());
  // Counts distinct values of both runs together, without 0 and 100: {0, 5} and {0, 40, 100} leave
  // 5 and 40, which is just enough.
  EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }), 2) << "progress was shown";
  RunOnUiThread([&] {
    EXPECT_EQ(LabelOf(bubble, L"http_status"), LangText(L"STRID_SESSION_FILESTATUS_DOWNLOADED"));
    EXPECT_EQ(bubble->GetFilePath(), target);
  });
}

}  // namespace session_test
}  // namespace vel_comp
