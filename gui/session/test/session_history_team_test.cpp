// The history window and the team side of a chat, in this process against
// the local service, with copies of the stand-in library as the other
// users: the history window pages through the server's copy of a chat,
// newest page first, keeping the view when an older page comes in above,
// also when that page's pictures change size after it came in; an
// advanced team's member panel paints its rows, owner first, with the role
// and mute marks, and its menu mutes a member; the team chat's head image
// opens the team window, and leaving or dismissing the team from there
// leaves the chat read-only.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_audio.h"
#include "gui/session/control/bubbles/bubble_image.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "gui/session/msg_record.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/team_item.h"
#include "gui/session/test/session_test_support.h"
#include "gui/team_info/team_info_form.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/test/talk_peer.h"
#include "localcloud/protocol/frame.h"
#include "module/audio/audio_manager.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "sdk/msglog.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using localcloud::testing::Service;
using session_test::Box;
using session_test::Form;
using session_test::LabelOf;

// ---- Time labels of a history page (no service) ------------------------------

vel::IMMessage At(int64_t time, int type = 0) {
  vel::IMMessage msg;
  msg.timetag = time;
  msg.type = type;
  return msg;
}

TEST(MsgRecordTimeLabelsTest, NewestFirstPageShowsTimesAfterFiveMinuteGaps) {
  // Message times as the service stamps them: milliseconds since 1970
  // (here 2026-03-09 08:00 UTC and after).
  const int64_t start = 1773043200000;
  const int64_t minute = 60000;
  const int kTip = 10;
  const struct {
    const char* name;
    std::vector<vel::IMMessage> page;  // newest first
    std::vector<bool> shown;
  } cases[] = {
      {"one message", {At(start)}, {true}},
      {"a minute apart: only the oldest",
       {At(start + 2 * minute), At(start + minute), At(start)},
       {false, false, true}},
      {"exactly five minutes after the next older one",
       {At(start + 5 * minute), At(start)},
       {true, true}},
      {"a millisecond short of five minutes",
       {At(start + 5 * minute - 1), At(start)},
       {false, true}},
      {"notices are skipped when looking for the older time",
       {At(start + 6 * minute), At(start + 5 * minute, kTip), At(start)},
       {true, true, true}},
      {"all older ones notices: compared with time 0, so shown",
       {At(start), At(start, kTip), At(start, kTip)},
       {true, true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, HistoryTimeLabels(c.page)) << c.name;
}

TEST(TeamItemRulesTest, WhoMayMuteWhom) {
  const uint32_t kMember = 0, kOwner = 1, kManager = 2, kApplicant = 3, kInvited = 100;
  const struct {
    uint32_t own, member;
    bool allowed;
  } cases[] = {
      {kOwner, kManager, true},      {kOwner, kMember, true},        {kOwner, kOwner, false},
      {kManager, kMember, true},     {kManager, kManager, false},    {kManager, kOwner, false},
      {kMember, kMember, false},     {kOwner, kApplicant, false},    {kOwner, kInvited, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.allowed, CanMuteMember(c.own, c.member)) << c.own << " on " << c.member;
}

// ---- Against the local service ------------------------------------------------

using Peer = localcloud::testing::TalkPeer;

void VEL_CALL OnPeerTeamResult(int code, int, const char* tid, const char*, const char*, const void* user_data) {
  Json::Value record(Json::objectValue);
  record["kind"] = "team_result";
  record["code"] = code;
  record["tid"] = tid ? tid : "";
  static_cast<localcloud::testing::Inbox*>(const_cast<void*>(user_data))->Add(record);
}

MsgRecordForm* RecordForm() {
  return dynamic_cast<MsgRecordForm*>(
      WindowsManager::GetInstance()->GetWindow(MsgRecordForm::kClassName, MsgRecordForm::kClassName));
}

// The bubbles of the history window, top to bottom.
std::vector<MsgBubbleItem*> RecordBubbles() {
  std::vector<MsgBubbleItem*> bubbles;
  ui::ListBox* list = RecordForm() ? RecordForm()->msg_list() : nullptr;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    if (auto* bubble = dynamic_cast<MsgBubbleItem*>(list->GetItemAt(i))) bubbles.push_back(bubble);
  }
  return bubbles;
}

// What the history window shows, for a wait that timed out: its bubbles
// with the first and last text, where its list stands and whether it loads.
std::string HistoryState() {
  std::string state;
  RunOnUiThread([&] {
    MsgRecordForm* form = RecordForm();
    if (!form) {
      state = "no history window";
      return;
    }
    const std::vector<MsgBubbleItem*> bubbles = RecordBubbles();
    ui::ListBox* list = form->msg_list();
    state = std::to_string(bubbles.size()) + " bubbles";
    if (!bubbles.empty()) {
      state += " from \"" + session_test::TextOf(bubbles.front()) + "\" to \"" +
               session_test::TextOf(bubbles.back()) + "\"";
    }
    state += ", scrolled to " + std::to_string(list->GetScrollPos().cy) + " of " +
             std::to_string(list->GetScrollRange().cy) +
             (list->GetLineScrollPlayer().IsPlaying() ? " (the wheel still scrolling)" : "") +
             (form->loading() ? ", loading" : "") + (form->has_more() ? ", more to come" : ", no more") +
             (form->FindControl(MsgRecordForm::kLoadingCell) ? ", with the loading row" : "");
  });
  return state;
}

// Turns the mouse wheel up over the history list, as a user scrolls back.
void WheelUpOverHistory() {
  RunOnUiThread([] {
    MsgRecordForm* form = RecordForm();
    // The user scrolls what has been painted.
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const RECT rc = form->msg_list()->GetPos();
    // Beside the peer's bubbles, clear of their text, which keeps the wheel.
    POINT screen = {rc.right - 30, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(form->GetHWND(), &screen);
    for (int i = 0; i < 40; ++i)
      ::SendMessageW(form->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  });
}

ui::Control* Find(ui::Window* window, ui::Control* in, const wchar_t* name) {
  return window->FindSubControl(in, name);
}

// The centre of a control, in its window's client area.
POINT Centre(ui::Control* control) {
  const RECT rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

DWORD PixelAt(ui::Window* window, POINT point) {
  DWORD rgb = 0;
  EXPECT_TRUE(app_test::ReadClientPixel(window, point.x, point.y, &rgb));
  return rgb;
}

// A point on a role or mute mark's coloured disc, above its white glyph.
POINT OnMarkDisc(ui::Control* mark) {
  const RECT rc = mark->GetPos();
  return POINT{(rc.left + rc.right) / 2, rc.top + 2};
}

int Red(DWORD rgb) { return (rgb >> 16) & 0xFF; }
int Green(DWORD rgb) { return (rgb >> 8) & 0xFF; }
int Blue(DWORD rgb) { return rgb & 0xFF; }

class SessionHistoryTeamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As in the program, pictures are checked and their thumbnails written
    // on the misc thread.
    bubble_test::EnsureMiscThread();
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("sesshist");
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
    // Team events reach the team service and the chats as at start-up.
    RunOnUiThread([] { vel::Team::RegTeamEventCb(&OnTeamEventCallback); });
  }

  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
  }

  void TearDown() override {
    RunOnUiThread([] {
      for (const wchar_t* name : {MsgRecordForm::kClassName, TeamInfoForm::kClassName, L"MenuWnd"}) {
        for (HWND hwnd : app_test::FindUiThreadWindows(name)) ::DestroyWindow(hwnd);
      }
    });
    session_test::CloseSessionWindows();
  }

  // An advanced team of this user and |members|, who join without being
  // asked; its id.
  static std::string CreateTeam(const std::string& name, const std::list<std::string>& members) {
    std::string tid;
    RunOnUiThread([&] {
      vel::TeamInfo info;
      info.SetName(name);
      info.SetType(vel::kVELTeamTypeAdvanced);
      info.SetBeInviteMode(1);
      vel::Team::CreateTeamAsync(info, members, "", [&tid](const vel::TeamEvent& event) {
        OnTeamEventCallback(event);
        if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
      });
    });
    app_test::WaitOnUiThreadUntil([&] { return !tid.empty(); });
    return tid;
  }

  // Opens the team's chat, restored, and waits for its member rows.
  static ui::ListBox* OpenTeamChat(const std::string& tid, int rows) {
    RunOnUiThread([&] {
      SessionManager::GetInstance()->OpenSessionBox(1, false, tid);
      ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    });
    ui::ListBox* members = nullptr;
    app_test::WaitOnUiThreadUntil(
        [&] {
          members = Box(tid) ? dynamic_cast<ui::ListBox*>(Form()->FindSubControl(Box(tid), L"member_list")) : nullptr;
          return members && members->GetCount() == rows;
        });
    return members;
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson SessionHistoryTeamTest::lesson_;
std::string SessionHistoryTeamTest::me_;

TEST_F(SessionHistoryTeamTest, HistoryWindowPagesThroughTheServerCopyNewestFirst) {
  const std::string peer_id = "sesshist_s1";
  Peer peer("sesshist_p1");
  ASSERT_TRUE(peer.Start(peer_id, lesson_.id));
  // Texts, with one message of every other kind in the newest page.
  std::vector<Json::Value> kinds;
  auto kind = [&](int type, const std::string& attach, const std::wstring& upload = L"") {
    Json::Value msg(Json::objectValue);
    msg["msg_type"] = type;
    msg["msg_body"] = type == 100 ? "custom" : "";
    msg["msg_attach"] = attach;
    if (!upload.empty()) msg["local_res_path"] = vbase::UTF16ToUTF8(upload);
    kinds.push_back(msg);
  };
  kind(6, R"({"name":"notes.txt"})", app_test::ProgramFolder() + L"test_voice_hello_world.wav");
  kind(4, R"({"title":"图书馆 Library","lat":30.27,"lng":120.15})");
  kind(100, R"({"type":1,"data":{"value":2}})");
  kind(100, R"({"type":3,"data":{"catalog":"kumo","chartlet":"kumo003"}})");
  kind(100, R"({"type":77,"data":{}})");
  // The newest, in view at the bottom when the window opens.
  kind(2, R"({"dur":1200,"ext":"wav"})", app_test::ProgramFolder() + L"test_voice_hello_world.wav");
  const size_t kFirstKind = 39;
  // Two pictures of the older page declare a size their file does not hold:
  // laid out at that size, they shrink to the skin's when the check that
  // they decode comes back, after the page came in above the view.
  app_test::TempFolder folder;
  const std::wstring broken = folder.path() + L"broken.png";
  const char kBrokenPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x03\x84\0\0\x02\x58not a picture after all";
  ASSERT_TRUE(app_test::WriteTextFile(broken, std::string(kBrokenPng, sizeof(kBrokenPng) - 1)));
  Json::Value broken_picture(Json::objectValue);
  broken_picture["msg_type"] = 1;
  broken_picture["msg_attach"] = "{}";
  broken_picture["local_res_path"] = vbase::UTF16ToUTF8(broken);
  std::string voice_id;
  for (size_t i = 0; i < 45; ++i) {
    if (i == 12 || i == 20) {
      ASSERT_FALSE(peer.SendMessage(0, me_, broken_picture)["client_msg_id"].asString().empty());
    } else if (i >= kFirstKind && i < kFirstKind + kinds.size()) {
      const Json::Value sent = peer.SendMessage(0, me_, kinds[i - kFirstKind]);
      if (i == 44) voice_id = sent["client_msg_id"].asString();
    } else {
      peer.SendText(0, me_, "历史 " + std::to_string(i));
    }
  }
  ASSERT_FALSE(voice_id.empty());
  size_t in_chat = 0;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    in_chat = Box(peer_id) ? Box(peer_id)->bubbles_in_order().size() : 0;
    return in_chat == 45;
  })) << "the chat shows " << in_chat << " of the 45 messages";
  // A tip this client writes into its own log is not on the server.
  bool written = false;
  RunOnUiThread([&] {
    vel::IMMessage tip;
    tip.session_type = vel::kVELSessionTypeP2P;
    tip.receiver_accid = peer_id;
    tip.sender_accid = me_;
    tip.client_msg_id = "sesshist-local-tip";
    tip.type = 10;
    tip.content = "a local tip";
    vel::MsgLog::InsertMsglogAsync(peer_id, tip, false,
                                   [&](vel::VELResCode code, const std::string&) { written = code == 200; });
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return written; })) << "the local tip was not written";

  // The history button of the chat's tool bar opens it.
  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    ASSERT_TRUE(app_test::ClickOnUiThread(Form(), Find(Form(), Box(peer_id), L"btn_msg_record")));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return RecordForm() != nullptr; }))
      << "the history button opened no window";
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return RecordBubbles().size() == 20; })) << HistoryState();
  RunOnUiThread([&] {
    std::vector<MsgBubbleItem*> bubbles = RecordBubbles();
    // Ascending time: the newest page, its newest message at the bottom.
    EXPECT_EQ("历史 25", session_test::TextOf(bubbles.front()));
    EXPECT_EQ("历史 38", session_test::TextOf(bubbles[13]));
    EXPECT_EQ(voice_id, bubbles.back()->GetMessageRecord().client_msg_id);
    EXPECT_TRUE(RecordForm()->has_more());
    EXPECT_EQ(nullptr, RecordForm()->FindBubble("sesshist-local-tip"));
    auto* title = dynamic_cast<ui::Label*>(RecordForm()->FindControl(L"title"));
    ASSERT_NE(nullptr, title);
    EXPECT_EQ(LangFill(L"STRID_MSG_RECORD_TITLE", {L"小周"}), title->GetText());
    // Only the oldest of messages sent moments apart shows its time.
    ui::Control* oldest_time = Find(RecordForm(), bubbles.front(), L"msg_time");
    ui::Control* newest_time = Find(RecordForm(), bubbles.back(), L"msg_time");
    ASSERT_TRUE(oldest_time && newest_time);
    EXPECT_TRUE(oldest_time->IsVisible());
    EXPECT_FALSE(newest_time->IsVisible());
    // The list starts at its end.
    ui::ListBox* list = RecordForm()->msg_list();
    EXPECT_EQ(list->GetScrollRange().cy, list->GetScrollPos().cy);
    app_test::SaveScreenshot(RecordForm(), L"msg_record");
  });

  // Every kind shows in its own bubble; a voice played here hears back from
  // the audio module: it plays, then shows its length again.
  RunOnUiThread([&] {
    std::vector<MsgBubbleItem*> bubbles = RecordBubbles();
    for (size_t i = 0; i < kinds.size(); ++i) {
      MsgBubbleItem* bubble = bubbles[kFirstKind - 25 + i];
      EXPECT_EQ(kinds[i]["msg_type"].asInt(), bubble->GetMessageRecord().type) << i;
    }
    // The received file, read already, still says where it stands.
    auto* file_status = dynamic_cast<ui::Label*>(Find(RecordForm(), bubbles[kFirstKind - 25], L"http_status"));
    ASSERT_NE(nullptr, file_status);
    EXPECT_EQ(LangText(L"STRID_SESSION_FILESTATUS_UNDOWNLOADED"), file_status->GetText());
  });
  ui::Control* voice_button = nullptr;
  std::string voice_state;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    MsgBubbleItem* voice = RecordForm()->FindBubble(voice_id);
    voice_button = voice ? Find(RecordForm(), voice, L"msg_audio") : nullptr;
    voice_state = !voice          ? "no voice bubble"
                  : !voice_button ? "a voice bubble without its button"
                                  : std::string(voice->NeedDownloadResource() ? "not fetched" : "fetched") +
                                        (voice_button->IsEnabled() ? ", its button on" : ", its button off");
    // Fetched by the window.
    return voice_button && !voice->NeedDownloadResource() && voice_button->IsEnabled();
  })) << voice_state;
  RunOnUiThread([&] {
    ASSERT_TRUE(app_test::ClickOnUiThread(RecordForm(), voice_button));
  });
  // This machine has no sound device: the library's refusal comes back to
  // this window, over which it says so.
  bool playing = false;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    auto* voice = dynamic_cast<MsgBubbleAudio*>(RecordForm()->FindBubble(voice_id));
    playing = voice && voice->is_playing();
    return !session_test::MsgBoxText().empty();
  })) << "no message box over the history; the voice " << (playing ? "plays" : "does not play");
  RunOnUiThread([&] {
    EXPECT_EQ(LangFill(L"STRID_MSG_RECORD_PLAY_FAILED", {L"106"}), session_test::MsgBoxText());  // "语音播放失败，错误码：106"
    const HWND box = app_test::FindUiThreadWindows(MsgBox::kClassName).front();
    EXPECT_EQ(RecordForm()->GetHWND(), ::GetWindow(box, GW_OWNER));
    ::DestroyWindow(box);
    // Where a device plays it, the library's reports reach the bubble.
    auto* voice = dynamic_cast<MsgBubbleAudio*>(RecordForm()->FindBubble(voice_id));
    EXPECT_FALSE(voice->is_playing());
    AudioManager::GetInstance()->InvokePlayAudioCallback(200, "MsgRecordForm", voice_id);
    EXPECT_TRUE(voice->is_playing());
    AudioManager::GetInstance()->InvokeStopAudioCallback("MsgRecordForm", voice_id);
    EXPECT_FALSE(voice->is_playing());
    // The chat's own bubble of that voice hears only its session's reports.
    auto* in_chat = dynamic_cast<MsgBubbleAudio*>(Box(peer_id)->FindBubble(voice_id));
    ASSERT_NE(nullptr, in_chat);
    EXPECT_FALSE(in_chat->is_playing());
    AudioManager::GetInstance()->InvokePlayAudioCallback(200, peer_id, voice_id);
    EXPECT_TRUE(in_chat->is_playing());
    AudioManager::GetInstance()->InvokeStopAudioCallback(peer_id, voice_id);
    EXPECT_FALSE(in_chat->is_playing());
  });

  // Scrolling to the top brings the page before, above what is shown, which
  // stays where it was on the screen: at the top of the list.
  WheelUpOverHistory();
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return RecordBubbles().size() == 40; })) << HistoryState();
  std::string pictures_state;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    int settled = 0;
    pictures_state.clear();
    for (MsgBubbleItem* bubble : RecordBubbles()) {
      auto* picture = dynamic_cast<MsgBubbleImage*>(bubble);
      if (!picture) continue;
      ui::Control* image = FindSubControlByName(picture, L"image");
      const bool unreadable = image && image->GetParent() && !image->GetParent()->IsEnabled() &&
                              !picture->NeedDownloadResource() && !picture->IsPictureCheckPending();
      pictures_state += std::string(pictures_state.empty() ? "" : ", ") +
                        (picture->NeedDownloadResource()    ? "not fetched"
                         : picture->IsPictureCheckPending() ? "being checked"
                         : unreadable                       ? "unreadable"
                                                            : "shown");
      if (unreadable) ++settled;
    }
    return settled == 2;
  })) << "the older page's pictures: " << pictures_state;
  RunOnUiThread([&] {
    std::vector<MsgBubbleItem*> bubbles = RecordBubbles();
    EXPECT_EQ("历史 5", session_test::TextOf(bubbles.front()));
    MsgBubbleItem* kept = bubbles[20];
    EXPECT_EQ("历史 25", session_test::TextOf(kept));
    ::SendMessageW(RecordForm()->GetHWND(), WM_PAINT, 0, 0);
    ui::ListBox* list = RecordForm()->msg_list();
    const int list_top = list->GetPos().top + list->GetLayout()->GetPadding().top;
    EXPECT_NEAR(list_top, kept->GetPos().top - list->GetScrollPos().cy, 2)
        << "scrolled to " << list->GetScrollPos().cy << " of " << list->GetScrollRange().cy
        << (list->GetLineScrollPlayer().IsPlaying() ? ", the wheel still scrolling" : "");
    EXPECT_EQ(nullptr, RecordForm()->FindControl(MsgRecordForm::kLoadingCell));
    EXPECT_TRUE(RecordForm()->has_more());
  });

  // The last, short page ends the paging.
  WheelUpOverHistory();
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return RecordBubbles().size() == 45; })) << HistoryState();
  RunOnUiThread([] {
    EXPECT_EQ("历史 0", session_test::TextOf(RecordBubbles().front()));
    EXPECT_FALSE(RecordForm()->has_more());
  });
  WheelUpOverHistory();
  RunOnUiThread([] {
    EXPECT_FALSE(RecordForm()->loading());
    EXPECT_EQ(nullptr, RecordForm()->FindControl(MsgRecordForm::kLoadingCell));
  });

  // Opening it for the same chat keeps it as it is; another chat replaces it.
  RunOnUiThread([&] {
    MsgRecordForm::ShowMsgRecord(peer_id, 0);
    EXPECT_EQ(45u, RecordBubbles().size());
    MsgRecordForm::ShowMsgRecord("sesshist_s2", 0);
    EXPECT_EQ("sesshist_s2", RecordForm()->session_id());
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([] { return !RecordForm()->loading(); })) << HistoryState();
  RunOnUiThread([] {
    EXPECT_TRUE(RecordBubbles().empty());
    EXPECT_FALSE(RecordForm()->has_more());
    // The history's bubbles offer no menu.
    EXPECT_EQ(1u, app_test::FindUiThreadWindows(MsgRecordForm::kClassName).size());
  });
}

// The download marks a bubble shows.
std::set<std::wstring> DownloadMarks(MsgBubbleItem* bubble) {
  std::set<std::wstring> shown;
  for (const wchar_t* name : {L"status_loading", L"status_reload", L"status_load_failed"}) {
    ui::Control* mark = FindSubControlByName(bubble, name);
    if (mark && mark->IsVisible()) shown.insert(name);
  }
  return shown;
}

// Pictures of the history whose file is not here: one fetched before and
// deleted since is fetched again and shows; one the service does not hold
// ends on the failed mark with its reload button, never on the loading
// mark, and reloading it fails again.
TEST_F(SessionHistoryTeamTest, HistoryPicturesWithoutTheirFileAreFetchedAgainOrShowTheFailedMark) {
  const std::string peer_id = "sesshist_s3";
  Peer peer("sesshist_p4");
  ASSERT_TRUE(peer.Start(peer_id, lesson_.id));
  Json::Value kept(Json::objectValue);
  kept["msg_type"] = 1;
  kept["msg_attach"] = "{}";
  kept["local_res_path"] = vbase::UTF16ToUTF8(app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo002.png");
  const std::string kept_id = peer.SendMessage(0, me_, kept)["client_msg_id"].asString();
  Json::Value unheld_attach(Json::objectValue);
  unheld_attach["url"] = "http://127.0.0.1:9/vos/" + std::string(32, 'f') + "/a.png";
  unheld_attach["md5"] = "0123456789abcdef0123456789abcdef";
  unheld_attach["w"] = 64;
  unheld_attach["h"] = 64;
  Json::Value unheld(Json::objectValue);
  unheld["msg_type"] = 1;
  unheld["msg_attach"] = Json::FastWriter().write(unheld_attach);
  const std::string unheld_id = peer.SendMessage(0, me_, unheld)["client_msg_id"].asString();
  ASSERT_FALSE(kept_id.empty());
  ASSERT_FALSE(unheld_id.empty());

  // The chat fetched the first picture when it came; its copy is deleted.
  std::wstring copy;
  ASSERT_TRUE(app_test::WaitLong([&] {
    MsgBubbleItem* bubble = Box(peer_id) ? Box(peer_id)->FindBubble(kept_id) : nullptr;
    if (!bubble) return false;
    copy = vbase::UTF8ToUTF16(bubble->GetMessageRecord().local_res_path);
    return !copy.empty() && ::GetFileAttributesW(copy.c_str()) != INVALID_FILE_ATTRIBUTES;
  }));
  ASSERT_TRUE(::DeleteFileW(copy.c_str()));

  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    ASSERT_TRUE(app_test::ClickOnUiThread(Form(), Find(Form(), Box(peer_id), L"btn_msg_record")));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return RecordForm() && RecordForm()->FindBubble(kept_id) && RecordForm()->FindBubble(unheld_id); }));
  const std::set<std::wstring> failed = {L"status_reload", L"status_load_failed"};
  ASSERT_TRUE(app_test::WaitLong([&] {
    MsgBubbleItem* again = RecordForm()->FindBubble(kept_id);
    return DownloadMarks(again).empty() && !again->NeedDownloadResource() &&
           DownloadMarks(RecordForm()->FindBubble(unheld_id)) == failed;
  }));
  RunOnUiThread([&] {
    ui::Control* image = FindSubControlByName(RecordForm()->FindBubble(kept_id), L"image");
    ASSERT_NE(nullptr, image);
    EXPECT_FALSE(image->GetBkImage().empty()) << "the picture fetched again shows";
    app_test::SaveScreenshot(RecordForm(), L"msg_record_pictures");
    // Reload: the loading mark while it is fetched, then the failed mark again.
    MsgBubbleItem* bubble = RecordForm()->FindBubble(unheld_id);
    ASSERT_TRUE(app_test::ClickOnUiThread(RecordForm(), FindSubControlByName(bubble, L"status_reload")));
    EXPECT_EQ(std::set<std::wstring>{L"status_loading"}, DownloadMarks(bubble));
  });
  EXPECT_TRUE(app_test::WaitLong([&] { return DownloadMarks(RecordForm()->FindBubble(unheld_id)) == failed; }));
}

TEST_F(SessionHistoryTeamTest, MemberPanelPaintsRowsOwnerFirstAndItsMenuMutesAMember) {
  const std::string tid = CreateTeam("周五读书会", {"sesshist_s1", "sesshist_s2", "sesshist_s3"});
  ASSERT_FALSE(tid.empty());
  // Before the chat opens: a manager and a muted member.
  int answered = 0;
  RunOnUiThread([&] {
    auto count = [&answered](const vel::TeamEvent& event) {
      OnTeamEventCallback(event);
      if (event.res_code == vel::kVELResSuccess) ++answered;
    };
    vel::Team::AddManagersAsync(tid, {"sesshist_s2"}, count);
    vel::Team::MuteMemberAsync(tid, "sesshist_s3", true, count);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return answered == 2; }));

  ui::ListBox* members = OpenTeamChat(tid, 4);
  ASSERT_NE(nullptr, members);
  SessionForm* form = Form();
  RunOnUiThread([&] {
    ::SendMessageW(form->GetHWND(), WM_PAINT, 0, 0);
    std::vector<std::string> order;
    for (int i = 0; i < members->GetCount(); ++i)
      order.push_back(dynamic_cast<TeamItem*>(members->GetItemAt(i))->GetAccountId());
    EXPECT_EQ((std::vector<std::string>{me_, "sesshist_s1", "sesshist_s2", "sesshist_s3"}), order);
    auto* count = dynamic_cast<ui::Label*>(form->FindSubControl(Box(tid), L"label_member"));
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(LangFill(L"STRID_SESSION_MEMBER_COUNT", {L"4"}), count->GetText());  // "群成员（共4人）"

    // What is painted: the owner's amber mark, the manager's blue one, the
    // muted member's red one, and each name's text over the panel.
    auto row = [&](int i) { return members->GetItemAt(i); };
    const DWORD panel = PixelAt(form, POINT{row(1)->GetPos().right - 3, row(1)->GetPos().top + 2});
    const DWORD owner_mark = PixelAt(form, OnMarkDisc(Find(form, row(0), L"icon_admin")));
    EXPECT_GT(Red(owner_mark), 200);
    EXPECT_LT(Blue(owner_mark), 120) << std::hex << owner_mark;
    const DWORD manager_mark = PixelAt(form, OnMarkDisc(Find(form, row(2), L"icon_admin")));
    EXPECT_GT(Blue(manager_mark), 180);
    EXPECT_LT(Red(manager_mark), 120) << std::hex << manager_mark;
    EXPECT_FALSE(Find(form, row(1), L"icon_admin")->IsVisible());
    EXPECT_FALSE(Find(form, row(1), L"icon_mute")->IsVisible());
    const DWORD mute_mark = PixelAt(form, OnMarkDisc(Find(form, row(3), L"icon_mute")));
    EXPECT_GT(Red(mute_mark), 180);
    EXPECT_LT(Green(mute_mark), 120) << std::hex << mute_mark;
    for (int i = 0; i < 4; ++i) {
      ui::Control* name = Find(form, row(i), L"member_name");
      const RECT rc = name->GetPos();
      int inked = 0;
      for (int x = rc.left; x < rc.right; ++x) {
        if (PixelAt(form, POINT{x, (rc.top + rc.bottom) / 2}) != panel) ++inked;
      }
      EXPECT_GT(inked, 3) << "row " << i << " paints no name";
      EXPECT_NE(panel, PixelAt(form, Centre(Find(form, row(i), L"member_icon")))) << "row " << i;
    }
    app_test::SaveScreenshot(form, L"session_team_members");
  });

  // The owner's menu on an ordinary member: "禁言", and it mutes.
  auto open_menu = [&](int index) {
    RunOnUiThread([&] {
      const POINT point = Centre(members->GetItemAt(index));
      POINT screen = point;
      ::ClientToScreen(form->GetHWND(), &screen);
      ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
      ::SendMessageW(form->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(point.x, point.y));
      ::SendMessageW(form->GetHWND(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->GetHWND()),
                     MAKELPARAM(screen.x, screen.y));
    });
  };
  auto right_click = [&](int index) {
    open_menu(index);
    ui::Window* menu = nullptr;
    app_test::WaitOnUiThreadUntil([&] {
      const std::vector<HWND> menus = app_test::FindUiThreadWindows(L"MenuWnd");
      menu = menus.empty() ? nullptr : app_test::ToolkitWindow(menus.front());
      return menu != nullptr;
    });
    return menu;
  };
  EXPECT_TRUE(app_test::PickFromMenu([&] { open_menu(1); }, L"mute", [](ui::Window* menu) {
    EXPECT_TRUE(menu->FindControl(L"mute")->IsEnabled());
    auto* text = dynamic_cast<ui::Label*>(menu->FindControl(L"mute_text"));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(LangText(L"STRID_TEAM_ITEM_MUTE"), text->GetText());  // "禁言"
  }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    auto* row = dynamic_cast<TeamItem*>(members->GetItemAt(1));
    return row && row->IsMuted() && Find(form, row, L"icon_mute")->IsVisible();
  }));

  // On the muted member the item reads "解除禁言"; on the owner's own row it
  // is off.
  ui::Window* menu = right_click(1);
  ASSERT_NE(nullptr, menu);
  RunOnUiThread([&] {
    EXPECT_EQ(LangText(L"STRID_TEAM_ITEM_UNMUTE"),  // "解除禁言"
              dynamic_cast<ui::Label*>(menu->FindControl(L"mute_text"))->GetText());
    ::DestroyWindow(menu->GetHWND());
  });
  app_test::WaitOnUiThreadUntil([] { return app_test::FindUiThreadWindows(L"MenuWnd").empty(); });
  menu = right_click(0);
  ASSERT_NE(nullptr, menu);
  RunOnUiThread([&] {
    EXPECT_FALSE(menu->FindControl(L"mute")->IsEnabled());
    ::DestroyWindow(menu->GetHWND());
  });
}

// Leaving a team made by another user, and dismissing one's own team, from
// the team window that the chat's head image opens: the chat stays open but
// read-only, with the tip that the user is no longer in the team.
TEST_F(SessionHistoryTeamTest, HeadImageOpensTeamWindowAndLeavingOrDismissingMakesTheChatReadOnly) {
  Peer owner("sesshist_p2");
  ASSERT_TRUE(owner.Start("sesshist_s2", lesson_.id));
  const size_t mark = owner.inbox.Size();
  owner.Vel<decltype(&vel_team_create_team_async)>("vel_team_create_team_async")(
      R"({"name":"外语角","type":1,"be_invite_mode":1})", ("[\"" + me_ + "\",\"sesshist_s3\"]").c_str(), "", "",
      OnPeerTeamResult, &owner.inbox);
  const Json::Value created = owner.inbox.WaitForKind("team_result", localcloud::testing::kEventWaitMs, mark);
  ASSERT_EQ(200, created["code"].asInt());
  const std::string theirs = created["tid"].asString();
  const std::string mine = CreateTeam("晨读组", {"sesshist_s3"});
  ASSERT_FALSE(mine.empty());

  const struct {
    std::string tid;
    int rows;
    const wchar_t* button;
  } cases[] = {{theirs, 3, L"quit"}, {mine, 2, L"dismiss"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(c.button));
    ASSERT_NE(nullptr, OpenTeamChat(c.tid, c.rows));
    const std::wstring window_id = vbase::UTF8ToUTF16(c.tid);
    auto team_window = [&] { return WindowsManager::GetInstance()->GetWindow(TeamInfoForm::kClassName, window_id); };
    RunOnUiThread([&] { app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(c.tid), L"btn_header")); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return team_window() != nullptr; }));
    // A second click brings the same window forward.
    RunOnUiThread([&] {
      app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(c.tid), L"btn_header"));
      EXPECT_EQ(1u, WindowsManager::GetInstance()->GetWindowsByClassName(TeamInfoForm::kClassName).size());
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
        [&] { return team_window()->FindControl(c.button) && team_window()->FindControl(c.button)->IsVisible(); }));
    RunOnUiThread([&] { app_test::ClickOnUiThread(team_window(), team_window()->FindControl(c.button)); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
        [] { return !app_test::FindUiThreadWindows(MsgBox::kClassName).empty(); }));
    RunOnUiThread([] {
      ui::Window* box = app_test::ToolkitWindow(app_test::FindUiThreadWindows(MsgBox::kClassName).front());
      app_test::ClickOnUiThread(box, box->FindControl(L"btn_yes"));
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !Box(c.tid)->IsValid(); }));
    RunOnUiThread([&] {
      SessionBox* box = Box(c.tid);
      EXPECT_TRUE(box->input_edit()->IsReadOnly());
      EXPECT_FALSE(Form()->FindSubControl(box, L"bottom_panel")->IsEnabled());
      EXPECT_NE(nullptr, Form()->FindSubControl(box, kTipLeave));
      app_test::SaveScreenshot(Form(), L"session_team_" + std::wstring(c.button));
    });
    // The head image of a team one is no longer in opens nothing.
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return team_window() == nullptr; }));
    RunOnUiThread([&] {
      app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(c.tid), L"btn_header"));
      EXPECT_EQ(nullptr, team_window());
    });
    session_test::CloseSessionWindows();
  }
}

}  // namespace
}  // namespace vel_comp
