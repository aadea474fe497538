// What the call window's tests share: the call window of this process, a
// fixture that signs in for calls and reads and clicks that window from the
// test's thread, the synthetic camera's code strip decoded from a picture as
// the window painted it (in this process from its paint bitmap, in another
// from a capture), and screenshots into the build folder.
#ifndef GUI_VIDEO_TEST_CALL_TEST_SUPPORT_H_
#define GUI_VIDEO_TEST_CALL_TEST_SUPPORT_H_

#include "app/test/login_test_support.h"  // first: winsock2 before windows.h

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "gui/video/video_form.h"
#include "localcloud/libs/test/standin_harness.h"

namespace call_test {

// The call window of this process, or null; on the UI thread.
vel_comp::VideoForm* CallWindow();
// The text of a label of the call window; on the UI thread.
std::wstring CallLabelText(const wchar_t* name);

// A test with this process's call window: each helper runs its part on the
// UI thread.
class CallWindowTest : public ::testing::Test {
 protected:
  // Signs in as the lesson's "teacher" and hands the call callbacks to the
  // binding as start-up does; the account, empty when signing in failed.
  std::string SignInForCalls(const localcloud::testing::TestLesson& lesson);
  // Hands the call callbacks to the binding as start-up does, for a test
  // that signed in by itself; SignOut then signs out.
  void HandCallsToBinding();
  // Signs out when SignInForCalls succeeded or HandCallsToBinding ran.
  void SignOut();

  // Waits (half a minute and more) for |done|, asked on the UI thread.
  static bool WaitUi(const std::function<bool()>& done);
  static bool WaitStatus(int status);
  static std::wstring LabelText(const wchar_t* name);
  // False without a call window or such a control.
  static bool Visible(const wchar_t* name);
  static void Click(const wchar_t* name);

 private:
  bool signed_in_ = false;
};

// Whether the call window shows a control; on the UI thread.
bool CallControlVisible(const wchar_t* name);

// The save dialog that the call window's UI thread opened on a thread of
// its own, once visible (null after about half a minute).
HWND WaitForFileDialog();

// Decodes a picture of this process's call window with |overlay| (a control
// lying over the picture's strip) hidden and the window repainted;
// |mirrored| undoes the mirror of the own picture. On the UI thread.
bool DecodeCallPicture(const wchar_t* picture_name, const wchar_t* overlay, bool mirrored,
                       uint32_t* sender, uint32_t* counter);

// Decodes the strip of the frame painted centred in a captured picture
// control. The frame's size is searched around the largest 4:3 or 16:9
// size that fits; cells are read at least |edge| pixels inside the frame,
// so a border of that width lying over its edge does not matter.
bool DecodeCapturedPicture(const app_test::Pixels& picture, bool mirrored, int edge, uint32_t* sender,
                           uint32_t* counter);

// A part of the window's last painted picture (its paint bitmap), in client
// coordinates; empty when there is none or the part lies outside.
app_test::Pixels PaintedPixels(ui::Window* window, const RECT& part);

// Saves the window's last painted picture as PNG in the build folder.
void SaveScreenshot(ui::Window* window, const std::wstring& name);
// The same for pixels captured from another process.
void SaveScreenshot(const app_test::Pixels& pixels, const std::wstring& name);

}  // namespace call_test

#endif  // GUI_VIDEO_TEST_CALL_TEST_SUPPORT_H_
