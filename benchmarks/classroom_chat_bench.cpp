// Chat messages in the class: each member in turn types a line into its
// classroom's input and presses Enter; each of the other three clients
// notes when the line is in its chat and painted. The delay is from the
// key press (taken here just before it is sent) to that note.
#include <algorithm>
#include <cstdio>
#include <map>

#include "base/util/unicode_conversion.h"
#include "benchmarks/classroom_bench.h"

namespace classroom_bench {

namespace {

const int kRounds = 40;
const double kGoalMs = 50;

}  // namespace

void MeasureChat(Class* room) {
  std::printf("\n2. A chat message from one member rendered in the other members' classroom chat "
              "(four client processes)\n");
  for (Member* member : room->members())
    member->Act("bench_chat_watch");
  const std::vector<Member*> members = room->members();
  std::vector<double> delays;
  std::map<std::string, std::vector<double>> by_sender;
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (lost >= 3) {
      std::printf("  stopped after %d messages not shown\n", lost);
      break;
    }
    Member* sender = members[round % members.size()];
    const std::string text = "bench:" + std::to_string(round) + ":" + sender->account;
    sender->client.Type(kClassroom, L"input_edit", vbase::UTF8ToUTF16(text));
    const double sent = NowMs();
    sender->client.Key(kClassroom, L"input_edit", VK_RETURN);
    for (Member* receiver : members) {
      if (receiver == sender)
        continue;
      double shown = 0;
      WaitFor([&] {
        const Json::Value notes = receiver->Act("bench_chat_received");
        for (const Json::Value& note : notes["messages"]) {
          if (note["text"].asString() == text)
            shown = note["t"].asDouble();
        }
        return shown > 0;
      }, 10000);
      if (shown == 0) {
        ++lost;
        // What the two sides show, to tell where the message stopped.
        const std::wstring input = sender->client.Text(kClassroom, L"input_edit");
        const std::wstring chat = receiver->client.Text(kClassroom, L"intercommunicate_list");
        std::printf("  %s not shown on %s; the sender's input holds %zu characters, the chat ends "
                    "with \"%s\"\n",
                    text.c_str(), receiver->account.c_str(), input.size(),
                    vbase::UTF16ToUTF8(chat.substr(chat.size() - std::min<size_t>(chat.size(), 40))).c_str());
        continue;
      }
      delays.push_back(shown - sent);
      by_sender[sender->account].push_back(shown - sent);
    }
  }
  Json::Value stop;
  stop["stop"] = true;
  for (Member* member : members)
    member->Act("bench_chat_received", stop);
  for (const auto& entry : by_sender)
    PrintSpread(("from " + entry.first).c_str(), SpreadOf(entry.second));
  const Spread all = SpreadOf(delays);
  PrintSpread("every message to every member", all);
  std::printf("  median / %.0f ms goal: %.2f (at most 1 meets it); messages not shown: %d\n", kGoalMs,
              all.median / kGoalMs, lost);
}

}  // namespace classroom_bench
