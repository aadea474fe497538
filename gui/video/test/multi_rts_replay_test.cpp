// The replay window against recordings made by the local service: three
// members of a class draw on a recorded board conference; their files load
// as members whose layers receive exactly the operations that are due at
// each step, at X1 and X4, and damaged copies of a file end cleanly at
// their damage with a message.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/video/board_layer_control.h"
#include "gui/video/board_record.h"
#include "gui/video/multi_rts_replay.h"
#include "localcloud/libs/include/localcloud/vel_rts_api.h"
#include "ui/box/list_box.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"

namespace vel_comp {
namespace {

using localcloud::testing::Inbox;
using localcloud::testing::Service;
using localcloud::testing::Standin;

Inbox* InboxOf(const void* user_data) { return static_cast<Inbox*>(const_cast<void*>(user_data)); }
std::string S(const char* text) { return text ? text : ""; }

void VEL_CALL OnCreate(int code, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "create";
  v["code"] = code;
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnJoin(int code, const char* session_id, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "join";
  v["code"] = code;
  v["session_id"] = S(session_id);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnConnect(const char* session_id, int, int code, const char* json, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "connect";
  v["code"] = code;
  v["ext"] = localcloud::testing::ParseText(json);
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnData(const char*, int, const char* uid, const char*, int, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["kind"] = "data";
  v["uid"] = S(uid);
  InboxOf(ud)->Add(v);
}

// The service's path of a file as Wine reaches it.
std::wstring WinePath(const std::string& unix_path) {
  std::wstring path = L"Z:" + vbase::UTF8ToUTF16(unix_path);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Records of one member, as written by the service, with their operations.
struct Recording {
  std::string member;
  std::wstring path;
  std::list<ui::MultiBoardOpInfo> ops;
};

// Three members of lesson "boardrec" draw on a recorded conference; the
// teacher draws two strokes, each student one, with pauses so that the
// records spread over more than a second.
std::vector<Recording> RecordConference(std::wstring* session_folder) {
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("boardrec");
  std::vector<Recording> recordings;
  EXPECT_FALSE(lesson.teacher.empty()) << "the test seed has no lesson boardrec";
  if (lesson.teacher.empty()) return recordings;
  const std::string accounts[] = {lesson.teacher, lesson.student, "boardrec_s2"};
  std::vector<std::unique_ptr<Standin>> members;
  for (const std::string& account : accounts) {
    members.emplace_back(new Standin(account + "_replay"));
    Standin& s = *members.back();
    EXPECT_TRUE(s.Init(Service().link));
    s.Vel<decltype(&vel_rts_set_connect_notify_cb_func)>("vel_rts_set_connect_notify_cb_func")(OnConnect, &s.inbox);
    s.Vel<decltype(&vel_rts_set_rec_data_cb_func)>("vel_rts_set_rec_data_cb_func")(OnData, &s.inbox);
    EXPECT_EQ(s.SignIn(account, lesson.id), 200) << account;
  }
  const std::string name = std::to_string(lesson.room_id);
  members[0]->Vel<decltype(&vel_rts_create_conf)>("vel_rts_create_conf")(name.c_str(), "", "", OnCreate,
                                                                          &members[0]->inbox);
  members[0]->inbox.WaitForKind("create");
  std::string session;
  for (size_t i = 0; i < members.size(); ++i) {
    Standin& s = *members[i];
    s.Vel<decltype(&vel_rts_join_conf)>("vel_rts_join_conf")(name.c_str(), R"({"data_record":1})", OnJoin, &s.inbox);
    const Json::Value joined = s.inbox.WaitForKind("join");
    EXPECT_EQ(joined["code"].asInt(), 200) << accounts[i];
    session = joined["session_id"].asString();
    const Json::Value connected = s.inbox.WaitForKind("connect");
    Recording r;
    r.member = accounts[i];
    r.path = WinePath(connected["ext"]["record_file"].asString());
    recordings.push_back(r);
  }
  const char* strokes[][2] = {
      {"1:0.1,0.1,255;2:0.2,0.1,255;", "2:0.3,0.1,255;3:0.3,0.1,255;"},  // the teacher, blue
      {"1:0.1,0.5,16711680;2:0.4,0.5,16711680;3:0.4,0.5,16711680;", "4;"},  // red, then undone
      {"10;1:0.1,0.9,65280;", "9:boardrec_s2,1;1:0.9,0.9,0;2:0.3,0.9,65280;3:0.3,0.9,65280;"}};
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < members.size(); ++i) {
      const std::string data = strokes[i][round];
      members[i]->Vel<decltype(&vel_rts_send_data)>("vel_rts_send_data")(session.c_str(), 1, data.data(),
                                                                         static_cast<int>(data.size()), "");
      ::Sleep(120);
    }
    ::Sleep(500);
  }
  // Every member has had every other member's data: all records are written.
  for (auto& member : members) member->inbox.WaitForCount("data", 4);
  *session_folder = recordings[0].path.substr(0, recordings[0].path.rfind(L'\\') + 1);
  for (Recording& r : recordings) {
    std::string bytes = app_test::ReadTextFile(r.path);
    EXPECT_EQ(ParseBoardRecords(bytes, r.ops).end, BoardRecordEnd::kComplete) << r.member;
  }
  return recordings;
}

class MultiRtsReplayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    app_test::EnsureProductToolkit();
    app_test::RunOnUiThread([this] {
      window_ = WindowsManager::ShowOrActivate<MultiRtsReplay>(MultiRtsReplay::kClassName);
    });
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(::IsWindow(window_->GetHWND()));
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (window_ && ::IsWindow(window_->GetHWND())) ::DestroyWindow(window_->GetHWND());
    });
    app_test::FlushUiThread();
    if (!session_folder_.empty()) app_test::RemoveFolder(session_folder_);
    if (!temp_folder_.empty()) app_test::RemoveFolder(temp_folder_);
  }

  void Load(const std::wstring& path) {
    app_test::RunOnUiThread([&] { window_->OnFileSelected(TRUE, path); });
  }
  std::wstring Text(const wchar_t* name, ui::Control* parent = nullptr) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      ui::Control* c = parent ? window_->FindSubControl(parent, name) : window_->FindControl(name);
      if (auto* label = dynamic_cast<ui::Label*>(c)) text = label->GetText();
    });
    return text;
  }
  // The operations of |ops| that a layer holds once those before |position|
  // were applied: what its content lists back, as "type" texts.
  static std::string Expected(const std::list<ui::MultiBoardOpInfo>& ops, int64_t position) {
    ui::BoardLayerControl layer;
    std::list<ui::MultiBoardOpInfo> due;
    for (const auto& op : ops)
      if (op.time < position) due.push_back(op);
    layer.ApplyDrawOps(due);
    return Describe(layer.GetAllDrawOps());
  }
  static std::string Describe(const std::list<ui::MultiBoardOpInfo>& ops) {
    std::string text;
    for (const auto& op : ops) text += std::to_string(op.type) + "@" + std::to_string(op.x) + " ";
    return text;
  }
  std::string LayerContent(const std::string& member) {
    std::string text;
    app_test::RunOnUiThread([&] { text = Describe(window_->GetMemberLayer(member)->GetAllDrawOps()); });
    return text;
  }
  static std::string ExpectedOnUi(const std::list<ui::MultiBoardOpInfo>& ops, int64_t position) {
    std::string text;
    app_test::RunOnUiThread([&] { text = Expected(ops, position); });
    return text;
  }

  MultiRtsReplay* window_ = nullptr;
  std::wstring session_folder_;
  std::wstring temp_folder_;
};

TEST_F(MultiRtsReplayTest, RecordedMembersReplayStepByStepAtX1AndX4) {
  std::vector<Recording> recordings = RecordConference(&session_folder_);
  ASSERT_EQ(recordings.size(), 3u);
  // Loaded out of name order; each member is its file name.
  for (int i : {2, 0, 1}) Load(recordings[i].path);
  int64_t end = 0;
  for (const Recording& r : recordings) {
    ASSERT_FALSE(r.ops.empty()) << r.member;
    end = std::max(end, r.ops.back().time);
  }
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(window_->end_time(), end);
    auto* list = dynamic_cast<ui::ListBox*>(window_->FindControl(L"members_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemAt(0)->GetName(), L"boardrec_s2");
  });
  EXPECT_EQ(Text(L"time_pos"), L"0/" + std::to_wstring(end / 1000));
  EXPECT_EQ(Text(L"load_tip"), L"");

  for (int speed_index : {0, 2}) {  // X1, X4
    const int64_t step = 100 << speed_index;
    app_test::RunOnUiThread([&] {
      window_->Stop();
      auto* combo = window_->FindControl(L"play_speed");
      static_cast<ui::Combo*>(combo)->SetSelectedIndex(speed_index);
      window_->SendNotify(combo, ui::kEventSelect, speed_index, -1);
      EXPECT_EQ(window_->speed(), 1 << speed_index);
      for (auto& r : recordings) window_->GetMemberLayer(r.member)->Clear();
    });
    // Each step applies what lies before the advanced position; the last
    // step, which reaches the end, applies the rest and stops.
    int64_t position = 0;
    while (position < end) {
      app_test::RunOnUiThread([&] { window_->OnTimer(); });
      position += step;
      for (const Recording& r : recordings) {
        ASSERT_EQ(LayerContent(r.member), ExpectedOnUi(r.ops, position))
            << r.member << " at " << position << " X" << (1 << speed_index);
      }
    }
    // The last step stopped the replay at the end.
    app_test::RunOnUiThread([&] { EXPECT_EQ(window_->position(), 0); });
  }
  // What the board shows: the teacher's blue stroke, the undone red one gone.
  for (const Recording& r : recordings)
    EXPECT_EQ(LayerContent(r.member), ExpectedOnUi(r.ops, end + 1)) << r.member;
  app_test::SaveScreenshot(window_, L"multi_rts_replay");

  // The real timer plays too: Start, a few ticks, Pause keeps the position.
  app_test::RunOnUiThread([&] { window_->Start(); });
  ASSERT_TRUE(app_test::WaitLong([&] { return window_->position() >= 300; }));
  app_test::RunOnUiThread([&] {
    window_->Pause();
    const int64_t paused = window_->position();
    EXPECT_GT(paused, 0);
    EXPECT_FALSE(window_->FindControl(L"btn_pause")->IsEnabled());
    EXPECT_TRUE(window_->FindControl(L"btn_start")->IsEnabled());
  });

  // Hiding a member hides its layer.
  app_test::RunOnUiThread([&] {
    auto* list = dynamic_cast<ui::ListBox*>(window_->FindControl(L"members_list"));
    ui::Control* row = list->GetItemAt(1);
    auto* check = dynamic_cast<ui::CheckBox*>(window_->FindSubControl(row, L"member_show"));
    ASSERT_NE(check, nullptr);
    check->Selected(false, true);
    EXPECT_FALSE(window_->GetMemberLayer(vbase::UTF16ToUTF8(row->GetName()))->IsVisible());
  });
}

TEST_F(MultiRtsReplayTest, DamagedFilesEndAtTheirDamageWithAMessage) {
  temp_folder_ = app_test::ProgramFolder() + L"replay_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
  ::CreateDirectoryW(temp_folder_.c_str(), nullptr);
  const std::string good = MakeBoardRecord(100, "1:0.1,0.1,0;2:0.5,0.1,0;") +
                           MakeBoardRecord(1500, "3:0.5,0.1,0;") + MakeBoardRecord(2600, "1:0.2,0.6,0;");
  std::string short_length = MakeBoardRecord(2000, "");
  short_length[0] = 3;
  struct Case {
    std::wstring file;
    std::string bytes;
    int64_t end;
    bool tip;
  } cases[] = {
      {L"whole", good, 2600, false},
      {L"cut", good.substr(0, good.size() - 3), 1500, true},
      {L"short_length", good.substr(0, good.size() - 20) + short_length + good, 1500, true},
      // A member named like a button: clicking its row is no button click.
      {L"btn_end", good, 2600, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(app_test::WriteTextFile(temp_folder_ + c.file, c.bytes));
    Load(temp_folder_ + c.file);
    const std::wstring tip = Text(L"load_tip");
    EXPECT_EQ(!tip.empty(), c.tip) << vbase::UTF16ToUTF8(c.file);
    if (c.tip) {
      EXPECT_NE(tip.find(c.file), std::wstring::npos) << vbase::UTF16ToUTF8(tip);
    }
  }
  app_test::SaveScreenshot(window_, L"multi_rts_replay_damaged");
  app_test::RunOnUiThread([&] {
    auto* list = dynamic_cast<ui::ListBox*>(window_->FindControl(L"members_list"));
    window_->SendNotify(list->GetItemAt(3), ui::kEventClick);
    EXPECT_EQ(window_->position(), 0);
    EXPECT_EQ(dynamic_cast<ui::Label*>(window_->FindControl(L"time_pos"))->GetText(), L"0/2");
  });
  // "btn_end" plays everything at once and stops at the end.
  app_test::RunOnUiThread([&] {
    window_->SendNotify(window_->FindControl(L"btn_end"), ui::kEventClick);
    EXPECT_EQ(window_->position(), 0) << "stopped";
    EXPECT_FALSE(window_->FindControl(L"btn_stop")->IsEnabled());
  });
  // The end time is the largest of all files and never goes down.
  EXPECT_EQ(Text(L"time_pos"), L"2/2");
  std::list<ui::MultiBoardOpInfo> before_damage;
  ParseBoardRecords(good.substr(0, 52), before_damage);
  EXPECT_EQ(LayerContent("cut"), ExpectedOnUi(before_damage, 1501));
  EXPECT_EQ(LayerContent("short_length"), ExpectedOnUi(before_damage, 1501));
  // The same file name again replaces that member and keeps one row.
  Load(temp_folder_ + L"whole");
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(dynamic_cast<ui::ListBox*>(window_->FindControl(L"members_list"))->GetCount(), 4);
  });
  EXPECT_EQ(Text(L"load_tip"), L"");
}

}  // namespace
}  // namespace vel_comp
