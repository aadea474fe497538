// The texts the chat and team windows show: message times seen at a fixed
// clock, team notification lines in both team kinds, call durations,
// custom-message previews, recall notices, the message predicates, the
// placeholder filling of table texts and the location map page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "base/file/url_open.h"
#include "base/util/unicode_conversion.h"
#include "base/time/time.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/location_map.h"
#include "module/service/message_time.h"
#include "module/service/session_util.h"
#include "module/service/team_notify_text.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "ui/utils/multi_lang_support.h"

namespace service_test {
namespace {

using app_test::RunOnUiThread;

// Test data uses this id wherever a text should address the user: "me01" in a notification comes
// out as 你.
const char kMe[] = "me01";
const char kDiscussion[] = "t_discussion";
const char kTeam[] = "t_advanced";
// Never handed to the team service, so a lookup of its type finds no cached team.
const char kUncachedTeam[] = "t_unknown";

// Replaces the string table of the shared language singleton, so the choice outlasts the calling
// test. The result tells whether the table could be loaded, which lets a test skip a language that
// is absent.
bool LoadLanguage(const wchar_t* folder) {
  return ui::MutiLanSupport::GetInstance()->LoadStringTable(app_test::ProgramFolder() + L"lang\\" + folder +
                                                            L"\\gdstrings.ini");
}

// An open session box that knows the team cards of two members.
class CardBox : public vel_comp::SessionBoxLink {
 public:
  void QueryTeamInfo() override {}
  void QueryTeamMembers() override {}
  void OnReceiveWritingNotify(const vel::IMMessage&) override {}
  // Other accounts get a card with no nick set, which drives the texts to their fallback: "ann"
  // shows as 安娜, while "cat" shows as its account id.
  vel::TeamMemberProperty GetTeamMemberInfo(const std::string& accid) override {
    vel::TeamMemberProperty member;
    if (accid == "ann") member.SetNick("安娜");
    if (accid == "bob") member.SetNick("Bob");
    return member;
  }
};

// The known world of these tests: the user, two team cards and two
// cached teams of both kinds, on the UI thread where the services live.
class SessionTextTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite and leaves its state in process-wide singletons, so the tests
  // share the login id, the session links and the two teams. A test that alters one of them
  // affects those that run after it.
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    RunOnUiThread([] {
      // Records the account id without any sign-in; the texts compare senders and members with it
      // to tell the user from others.
      LoginSession::GetInstance()->SetLoginInfo(kMe, "", "");
      // Team cards come from the open session box; other names from the
      // user service, which knows no cards here and shows account ids.
      vel_comp::ChatSessionLinks links;
      // The session id is ignored, so the discussion, the advanced team and the uncached team all
      // see the same member cards. The box is static because the caller receives a bare pointer
      // that must stay valid after the lambda returns.
      links.find_session_box = [](const std::string&) -> vel_comp::SessionBoxLink* {
        static CardBox box;
        return &box;
      };
      vel_comp::SetChatSessionLinks(links);
      // The teams differ in id and type alone. Any difference between their notification texts
      // therefore comes from the type, not from the name or the flags.
      for (const auto& team : {std::make_pair(kDiscussion, vel::kVELTeamTypeNormal),
                               std::make_pair(kTeam, vel::kVELTeamTypeAdvanced)}) {
        vel::TeamInfo info;
        info.SetTeamID(team.first);
        info.SetType(team.second);
        info.SetName("study");
        info.SetValid(true);
        info.SetMemberValid(true);
        vel_comp::TeamService::GetInstance()->InvokeAddTeam(team.first, info);
      }
    });
  }
  // Loads the Chinese table again before each test, because the English test switches the shared
  // table and the order of tests must not matter.
  void SetUp() override { RunOnUiThread([] { ASSERT_TRUE(LoadLanguage(L"zh_CN")); }); }
};

// ---- Message times ----------------------------------------------------------

vbase::Time Local(int year, int month, int day, int hour, int minute) {
  // Zeroing the struct first gives the fields not set below, such as the seconds, a defined value.
  vbase::Time::TimeStruct t = {};
  t.year_ = year;
  t.month_ = month;
  t.day_of_month_ = day;
  t.hour_ = hour;
  t.minute_ = minute;
  return vbase::Time::FromLocalTimeStruct(t);
}

int64_t Ms(vbase::Time time) {
  // Message times are milliseconds since the Unix epoch, while the internal value counts
  // microseconds from an earlier origin. Taking off the offset moves the origin and the division
  // changes the unit: one second after the epoch gives 1000000 / 1000 = 1000.
  return (time.ToInternalValue() - vbase::Time::kTimeTToMicrosecondsOffset) / 1000;
}

// One message seen at one moment. The clock is part of the case, so the expected words do not
// depend on the day the test runs.
struct TimeCase {
  const char* what;
  vbase::Time now;
  vbase::Time message;
  const wchar_t* long_form;
  const wchar_t* short_form;
};

TEST_F(SessionTextTest, MessageTimesAcrossDaysWeeksAndYears) {
  // 2024-01-01 was a Monday; 2026-01-01 is a Thursday.
  const vbase::Time wednesday = Local(2024, 1, 10, 15, 0);
  // The rules apply in order: today, yesterday and the day before by calendar day, then the
  // weekday within the same Monday-to-Sunday week, then month and day within the same year, then
  // the full date. Monday the 8th seen on Sunday the 14th is six days old yet keeps its weekday,
  // while Friday the 12th seen on Monday the 15th is three days old but belongs to the week before
  // and shows 01-12. The short form drops the clock time except for today, where it is all that is
  // shown.
  const std::vector<TimeCase> cases = {
      {"today", wednesday, Local(2024, 1, 10, 9, 5), L"今天 09:05", L"09:05"},
      {"yesterday, a minute before midnight", wednesday, Local(2024, 1, 9, 23, 59), L"昨天 23:59", L"昨天"},
      {"the day before, at midnight", wednesday, Local(2024, 1, 8, 0, 0), L"前天 00:00", L"前天"},
      {"last Sunday seen on a Wednesday", wednesday, Local(2024, 1, 7, 12, 0), L"01-07 12:00", L"01-07"},
      {"Monday seen on Thursday", Local(2024, 1, 11, 10, 0), Local(2024, 1, 8, 8, 30), L"星期一 08:30", L"星期一"},
      {"Monday seen on Sunday", Local(2024, 1, 14, 20, 0), Local(2024, 1, 8, 7, 0), L"星期一 07:00", L"星期一"},
      {"the Sunday a week back", Local(2024, 1, 14, 20, 0), Local(2024, 1, 7, 7, 0), L"01-07 07:00", L"01-07"},
      {"Friday seen on Monday", Local(2024, 1, 15, 10, 0), Local(2024, 1, 12, 18, 45), L"01-12 18:45", L"01-12"},
      {"31 December seen on 2 January", Local(2024, 1, 2, 10, 0), Local(2023, 12, 31, 22, 10), L"前天 22:10", L"前天"},
      {"30 December seen on 2 January", Local(2024, 1, 2, 10, 0), Local(2023, 12, 30, 22, 10), L"2023-12-30 22:10",
       L"2023-12-30"},
      {"1 January seen on 2 January", Local(2024, 1, 2, 10, 0), Local(2024, 1, 1, 6, 0), L"昨天 06:00", L"昨天"},
      {"a Monday of last year in this week", Local(2026, 1, 1, 9, 0), Local(2025, 12, 29, 14, 2), L"星期一 14:02",
       L"星期一"},
      {"a year back", wednesday, Local(2022, 5, 6, 1, 2), L"2022-05-06 01:02", L"2022-05-06"},
  };
  // The words come from the language table, which SetUp loads on this same thread.
  RunOnUiThread([&] {
    for (const TimeCase& c : cases) {
      // The day counts are by calendar, not by elapsed hours: 23:59 on the 9th is only 15 hours
      // and a minute before 15:00 on the 10th, yet reads as yesterday. The year is likewise
      // checked late, so 29 December 2025 seen on 1 January 2026 still shows its weekday.
      EXPECT_EQ(c.long_form, vel_comp::GetMessageTimeAt(Ms(c.message), false, c.now)) << c.what;
      EXPECT_EQ(c.short_form, vel_comp::GetMessageTimeAt(Ms(c.message), true, c.now)) << c.what;
    }
    // A zero or negative time means no text at all, not a date around 1970.
    EXPECT_EQ(L"", vel_comp::GetMessageTimeAt(0, false, wednesday));
    EXPECT_EQ(L"", vel_comp::GetMessageTimeAt(-5, true, wednesday));
    // This variant takes no clock, so it is checked with the one kind of input whose answer is the
    // same on any day.
    EXPECT_EQ(L"", vel_comp::GetMessageTime(0, false));
  });
}

TEST_F(SessionTextTest, WeekdayNamesRunFromMondayToSunday) {
  RunOnUiThread([] {
    // The index is the argument: 1 is Monday and 7 is Sunday. The empty entries at 0 and 8 are the
    // values just outside the range, which must give an empty text.
    const wchar_t* names[] = {L"", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六", L"星期日", L""};
    for (int day = 0; day <= 8; ++day) EXPECT_EQ(names[day], vel_comp::GetWeekdayName(day)) << day;
  });
}

// ---- Team notification texts ------------------------------------------------

struct NotifyCase {
  // The notification as JSON: "id" selects the kind of event and "data" holds its details, whose
  // keys differ from kind to kind.
  const char* attach;
  // The account that caused the event. It matters beyond its name, since some ids choose their
  // wording by whether the sender is the user or the member concerned.
  const char* sender;
  const wchar_t* in_discussion;  // a team of type 0
  const wchar_t* in_team;        // an advanced team, or one not cached
};

// Covers the choice of wording by id, by the fields present and by the sender, and the generic
// notice for input that yields no sentence: an unknown id, an empty or absent member list, or text
// that is not JSON.
TEST_F(SessionTextTest, NotificationTextOfEveryIdInBothTeamKinds) {
  // Up to three members are named in full; from four on, the first three are followed by the
  // total, so four ids end in 等4人, not in the one left over. In id 3 the name wins over the intro
  // although the intro comes first in the JSON, and an unknown join mode falls back to a neutral
  // sentence. Id 5 welcomes a member who is also the sender, but otherwise reports an approval. Id
  // 9 without a second card speaks of 管理员, and id 3103 means a busy peer when the user sent it and
  // a refusal when the other side did.
  const std::vector<NotifyCase> cases = {
      {R"({"id":0,"data":{"ids":["bob","cat","dan","eve","ann"]}})", "ann", L"安娜 邀请 Bob，cat，dan等5人 加入了讨论组",
       L"安娜 邀请 Bob，cat，dan等5人 加入了群聊"},
      {R"({"id":0,"data":{"ids":["bob","cat","dan","eve"]}})", "ann", L"安娜 邀请 Bob，cat，dan等4人 加入了讨论组",
       L"安娜 邀请 Bob，cat，dan等4人 加入了群聊"},
      {R"({"id":0,"data":{"ids":["bob","me01","dan"],"attach":"hi"}})", "ann", L"安娜 邀请 Bob，你，dan 加入了讨论组",
       L"安娜 邀请 Bob，你，dan 加入了群聊"},
      {R"({"id":0,"data":{"ids":["bob"]}})", "me01", L"你 邀请 Bob 加入了讨论组", L"你 邀请 Bob 加入了群聊"},
      {R"({"id":0,"data":{"ids":[]}})", "ann", L"[通知消息]", L"[通知消息]"},
      {R"({"id":1,"data":{"ids":["bob","cat"]}})", "ann", L"Bob，cat 已被移出讨论组", L"Bob，cat 已被移出群聊"},
      {R"({"id":1,"data":{}})", "ann", L"[通知消息]", L"[通知消息]"},
      {R"({"id":2,"data":{"id":"bob"}})", "bob", L"Bob 离开了讨论组", L"Bob 离开了群"},
      {R"({"id":3,"data":{"team_info":{"intro":"x","name":"新名字"}}})", "ann", L"讨论组名称被更新为 新名字",
       L"群名称被更新为 新名字"},
      {R"({"id":3,"data":{"team_info":{"announcement":"a"}}})", "ann", L"安娜 更新了群公告", L"安娜 更新了群公告"},
      {R"({"id":3,"data":{"team_info":{"join_mode":0}}})", "ann", L"群身份验证模式更新为允许任何人加入",
       L"群身份验证模式更新为允许任何人加入"},
      {R"({"id":3,"data":{"team_info":{"join_mode":1}}})", "ann", L"群身份验证模式更新为需要验证消息",
       L"群身份验证模式更新为需要验证消息"},
      {R"({"id":3,"data":{"team_info":{"join_mode":2}}})", "ann", L"群身份验证模式更新为不允许任何人申请加入",
       L"群身份验证模式更新为不允许任何人申请加入"},
      {R"({"id":3,"data":{"team_info":{"join_mode":7}}})", "ann", L"群身份验证模式已更新", L"群身份验证模式已更新"},
      {R"({"id":3,"data":{"team_info":{"intro":"i"}}})", "ann", L"安娜 更新了群介绍", L"安娜 更新了群介绍"},
      {R"({"id":3,"data":{"team_info":{"mute_all":1}}})", "ann", L"安娜 设置了全员禁言", L"安娜 设置了全员禁言"},
      {R"({"id":3,"data":{"team_info":{"mute_all":0}}})", "ann", L"安娜 解除了全员禁言", L"安娜 解除了全员禁言"},
      {R"({"id":3,"data":{"team_info":{"icon":"u"}}})", "ann", L"安娜 更新了讨论组信息", L"安娜 更新了群信息"},
      {R"({"id":4,"data":{}})", "ann", L"群已被解散", L"群已被解散"},
      {R"({"id":5,"data":{"id":"bob"}})", "bob", L"欢迎 Bob 进入群聊", L"欢迎 Bob 进入群聊"},
      {R"({"id":5,"data":{"id":"bob"}})", "ann", L"安娜 通过了 Bob 的入群申请", L"安娜 通过了 Bob 的入群申请"},
      {R"({"id":6,"data":{"id":"me01"}})", "ann", L"安娜 将群转让给 你", L"安娜 将群转让给 你"},
      {R"({"id":7,"data":{"ids":["bob"]}})", "ann", L"Bob 被任命为管理员", L"Bob 被任命为管理员"},
      {R"({"id":8,"data":{"ids":["bob","cat"]}})", "ann", L"Bob，cat 被取消管理员资格", L"Bob，cat 被取消管理员资格"},
      {R"({"id":9,"data":{"name_cards":[{"accid":"bob"},{"accid":"ann"}]}})", "bob", L"Bob 接受了 安娜 的入群邀请",
       L"Bob 接受了 安娜 的入群邀请"},
      {R"({"id":9,"data":{"name_cards":[{"accid":"bob"}]}})", "bob", L"Bob 接受了 管理员 的入群邀请",
       L"Bob 接受了 管理员 的入群邀请"},
      {R"({"id":10,"data":{"id":"bob","mute":1}})", "me01", L"Bob 被 你 禁言", L"Bob 被 你 禁言"},
      {R"({"id":10,"data":{"id":"bob","mute":0}})", "ann", L"Bob 被 管理员 解除禁言", L"Bob 被 管理员 解除禁言"},
      {R"({"id":101,"data":{"calltype":1}})", "ann", L"[语音通话] 未接", L"[语音通话] 未接"},
      {R"({"id":101,"data":{"calltype":2}})", "ann", L"[视频通话] 未接", L"[视频通话] 未接"},
      {R"({"id":102,"data":{"calltype":1,"duration":65}})", "ann", L"[语音通话] 时长1分5秒", L"[语音通话] 时长1分5秒"},
      {R"({"id":102,"data":{"calltype":2,"duration":3600}})", "ann", L"[视频通话] 时长1小时0分0秒",
       L"[视频通话] 时长1小时0分0秒"},
      {R"({"id":102,"data":{"calltype":1,"duration":0}})", "ann", L"[语音通话] 时长0秒", L"[语音通话] 时长0秒"},
      {R"({"id":3103,"data":{"calltype":1}})", "me01", L"[语音通话] 对方正忙", L"[语音通话] 对方正忙"},
      {R"({"id":3103,"data":{"calltype":1}})", "ann", L"[语音通话] 拒绝接听", L"[语音通话] 拒绝接听"},
      {R"({"id":3104,"data":{"calltype":2}})", "ann", L"[视频通话] 未接通，已取消", L"[视频通话] 未接通，已取消"},
      {R"({"id":77,"data":{}})", "ann", L"[通知消息]", L"[通知消息]"},
      {"not json", "ann", L"[通知消息]", L"[通知消息]"},
  };
  RunOnUiThread([&] {
    // The same attachment and sender go through three teams, so a wording that depends on the team
    // kind where it should not, or ignores it where it matters, fails here.
    for (const NotifyCase& c : cases) {
      EXPECT_EQ(c.in_discussion, GetNotifyMsg(c.attach, c.sender, kDiscussion)) << c.attach;
      EXPECT_EQ(c.in_team, GetNotifyMsg(c.attach, c.sender, kTeam)) << c.attach;
      // A team that is not cached counts as an advanced team.
      EXPECT_EQ(c.in_team, GetNotifyMsg(c.attach, c.sender, kUncachedTeam)) << c.attach;
    }
  });
}

TEST_F(SessionTextTest, CallDurations) {
  RunOnUiThread([] {
    // The values sit on both sides of each unit's limit. Once a larger unit appears the smaller
    // ones stay, even at zero: 3600 gives 1小时0分0秒, and 3661 = 3600 + 60 + 1 gives one of each.
    // Hours do not turn into days, so 360000 / 3600 stays 100小时.
    const std::vector<std::pair<int64_t, const wchar_t*>> cases = {
        {0, L"0秒"}, {59, L"59秒"}, {60, L"1分0秒"}, {65, L"1分5秒"}, {3599, L"59分59秒"},
        {3600, L"1小时0分0秒"}, {3661, L"1小时1分1秒"}, {360000, L"100小时0分0秒"}};
    for (const auto& c : cases) EXPECT_EQ(c.second, vel_comp::GetCallDurationText(c.first)) << c.first;
  });
}

// Repeats cases known from the Chinese tests with another table, which shows that names, counts
// and times are filled into the table's sentences and not fixed in the code.
TEST_F(SessionTextTest, EnglishTextsComeFromTheEnglishTable) {
  RunOnUiThread([] {
    // The skip returns from the lambda only, which is enough because the test body has nothing
    // after it.
    if (!LoadLanguage(L"en_US")) GTEST_SKIP() << "no English language table";
    EXPECT_EQ(L"Bob, cat, dan and others (4 in all) was removed from the team chat",
              GetNotifyMsg(R"({"id":1,"data":{"ids":["bob","cat","dan","eve"]}})", "ann", kTeam));
    EXPECT_EQ(L"[Voice call] duration 1h 1min 1s",
              GetNotifyMsg(R"({"id":102,"data":{"calltype":1,"duration":3661}})", "ann", kTeam));
    // The same moments as the "today" case of the time test.
    EXPECT_EQ(L"Today 09:05", vel_comp::GetMessageTimeAt(Ms(Local(2024, 1, 10, 9, 5)), false,
                                                          Local(2024, 1, 10, 15, 0)));
    // Weekday names follow the table too.
    EXPECT_EQ(L"Monday", vel_comp::GetWeekdayName(1));
  });
}

// ---- Previews, recall notices and predicates --------------------------------

TEST_F(SessionTextTest, CustomMessagePreviews) {
  // Empty text, cut-off JSON, an unknown type and a type that is a string all end in the generic
  // preview. For type 4 the flag decides: 0 announces the start and 1 the end. Data that is no
  // object, a missing flag or an unknown one keeps the plain 白板 label, so a missing flag must not
  // be read as 0, or an empty object would announce a start.
  const std::vector<std::pair<const char*, const wchar_t*>> cases = {
      {"", L"[自定义消息]"},
      {"{", L"[自定义消息]"},
      {R"({"type":9})", L"[自定义消息]"},
      {R"({"type":1,"data":{"value":2}})", L"[猜拳]"},
      {R"({"type":2})", L"[阅后即焚]"},
      {R"({"type":3})", L"[贴图]"},
      {R"({"type":4,"data":"x"})", L"[白板]"},
      {R"({"type":4,"data":{"flag":5}})", L"[白板]"},
      {R"({"type":4,"data":{}})", L"[白板]"},
      {R"({"type":4,"data":{"flag":0}})", L"我已发起了[白板演示]"},
      {R"({"type":4,"data":{"flag":1}})", L"白板演示已结束"},
      {R"({"type":"4x"})", L"[自定义消息]"},
  };
  RunOnUiThread([&] {
    // The attachment is streamed into the failure message, as many cases share one expected text.
    for (const auto& c : cases) EXPECT_EQ(c.second, vel_comp::GetCustomMsgText(c.first)) << c.first;
  });
}

TEST_F(SessionTextTest, RecallNotices) {
  RunOnUiThread([] {
    // The id differs from the login id "me01" in case alone and still counts as the user, so the
    // comparison has to ignore case.
    EXPECT_EQ(L"我撤回了一条消息", GetRecallNotifyText(kTeam, true, "ME01", ""));
    // In a chat between two, the other side is called 对方 and the nick passed in is not used.
    EXPECT_EQ(L"对方撤回了一条消息", GetRecallNotifyText("bob", false, "bob", "Bobby"));
    // The nick passed in wins over the team card, which would have given "Bob".
    EXPECT_EQ(L"Bobby 撤回了一条消息", GetRecallNotifyText(kTeam, true, "bob", "Bobby"));
    // Without nick, team card or name card: the account id.
    EXPECT_EQ(L"cat 撤回了一条消息", GetRecallNotifyText(kTeam, true, "cat", ""));
  });
}

// Builds a message from the four fields these checks need most often. Tests set further fields,
// such as the attachment or the push settings, on the returned copy.
vel::IMMessage Message(vel::VELSessionType type, const std::string& from, const std::string& to, int msg_type) {
  vel::IMMessage msg;
  msg.session_type = type;
  msg.sender_accid = from;
  msg.receiver_accid = to;
  msg.type = msg_type;
  return msg;
}

TEST_F(SessionTextTest, SessionIdsSidesMentionsAndNotices) {
  RunOnUiThread([] {
    using vel::kVELSessionTypeP2P;
    using vel::kVELSessionTypeTeam;
    // A team message belongs to the team it was sent to, whoever sent it. A message between two
    // belongs to the other party, so "bob" results both when he is the sender and when he is the
    // receiver.
    EXPECT_EQ(kTeam, vel_comp::GetSessionIdFromMsg(Message(kVELSessionTypeTeam, "bob", kTeam, 0)));
    EXPECT_EQ("bob", vel_comp::GetSessionIdFromMsg(Message(kVELSessionTypeP2P, "bob", kMe, 0)));
    EXPECT_EQ("bob", vel_comp::GetSessionIdFromMsg(Message(kVELSessionTypeP2P, kMe, "bob", 0)));

    EXPECT_TRUE(vel_comp::IsBubbleRight(Message(kVELSessionTypeP2P, kMe, "bob", 0)));
    EXPECT_FALSE(vel_comp::IsBubbleRight(Message(kVELSessionTypeP2P, "bob", kMe, 0)));
    // When the user writes to the same account, sender and receiver no longer tell the sides
    // apart, and the sending client's type decides: 0 and 4 go to the right, 1 and 2 to the left.
    vel::IMMessage to_myself = Message(kVELSessionTypeP2P, kMe, kMe, 0);
    for (const auto& c : {std::make_pair(0, true), std::make_pair(4, true), std::make_pair(1, false),
                          std::make_pair(2, false)}) {
      to_myself.readonly_sender_client_type = c.first;
      EXPECT_EQ(c.second, vel_comp::IsBubbleRight(to_myself)) << c.first;
    }

    // One message is changed step by step, so the order of the lines matters: each expectation
    // rests on the fields set above it.
    vel::IMMessage at = Message(kVELSessionTypeTeam, "bob", kTeam, 0);
    EXPECT_FALSE(vel_comp::IsAtMeMsg(at));
    at.msg_setting.is_force_push = 1;
    EXPECT_TRUE(vel_comp::IsAtMeMsg(at));  // to everybody
    // A non-empty list narrows the push to the accounts it names, so the user, who is not yet
    // among them, is no longer meant.
    at.msg_setting.force_push_ids_list = {"cat", "dan"};
    EXPECT_FALSE(vel_comp::IsAtMeMsg(at));
    at.msg_setting.force_push_ids_list.push_back(kMe);
    EXPECT_TRUE(vel_comp::IsAtMeMsg(at));
    // The user is still on the list here, but a message of one's own never counts as a mention of
    // oneself.
    at.sender_accid = kMe;
    EXPECT_FALSE(vel_comp::IsAtMeMsg(at));
    // The sender is put back first, so that the type is the one thing left that can turn the
    // answer to false.
    at.sender_accid = "bob";
    at.type = 1;
    EXPECT_FALSE(vel_comp::IsAtMeMsg(at));

    EXPECT_TRUE(vel_comp::IsNoticeMsg(Message(kVELSessionTypeTeam, "bob", kTeam, 5)));
    EXPECT_TRUE(vel_comp::IsNoticeMsg(Message(kVELSessionTypeTeam, "bob", kTeam, 10)));
    // Type 100 alone does not settle the matter. The attachment does: a whiteboard start (type 4,
    // flag 0) is a notice, while a sticker (type 3) is an ordinary message, as is the plain type 0
    // message below.
    vel::IMMessage custom = Message(kVELSessionTypeP2P, "bob", kMe, 100);
    custom.attach = R"({"type":4,"data":{"flag":0}})";
    EXPECT_TRUE(vel_comp::IsNoticeMsg(custom));
    custom.attach = R"({"type":3})";
    EXPECT_FALSE(vel_comp::IsNoticeMsg(custom));
    EXPECT_FALSE(vel_comp::IsNoticeMsg(Message(kVELSessionTypeP2P, "bob", kMe, 0)));

    // Two conditions must hold together: one of the special ids and data that is an object. Id 102
    // with the number 3 as data fails the second, id 2 with an object fails the first, and an
    // array at the top has no id to read.
    EXPECT_TRUE(vel_comp::IsSpecialNotifyMsg(R"({"id":102,"data":{"duration":3}})"));
    EXPECT_TRUE(vel_comp::IsSpecialNotifyMsg(R"({"id":3104,"data":{}})"));
    EXPECT_FALSE(vel_comp::IsSpecialNotifyMsg(R"({"id":102,"data":3})"));
    EXPECT_FALSE(vel_comp::IsSpecialNotifyMsg(R"({"id":2,"data":{}})"));
    EXPECT_FALSE(vel_comp::IsSpecialNotifyMsg("[1,2]"));
  });
}

// Gives the fields different, non-default values, so that a field left out or copied from the
// wrong place shows up.
TEST_F(SessionTextTest, CustomNotificationsAsChatMessages) {
  vel::SysMessage sys;
  sys.type = 100;
  sys.receiver_accid = kMe;
  sys.sender_accid = "bob";
  // This time and the id below are larger than 32 bits can hold, so a copy through a narrower
  // integer would change them.
  sys.timetag = 1700000000123;
  sys.content = "body";
  sys.attach = R"({"id":"1"})";
  sys.id = 987654321012LL;
  // There is no field of the same name to compare afterwards; the converted message carries this
  // as server_history_saved.
  sys.msg_setting.need_offline = 1;
  sys.rescode = vel::kVELResSuccess;
  sys.feature = 2;
  vel::IMMessage msg;
  vel_comp::CustomSysMsgToIMMsg(sys, msg);
  EXPECT_EQ(vel::kVELSessionTypeP2P, msg.session_type);
  EXPECT_EQ(kMe, msg.receiver_accid);
  EXPECT_EQ("bob", msg.sender_accid);
  EXPECT_EQ(1700000000123, msg.timetag);
  EXPECT_EQ("body", msg.content);
  EXPECT_EQ(sys.attach, msg.attach);
  EXPECT_EQ(987654321012LL, msg.readonly_server_id);
  EXPECT_EQ(1, msg.msg_setting.server_history_saved);
  EXPECT_EQ(vel::kVELResSuccess, msg.rescode);
  EXPECT_EQ(2, msg.feature);
  // Type 101 marks a team notification. The message is reused from the first conversion, so the
  // session type must be overwritten and not merely left at its earlier value.
  sys.type = 101;
  vel_comp::CustomSysMsgToIMMsg(sys, msg);
  EXPECT_EQ(vel::kVELSessionTypeTeam, msg.session_type);
}

TEST_F(SessionTextTest, BlankInputAndPlaceholders) {
  // Input made of blanks alone becomes empty, which is how a message with nothing in it can be
  // told.
  EXPECT_EQ(L"", vel_comp::RemoveBlankChars(L" \r\n\t"));
  // Blanks inside the text go as well as those at its ends, vertical tab and form feed included.
  EXPECT_EQ(L"ab你好", vel_comp::RemoveBlankChars(L"\va b\f\r\n你\t好 "));
  Json::Value value;
  // An array at the top is accepted as JSON, so callers that need an object must check for it
  // themselves.
  EXPECT_TRUE(vel_comp::StringToJson("[1]", value));
  EXPECT_FALSE(vel_comp::StringToJson("{\"a\":", value));

  // Table texts fill by position and never act as printf formats.
  EXPECT_EQ(L"a 1 b", vel_comp::FillText(L"%s %d %s", {L"a", L"1", L"b"}));
  // A doubled percent sign becomes one and takes no value, so "%%s" ends as the literal "%s". The
  // unsupported "%n" is left as it stands.
  EXPECT_EQ(L"100% of x, %n stays, %s", vel_comp::FillText(L"100%% of %s, %n stays, %%s", {L"x"}));
  // A placeholder with no value left becomes empty and does not stay visible.
  EXPECT_EQ(L"x and ", vel_comp::FillText(L"%s and %s", {L"x"}));
  // A filled-in value is not scanned again, so a name that contains "%s" comes through unchanged.
  EXPECT_EQ(L"%s kept", vel_comp::FillText(L"%s kept", {L"%s"}));
}

TEST_F(SessionTextTest, PicturesOnDiskAndNoMapPageWithoutAUserFolder) {
  app_test::TempFolder folder;
  const std::wstring picture = folder.path() + L"picture.png";
  // The content is no real picture; the check asks whether the file is there and does not decode
  // it.
  ASSERT_TRUE(app_test::WriteTextFile(picture, "png"));
  vel::IMMessage image = Message(vel::kVELSessionTypeP2P, "bob", kMe, 1);
  image.local_res_path = vbase::UTF16ToUTF8(picture);
  RunOnUiThread([&] {
    EXPECT_TRUE(vel_comp::IsImageResourceExist(image));
    // The path now names a file that was not created, and the attachment is no valid JSON, so
    // neither leads to a picture.
    image.local_res_path = vbase::UTF16ToUTF8(folder.path() + L"gone.png");
    image.attach = "not an attachment";
    EXPECT_FALSE(vel_comp::IsImageResourceExist(image));
  });

  // Only a 32-digit hex md5 of a remote attachment may name a file.
  EXPECT_TRUE(vel_comp::IsMd5Text("0123456789abcdefABCDEF0123456789"));
  // The refused texts are an empty one, 31 digits, 33 digits, a relative path that would climb out
  // of the picture folder, and 32 characters whose last one, "g", is no hex digit. Upper-case
  // digits are fine, as the accepted text above shows.
  for (const char* md5 : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                          "..\\..\\windows\\win.ini", "0123456789abcdef0123456789abcdeg"}) {
    EXPECT_FALSE(vel_comp::IsMd5Text(md5)) << md5;
  }

  // No SDK here, so no data folder of the user: nothing is written anywhere.
  vel_comp::OpenLocationMap("Home garden", "", "1.5,2.5,15");
  // A relative name is looked up in the working folder, which is where the page would land if an
  // empty user folder were simply put in front of the file name.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(L"map_marker.html"));
}

// ---- Location map page ------------------------------------------------------

TEST_F(SessionTextTest, MapPageFromATemplateWithAPercentSign) {
  // The percent signs in "width:100%" and "100% sure %d" would be taken for conversions by a
  // printf-style fill. Both must come out unchanged, with just the three "%s" replaced in order.
  const std::string page_template =
      "<html><body style=\"width:100%\"><h1>%s</h1><p>%s</p><div id=\"c\">%s</div>100% sure %d</body></html>";
  // The title and the address come from a message and go into HTML, so markup characters and both
  // kinds of quotes are escaped. An ampersand is escaped once: "<" gives "&lt;" and not
  // "&amp;lt;".
  const std::string page =
      vel_comp::FillLocationMapPage(page_template, "<b>Home</b> & \"garden\"", "it's <script>", "30.5,120.25,15");
  EXPECT_EQ("<html><body style=\"width:100%\"><h1>&lt;b&gt;Home&lt;/b&gt; &amp; &quot;garden&quot;</h1>"
            "<p>it&#39;s &lt;script&gt;</p><div id=\"c\">30.5,120.25,15</div>100% sure %d</body></html>",
            page);
  // A value holding a placeholder is not filled again; missing ones end empty.
  EXPECT_EQ("[%s][][]", vel_comp::FillLocationMapPage("[%s][%s][%s]", "%s", "", ""));
  // With fewer placeholders than values the surplus values are dropped, and the "%s" that came in
  // as a value stays as text.
  EXPECT_EQ("only %s", vel_comp::FillLocationMapPage("only %s", "%s", "b", "c"));
}

TEST_F(SessionTextTest, TheProductTemplateHasThreePlaceholdersAndFillsToOnePage) {
  // Reads the page that ships in the program's folder, so an edit of that file can break this test
  // without any change in the code.
  std::string page_template = app_test::ReadTextFile(app_test::ProgramFolder() + L"res\\web\\map_marker.html");
  ASSERT_FALSE(page_template.empty());
  const std::string page = vel_comp::FillLocationMapPage(page_template, "<b>Home</b>", "road", "1.5,2.5,15");
  // A leftover placeholder would mean that the template has more of them than there are values.
  // The checks for the title and the coordinates cover the opposite case, where a value finds no
  // place.
  EXPECT_EQ(std::string::npos, page.find("%s"));
  EXPECT_NE(std::string::npos, page.find("&lt;b&gt;Home&lt;/b&gt;"));
  // This holds for the template's own markup too: a plain bold tag added there would fail the
  // test.
  EXPECT_EQ(std::string::npos, page.find("<b>"));
  // The template's own percent sign has to survive the filling.
  EXPECT_NE(std::string::npos, page.find("width: 100%"));
  EXPECT_NE(std::string::npos, page.find("1.5,2.5,15"));
}

TEST_F(SessionTextTest, OnlyLocalWebPagesOpen) {
  app_test::TempFolder folder;
  const std::wstring page = folder.path() + L"map_marker.html";
  // Both files are really created, so the program is refused for its kind and not because it is
  // missing.
  const std::wstring program = folder.path() + L"tool.exe";
  ASSERT_TRUE(app_test::WriteTextFile(page, "<html></html>"));
  ASSERT_TRUE(app_test::WriteTextFile(program, "MZ"));
  EXPECT_TRUE(vbase::IsOpenableLocalPage(page));
  EXPECT_FALSE(vbase::IsOpenableLocalPage(program));
  // The right ending does not suffice; the file must exist.
  EXPECT_FALSE(vbase::IsOpenableLocalPage(folder.path() + L"missing.html"));
  // A relative name, a network share and a web address are all refused although they end in
  // ".html": the page has to be given by a full path on this machine.
  EXPECT_FALSE(vbase::IsOpenableLocalPage(L"map_marker.html"));
  EXPECT_FALSE(vbase::IsOpenableLocalPage(L"\\\\server\\share\\map.html"));
  EXPECT_FALSE(vbase::IsOpenableLocalPage(L"http://example.com/a.html"));
  // Opening applies the same check as asking, so the call reports false for the program. SW_HIDE
  // keeps a window from showing up should the check ever let it through.
  EXPECT_FALSE(vbase::OpenLocalPage(program, SW_HIDE));
}

}  // namespace
}  // namespace service_test
