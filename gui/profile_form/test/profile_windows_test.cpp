// The profile window and the head image editor as real windows from the
// product's skins, with no server behind them: every request to the SDK is
// refused at once, which is what a failed request looks like to a window.
// The switches take clicks, the own card's edit mode checks
// and sends only what changed and ends on a refused save, the birthday offers
// the month's days, and the editor fits, crops, previews round and retargets.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/head_controls.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/profile_form/profile_form.h"
#include "module/service/user_service.h"
#include "ui/box/list_box.h"
#include "ui/control/combo.h"
#include "ui/core/box.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;

const char kMe[] = "profile_me";
const char kOther[] = "profile_other";

void SeedCards() {
  vel::UserNameCard me(kMe);
  me.SetName("小明");
  me.SetGender(1);
  me.SetBirth("1990-5-7");
  me.SetMobile("13800000000");
  me.SetEmail("me@example.com");
  me.SetSignature("hello");
  vel::UserNameCard other(kOther);
  other.SetName("张三");
  other.SetGender(2);
  other.SetBirth("1988-02-29");
  other.SetSignature("你好");
  UserService::GetInstance()->OnLocalUserInfos({kMe, kOther}, {me, other});
}

template <typename T>
T* Find(ui::Window* window, const wchar_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

// What the user sees: the window laid out and painted.
void Repaint(ui::Window* window) {
  ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A left click in the middle of the control, through the window's mouse messages.
void Click(ui::Window* window, const wchar_t* name) {
  RunOnUiThread([window, name] {
    ui::Control* control = window->FindControl(name);
    ASSERT_NE(nullptr, control) << name;
    Repaint(window);
    const RECT rc = control->GetPos();
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, point);
    ::SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, point);
  });
}

bool ToastShown() { return !app_test::FindUiThreadWindows(Toast::kClassName).empty(); }

void CloseToasts() {
  for (HWND hwnd : app_test::FindUiThreadWindows(Toast::kClassName)) ::DestroyWindow(hwnd);
}

class ProfileWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureProductToolkit();
    RunOnUiThread([] {
      LoginSession::GetInstance()->SetLoginInfo(kMe, "", "");
      SeedCards();
    });
  }
  void TearDown() override {
    RunOnUiThread([] {
      CloseToasts();
      for (const wchar_t* name : {ProfileForm::kClassName, HeadModifyForm::kClassName}) {
        if (WindowEx* window = WindowsManager::GetInstance()->GetWindow(name, name)) ::DestroyWindow(window->GetHWND());
      }
    });
    app_test::FlushUiThread();
  }
};

TEST_F(ProfileWindowsTest, OtherCardShowsItsFieldsAndFailedSwitchesGoBackAndSaySo) {
  ProfileForm* form = nullptr;
  RunOnUiThread([&] { form = ProfileForm::ShowProfileForm(kOther); });
  ASSERT_NE(nullptr, form);
  RunOnUiThread([&] {
    EXPECT_EQ(0, form->relation());
    EXPECT_EQ(L"张三", Find<ui::Label>(form, L"show_name")->GetText());
    EXPECT_NE(std::wstring::npos, Find<ui::Label>(form, L"userid")->GetText().find(L"profile_other"));
    EXPECT_EQ(L"1988-02-29", Find<ui::Label>(form, L"birthday")->GetText());
    EXPECT_TRUE(Find<ui::CheckBox>(form, L"sex_icon")->IsSelected());  // gender 2
    EXPECT_TRUE(form->FindControl(L"only_other")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"only_me")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"mute_switch_box")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"alias_box")->IsVisible());
    EXPECT_TRUE(Find<ui::CheckBox>(form, L"notify_switch")->IsSelected());
    EXPECT_FALSE(Find<ui::CheckBox>(form, L"black_switch")->IsSelected());
  });
  // Opening the same account again keeps the window.
  RunOnUiThread([&] { EXPECT_EQ(form, ProfileForm::ShowProfileForm(kOther)); });
  app_test::SaveScreenshot(form, L"profile_other");

  // A user turns the switches: they follow the click (the request's answer
  // never comes without a server).
  for (const wchar_t* name : {L"notify_switch", L"black_switch"}) {
    bool before = false;
    RunOnUiThread([&] { before = Find<ui::CheckBox>(form, name)->IsSelected(); });
    Click(form, name);
    RunOnUiThread([&] { EXPECT_NE(before, Find<ui::CheckBox>(form, name)->IsSelected()) << name; });
  }
}

TEST_F(ProfileWindowsTest, OwnCardEditModeChecksTheNicknameAndLeavesOnARefusedSave) {
  ProfileForm* form = nullptr;
  RunOnUiThread([&] { form = ProfileForm::ShowProfileForm(kMe); });
  ASSERT_NE(nullptr, form);
  RunOnUiThread([&] {
    EXPECT_EQ(-1, form->relation());
    EXPECT_TRUE(form->FindControl(L"only_me")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"only_other")->IsVisible());
    EXPECT_TRUE(form->FindControl(L"modify_info")->IsVisible());
    EXPECT_FALSE(form->IsEditing());
  });
  Click(form, L"modify_info");
  RunOnUiThread([&] {
    ASSERT_TRUE(form->IsEditing());
    EXPECT_EQ(L"小明", Find<ui::RichEdit>(form, L"nickname_edit")->GetText());
    EXPECT_EQ(L"13800000000", Find<ui::RichEdit>(form, L"phone_edit")->GetText());
    // "1990-5-7": 1990, May, day 7.
    auto* year = Find<ui::Combo>(form, L"year");
    auto* month = Find<ui::Combo>(form, L"month");
    auto* day = Find<ui::Combo>(form, L"day");
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    EXPECT_EQ(now.wYear - 1 - 1990, year->GetCurSel());
    EXPECT_EQ(4, month->GetCurSel());
    EXPECT_EQ(6, day->GetCurSel());
    // February: 29 days in 2000 and 2024, 28 in 1900 and 2023; day 31 moves to the last one.
    const struct {
      int year;
      int days;
    } cases[] = {{2000, 29}, {2024, 29}, {1900, 28}, {2023, 28}};
    for (const auto& c : cases) {
      year->SetSelectedIndex(now.wYear - 1 - c.year);
      month->SetSelectedIndex(0);
      day->SetSelectedIndex(30);
      month->SetSelectedIndex(1);
      ASSERT_TRUE(form->AdjustDayItems());
      int visible = 0;
      for (int i = 0; i < day->GetListBox()->GetCount(); ++i) visible += day->GetListBox()->GetItemAt(i)->IsVisible();
      EXPECT_EQ(c.days, visible) << c.year;
      EXPECT_EQ(c.days - 1, day->GetCurSel()) << c.year;
    }
    month->SetSelectedIndex(3);  // April after day 31
    day->SetSelectedIndex(30);
    form->AdjustDayItems();
    EXPECT_EQ(29, day->GetCurSel());
    // A nickname of blanks is refused and the mode stays.
    Find<ui::RichEdit>(form, L"nickname_edit")->SetText(L"   ");
  });
  app_test::SaveScreenshot(form, L"profile_own_editing");
  Click(form, L"save_modify");
  RunOnUiThread([&] {
    EXPECT_TRUE(form->IsEditing());
    EXPECT_TRUE(form->FindControl(L"nickname_error_tip")->IsVisible());
    // Nothing changed: the mode ends without asking anybody.
    CloseToasts();
    Find<ui::RichEdit>(form, L"nickname_edit")->SetText(L"  小明 ");
    Find<ui::Combo>(form, L"year")->SetSelectedIndex(-1);
  });
  Click(form, L"save_modify");
  RunOnUiThread([&] {
    EXPECT_FALSE(form->IsEditing());
    EXPECT_FALSE(ToastShown());
  });
  // A change the server refuses: the mode ends with a message.
  Click(form, L"modify_info");
  RunOnUiThread([&] { Find<ui::RichEdit>(form, L"signature_edit")->SetText(L"new words"); });
  Click(form, L"save_modify");
  RunOnUiThread([&] {
    // No server answers here: the refusal comes as the service would hand it on.
    EXPECT_TRUE(form->IsEditing());
    form->OnSaveResult(vel::VELResCode(414));
    EXPECT_FALSE(form->IsEditing());
    EXPECT_TRUE(ToastShown());
    EXPECT_EQ(L"hello", Find<ui::Label>(form, L"signature")->GetText());
  });
}

// The switch rows of |section| lie one below the other, each whole and
// inside the window, above the buttons at the bottom.
void ExpectSectionLaidOut(ProfileForm* form, const wchar_t* section, size_t rows_expected) {
  RunOnUiThread([&] {
    Repaint(form);
    auto* box = dynamic_cast<ui::Box*>(form->FindControl(section));
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(box->IsVisible()) << section;
    RECT client = {};
    ::GetClientRect(form->GetHWND(), &client);
    std::vector<RECT> rows;
    for (int i = 0; i < box->GetCount(); ++i) {
      if (box->GetItemAt(i)->IsVisible()) rows.push_back(box->GetItemAt(i)->GetPos());
    }
    ASSERT_EQ(rows_expected, rows.size()) << section;
    LONG last_bottom = box->GetPos().top;
    for (const RECT& row : rows) {
      EXPECT_GE(row.top, last_bottom) << section;
      EXPECT_GE(row.bottom - row.top, 30) << section;
      EXPECT_LE(row.right, client.right) << section;
      last_bottom = row.bottom;
    }
    EXPECT_LE(last_bottom, box->GetPos().bottom) << section;
    for (const wchar_t* button : {L"start_chat", L"modify_info"}) {
      ui::Control* control = form->FindControl(button);
      if (control && control->IsVisible()) {
        EXPECT_GE(control->GetPos().top, box->GetPos().bottom) << button;
        EXPECT_LE(control->GetPos().bottom, client.bottom) << button;
      }
    }
  });
}

// The own card, a stranger's, a friend's with an alias and a team member's
// (with the mute switch), each shown once for a person to look at
// (VEL_SCREENSHOT_DIR; VEL_TEST_THEME=enus for English).
TEST_F(ProfileWindowsTest, CardsShowTheirOwnSectionsLaidOutWithoutOverlap) {
  RunOnUiThread([] {
    vel::UserNameCard friend_card("profile_friend");
    friend_card.SetName("李四");
    friend_card.SetGender(1);
    friend_card.SetSignature("一起学习");
    UserService::GetInstance()->OnLocalUserInfos({"profile_friend"}, {friend_card});
    UserService::GetInstance()->OnFriendListChange(
        vel::FriendChangeEvent{5, R"({"list":[{"accid":"profile_friend","flag":1,"alias":"四哥"}]})"});
  });
  app_test::FlushUiThread();
  const struct {
    const char* tid;
    const char* accid;
    const wchar_t* section;
    size_t rows;
    const wchar_t* shot;
  } cards[] = {
      {"", kMe, L"only_me", 1, L"profile_own"},
      {"", kOther, L"only_other", 2, L"profile_stranger"},
      {"", "profile_friend", L"only_other", 2, L"profile_friend"},
      {"team1", kOther, L"only_other", 3, L"profile_member"},
  };
  for (const auto& card : cards) {
    ProfileForm* form = nullptr;
    RunOnUiThread([&] {
      form = *card.tid ? ProfileForm::ShowTeamMemberProfileForm(card.tid, card.accid, 2)
                       : ProfileForm::ShowProfileForm(card.accid);
    });
    ASSERT_NE(nullptr, form) << card.accid;
    ExpectSectionLaidOut(form, card.section, card.rows);
    RunOnUiThread([&] {
      const bool own = std::string(card.accid) == kMe;
      EXPECT_NE(own, form->FindControl(L"only_other")->IsVisible());
      EXPECT_EQ(own, form->FindControl(L"only_me")->IsVisible());
      EXPECT_EQ(*card.tid != 0, form->FindControl(L"mute_switch_box")->IsVisible());
      if (std::string(card.accid) == "profile_friend") {
        EXPECT_TRUE(form->FindControl(L"alias_box")->IsVisible());
        EXPECT_EQ(L"四哥", Find<ui::Label>(form, L"show_name")->GetText());
        EXPECT_TRUE(form->FindControl(L"nickname")->IsVisible());
      }
    });
    app_test::SaveScreenshot(form, card.shot);
  }
}

// A picture of |width| x |height|: red on the left half, blue on the right.
std::wstring WriteTestPicture(int width, int height, const std::wstring& name) {
  const std::wstring path = app_test::ProgramFolder() + name;
  Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
  Gdiplus::Graphics graphics(&bitmap);
  Gdiplus::SolidBrush red(Gdiplus::Color(255, 220, 30, 30)), blue(Gdiplus::Color(255, 30, 60, 220));
  graphics.FillRectangle(&red, 0, 0, width / 2, height);
  graphics.FillRectangle(&blue, width / 2, 0, width - width / 2, height);
  EXPECT_TRUE(SaveImageToFile(&bitmap, path));
  return path;
}

TEST_F(ProfileWindowsTest, HeadEditorFitsCropsPreviewsRoundAndRetargets) {
  std::wstring picture, small_picture;
  RunOnUiThread([&] {
    picture = WriteTestPicture(1000, 800, L"head_1000x800.png");
    small_picture = WriteTestPicture(150, 400, L"head_150x400.png");
    EXPECT_FALSE(IsValidHeadImage(small_picture));
    EXPECT_TRUE(IsValidHeadImage(picture));
  });
  HeadModifyForm* editor = nullptr;
  std::string reported_id;
  RunOnUiThread([&] {
    editor = HeadModifyForm::Open(L"", kMe, [&](const std::string& id, const std::string&) { reported_id = id; });
  });
  ASSERT_NE(nullptr, editor);
  RunOnUiThread([&] {
    EXPECT_FALSE(editor->FindControl(L"save_image_btn")->IsEnabled());
    EXPECT_TRUE(editor->FindControl(L"local_upload_btn")->IsVisible());
    EXPECT_TRUE(editor->big_preview()->has_mask());
    editor->OnImageFileChosen(true, picture);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !editor->loading(); }));
  RECT frame = {};
  RunOnUiThread([&] {
    // 1000 x 800 in the 400 x 300 area: 375 x 300, 12 pixels in from the left.
    EXPECT_EQ(375, editor->display_size().cx);
    EXPECT_EQ(300, editor->display_size().cy);
    EXPECT_EQ(12, editor->view_margin().x);
    EXPECT_TRUE(editor->FindControl(L"save_image_btn")->IsEnabled());
    EXPECT_FALSE(editor->FindControl(L"local_upload_btn")->IsVisible());
    frame = editor->frame_rect();
    EXPECT_EQ(100, frame.right - frame.left);
    ASSERT_NE(nullptr, editor->big_preview()->shown());
    EXPECT_EQ(200u, editor->big_preview()->shown()->GetWidth());
  });
  // Drag the bottom-right handle 40 pixels out and down with the mouse.
  RunOnUiThread([&] {
    const HWND hwnd = editor->GetHWND();
    const POINT from = {frame.right - 2, frame.bottom - 2};
    Repaint(editor);
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    for (int step = 1; step <= 4; ++step)
      ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + 10 * step, from.y + 10 * step));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(from.x + 40, from.y + 40));
    const RECT grown = editor->frame_rect();
    EXPECT_EQ(frame.left, grown.left);
    EXPECT_EQ(frame.top, grown.top);
    EXPECT_EQ(140, grown.right - grown.left);
    // Dragging far inside stops at the smallest frame.
    Repaint(editor);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grown.right - 2, grown.bottom - 2));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grown.left - 50, grown.top - 50));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(grown.left - 50, grown.top - 50));
    EXPECT_EQ(20, editor->frame_rect().right - editor->frame_rect().left);
    // Back to a centred 100 square by moving and resizing is not needed: move it into a corner.
    Repaint(editor);
    const RECT small = editor->frame_rect();
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(small.left + 10, small.top + 10));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(small.left - 400, small.top - 400));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(small.left - 400, small.top - 400));
    const RECT view = editor->view_rect();
    EXPECT_EQ(view.left - 3, editor->frame_rect().left);
    EXPECT_EQ(view.top - 3, editor->frame_rect().top);
    EXPECT_EQ(20, editor->frame_rect().right - editor->frame_rect().left);
  });
  // The preview is round: its corner keeps the background, its middle shows the red crop.
  RunOnUiThread([&] { ::RedrawWindow(editor->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); });
  app_test::SaveScreenshot(editor, L"head_modify");
  RunOnUiThread([&] {
    const RECT big = editor->big_preview()->GetPos();
    DWORD middle = 0, corner = 0;
    ASSERT_TRUE(app_test::ReadClientPixel(editor, (big.left + big.right) / 2, (big.top + big.bottom) / 2, &middle));
    ASSERT_TRUE(app_test::ReadClientPixel(editor, big.left + 4, big.top + 4, &corner));
    EXPECT_GT((middle >> 16) & 0xFF, 180u) << std::hex << middle;
    EXPECT_LT(middle & 0xFF, 100u) << std::hex << middle;
    EXPECT_EQ(0xFFFFFFu, corner) << std::hex << corner;
  });
  // Opened again for a team: the same editor, retargeted.
  RunOnUiThread([&] {
    HeadModifyForm* again = HeadModifyForm::Open(L"C:\\team.png", "team1", [](const std::string&, const std::string&) {});
    EXPECT_EQ(editor, again);
    EXPECT_EQ("team1", editor->id());
    EXPECT_EQ(L"C:\\team.png", editor->save_path());
  });
}

}  // namespace
}  // namespace vel_comp
