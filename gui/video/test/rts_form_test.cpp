// The one-to-one whiteboard window against the local service, with the
// lesson's student as the peer on its own copy of the stand-in library:
// the invitation, acceptance, strokes both ways, notices of somebody who is
// not the peer ignored, the peer's hang-up; and the board's wire format.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "gui/video/rts_form.h"
#include "gui/video/test/board_test_support.h"
#include "gui/video/test/call_test_support.h"
#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "module/rts/rts_manager.h"
#include "module/video/test/media_test_support.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {
namespace {

using call_test::SaveScreenshot;
using localcloud::testing::InboxOf;
using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::Standin;
using localcloud::testing::TestLesson;

// Building a std::string from a null pointer is undefined, so null becomes "".
std::string S(const char* text) { return text ? text : ""; }

// Stores a packet as a JSON record in the inbox that was registered as |ud|. The data is copied by
// |size| rather than up to a terminator; null data or a size of zero or less is stored as an empty
// string.
void VEL_CALL OnPeerData(const char* session_id, int channel_type, const char*, const char* data, int size,
                         const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "data";
  r["session_id"] = S(session_id);
  r["channel"] = channel_type;
  r["data"] = data && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnPeerHangup(const char* session_id, const char*, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "hangup";
  r["session_id"] = S(session_id);
  InboxOf(ud)->Add(r);
}

// The lesson's student on its own copy of the stand-in library.
class Peer {
 public:
  // Callbacks are registered only after Init and SignIn succeeded; otherwise |ok| stays false,
  // which each test asserts before using the peer. The callbacks keep the address of
  // |standin.inbox|, so a Peer must stay where it was built.
  explicit Peer(const TestLesson& lesson) : standin(lesson.student + "_peer") {
    ok = standin.Init(Service().link) && standin.SignIn(lesson.student, lesson.id) == 200;
    if (!ok) return;
    // decltype only supplies the signature; the call goes to the function that |standin| returns
    // for the name, not to one linked into this program.
    standin.Vel<decltype(&vel_rts_set_ack_notify_cb_func)>("vel_rts_set_ack_notify_cb_func")(
        media_test::RecordRtsAnswered, &standin.inbox);
    standin.Vel<decltype(&vel_rts_set_rec_data_cb_func)>("vel_rts_set_rec_data_cb_func")(OnPeerData,
                                                                                        &standin.inbox);
    standin.Vel<decltype(&vel_rts_set_hangup_notify_cb_func)>("vel_rts_set_hangup_notify_cb_func")(
        OnPeerHangup, &standin.inbox);
  }
  // Invites |callee| to a board without sound; the session id.
  std::string Invite(const std::string& callee) {
    // Taken before the call, so that a quick reply is not missed and the "started" record of an
    // earlier invitation is not taken for this one.
    const size_t mark = standin.inbox.Size();
    standin.Vel<decltype(&vel_rts_start)>("vel_rts_start")(1, callee.c_str(), "", media_test::RecordRtsStarted,
                                                           &standin.inbox);
    const Json::Value started = standin.inbox.WaitForKind("started", localcloud::testing::kEventWaitMs, mark);
    // A wait that runs out gives a null value, whose code reads as 0, so a timeout also ends in
    // the empty id.
    return started["code"].asInt() == 200 ? started["session_id"].asString() : std::string();
  }
  void Send(const std::string& session, const std::string& data) {
    standin.Vel<decltype(&vel_rts_send_data)>("vel_rts_send_data")(session.c_str(), 1, data.data(),
                                                                   static_cast<int>(data.size()), "");
  }
  // The board data received so far, joined.
  std::string ReceivedData() {
    // One stroke may arrive in several packets. They are joined without a separator because each
    // operation already ends with ";".
    std::string all;
    for (const Json::Value& r : standin.inbox.All("data")) all += r["data"].asString();
    return all;
  }

  Standin standin;
  bool ok = false;
};

// A null control fails both casts and gives "", the same as a control of another kind.
std::wstring TextOf(ui::Control* control) {
  if (auto* label = dynamic_cast<ui::Label*>(control)) return label->GetText();
  if (auto* button = dynamic_cast<ui::Button*>(control)) return button->GetText();
  return std::wstring();
}

// Signs this program in as |me_| and finds its whiteboard window through |session_|, which a test
// must set from Invite() before it uses the window helpers.
class RtsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    board_test::EnsureProductToolkit();
    lesson_ = LessonOf("hrtsform");
    me_ = media_test::InitBindingAndSignIn(lesson_);
    ASSERT_FALSE(me_.empty());
    // GoogleTest runs TearDown even after a failed assertion in SetUp; the flag keeps it from
    // signing out a client that never signed in.
    signed_in_ = true;
    media_test::RegisterRtsForwarders();
    app_test::RunOnUiThread([] { RegisterRtsWindows(); });
  }
  void TearDown() override {
    // The windows go first, while the session and the sign-in they work with still exist.
    media_test::CloseWindows(RtsWindow::kClassName);
    app_test::RunOnUiThread([] { RtsManager::GetInstance()->SetRtsWindowFactory(nullptr); });
    if (signed_in_) media_test::SignOutAndCleanup();
  }

  // Looked up anew at each use, because the window can close itself between two steps; null then.
  // Call it on the UI thread, as the helpers do through RunOnUiThread and WaitUi.
  RtsForm* Window() {
    return dynamic_cast<RtsForm*>(RtsManager::GetInstance()->GetRtsFormBySessionId(session_));
  }
  bool WaitUi(const std::function<bool()>& done) { return app_test::WaitOnUiThreadUntil(done); }
  // Gives "" when the window or the control is missing, so a check for a non-empty text covers
  // these cases too.
  std::wstring LabelText(const wchar_t* name) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      if (RtsForm* form = Window())
        text = TextOf(form->FindControl(name));
    });
    return text;
  }
  bool WaitStatus(const wchar_t* text_id) {
    // The wanted text is read once, in the language set at this moment; switch the language before
    // calling.
    const std::wstring want = ui::MutiLanSupport::GetInstance()->GetStringById(text_id);
    return WaitUi([&] {
      RtsForm* form = Window();
      return form && TextOf(form->FindControl(L"chat_status")) == want;
    });
  }
  void Click(const wchar_t* name) {
    app_test::RunOnUiThread([&] {
      RtsForm* form = Window();
      ASSERT_NE(form, nullptr);
      ui::Control* control = form->FindControl(name);
      ASSERT_NE(control, nullptr);
      // Notifies the control directly instead of clicking at a position, so the button need not be
      // laid out yet.
      form->SendNotify(control, ui::kEventClick);
    });
  }
  // A stroke across the board with real mouse messages.
  void Stroke() {
    app_test::RunOnUiThread([&] {
      RtsForm* form = Window();
      ASSERT_NE(form, nullptr);
      const RECT pos = form->board()->GetPos();
      // Starts 60 pixels left of the centre. Six moves of (20, 5) end at (x + 120, y + 30), the
      // point where the button is released. SendMessageW returns after the window handled the
      // message, so the whole stroke is processed when the lambda ends.
      const int x = (pos.left + pos.right) / 2 - 60, y = (pos.top + pos.bottom) / 2;
      HWND hwnd = form->GetHWND();
      ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      for (int step = 1; step <= 6; ++step)
        ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + step * 20, y + step * 5));
      ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 120, y + 30));
    });
  }
  // Accepts an invitation of the peer; the board page shows, connected.
  void OpenAcceptedBoard(Peer& peer) {
    session_ = peer.Invite(me_);
    ASSERT_FALSE(session_.empty());
    ASSERT_TRUE(WaitStatus(L"STRID_RTS_INVITED"));
    ASSERT_NE(LabelText(L"friend_name"), L"");
    const size_t mark = peer.standin.inbox.Size();
    Click(L"btn_accept");
    const Json::Value answer = peer.standin.inbox.WaitForKind("answered", localcloud::testing::kEventWaitMs, mark);
    // A timeout fails here as well, since a null answer reads as false.
    ASSERT_TRUE(answer["accept"].asBool());
    // The peer's notice of the answer does not prove that this side is connected, so that is
    // awaited separately.
    ASSERT_TRUE(WaitUi([&] { return Window() && Window()->connected(); }));
  }

  TestLesson lesson_;
  std::string me_;
  std::string session_;
  bool signed_in_ = false;
};

// Text that ends with ";" but cannot be read is not skipped: "garbage;" gives an operation of type
// -1, and the operation after it is still parsed. Empty input gives no operations.
TEST(RtsFormWire, ReceivedTextsAreCutAtSemicolonsAndOperationsWritten) {
  struct Case {
    const char* text;
    std::vector<int> types;
  } cases[] = {
      {"1:0.5,0.5;2:0.6,0.5", {1}},  // the text after the last ";" is dropped
      {"1:0.5,0.5;2:0.6,0.5;3:0.7,0.5;", {1, 2, 3}},
      {"garbage;6:0,0;", {-1, 6}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<int> types;
    for (const ui::DrawOpInfo& op : RtsForm::ParseBoardData(c.text)) types.push_back(op.type);
    EXPECT_EQ(types, c.types) << c.text;
  }
  const std::list<ui::DrawOpInfo> ops = RtsForm::ParseBoardData("2:0.25,0.75;");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_FLOAT_EQ(ops.front().x, 0.25f);
  EXPECT_FLOAT_EQ(ops.front().y, 0.75f);
  // Type, colon, two fractions with six decimals and the closing ";", without which the parser
  // would drop the operation.
  EXPECT_EQ(RtsForm::FormatDrawOp(ui::DrawOpInfo{6, 0, 0}), "6:0.000000,0.000000;");
  EXPECT_EQ(RtsForm::FormatDrawOp(ui::DrawOpInfo{1, 0.5f, 0.25f}), "1:0.500000,0.250000;");
}

TEST_F(RtsFormTest, InvitationAcceptStrokesBothWaysNoticesOfOthersIgnoredHangup) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  OpenAcceptedBoard(peer);
  EXPECT_FALSE(LabelText(L"title").empty());

  // The peer's stroke is drawn here.
  peer.Send(session_, "1:0.200000,0.200000;2:0.400000,0.300000;2:0.600000,0.400000;3:0.600000,0.400000;");
  // Four operations make one stroke: 1 puts the pen down, each 2 moves it, 3 lifts it.
  EXPECT_TRUE(WaitUi([&] { return Window() && Window()->board()->peer_stroke_count() == 1; }));

  // A stroke drawn here reaches the peer as pen down, moves and pen up.
  Stroke();
  // Waits for the pen up, so that the joined data below holds the complete stroke. The 3 must
  // stand at the start of a packet or right after a ";", where an operation begins.
  EXPECT_FALSE(peer.standin.inbox.WaitFor([](const Json::Value& r) {
    const std::string data = r["data"].asString();
    return r["kind"] == "data" && (data.rfind("3:", 0) == 0 || data.find(";3:") != std::string::npos);
  }, localcloud::testing::kEventWaitMs).isNull());
  const std::string sent = peer.ReceivedData();
  // rfind with position 0 tests the beginning only: nothing may precede the pen down.
  EXPECT_EQ(sent.rfind("1:", 0), 0u) << sent;
  EXPECT_NE(sent.find(";2:"), std::string::npos) << sent;

  // Somebody who is not the peer can neither draw nor show a notice.
  app_test::RunOnUiThread([&] {
    RtsForm* form = Window();
    ASSERT_NE(form, nullptr);
    // Handed straight to the manager under a foreign account. If the sender were not checked, the
    // 6 would clear strokes and the next line would add one, so both counts must still be 1
    // afterwards.
    RtsManager::GetInstance()->OnRecDataCallback(session_, 1, "intruder", "6:0.000000,0.000000;");
    RtsManager::GetInstance()->OnRecDataCallback(session_, 1, "intruder", "1:0.1,0.1;3:0.2,0.2;");
    RtsManager::GetInstance()->OnControlNotifyCallback(session_, "hello", "intruder");
    EXPECT_EQ(form->board()->peer_stroke_count(), 1u);
    EXPECT_EQ(form->board()->own_stroke_count(), 1u);
    EXPECT_FALSE(form->FindControl(L"ctrl_notify")->IsVisible());
    // The peer's own notice shows.
    RtsManager::GetInstance()->OnControlNotifyCallback(session_, "hello", peer.standin.account);
    // The counterpart of the check above: without it, a notice that never shows at all would pass.
    EXPECT_TRUE(form->FindControl(L"ctrl_notify")->IsVisible());
    ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(form->GetHWND());
    SaveScreenshot(form, L"rts_board_zh.png");
  });

  // The display filter steps through its three texts.
  Click(L"btn_showtype");
  EXPECT_EQ(LabelText(L"btn_showtype"), ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_RTS_SHOW_OWN"));

  // A clear leaves at once and removes this side's strokes; the peer's
  // answer 7 removes its strokes here.
  const size_t before_clear = peer.standin.inbox.Size();
  Click(L"btn_clear");
  // The clear must arrive as a packet of its own, after |before_clear|, so the text is compared
  // whole.
  EXPECT_FALSE(peer.standin.inbox.WaitFor([](const Json::Value& r) {
    return r["kind"] == "data" && r["data"].asString() == "6:0.000000,0.000000;";
  }, localcloud::testing::kEventWaitMs, before_clear).isNull());
  peer.Send(session_, "7:0.000000,0.000000;");
  EXPECT_TRUE(WaitUi([&] {
    return Window() && Window()->board()->own_stroke_count() == 0 && Window()->board()->peer_stroke_count() == 0;
  }));

  // The peer hangs up: the reason shows and the window closes by itself.
  peer.standin.Vel<decltype(&vel_rts_hangup)>("vel_rts_hangup")(session_.c_str(), "", nullptr, nullptr);
  // Must come before the wait for the closed window: the status can only be read while the window
  // exists.
  EXPECT_TRUE(WaitStatus(L"STRID_RTS_PEER_HANGUP"));
  EXPECT_TRUE(WaitUi([&] { return Window() == nullptr; }));
}

TEST_F(RtsFormTest, ClosingAnUnansweredInvitationRefusesIt) {
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  session_ = peer.Invite(me_);
  ASSERT_FALSE(session_.empty());
  ASSERT_TRUE(WaitStatus(L"STRID_RTS_INVITED"));
  // InvalidateRect and UpdateWindow repaint the window at once, so the screenshot shows its
  // current state.
  app_test::RunOnUiThread([&] {
    ::InvalidateRect(Window()->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(Window()->GetHWND());
    SaveScreenshot(Window(), L"rts_invite_zh.png");
  });
  // The display filter does nothing before the connection.
  Click(L"btn_showtype");
  // 0 is the value before any step, so the click changed nothing.
  app_test::RunOnUiThread([&] { EXPECT_EQ(Window()->show_type(), 0); });
  // Closing the window without an answer refuses the invitation.
  const size_t mark = peer.standin.inbox.Size();
  app_test::RunOnUiThread([&] { Window()->Close(); });
  const Json::Value answer = peer.standin.inbox.WaitForKind("answered", localcloud::testing::kEventWaitMs, mark);
  // Needed before the next check: a null answer also reads as false, and a timeout would pass for
  // a refusal.
  ASSERT_FALSE(answer.isNull());
  EXPECT_FALSE(answer["accept"].asBool());
  EXPECT_TRUE(WaitUi([&] { return Window() == nullptr; }));
}

TEST_F(RtsFormTest, EnglishWindowShowsItsTexts) {
  // Set before the invitation arrives, so the window is created with English texts; the last line
  // of the test switches back.
  board_test::UseProductLanguage(true);
  Peer peer(lesson_);
  ASSERT_TRUE(peer.ok);
  session_ = peer.Invite(me_);
  ASSERT_FALSE(session_.empty());
  EXPECT_TRUE(WaitStatus(L"STRID_RTS_INVITED"));
  // WaitStatus compares with the loaded string table and would accept any language; the literal
  // text proves it is English.
  EXPECT_EQ(LabelText(L"chat_status"), L"invites you to a whiteboard");
  app_test::RunOnUiThread([&] {
    ::InvalidateRect(Window()->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(Window()->GetHWND());
    SaveScreenshot(Window(), L"rts_invite_enus.png");
  });
  const size_t mark = peer.standin.inbox.Size();
  Click(L"btn_accept");
  EXPECT_TRUE(peer.standin.inbox.WaitForKind("answered", localcloud::testing::kEventWaitMs, mark)["accept"].asBool());
  EXPECT_TRUE(WaitUi([&] { return Window() && Window()->connected(); }));
  peer.Send(session_, "1:0.200000,0.200000;2:0.700000,0.600000;3:0.700000,0.600000;");
  // The stroke has to be on the board before the screenshot is taken.
  EXPECT_TRUE(WaitUi([&] { return Window() && Window()->board()->peer_stroke_count() == 1; }));
  app_test::RunOnUiThread([&] {
    ::InvalidateRect(Window()->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(Window()->GetHWND());
    SaveScreenshot(Window(), L"rts_board_enus.png");
  });
  board_test::UseProductLanguage(false);
}

}  // namespace
}  // namespace vel_comp
