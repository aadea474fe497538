// The contact selection window with 2,000 friends and 200 teams: times the
// open (creation, filing every row, first paint; goal under 300 ms) and each
// keystroke of a search until the window has repainted (goal under 30 ms).
// The open with the fade-in animation after it is reported too.
// The services are fed through their own event entry points, as the SDK's
// friend-list sync, name cards and team records would feed them.
#include <windows.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/util/unicode_conversion.h"
#include "benchmarks/window_benchmark_util.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/contact_select/pinyin_helper.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace {

using benchmark_util::Milliseconds;
using benchmark_util::Now;
using benchmark_util::PumpPending;

const int kFriends = 2000;
const int kTeams = 200;

// Common family and given-name characters, and a few Latin names.
const wchar_t kFamily[] = L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
const wchar_t kGiven[] = L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉斌宇浩凯健俊帆帅旭宁龙林欣怡佳琪思雨梓涵子轩浩然一诺";
const char* kLatin[] = {"Tom", "Alice", "Bob", "Carol", "David", "Eve", "Frank", "Grace", "Helen", "Ivan"};

std::vector<std::string> MakeNames(int count) {
  std::mt19937 random(20261215);
  std::vector<std::string> names;
  const size_t families = wcslen(kFamily), givens = wcslen(kGiven);
  for (int i = 0; i < count; ++i) {
    if (i % 10 == 9) {
      names.push_back(std::string(kLatin[random() % 10]) + " " + std::to_string(i));
      continue;
    }
    std::wstring name(1, kFamily[random() % families]);
    const int given = 1 + random() % 2;
    for (int g = 0; g < given; ++g) name.push_back(kGiven[random() % givens]);
    names.push_back(vbase::UTF16ToUTF8(name));
  }
  return names;
}

void FeedServices() {
  const std::vector<std::string> names = MakeNames(kFriends);
  Json::Value content;
  content["list"] = Json::Value(Json::arrayValue);
  std::list<vel::UserNameCard> cards;
  for (int i = 0; i < kFriends; ++i) {
    const std::string accid = "friend" + std::to_string(i);
    Json::Value profile;
    profile["accid"] = accid;
    profile["flag"] = 1;
    content["list"].append(profile);
    vel::UserNameCard card(accid);
    card.SetName(names[i]);
    cards.push_back(card);
  }
  vel::FriendChangeEvent sync;
  sync.type = 5;
  sync.content = vel::JsonValueToString(content);
  vel_comp::UserService::GetInstance()->OnFriendListChange(sync);
  std::set<std::string> requested;
  for (const vel::UserNameCard& card : cards) requested.insert(card.GetAccId());
  vel_comp::UserService::GetInstance()->OnLocalUserInfos(requested, cards);
  for (int i = 0; i < kTeams; ++i) {
    vel::TeamInfo team;
    const std::string tid = std::to_string(900000 + i);
    team.SetTeamID(tid);
    team.SetName(vbase::UTF16ToUTF8(L"课程讨论组") + std::to_string(i));
    team.SetType(vel::kVELTeamTypeNormal);
    team.SetValid(true);
    team.SetMemberValid(true);
    vel_comp::TeamService::GetInstance()->UpdateTeamInfo(tid, team);
  }
}

// A goal of 0: the figure is for information.
void Report(const char* what, std::vector<double> runs, double goal) {
  std::sort(runs.begin(), runs.end());
  std::printf("%s (%d runs): median %.1f ms, best %.1f ms, worst %.1f ms", what, static_cast<int>(runs.size()),
              runs[runs.size() / 2], runs.front(), runs.back());
  if (goal > 0) std::printf(" (goal: under %.0f ms)", goal);
  std::printf("\n");
}

}  // namespace

int main() {
  ui::GlobalResources::Startup(ui::GlobalResources::GetExecutableDirectory() + L"themes\\default", nullptr);
  ui::MutiLanSupport::GetInstance()->LoadStringTable(ui::GlobalResources::GetExecutableDirectory() +
                                                     L"lang\\zh_CN\\gdstrings.ini");
  PinyinHelper::GetInstance();
  FeedServices();
  std::printf("friends cached: %d\n", static_cast<int>(vel_comp::UserService::GetInstance()->GetAllUserInfos().size()));

  std::vector<double> opens;
  std::vector<double> faded_in;
  std::vector<double> keystrokes;
  const std::wstring queries[] = {L"zhang", L"wl", L"tom"};
  for (int run = 0; run < 5; ++run) {
    const LONGLONG start = Now();
    auto* form = new vel_comp::ContactSelectForm(vel_comp::ContactSelectForm::kRetweetMessage, {},
                                                 [](const std::list<std::string>&, const std::list<std::string>&) {},
                                                 true);
    HWND hwnd = form->Create(nullptr, L"", 0x00CE0000, 0, true);
    ::ShowWindow(hwnd, SW_SHOW);
    // Open: until the first paint has laid out every row and put the window
    // on the screen. The fade-in that follows lasts the same whatever the
    // window holds; it is timed apart.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (msg.message == WM_PAINT && msg.hwnd == hwnd && !form->IsArrangePending()) break;
    }
    opens.push_back(Milliseconds(Now() - start));
    PumpPending();
    ::UpdateWindow(hwnd);
    faded_in.push_back(Milliseconds(Now() - start));

    ui::Control* search = form->FindControl(L"search");
    search->SetFocus();
    const std::wstring& query = queries[run % 3];
    for (size_t typed = 0; typed < query.size(); ++typed) {
      const LONGLONG key = Now();
      ::SendMessageW(hwnd, WM_CHAR, query[typed], 0);
      PumpPending();
      ::UpdateWindow(hwnd);
      keystrokes.push_back(Milliseconds(Now() - key));
    }
    for (size_t erased = 0; erased < query.size(); ++erased) {
      const LONGLONG key = Now();
      ::SendMessageW(hwnd, WM_KEYDOWN, VK_BACK, 0);
      ::SendMessageW(hwnd, WM_CHAR, VK_BACK, 0);
      PumpPending();
      ::UpdateWindow(hwnd);
      keystrokes.push_back(Milliseconds(Now() - key));
    }
    ::DestroyWindow(hwnd);
    PumpPending();
  }
  Report("open with 2,000 friends and 200 teams", opens, 300);
  Report("open until the fade-in has ended", faded_in, 0);
  Report("search keystroke to repaint", keystrokes, 30);
  return 0;
}
