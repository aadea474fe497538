// Session windows as tabs, drag sources and drop targets, with their
// taskbar pictures, against the local service with copies of the stand-in
// library as the other users: three chats in one window show three tabs
// whose badges count what arrives in the background and clear when
// selected; a tab dragged more than 5 pixels and dropped on the desktop
// opens a new window at the cursor less (100, 20), and a box dropped on
// another window moves there; the window's drop target is its own COM
// object; thumbnails fit their request and previews show the window's
// pixels. The rows of a main window's session list: "99+", the other
// devices and signing one of them out on the service; a friend request
// whose answer failed stays open. The fitting and badge rules need no
// service.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/login/login_flow.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/main/multispot_form.h"
#include "gui/main/session_item.h"
#include "gui/main/session_list.h"
#include "gui/main/team_event_form.h"
#include "gui/session/merge_item.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/taskbar/taskbar_manager.h"
#include "gui/session/taskbar/taskbar_tab_item.h"
#include "gui/session/test/session_test_support.h"
#include "gui/team_info/team_request_answer.h"
#include "localcloud/libs/test/talk_peer.h"
#include "module/service/session_list_manager.h"
#include "sdk/client.h"
#include "sdk/sysmsg_records.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/control/label.h"
#include "ui/core/window.h"
#include "ui/test/guarded_heap.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using localcloud::testing::Service;
using session_test::Box;
using Peer = localcloud::testing::TalkPeer;

// ---- Rules that need no service -------------------------------------------

TEST(SessionTabsRulesTest, PicturesFitTheirRequestKeepingProportions) {
  const struct {
    int max_w, max_h, w, h;
    LONG fit_w, fit_h, x;
  } cases[] = {
      {200, 120, 600, 400, 180, 120, 10},  // wider request than box: height rules
      {200, 120, 400, 600, 80, 120, 60},
      {200, 120, 1000, 100, 200, 20, 0},   // very wide box: width rules
      {200, 120, 200, 120, 200, 120, 0},   // same proportions
      {300, 300, 550, 600, 275, 300, 12},  // the drag picture of a box
      {300, 300, 600, 300, 300, 150, 0},
      {200, 120, 0, 100, 0, 0, 0},         // nothing to fit
  };
  for (const auto& c : cases) {
    const SIZE fit = FitPictureSize(c.max_w, c.max_h, c.w, c.h);
    EXPECT_EQ(c.fit_w, fit.cx) << c.w << "x" << c.h;
    EXPECT_EQ(c.fit_h, fit.cy) << c.w << "x" << c.h;
    if (fit.cx > 0) {
      EXPECT_EQ(c.x, (c.max_w - fit.cx) / 2) << c.w << "x" << c.h;
    }
  }
}

TEST(SessionTabsRulesTest, BadgeTextHidesZeroAndCapsAtNinetyNine) {
  const struct {
    int count;
    const wchar_t* text;
  } cases[] = {{-1, L""}, {0, L""}, {1, L"1"}, {99, L"99"}, {100, L"99+"}, {1000, L"99+"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, MergeItem::UnreadText(c.count)) << c.count;
}

TEST(SessionTabsRulesTest, AnsweredTeamRequestsMapToStatuses) {
  const struct {
    int notification_id, code, status;
  } cases[] = {
      {5, 200, 1}, {5, 809, 1}, {5, 404, 5},        // join application passed; 809: already in
      {9, 200, 1}, {9, 809, 5},                     // invitation accepted
      {2002, 200, 2}, {2002, 500, 5}, {2003, 200, 2}, {2003, 809, 5},
      {1, 200, 0},                                  // not an answer
  };
  for (const auto& c : cases) {
    vel::TeamEvent event;
    event.notification_id = c.notification_id;
    event.res_code = static_cast<vel::VELResCode>(c.code);
    EXPECT_EQ(c.status, AnsweredRequestStatus(event)) << c.notification_id << " " << c.code;
  }
}

// ---- Against the local service ---------------------------------------------

std::vector<SessionForm*> Forms() {
  std::vector<SessionForm*> forms;
  for (HWND hwnd : app_test::FindUiThreadWindows(SessionForm::kClassName)) {
    if (auto* form = dynamic_cast<SessionForm*>(app_test::ToolkitWindow(hwnd))) forms.push_back(form);
  }
  return forms;
}

MergeItem* Tab(SessionForm* form, const std::string& id) { return form->FindMergeItem(vbase::UTF8ToUTF16(id)); }

// What a tab's badge shows: its text, or "" when hidden.
std::wstring BadgeOf(SessionForm* form, const std::string& id) {
  MergeItem* tab = Tab(form, id);
  auto* badge = tab ? dynamic_cast<ui::Label*>(form->FindSubControl(tab, L"merge_item_unread")) : nullptr;
  return badge && badge->IsVisible() ? badge->GetText() : L"";
}

POINT CentreOf(ui::Control* control) {
  const RECT rc = control->GetPos(true);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// A click in the middle of |control|, once its window is laid out.
void Click(ui::Window* window, ui::Control* control) {
  ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const POINT pt = CentreOf(control);
  ::SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  ::SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

void SetLeftButtonState(bool down) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_LBUTTON] = down ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

// The pixel (x, y) of one of the taskbar's pictures (top-down DIB sections).
DWORD DibPixel(HBITMAP bitmap, int x, int y) {
  DIBSECTION dib = {};
  if (!::GetObjectW(bitmap, sizeof(dib), &dib) || !dib.dsBm.bmBits) return 0;
  return static_cast<const DWORD*>(dib.dsBm.bmBits)[static_cast<size_t>(y) * dib.dsBm.bmWidth + x];
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  ::GetObjectW(bitmap, sizeof(info), &info);
  return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

class SessionTabsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("sesstabs");
    RunOnUiThread([] { ::OleInitialize(nullptr); });
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
    RunOnUiThread([] {
      // As start-up registers them: other devices of the account and the
      // result of signing one out reach the session list.
      vel::Client::RegMultispotLoginNotifyCb(&OnMultispotLoginCallback);
      vel::Client::RegKickoutOtherClientCb(&OnKickoutOtherClientCallback);
    });
  }

  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
  }

  void TearDown() override {
    SetLeftButtonState(false);
    session_test::CloseSessionWindows();
  }

  // Opens the three students' chats in one window, restored and in front.
  static SessionForm* OpenThreeChats() {
    SessionForm* form = nullptr;
    RunOnUiThread([&] {
      for (const char* id : {"sesstabs_s1", "sesstabs_s2", "sesstabs_s3"})
        SessionManager::GetInstance()->OpenSessionBox(0, false, id);
      form = session_test::Form();
      if (!form) return;
      ::ShowWindow(form->GetHWND(), SW_RESTORE);
      ::SetForegroundWindow(form->GetHWND());
    });
    app_test::FlushUiThread();
    return form;
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson SessionTabsTest::lesson_;
std::string SessionTabsTest::me_;

TEST_F(SessionTabsTest, ThreeTabsShowNamesPhotosAndBadgesThatClearWhenSelected) {
  Peer peer("sesstabs_p1");
  ASSERT_TRUE(peer.Start("sesstabs_s1", lesson_.id));
  SessionForm* form = OpenThreeChats();
  ASSERT_NE(form, nullptr);
  RunOnUiThread([&] {
    ASSERT_EQ(3, form->GetBoxCount());
    EXPECT_TRUE(form->merge_list()->IsVisible());
    EXPECT_EQ(Box("sesstabs_s3"), form->active_box());
    for (const char* id : {"sesstabs_s1", "sesstabs_s2", "sesstabs_s3"}) {
      MergeItem* tab = Tab(form, id);
      ASSERT_NE(tab, nullptr) << id;
      EXPECT_FALSE(tab->GetTitle().empty()) << id;
      EXPECT_EQ(tab->GetTitle(), tab->GetToolTipText()) << id;
      ui::Control* icon = form->FindSubControl(tab, L"merge_item_icon");
      ASSERT_NE(icon, nullptr);
      EXPECT_FALSE(icon->GetBkImage().empty()) << id;
      EXPECT_EQ(L"", BadgeOf(form, id)) << "0 hides the badge";
    }
  });

  // Two messages for the chat in the background count on its tab.
  peer.SendText(0, me_, "第一条");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return BadgeOf(form, "sesstabs_s1") == L"1"; }));
  peer.SendText(0, me_, "第二条");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return BadgeOf(form, "sesstabs_s1") == L"2"; }));
  RunOnUiThread([&] {
    EXPECT_EQ(L"", BadgeOf(form, "sesstabs_s3"));
    // The same badge for many: 99, then "99+".
    Tab(form, "sesstabs_s2")->SetUnread(99);
    EXPECT_EQ(L"99", BadgeOf(form, "sesstabs_s2"));
    Tab(form, "sesstabs_s2")->SetUnread(100);
    EXPECT_EQ(L"99+", BadgeOf(form, "sesstabs_s2"));
    form->Invalidate(RECT{0, 0, 2000, 2000});
  });
  app_test::FlushUiThread();
  RunOnUiThread([&] { app_test::SaveScreenshot(form, L"session_tabs"); });

  // Hovering a tab shows its close button in the badge's place.
  RunOnUiThread([&] {
    MergeItem* tab = Tab(form, "sesstabs_s1");
    const POINT centre = CentreOf(tab);
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_TRUE(form->FindSubControl(tab, L"merge_item_close")->IsVisible());
    EXPECT_EQ(L"", BadgeOf(form, "sesstabs_s1"));
    // Leaving restores the badge, unread messages remaining.
    const POINT away = CentreOf(Box("sesstabs_s3"));
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
    EXPECT_FALSE(form->FindSubControl(tab, L"merge_item_close")->IsVisible());
    EXPECT_EQ(L"2", BadgeOf(form, "sesstabs_s1"));
    // A click selects the tab: its box shows and the badge clears.
    Click(form, tab);
    EXPECT_EQ(Box("sesstabs_s1"), form->active_box());
    EXPECT_EQ(L"", BadgeOf(form, "sesstabs_s1"));
    EXPECT_EQ(0, Tab(form, "sesstabs_s1")->unread());
  });
}

// Releases the left button at |drop| from inside the drag loop that a
// press in |source| starts: the loop holds the mouse through a window of
// its own, and runs the thread's timers. The cursor goes there with
// SetCursorPos, which moves the X server's pointer too: input injected
// with SendInput moves only Wine's cursor, and the next pointer event of
// the X server (a window mapped or moved under the pointer) puts it back
// where the X pointer still is.
struct DragRelease {
  HWND source = nullptr;
  POINT drop = {};
  UINT_PTR timer = 0;
};
DragRelease g_release;

void CALLBACK ReleaseWhenTheDragLoopHolds(HWND, UINT, UINT_PTR, DWORD) {
  const HWND capture = ::GetCapture();
  if (!capture || capture == g_release.source) return;
  ::KillTimer(nullptr, g_release.timer);
  ::SetCursorPos(g_release.drop.x, g_release.drop.y);
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &input, sizeof(INPUT));
}

void ReleaseInTheDragLoop(HWND source, POINT drop) {
  g_release.source = source;
  g_release.drop = drop;
  g_release.timer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &ReleaseWhenTheDragLoopHolds);
}

TEST_F(SessionTabsTest, TabDraggedToTheDesktopOpensANewWindowAtTheCursor) {
  SessionForm* form = OpenThreeChats();
  ASSERT_NE(form, nullptr);
  POINT press = {}, drop = {};
  RunOnUiThread([&] {
    // The gesture: a press on the active tab, then moves with the button down.
    press = CentreOf(Tab(form, "sesstabs_s3"));
    ::SendMessageW(form->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    SetLeftButtonState(true);
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 5, press.y + 5));
    EXPECT_FALSE(form->drag_started()) << "5 pixels are no drag";
    RECT rc = {};
    ::GetWindowRect(form->GetHWND(), &rc);
    drop = POINT{rc.right + 150, rc.top + 200};
  });
  // The drag loop starts after the handler: the button is released away
  // from every window while it runs (synthesised input, which the loop
  // reads).
  RunOnUiThread([&] {
    ::SetCursorPos(press.x, press.y);
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 6, press.y));
    EXPECT_TRUE(form->drag_started()) << "6 pixels start a drag";
    ReleaseInTheDragLoop(form->GetHWND(), drop);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Forms().size() == 2; }));
  RunOnUiThread([&] {
    ::KillTimer(nullptr, g_release.timer);  // never fired, should the loop not have held
    EXPECT_EQ(nullptr, SessionManager::GetInstance()->dragged_box());
    EXPECT_EQ(2, form->GetBoxCount());
    EXPECT_EQ(nullptr, form->FindSessionBox(L"sesstabs_s3"));
    SessionForm* split = Box("sesstabs_s3")->session_form();
    ASSERT_NE(split, form);
    EXPECT_EQ(1, split->GetBoxCount());
    EXPECT_EQ(Box("sesstabs_s3"), split->active_box());
    RECT rc = {};
    ::GetWindowRect(split->GetHWND(), &rc);
    const RECT shadow = split->GetShadowMargin();
    EXPECT_EQ(drop.x - 100, rc.left + shadow.left);
    EXPECT_EQ(drop.y - 20, rc.top + shadow.top);
    // Both windows still work: the remaining tabs switch, the moved box sends.
    Click(form, Tab(form, "sesstabs_s1"));
    EXPECT_EQ(Box("sesstabs_s1"), form->active_box());
    Box("sesstabs_s3")->SendText("moved");
    std::string texts;
    int moved = 0;
    for (MsgBubbleItem* bubble : Box("sesstabs_s3")->bubbles_in_order()) {
      texts += "[" + bubble->GetMessageRecord().content + "]";
      if (bubble->GetMessageRecord().content == "moved") ++moved;
    }
    EXPECT_EQ(1, moved) << texts;
  });
}

TEST_F(SessionTabsTest, BoxDroppedOnAnotherWindowMovesThereAndTheSourceKeepsWorking) {
  SessionForm* form = OpenThreeChats();
  ASSERT_NE(form, nullptr);
  SessionForm* other = nullptr;
  RunOnUiThread([&] {
    // A second window: the first chat dragged out to the desktop.
    SessionManager* manager = SessionManager::GetInstance();
    manager->OnBeforeDragSessionBox(Box("sesstabs_s1"), nullptr, 150, 0);
    EXPECT_FALSE(Box("sesstabs_s1")->IsVisible()) << "hidden while dragged";
    manager->OnAfterDragSessionBox();
    other = Box("sesstabs_s1")->session_form();
  });
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, form);
  RunOnUiThread([&] {
    // Dragging the second chat onto that window: its drop target sees a box
    // drag (whatever the data) and records itself.
    SessionManager* manager = SessionManager::GetInstance();
    manager->OnBeforeDragSessionBox(Box("sesstabs_s2"), nullptr, 150, 0);
    IDropTarget* target = nullptr;
    ASSERT_EQ(S_OK, other->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL point = {10, 10};
    EXPECT_EQ(S_OK, target->DragEnter(nullptr, MK_LBUTTON, point, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, target->Drop(nullptr, 0, point, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), effect);
    EXPECT_EQ(other, manager->drop_form());
    target->Release();
    manager->OnAfterDragSessionBox();

    EXPECT_EQ(other, Box("sesstabs_s2")->session_form());
    EXPECT_EQ(2, other->GetBoxCount());
    EXPECT_EQ(Box("sesstabs_s2"), other->active_box());
    EXPECT_TRUE(other->merge_list()->IsVisible());
    EXPECT_EQ(1, form->GetBoxCount());
    EXPECT_FALSE(form->merge_list()->IsVisible());
    EXPECT_EQ(Box("sesstabs_s3"), form->active_box());

    // Outside a box drag, a point away from its chat's input takes nothing.
    effect = DROPEFFECT_COPY;
    other->DragOver(0, point, &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);

    // Dropped on its own window the drag is undone.
    manager->OnBeforeDragSessionBox(Box("sesstabs_s2"), nullptr, 150, 0);
    EXPECT_EQ(Box("sesstabs_s1"), other->active_box());
    manager->set_drop_form(other);
    manager->OnAfterDragSessionBox();
    EXPECT_EQ(2, other->GetBoxCount());
    EXPECT_EQ(Box("sesstabs_s2"), other->active_box());
    EXPECT_TRUE(Box("sesstabs_s2")->IsVisible());

    // The moved box and both windows still work.
    Click(other, Tab(other, "sesstabs_s1"));
    EXPECT_EQ(Box("sesstabs_s1"), other->active_box());
    Box("sesstabs_s2")->SendText("after the move");
    Box("sesstabs_s3")->SendText("still here");
    app_test::SaveScreenshot(other, L"session_tabs_moved");
  });
}

TEST_F(SessionTabsTest, DropTargetIsTheWindowsOwnObjectRevokedWithTheWindow) {
  ui_test::GuardedHeapScope guard;
  SessionForm* form = nullptr;
  HWND hwnd = nullptr;
  RunOnUiThread([&] {
    SessionManager::GetInstance()->OpenSessionBox(0, false, "sesstabs_s2");
    form = session_test::Form();
    ASSERT_NE(form, nullptr);
    hwnd = form->GetHWND();
    EXPECT_TRUE(ui_test::GuardedHeapScope::IsGuarded(form));
    EXPECT_TRUE(form->is_drop_target());
    // OLE holds the window's object, and nothing else is registered there.
    EXPECT_GT(form->drop_target_refs(), 0);
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, ::RegisterDragDrop(hwnd, form));
    void* unknown = nullptr;
    IDropTarget* target = nullptr;
    ASSERT_EQ(S_OK, form->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)));
    ASSERT_EQ(S_OK, form->QueryInterface(IID_IUnknown, &unknown));
    EXPECT_EQ(static_cast<IDropTarget*>(form), target);
    EXPECT_EQ(static_cast<void*>(static_cast<IDropTarget*>(form)), unknown);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, form->QueryInterface(IID_IDataObject, &other));
    EXPECT_EQ(nullptr, other);
    const LONG held = form->drop_target_refs();
    // A helper's releases, one too many among them, leave the window alone.
    target->Release();
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(held - 2, form->drop_target_refs());
    EXPECT_FALSE(ui_test::GuardedHeapScope::IsFreed(form));
    ::ShowWindow(hwnd, SW_RESTORE);
    Box("sesstabs_s2")->SendText("still alive");
    ::SendMessageW(hwnd, WM_CLOSE, 1, 0);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !::IsWindow(hwnd); }));
  app_test::FlushUiThread();
  // Revoked before the object went: OLE released it while it lived, and the
  // guarded heap saw no use of the freed window.
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(form));
}

TEST_F(SessionTabsTest, TaskbarTabsGiveFittedThumbnailsAndPreviewsOfTheirBoxes) {
  SessionForm* form = OpenThreeChats();
  ASSERT_NE(form, nullptr);
  static const UINT kButtonCreated = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  RunOnUiThread([&] {
    ::SendMessageW(form->GetHWND(), kButtonCreated, 0, 0);
    for (const char* id : {"sesstabs_s1", "sesstabs_s2", "sesstabs_s3"}) {
      TaskbarTabItem* item = Box(id)->taskbar_item();
      ASSERT_NE(item, nullptr) << id;
      ASSERT_TRUE(item->supported());
      wchar_t class_name[64] = {};
      ::GetClassNameW(item->GetHWND(), class_name, 64);
      EXPECT_STREQ(TaskbarTabItem::kClassName, class_name);
      EXPECT_FALSE(::IsWindowVisible(item->GetHWND()));
      // Wine's taskbar list answers but registers nothing the shell could
      // show; where it refused, the tab joins the window's manager here.
      if (!item->taskbar_manager()) item->set_taskbar_manager(&form->taskbar_manager());
    }
    form->Invalidate(RECT{0, 0, 2000, 2000});
  });
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    TaskbarManager& taskbar = form->taskbar_manager();
    // The thumbnail the Desktop Window Manager asks for (width in the high
    // word, height in the low word): the request's size, the box centred.
    TaskbarTabItem* shown = Box("sesstabs_s3")->taskbar_item();
    ::SendMessageW(shown->GetHWND(), WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(120, 200));
    EXPECT_EQ(200, shown->last_thumbnail_size().cx);
    EXPECT_EQ(120, shown->last_thumbnail_size().cy);
    const RECT box_rc = Box("sesstabs_s3")->GetPos(true);
    const SIZE fit = FitPictureSize(200, 120, box_rc.right - box_rc.left, box_rc.bottom - box_rc.top);
    HBITMAP thumbnail = taskbar.GenerateBoxThumbnail(Box("sesstabs_s3"), 200, 120);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(0u, DibPixel(thumbnail, 0, 60) >> 24) << "transparent margin";
    EXPECT_EQ(255u, DibPixel(thumbnail, 100, 60) >> 24) << "the box";
    EXPECT_EQ(0u, DibPixel(thumbnail, (200 - fit.cx) / 2 - 2, 60) >> 24);
    ::DeleteObject(thumbnail);

    // The live preview of the shown box has the window's own pixels.
    ::SendMessageW(shown->GetHWND(), WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0);
    RECT client = {};
    ::GetClientRect(form->GetHWND(), &client);
    EXPECT_EQ(client.right, shown->last_preview_size().cx);
    HBITMAP preview = taskbar.GenerateBoxPreview(Box("sesstabs_s3"));
    ASSERT_NE(preview, nullptr);
    int compared = 0, same = 0;
    for (int y = box_rc.top + 4; y < box_rc.bottom - 4; y += 23) {
      for (int x = box_rc.left + 4; x < box_rc.right - 4; x += 19) {
        DWORD window_rgb = 0;
        ASSERT_TRUE(app_test::ReadClientPixel(form, x, y, &window_rgb));
        ++compared;
        if ((DibPixel(preview, x, y) & 0xFFFFFF) == window_rgb) ++same;

      }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GE(same * 100, compared * 98) << same << " of " << compared << " pixels";
    ::DeleteObject(preview);
  });

  // A box whose tab is not shown is painted where the layout keeps it: its
  // preview is what the window shows once that tab is selected.
  HBITMAP hidden_preview = nullptr;
  RunOnUiThread([&] {
    EXPECT_FALSE(Box("sesstabs_s1")->IsVisible());
    hidden_preview = form->taskbar_manager().GenerateBoxPreview(Box("sesstabs_s1"));
    ASSERT_NE(hidden_preview, nullptr);
    // Picking the tab's thumbnail activates its box.
    ::SendMessageW(Box("sesstabs_s1")->taskbar_item()->GetHWND(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(Box("sesstabs_s1"), form->active_box());
  });
  // The tab box fades pages in: wait until the window shows the page fully.
  app_test::WaitUntilSettled(form);
  RunOnUiThread([&] {
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT rc = Box("sesstabs_s1")->GetPos(true);
    int compared = 0, same = 0;
    for (int y = rc.top + 4; y < rc.bottom - 4; y += 23) {
      for (int x = rc.left + 4; x < rc.right - 4; x += 19) {
        DWORD window_rgb = 0;
        if (!app_test::ReadClientPixel(form, x, y, &window_rgb)) continue;
        ++compared;
        if ((DibPixel(hidden_preview, x, y) & 0xFFFFFF) == window_rgb) ++same;
      }
    }
    ::DeleteObject(hidden_preview);
    EXPECT_GE(same * 100, compared * 95) << same << " of " << compared << " pixels";

    // A maximised window is pictured at its current size.
    ::ShowWindow(form->GetHWND(), SW_MAXIMIZE);
  });
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    RECT client = {};
    ::GetClientRect(form->GetHWND(), &client);
    HBITMAP preview = form->taskbar_manager().GenerateBoxPreview(form->active_box());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(client.right, BitmapSize(preview).cx);
    EXPECT_EQ(client.bottom, BitmapSize(preview).cy);
    ::DeleteObject(preview);
    // Closing a tab's thumbnail closes its box; the proxy window stays with
    // the box until the box goes.
    TaskbarTabItem* item = Box("sesstabs_s2")->taskbar_item();
    ::SendMessageW(item->GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, Box("sesstabs_s2"));
    EXPECT_EQ(2, form->GetBoxCount());
  });
}

// ---- The rows of a main window's session list --------------------------------

// A main window's part that holds a session list: its rows, the system
// message badge and the other-devices indicator.
class ListHost : public WindowEx {
 public:
  std::wstring GetWindowClassName() const override { return L"SessionListTestHost"; }
  std::wstring GetWindowId() const override { return L"SessionListTestHost"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override {
    return L"<Window size=\"320,300\"><VBox bkcolor=\"white\">"
           L"<HBox height=\"30\"><Control name=\"multispot_info\" width=\"20\" height=\"20\" bkcolor=\"blue\" "
           L"visible=\"false\"/><Control/><HBox name=\"sysmsg_badge\" width=\"auto\" visible=\"false\">"
           L"<Label name=\"sysmsg_count\" width=\"auto\"/></HBox></HBox>"
           L"<VListBox name=\"session_rows\"/></VBox></Window>";
  }
};

TEST_F(SessionTabsTest, SessionRowsOtherDevicesAndSigningOneOut) {
  ListHost* host = nullptr;
  SessionList* list = nullptr;
  RunOnUiThread([&] {
    host = new ListHost();
    ASSERT_TRUE(host->Create(nullptr, L"list", WS_POPUP, 0, false));
    ::ShowWindow(host->GetHWND(), SW_SHOWNOACTIVATE);
    auto* rows = dynamic_cast<ui::ListBox*>(host->FindControl(L"session_rows"));
    ASSERT_NE(rows, nullptr);
    for (const char* id : {"sesstabs_s1", "sesstabs_s2"}) {
      auto* row = new SessionItem();
      rows->Add(row);
      row->InitControl(id, 0);
    }
    auto owned = std::make_unique<SessionList>(rows);
    list = owned.get();
    vel_ui::SessionListManager::GetInstance()->SetSessionList(std::move(owned));

    // "99+" from 100 on, the number below, nothing at 0.
    auto* row = dynamic_cast<SessionItem*>(host->FindSubControl(rows, L"sesstabs_s1"));
    ASSERT_NE(row, nullptr);
    for (const auto& c : std::vector<std::pair<int, std::wstring>>{{100, L"99+"}, {250, L"99+"}, {99, L"99"}, {1, L"1"}}) {
      row->set_unread(c.first);
      row->UpdateUnread();
      EXPECT_TRUE(row->unread_box()->IsVisible());
      EXPECT_EQ(c.second, row->unread_label()->GetText());
    }
    row->set_unread(0);
    row->UpdateUnread();
    EXPECT_FALSE(row->unread_box()->IsVisible());

    // The total counts rows, system messages and events.
    int total = -1;
    list->AddUnreadObserver([&total](int count) { total = count; });
    row->set_unread(4);
    list->set_event_unread(2);
    list->UpdateSysmsgUnread(3);
    EXPECT_EQ(9, total);
    EXPECT_TRUE(host->FindControl(L"sysmsg_badge")->IsVisible());
    EXPECT_EQ(L"5", dynamic_cast<ui::Label*>(host->FindControl(L"sysmsg_count"))->GetText());
    list->ResetUnreadCount("sesstabs_s1");
    EXPECT_EQ(5, total);
    EXPECT_EQ(0, row->unread());
    list->set_event_unread(0);
    list->UpdateSysmsgUnread(0);
    EXPECT_FALSE(host->FindControl(L"sysmsg_badge")->IsVisible());
  });

  // The teacher's account signs in on a phone too: the list learns of it.
  localcloud::testing::Standin phone("sesstabs_phone");
  ASSERT_TRUE(phone.Init(Service().link));
  ASSERT_EQ(200, phone.SignIn(lesson_.teacher, lesson_.id, 1));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return list->other_clients().size() == 1; }));
  MultispotForm* devices = nullptr;
  RunOnUiThread([&] {
    EXPECT_EQ(1, list->other_clients().begin()->first);
    EXPECT_TRUE(host->FindControl(L"multispot_info")->IsVisible());
    devices = WindowsManager::ShowOrActivate<MultispotForm>(MultispotForm::kClassName);
    ASSERT_NE(devices, nullptr);
    list->RefreshMultispot();
  });
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    ui::Control* kick = devices->FindControl(L"kick");
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(vbase::UTF8ToUTF16(list->other_clients().begin()->second.device_id), kick->GetDataID());
    EXPECT_TRUE(kick->IsEnabled());
    app_test::SaveScreenshot(devices, L"multispot_form");
    // The user signs the phone out.
    Click(devices, kick);
    EXPECT_FALSE(kick->IsEnabled());
  });
  // The service ends the phone's link; the list forgets it and the window closes.
  EXPECT_FALSE(phone.inbox.WaitForKind("kickout", localcloud::testing::kEventWaitMs, 0).isNull());
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return list->other_clients().empty(); }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [] { return app_test::FindUiThreadWindows(MultispotForm::kClassName).empty(); }));
  RunOnUiThread([&] {
    EXPECT_FALSE(host->FindControl(L"multispot_info")->IsVisible());
    vel_ui::SessionListManager::GetInstance()->SetSessionList(nullptr);
    host->Close(1);
  });
}

TEST_F(SessionTabsTest, FriendRequestAnswerThatFailedLeavesTheRequestOpen) {
  TeamEventForm* events = nullptr;
  RunOnUiThread([&] { events = WindowsManager::ShowOrActivate<TeamEventForm>(TeamEventForm::kClassName); });
  ASSERT_NE(events, nullptr);
  ui::Control* ok = nullptr;
  ui::Control* no = nullptr;
  RunOnUiThread([&] {
    // A request that the service never saw: agreeing to it fails there.
    vel::SysMessage msg;
    msg.id = 4242;
    msg.type = 5;
    msg.sender_accid = "sesstabs_s2";
    msg.receiver_accid = me_;
    msg.attach = "{\"vt\":2}";
    msg.content = "加个好友";
    msg.timetag = 1700000000000LL;
    events->AddEventItem(msg, true);
    auto* list = dynamic_cast<ui::ListBox*>(events->FindControl(L"event_list"));
    ASSERT_NE(list, nullptr);
    ui::Control* row = list->GetItemAt(0);
    ok = events->FindSubControl(row, L"btn_ok");
    no = events->FindSubControl(row, L"btn_no");
    ASSERT_TRUE(ok && no && ok->IsVisible());
    events->SendNotify(ok, ui::kEventClick);
    EXPECT_FALSE(ok->IsEnabled());
  });
  // The failure comes back: the buttons return, no outcome is shown.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return ok->IsEnabled(); }));
  RunOnUiThread([&] {
    EXPECT_TRUE(ok->IsVisible());
    EXPECT_TRUE(no->IsEnabled());
    auto* list = dynamic_cast<ui::ListBox*>(events->FindControl(L"event_list"));
    EXPECT_FALSE(events->FindSubControl(list->GetItemAt(0), L"result")->IsVisible());
    events->Close(1);
  });
}

}  // namespace
}  // namespace vel_comp
