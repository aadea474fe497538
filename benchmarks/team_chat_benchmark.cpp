// Ten members of one team chat, each the real client in a process of its
// own (the driven client) against the local service, send 100 messages
// each by typing them into the chat and pressing Return, all at once, each
// at most ten a second (a fifth of what the service lets one account
// relay, so its limit never answers). The program checks that every client
// shows all 1,000 messages, each sender's in the order it sent them, and
// prints:
//   - the time from the first Return to the last message painted on the
//     last client;
//   - each message's delay from its Return to the chat window's own paint
//     that showed it on every other client (median, percentiles), split at
//     the receiver's message handler, and how long the senders' typing and
//     Return took;
//   - the CPU seconds per message of the service, of Wine's server (what
//     the clients' window and wait calls cost under Wine) and of each
//     client, over the run and with the idle classrooms' share taken out.
// The service's and Wine's server's times are read from /proc, the
// clients' from their own process counters (Wine's server also counts this
// program's polls of the ten clients' pipes). Run with
// `ctest -R team_chat_benchmark -V`; `--messages N` sends N each and
// `--members N` signs in only the first N members (2 to 10), for a quick
// look; `--listeners N` has the last N of them only read, which prints
// what a message costs a client that only receives it. The ten members share
// one desktop, so each one's typing first brings its window in front, and
// under Wine every change of the foreground between processes walks every
// window of the desktop twice; `--own-desktops 1` has each member type into
// its window where it is, as on a machine of its own.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/shared_clock.h"
#include "base/util/unicode_conversion.h"
#include "benchmarks/chat_benchmark_util.h"
#include "benchmarks/latency_spread.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SharedClockMs;
using benchmark_util::PrintSpread;
using benchmark_util::SpreadOf;

const char kLesson[] = "tbench";
const char kPassword[] = "velmora01";
const int kMaxMembers = 10;
// Fewer with --members N and --messages N, for a quick look.
int g_members = kMaxMembers;
int g_messages_each = 100;
int g_listeners = 0;
bool g_own_desktops = false;
int Senders() { return g_members - g_listeners; }
// The goals: each receiving client's CPU per message of the chat, Wine's
// server's for the whole chat, and a message's Return to its paint on the
// others.
const double kClientCpuGoalMs = 8;
const double kWineServerCpuGoalMs = 10;
const double kDelayMedianGoalMs = 150;
const double kDelayP99GoalMs = 400;
using benchmark_util::kSendSpacingMs;
using benchmark_util::kServiceRelayPerSecond;
const int kIdleMs = 10000;
const RemoteWindow kClassroom{L"ChatroomForm", L""};
const RemoteWindow kChats{L"SesssionForm", L"SesssionForm"};
const RemoteWindow kMsgBox{L"MsgBox", L""};

std::wstring InChat(const std::string& tid, const std::wstring& control) {
  return L"session_box_tab/" + vbase::UTF8ToUTF16(tid) + L"/" + control;
}

// The text of message |number| of member |sender|; "bench:" marks what the
// clients note, the numbers tell sender and order.
std::string MessageText(int sender, int number) {
  return "bench:" + std::to_string(sender) + ":" + std::to_string(number) + " " +
         benchmark_util::kChatTexts[(sender + number) % benchmark_util::kChatTextCount];
}

// Sender and number of a noted text; false for another text.
bool ParseText(const std::string& text, int* sender, int* number) {
  return std::sscanf(text.c_str(), "bench:%d:%d", sender, number) == 2 && *sender >= 0 && *sender < Senders() &&
         *number >= 0 && *number < g_messages_each;
}

// ---- CPU times --------------------------------------------------------------

// Wine shows the machine's own files under Z:, /proc among them; a file
// of this program's own Linux process is under "self".
std::string ProcFile(const std::string& pid, const char* name) {
  return app_test::ReadTextFile(L"Z:\\proc\\" + vbase::UTF8ToUTF16(pid) + L"\\" + vbase::UTF8ToUTF16(name));
}

// The WINEPREFIX line of a process's environment, or an empty string.
std::string WinePrefixOf(const std::string& pid) {
  std::string environment = ProcFile(pid, "environ");
  std::replace(environment.begin(), environment.end(), '\0', '\n');
  environment = "\n" + environment;
  const size_t found = environment.find("\nWINEPREFIX=");
  return found == std::string::npos ? std::string() : environment.substr(found + 1, environment.find('\n', found + 1) - found - 1);
}

// User and system seconds of a Linux process; negative when unreadable.
double UnixCpuSeconds(const std::string& pid) {
  const std::string stat = ProcFile(pid, "stat");
  const size_t name_end = stat.rfind(')');
  if (pid.empty() || name_end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  double utime = 0, stime = 0;
  // state is the third field; utime and stime the 14th and 15th.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::atof(field.c_str());
    if (index == 15) stime = std::atof(field.c_str());
  }
  const double kTicksPerSecond = 100;  // USER_HZ of Linux
  return (utime + stime) / kTicksPerSecond;
}

// The local service the tests' fixture started (its process id is in the
// fixture's folder beside this program's).
std::string ServicePid() {
  std::string pid = app_test::ReadTextFile(app_test::ProgramFolder() + L"..\\localcloud_service\\pid");
  pid.erase(std::remove_if(pid.begin(), pid.end(), [](char c) { return c < '0' || c > '9'; }), pid.end());
  return pid;
}

// The Wine server of this program's prefix: the one whose environment
// names the same prefix as this program's.
std::string WineServerPid() {
  const std::string prefix = WinePrefixOf("self");
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(L"Z:\\proc\\*", &found);
  if (prefix.empty() || search == INVALID_HANDLE_VALUE) return std::string();
  std::string pid;
  do {
    const std::string candidate = vbase::UTF16ToUTF8(found.cFileName);
    if (candidate.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcFile(candidate, "comm").compare(0, 10, "wineserver") == 0 && WinePrefixOf(candidate) == prefix)
      pid = candidate;
  } while (pid.empty() && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return pid;
}

// ---- The members ------------------------------------------------------------

struct Member {
  int index = 0;
  std::string account;
  RemoteClient client;
  std::vector<double> sent;  // each Return
  std::vector<double> typing, returning;  // how long the agent took to type and to handle the Return
  double cpu_ms[3] = {};  // before the idle time, before the run, after it
  bool Act(const std::string& name, const Json::Value& args = Json::Value(), Json::Value* reply = nullptr) {
    const Json::Value answer = client.Action(name, args);
    if (reply) *reply = answer;
    return answer["ok"].asBool();
  }
  double CpuMs() {
    Json::Value reply;
    return Act("bench_cpu", Json::Value(), &reply) ? reply["cpu_ms"].asDouble() : 0;
  }
};

// The clients of the benchmark, and their data folders when they end.
class Team {
 public:
  ~Team() {
    std::vector<std::wstring> folders;
    for (auto& member : members_) folders.push_back(member->client.UserDataFolder(member->account));
    members_.clear();
    for (const std::wstring& folder : folders) {
      if (!folder.empty()) app_test::RemoveFolder(folder);
    }
  }

  bool Start() {
    for (int i = 0; i < g_members; ++i) {
      members_.emplace_back(new Member);
      members_.back()->index = i;
      members_.back()->account = "tbench_s" + std::to_string(i + 1);
      members_.back()->client.set_activates_for_typing(!g_own_desktops);
      if (!members_.back()->client.LaunchLesson(&copy_, members_.back()->account, kPassword, kLesson, false)) {
        std::printf("  %s could not sign in\n", members_.back()->account.c_str());
        return false;
      }
    }
    for (auto& member : members_) {
      if (!RemoteClient::WaitUntil([&] { return member->client.HasWindow(kClassroom); }, 180000)) {
        std::printf("  %s's classroom did not open\n", member->account.c_str());
        return false;
      }
    }
    // A classroom may tell once that its audio and video room is not there
    // yet (no teacher comes); that box is not the chat's business.
    ::Sleep(5000);
    for (auto& member : members_) {
      for (int i = 0; i < 3 && member->client.HasWindow(kMsgBox); ++i) member->client.Click(kMsgBox, L"btn_yes");
    }
    return true;
  }

  // The first member creates the team with the nine others (who need not
  // agree); its id.
  std::string CreateTeam() {
    Json::Value args;
    args["name"] = "十人讨论组";
    args["intro"] = "the team chat benchmark";
    args["type"] = 1;
    args["join_mode"] = 0;
    args["be_invite_mode"] = 1;
    args["members"] = Json::Value(Json::arrayValue);
    for (size_t i = 1; i < members_.size(); ++i) args["members"].append(members_[i]->account);
    if (!members_[0]->Act("team_create", args)) return std::string();
    std::string tid;
    RemoteClient::WaitUntil([&] {
      Json::Value reply;
      members_[0]->Act("team_created", Json::Value(), &reply);
      tid = reply["tid"].asString();
      return !tid.empty();
    });
    return tid;
  }

  // Every member opens the team's chat and sees all its members.
  bool OpenChat(const std::string& tid) {
    for (auto& member : members_) {
      Json::Value team;
      team["tid"] = tid;
      if (!RemoteClient::WaitUntil([&] {
            return member->client.Action("team_info", team)["cached"].asBool();
          }, 60000)) {
        std::printf("  %s does not know the team\n", member->account.c_str());
        return false;
      }
      Json::Value open;
      open["id"] = tid;
      open["type"] = 1;
      if (!member->Act("session_open", open) || !RemoteClient::WaitUntil([&] {
            return member->client.Children(kChats, InChat(tid, L"member_list")).size() == static_cast<size_t>(g_members);
          }, 60000)) {
        std::printf("  %s's team chat did not open with its members\n", member->account.c_str());
        return false;
      }
    }
    return true;
  }

  std::vector<std::unique_ptr<Member>>& members() { return members_; }

 private:
  app_test::ClientCopy copy_;
  std::vector<std::unique_ptr<Member>> members_;
};

// One member's messages, typed and sent as the user does, paced.
void SendAll(Member* member, const std::string& tid) {
  const std::wstring input = InChat(tid, L"bottom_panel/input_edit");
  benchmark_util::SendPacer pacer;
  member->sent.assign(g_messages_each, 0);
  for (int number = 0; number < g_messages_each; ++number) {
    pacer.Turn();
    const double typing = SharedClockMs();
    member->client.Type(kChats, input, vbase::UTF8ToUTF16(MessageText(member->index, number)));
    member->sent[number] = SharedClockMs();
    member->client.Key(kChats, input, VK_RETURN);
    member->typing.push_back(member->sent[number] - typing);
    member->returning.push_back(SharedClockMs() - member->sent[number]);
    if (member->index == 0 && number % 10 == 9) std::printf("  %d sent by each member\n", number + 1);
  }
}

// Whether |member|'s chat shows every message, each sender's in order;
// prints what is wrong.
bool ShowsAllInOrder(Member* member, const std::string& tid) {
  Json::Value args;
  args["id"] = tid;
  const Json::Value state = member->client.Action("session_state", args);
  std::vector<int> last(Senders(), -1);
  std::vector<int> count(Senders(), 0);
  int out_of_order = 0, failed = 0;
  for (const Json::Value& message : state["messages"]) {
    int sender = 0, number = 0;
    if (!ParseText(message["body"].asString(), &sender, &number)) continue;
    if (number <= last[sender]) ++out_of_order;
    last[sender] = number;
    ++count[sender];
    const std::string mark = message["mark"].asString();
    if (mark == "resend" || mark == "send_failed") ++failed;
  }
  const int messages = Senders() * g_messages_each;
  int shown = 0, senders_complete = 0;
  for (int sender = 0; sender < Senders(); ++sender) {
    shown += count[sender];
    if (count[sender] == g_messages_each) ++senders_complete;
  }
  const bool whole = senders_complete == Senders() && out_of_order == 0 && failed == 0;
  if (!whole) {
    std::printf("  %s shows %d of %d messages (%d senders complete), %d out of their sender's order, %d not sent\n",
                member->account.c_str(), shown, messages, senders_complete, out_of_order, failed);
  }
  return whole;
}

// The delays in tenths of the run, by the time of the Return: how they
// grow as every chat fills.
void PrintByTenths(std::vector<std::pair<double, double>> delay_by_return, double run_start) {
  std::sort(delay_by_return.begin(), delay_by_return.end());
  const size_t count = delay_by_return.size();
  for (size_t tenth = 0; tenth < 10 && count >= 10; ++tenth) {
    std::vector<double> delays;
    for (size_t i = tenth * count / 10; i < (tenth + 1) * count / 10; ++i) delays.push_back(delay_by_return[i].second);
    const benchmark_util::Spread spread = SpreadOf(delays);
    std::printf("    tenth %2zu of the Returns (from %6.1f s): median %7.1f ms  p99 %7.1f\n", tenth + 1,
                (delay_by_return[tenth * count / 10].first - run_start) / 1000, spread.median, spread.p99);
  }
}

int Run() {
  const int messages = Senders() * g_messages_each;
  // Each line as it comes, also when the run is cut short.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!localcloud::testing::Service().ok) {
    std::printf("the local service is not running (ctest -R team_chat_benchmark starts it)\n");
    return 1;
  }
  Team team;
  const double start = SharedClockMs();
  if (!team.Start()) {
    std::printf("the clients did not start\n");
    return 1;
  }
  std::printf("%d client processes signed in in %.1f s\n", g_members, (SharedClockMs() - start) / 1000);
  const std::string tid = team.CreateTeam();
  if (tid.empty() || !team.OpenChat(tid)) {
    std::printf("the team chat did not open on every client\n");
    return 1;
  }
  std::vector<Member*> members;
  for (auto& member : team.members()) members.push_back(member.get());
  Json::Value watch;
  watch["id"] = tid;
  for (Member* member : members) {
    if (!member->Act("bench_session_watch", watch)) {
      std::printf("  %s's chat cannot be watched\n", member->account.c_str());
      return 1;
    }
  }

  // The idle classrooms' and chats' own CPU first, then the run.
  const std::string service = ServicePid(), wineserver = WineServerPid();
  double service_s[3] = {UnixCpuSeconds(service)}, wineserver_s[3] = {UnixCpuSeconds(wineserver)};
  for (Member* member : members) member->cpu_ms[0] = member->CpuMs();
  const double idle_start = SharedClockMs();
  ::Sleep(kIdleMs);
  for (Member* member : members) member->cpu_ms[1] = member->CpuMs();
  service_s[1] = UnixCpuSeconds(service);
  wineserver_s[1] = UnixCpuSeconds(wineserver);
  const double run_start = SharedClockMs();
  const double idle_ms = run_start - idle_start;

  std::printf("\n%d members of one team chat send %d messages each (at most %.0f a second each)", Senders(),
              g_messages_each, 1000 / kSendSpacingMs);
  if (g_listeners > 0) std::printf(", %d more only read", g_listeners);
  std::printf("\n");
  std::vector<std::thread> senders;
  for (Member* member : members) {
    if (member->index < Senders()) senders.emplace_back(SendAll, member, tid);
  }
  for (std::thread& sender : senders) sender.join();
  const double sent_ms = SharedClockMs() - run_start;

  // Every client has painted the others' messages (900 of the 1,000), or
  // stops getting more for half a minute. A sender's own are not noted.
  auto expected_of = [&](const Member* member) {
    return static_cast<size_t>(messages - (member->index < Senders() ? g_messages_each : 0));
  };
  std::vector<size_t> painted(members.size(), 0);
  double progress_at = SharedClockMs();
  Json::Value brief;
  brief["brief"] = true;
  while (SharedClockMs() - progress_at < 30000) {
    bool all = true;
    for (size_t i = 0; i < members.size(); ++i) {
      if (painted[i] == expected_of(members[i])) continue;
      const size_t now = members[i]->client.Action("bench_session_received", brief)["painted"].asUInt64();
      if (now != painted[i]) progress_at = SharedClockMs();
      painted[i] = now;
      all = all && now == expected_of(members[i]);
    }
    if (all) break;
    ::Sleep(200);
  }
  for (Member* member : members) member->cpu_ms[2] = member->CpuMs();
  service_s[2] = UnixCpuSeconds(service);
  wineserver_s[2] = UnixCpuSeconds(wineserver);
  const double run_ms = SharedClockMs() - run_start;

  // Delays: each message's Return to its paint on each other client.
  std::vector<double> delays, to_handler, in_handler, to_paint, typing, returning;
  std::vector<std::pair<double, double>> delay_by_return;  // the Return's time, the delay
  double last_painted = 0;
  Json::Value stop;
  stop["stop"] = true;
  for (Member* member : members) {
    const Json::Value notes = member->client.Action("bench_session_received", stop);
    for (const Json::Value& note : notes["messages"]) {
      int sender = 0, number = 0;
      const double arrived = note[1].asDouble(), handled = note[2].asDouble(), shown = note[3].asDouble();
      if (!ParseText(note[0].asString(), &sender, &number) || sender == member->index || shown == 0) continue;
      const double sent = members[sender]->sent[number];
      delays.push_back(shown - sent);
      delay_by_return.emplace_back(sent, shown - sent);
      to_handler.push_back(arrived - sent);
      in_handler.push_back(handled - arrived);
      to_paint.push_back(shown - handled);
      last_painted = std::max(last_painted, shown);
    }
  }
  for (Member* member : members) {
    typing.insert(typing.end(), member->typing.begin(), member->typing.end());
    returning.insert(returning.end(), member->returning.begin(), member->returning.end());
  }
  bool whole = true;
  for (Member* member : members) whole = ShowsAllInOrder(member, tid) && whole;

  std::printf("  sent in %.1f s (%.2f messages a second in the chat; one member at most %.0f a second, the "
              "service relays %.0f for one account)\n",
              sent_ms / 1000, messages / (sent_ms / 1000), 1000 / kSendSpacingMs, kServiceRelayPerSecond);
  std::printf("  first Return to the last message painted on the last client: %.1f s\n",
              (last_painted - run_start) / 1000);
  std::printf("  every client shows all %d messages, each sender's in its order: %s\n", messages,
              whole ? "yes" : "NO");
  std::printf("\n  A message's Return to its paint on each other client (%zu of %zu deliveries):\n", delays.size(),
              static_cast<size_t>(messages) * (g_members - 1));
  const benchmark_util::Spread delay = SpreadOf(delays);
  PrintSpread("Return to painted", delay);
  std::printf("    median / %.0f ms goal: %.2f, p99 / %.0f ms goal: %.2f (at most 1 meets it)\n", kDelayMedianGoalMs,
              delay.median / kDelayMedianGoalMs, kDelayP99GoalMs, delay.p99 / kDelayP99GoalMs);
  PrintByTenths(delay_by_return, run_start);
  PrintSpread("  Return to the receiver's handler", SpreadOf(to_handler));
  PrintSpread("  the receiver's handler", SpreadOf(in_handler));
  PrintSpread("  handler done to the window's paint", SpreadOf(to_paint));
  std::printf("  On the senders:\n");
  PrintSpread("typing a message", SpreadOf(typing));
  PrintSpread("its Return handled", SpreadOf(returning));

  // CPU per message: over the run, and with the idle rate taken out.
  const double run_s = run_ms / 1000, idle_s = idle_ms / 1000;
  // |goal_ms| > 0: the figure without the idle share against its goal.
  auto print_cpu = [&](const char* who, double before_idle, double before, double after, double goal_ms) {
    if (before_idle < 0 || after < 0) {
      std::printf("  %-28s not readable\n", who);
      return;
    }
    const double used = after - before;
    const double idle_rate = (before - before_idle) / idle_s;
    const double busy = std::max(0.0, used - idle_rate * run_s);
    std::printf("  %-28s %6.2f s in %.1f s (idle %4.1f %% of a core): %6.2f ms a message, %6.2f ms without "
                "the idle share\n",
                who, used, run_s, idle_rate * 100, used * 1000 / messages, busy * 1000 / messages);
    if (goal_ms > 0) std::printf("  %-28s   / %.0f ms goal: %.2f\n", "", goal_ms, busy * 1000 / messages / goal_ms);
  };
  std::printf("\n  CPU over the run, per message of the chat (%d):\n", messages);
  print_cpu("the local service", service_s[0], service_s[1], service_s[2], 0);
  print_cpu("Wine's server", wineserver_s[0], wineserver_s[1], wineserver_s[2], kWineServerCpuGoalMs);
  double clients[3] = {};
  for (Member* member : members) {
    const std::string who = member->account + (member->index < Senders() ? "" : " (only reads)");
    print_cpu(who.c_str(), member->cpu_ms[0] / 1000, member->cpu_ms[1] / 1000, member->cpu_ms[2] / 1000,
              kClientCpuGoalMs);
    for (int i = 0; i < 3; ++i) clients[i] += member->cpu_ms[i] / 1000;
  }
  print_cpu("the clients together", clients[0], clients[1], clients[2], 0);
  return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--messages") g_messages_each = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--members") g_members = std::min(kMaxMembers, std::max(2, std::atoi(argv[i + 1])));
    if (option == "--listeners") g_listeners = std::max(0, std::atoi(argv[i + 1]));
    if (option == "--own-desktops") g_own_desktops = std::atoi(argv[i + 1]) != 0;
  }
  g_listeners = std::min(g_listeners, g_members - 1);
  return Run();
}
